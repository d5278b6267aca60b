// The CD player window on a disc image of ffmpeg tones: opened from the main window's open
// dialog, driven through its navigator, closed back to the main window. Audio goes to a
// fakesink that keeps the clock.
#include "CDPlay.h"
#include "CdLib.h"
#include "MainForm.h"
#include "PlaylistMain.h"
#include "ShellTestSupport.h"
#include "TransportRules.h"
#include "engine/graph/GstSupport.h"

#include <QFile>
#include <QLCDNumber>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Bound on each ui::pumpUntil wait below. When it runs out, pumpUntil's false result fails the
// ASSERT.
constexpr int kWaitMs = 30000;

class CdPlayer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        useFakeSinks();
        // One temporary folder for the whole suite holds disc.bin and disc.cue. TearDownTestSuite
        // deletes it.
        s_media = new QTemporaryDir;
        // Three tracks of 3 s (225 sectors each).
        QProcess ffmpeg;
        // Raw signed 16-bit stereo PCM at 44100 Hz has the layout of CD audio: 2352 bytes per
        // sector, 75 sectors a second. So 9 s gives 675 sectors, 225 for each track.
        ffmpeg.start("ffmpeg",
                     {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=9",
                      "-ac", "2", "-ar", "44100", "-f", "s16le", s_media->filePath("disc.bin")});
        // Gives ffmpeg up to 120 s. A timeout or a nonzero exit code fails the suite setup.
        ASSERT_TRUE(ffmpeg.waitForFinished(120'000) && ffmpeg.exitCode() == 0);
        QFile cue(s_media->filePath("disc.cue"));
        ASSERT_TRUE(cue.open(QIODevice::WriteOnly));
        // Cue times are minutes:seconds:frames at 75 frames a second. So 00:03:00 starts at sector
        // 225 and 00:06:00 at sector 450, which cuts the one bin into three equal tracks.
        cue.write("FILE \"disc.bin\" BINARY\n"
                  "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                  "  TRACK 02 AUDIO\n    INDEX 01 00:03:00\n"
                  "  TRACK 03 AUDIO\n    INDEX 01 00:06:00\n");
    }
    static void TearDownTestSuite() {
        delete s_media;
        s_media = nullptr;
    }
    void SetUp() override {
        // The process id in the prefix keeps the CD library's names apart across test processes
        // running at once. TearDown removes them with cdlib::UnlinkSharedObjects.
        qputenv("TUVO_CDLIB_NAMESPACE", "tuvotest" + QByteArray::number(::getpid()) + "_");
        m_user = std::make_unique<IsolatedUser>();
        frmMain = new TfrmMain;
        ASSERT_TRUE(frmMain->FormCreate({}));
        frmMain->show();
        PlayList1 = new TPlayList1;
        CDPlay = new TCDPlay;
        // The open dialog returns at once, as if the user had picked Track01.cda with the CD-track
        // filter. That is what lets btnPlayClick bring up the CD player.
        frmMain->odgOpen = [](QString& path, int& filter) {
            path = QStringLiteral("Track01.cda");
            filter = transport::ofCdTracks;
            return true;
        };
    }
    // CDPlay is deleted before the main window. TUVO_CD_DEVICE is cleared so one test's disc does
    // not carry into the next.
    void TearDown() override {
        delete CDPlay;
        CDPlay = nullptr;
        delete frmMain;
        delete PlayList1;
        PlayList1 = nullptr;
        m_user.reset();
        qunsetenv("TUVO_CD_DEVICE");
        cdlib::UnlinkSharedObjects();
    }
    static void press(const char* button) {
        // Finds the navigator button by object name. A fatal assertion in this helper ends only
        // press, not the test that calls it.
        auto* b = CDPlay->findChild<QToolButton*>(QString::fromLatin1(button));
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static QString mode() { return CDPlay->VrLabel1->text(); }

    static inline QTemporaryDir* s_media = nullptr;
    std::unique_ptr<IsolatedUser> m_user;
};

TEST_F(CdPlayer, NavigatorPlaysTheImageAndClosingBringsTheMainWindowBack) {
    // Points the player's CD device at the cue sheet, so the image is read as the disc in the
    // drive.
    qputenv("TUVO_CD_DEVICE", s_media->filePath("disc.cue").toUtf8());
    frmMain->btnPlayClick();
    ASSERT_TRUE(CDPlay->isVisible());
    EXPECT_FALSE(frmMain->isVisible());
    EXPECT_EQ(mode(), "STOPPED");
    EXPECT_EQ(CDPlay->VrNumTotalTracks->intValue(), 3);

    press("Play");
    EXPECT_EQ(mode(), "PLAYING");
    EXPECT_TRUE(CDPlay->SpeakerLit());
    // The track clock moves with the music.
    ASSERT_TRUE(ui::pumpUntil([] { return CDPlay->MediaPlayer->positionMs() >= 1000; }, kWaitMs));
    // Waits a little longer before reading the gauge, so it is read while the track is still
    // playing.
    QTest::qWait(600);
    EXPECT_GT(CDPlay->VrGauge->value(), 0);
    // The picture of the playing player.
    CDPlay->grab().save(qEnvironmentVariable("TUVO_BUILD_DIR") + "/cd_player.png");

    press("Next");
    EXPECT_EQ(CDPlay->MediaPlayer->currentTrack(), 2);
    EXPECT_EQ(mode(), "PLAYING");
    press("Previous"); // near the start of track 2: to track 1
    EXPECT_EQ(CDPlay->MediaPlayer->currentTrack(), 1);
    press("Pause");
    EXPECT_EQ(mode(), "PAUSED");
    press("Pause");
    EXPECT_EQ(mode(), "PLAYING");
    press("Stop");
    EXPECT_EQ(mode(), "STOPPED");
    EXPECT_FALSE(CDPlay->SpeakerLit());

    // Eject twice: the door opens (the disc is gone), then closes (the disc is back).
    press("Eject");
    // With the door open there are no tracks, and Play leaves the mode at OPEN.
    EXPECT_EQ(mode(), "OPEN");
    EXPECT_EQ(CDPlay->VrNumTotalTracks->intValue(), 0);
    press("Play");
    EXPECT_EQ(mode(), "OPEN");
    press("Eject");
    EXPECT_EQ(mode(), "STOPPED");
    EXPECT_EQ(CDPlay->VrNumTotalTracks->intValue(), 3);

    // Playing on past a track's end goes to the next track by itself.
    press("Next");
    press("Next");
    press("Play");
    // Waiting for 500 ms first proves that playback began. The STOPPED that follows then comes
    // from play running off the end, not from the earlier Stop.
    ASSERT_TRUE(ui::pumpUntil([] { return CDPlay->MediaPlayer->positionMs() >= 500; }, kWaitMs));
    ASSERT_TRUE(ui::pumpUntil([] { return mode() == "STOPPED"; }, kWaitMs));

    // Closing the CD player hides it and shows the main window again.
    CDPlay->close();
    EXPECT_FALSE(CDPlay->isVisible());
    EXPECT_TRUE(frmMain->isVisible());
}

TEST_F(CdPlayer, WithoutADriveEveryCommandFailsQuietly) {
    // No cue file at this path means no drive. Every button must leave the mode at NOT READY and
    // raise no message box.
    qputenv("TUVO_CD_DEVICE", s_media->filePath("missing.cue").toUtf8());
    frmMain->btnPlayClick();
    EXPECT_EQ(mode(), "NOT READY");
    for (const char* button : {"Play", "Pause", "Stop", "Previous", "Next"}) {
        press(button);
        EXPECT_EQ(mode(), "NOT READY") << button;
    }
    EXPECT_EQ(CDPlay->VrNumTotalTracks->intValue(), 0);
    EXPECT_TRUE(m_user->messages.isEmpty());
}

TEST(CdModeTextTest, ModesAndTheirTexts) {
    const QStringList texts = {"NOT READY", "STOPPED", "PLAYING", "RECORDING",
                               "SEEKING",   "PAUSED",  "OPEN"};
    // Mode codes 0 to 6 map in order to these texts. Out-of-range codes, 7 and -1, give an empty
    // string.
    for (int m = 0; m < 7; ++m)
        EXPECT_EQ(CdModeText(m), texts[m]);
    EXPECT_EQ(CdModeText(7), "");
    EXPECT_EQ(CdModeText(-1), "");
}

} // namespace
