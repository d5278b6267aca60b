#pragma once
// A user of its own for in-process main-window tests: fresh configuration, state, data and
// runtime folders, and message boxes captured instead of shown.
#include "MainForm.h"
#include "PlaylistMain.h"
#include "ShellGlobals.h"
#include "platform/ShowMessage.h"

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// The demo movie the build generates: two parts, two subtitle files, four chapters.
inline QString demoDescriptor() {
    return QDir(qEnvironmentVariable("TUVO_BUILD_DIR"))
        .filePath(QStringLiteral("share/Tuvo_DVD/demo/Demo.mvd"));
}

// A film of test pictures (320x240, 25 fps) and a 440 Hz tone, made by ffmpeg at path;
// encode gives the codecs and the container.
inline bool makeTestFilm(const QString& path, int seconds, const QStringList& encode) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                             "sine=frequency=440", "-t", QString::number(seconds)} +
                     encode + QStringList{path});
    return ffmpeg.waitForFinished(120'000) && ffmpeg.exitCode() == 0;
}

// Audio and video of the media played in tests go to sinks that keep the clock.
inline void useFakeSinks() {
    qputenv("TUVO_AUDIO_SINK", "fakesink sync=true");
    qputenv("TUVO_VIDEO_SINK", "fakesink sync=true");
}

class IsolatedUser {
public:
    IsolatedUser() {
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
            qputenv(var, m_home.filePath(QString::fromLatin1(var)).toUtf8());
        const QString run = m_home.filePath(QStringLiteral("run"));
        QDir().mkpath(run);
        qputenv("XDG_RUNTIME_DIR", run.toUtf8());
        platform::setMessageCaptureHook([this](const QString& text, const QString&, auto) {
            messages << text;
            return platform::MessageResult::Ok;
        });
    }
    ~IsolatedUser() { platform::setMessageCaptureHook({}); }
    IsolatedUser(const IsolatedUser&) = delete;
    IsolatedUser& operator=(const IsolatedUser&) = delete;

    bool isValid() const { return m_home.isValid(); }
    QString filePath(const QString& name) const { return m_home.filePath(name); }

    QStringList messages; // texts of the message boxes raised so far

private:
    QTemporaryDir m_home;
};

// The main window started without arguments and shown, with the playlist window, for an
// isolated user, media played into fakesinks; both windows are gone after each test. start()
// may be called again after deleting frmMain, as a restart.
class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useFakeSinks(); }

    void SetUp() override {
        m_user = std::make_unique<IsolatedUser>();
        ASSERT_TRUE(m_user->isValid());
        start();
    }
    void TearDown() override {
        delete frmMain;
        delete PlayList1;
        PlayList1 = nullptr;
        m_user.reset();
    }

    void start() {
        frmMain = new TfrmMain;
        w = frmMain;
        ASSERT_TRUE(w->FormCreate({}));
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        if (!PlayList1)
            PlayList1 = new TPlayList1;
    }

    TfrmMain* w = nullptr;
    std::unique_ptr<IsolatedUser> m_user;
};
