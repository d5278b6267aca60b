#pragma once
// DVD-Video discs for tests, made into a temporary folder by scripts/make_test_dvd.sh (see
// there for what each holds). Audio and video of the graphs go to fakesinks that keep the
// clock. Header-only: the shell's tests use it too.
#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class TestDiscs {
public:
    TestDiscs() {
        qputenv("TUVO_AUDIO_SINK", "fakesink sync=true");
        qputenv("TUVO_VIDEO_SINK", "fakesink sync=true");
        QProcess make;
        make.start(QStringLiteral("bash"),
                   {QDir(qEnvironmentVariable("TUVO_SOURCE_DIR"))
                        .filePath(QStringLiteral("scripts/make_test_dvd.sh")),
                    m_folder.path()});
        m_made = make.waitForFinished(120'000) && make.exitCode() == 0;
        error = make.readAllStandardError();
    }

    bool made() const { return m_made; }
    QString path(const QString& name) const { return m_folder.filePath(name); }

    QByteArray error; // what the script said when it failed

private:
    QTemporaryDir m_folder;
    bool m_made = false;
};

// A suite over the test discs, made once for the suite; its tests fail when the discs could not
// be made (dvdauthor and genisoimage come with the setup script).
class TestDiscsSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_discs = new TestDiscs;
        ASSERT_TRUE(s_discs->made()) << s_discs->error.toStdString();
    }
    static void TearDownTestSuite() {
        delete s_discs;
        s_discs = nullptr;
    }
    void SetUp() override {
        if (!s_discs || !s_discs->made())
            FAIL() << "the test discs could not be made";
    }
    static QString disc(const QString& name) { return s_discs->path(name); }

private:
    static inline TestDiscs* s_discs = nullptr;
};
