// Frame capture into the grabber window, from a file and from a DVD (the Menu test disc of
// TestDiscs.h through the real DVD graph), with the picture on the video surface.
#include "Grab.h"
#include "MainForm.h"
#include "ShellGlobals.h"
#include "ShellTestSupport.h"
#include "VideoForm.h"
#include "engine/graph/VideoSurface.h"
#include "engine/graph/tests/TestDiscs.h"
#include "fcVideoMenu.h"

#include <QCursor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int Wait = 20000; // ms; the navigator and the graph under a loaded machine

// Mean difference per channel of two pictures of the same size; 255 when the sizes differ.
double meanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return double(sum) / (double(x.width()) * x.height() * 3);
}

// The main window and the grabber for one test, with a user of their own; the picture goes
// to the video surface.
class PlayerSession {
public:
    PlayerSession() {
        m_sink = qgetenv("TUVO_VIDEO_SINK");
        qunsetenv("TUVO_VIDEO_SINK");
        Grab1 = new TGrab1;
        frmMain = new TfrmMain;
    }
    ~PlayerSession() {
        delete frmMain;
        frmMain = nullptr;
        delete Grab1;
        Grab1 = nullptr;
        qputenv("TUVO_VIDEO_SINK", m_sink);
    }
    bool start(const QString& path) {
        if (!frmMain->FormCreate({path}))
            return false;
        frmMain->show();
        return true;
    }
    IsolatedUser user;

private:
    QByteArray m_sink;
};

class DvdMenu : public TestDiscsSuite {
protected:
    void SetUp() override {
        TestDiscsSuite::SetUp();
        if (IsSkipped())
            return;
        session = std::make_unique<PlayerSession>();
        ASSERT_TRUE(session->start(disc(QStringLiteral("Menu"))));
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                return frmVideo->FIsDvd && frmVideo->FDvdTitle == 0 && frmVideo->FVideoWidth > 0 &&
                       pictureShown();
            },
            Wait));
    }
    void TearDown() override { session.reset(); }

    static ui::VideoSurface& surface() { return *frmVideo->FDSVideoWindow; }
    static bool pictureShown() { return !surface().currentImage().isNull(); }

    std::unique_ptr<PlayerSession> session;
};

// A capture on a DVD takes the picture shown, and the grabber shows it.
TEST_F(DvdMenu, CaptureOnADvdTakesThePictureShown) {
    frmMain->btnVastleggenClick();
    ASSERT_TRUE(QFile::exists(TfrmVideo::GrabPath()));
    QImage grabbed(TfrmVideo::GrabPath(), "BMP");
    EXPECT_EQ(grabbed.size(), QSize(720, 576));
    EXPECT_EQ(Grab1->picture().size(), QSize(720, 576));
    EXPECT_TRUE(Grab1->isVisible());
}

class FrameCapture : public ::testing::Test {
protected:
    // A film whose every frame differs, without loss, so a frame is known by its picture.
    static void SetUpTestSuite() {
        s_folder = new QTemporaryDir;
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25",
                      "-t", "6", "-c:v", "ffv1", s_folder->filePath(QStringLiteral("film.mkv"))});
        ASSERT_TRUE(ffmpeg.waitForFinished(60'000) && ffmpeg.exitCode() == 0);
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static QString film() { return s_folder->filePath(QStringLiteral("film.mkv")); }
    // The frame at seconds as ffmpeg decodes it.
    static QImage reference(double seconds) {
        const QString out = s_folder->filePath(QStringLiteral("ref%1.bmp").arg(seconds));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-ss", QString::number(seconds), "-i", film(),
                      "-frames:v", "1", out});
        if (!ffmpeg.waitForFinished(60'000) || ffmpeg.exitCode() != 0)
            return {};
        return QImage(out);
    }
    static inline QTemporaryDir* s_folder = nullptr;
};

// The bitmap equals the decoded frame at the paused position, is a 24-bit bitmap a standard
// reader opens, and the grabber shows it; a second capture at another time shows the second.
TEST_F(FrameCapture, TheGrabbedBitmapIsTheFrameAtThePausedPosition) {
    PlayerSession session;
    ASSERT_TRUE(session.start(film()));
    ASSERT_TRUE(QTest::qWaitFor([] { return frmVideo->FPlayState == psPlay; }, Wait));
    frmVideo->Pause();
    for (const double seconds : {2.0, 4.0}) {
        frmVideo->SeekTo(qint64(seconds * 10'000'000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return std::llabs(frmVideo->GetPosition() - qint64(seconds * 1e7)) < 400'000; },
            Wait));
        QTest::qWait(200); // the picture of the seek reaches the grabber
        const QImage expected = reference(seconds);
        ASSERT_FALSE(expected.isNull());
        frmMain->btnVastleggenClick();
        QFile file(TfrmVideo::GrabPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(54);
        ASSERT_EQ(header.left(2), "BM");
        EXPECT_EQ(qFromLittleEndian<quint16>(header.constData() + 28), 24); // bits per pixel
        const QImage grabbed(TfrmVideo::GrabPath(), "BMP");
        EXPECT_LT(meanDifference(grabbed, expected), 6.0) << seconds;
        EXPECT_TRUE(Grab1->isVisible());
        EXPECT_LT(meanDifference(Grab1->picture(), expected), 6.0) << seconds;
        // Save writes the picture shown to the file chosen.
        const QString saved = session.user.filePath(QStringLiteral("saved"));
        Grab1->AskSavePath = [&] { return saved; };
        Grab1->Button3Click();
        EXPECT_LT(meanDifference(QImage(saved + QStringLiteral(".bmp")), expected), 6.0);
    }
}

// Without a captured picture the grabber says so.
TEST_F(FrameCapture, AMissingBitmapGivesAMessage) {
    PlayerSession session;
    Grab1->FormActivate();
    ASSERT_EQ(session.user.messages.size(), 1);
    EXPECT_TRUE(session.user.messages.first().contains(QStringLiteral("Grab.bmp")));
}

} // namespace
