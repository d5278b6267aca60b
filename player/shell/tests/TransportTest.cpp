// The main window's transport driven as a user would, on real media made here with ffmpeg and
// on the demo movie the build generates. Audio and video go to fakesinks that keep the clock.
#include "MainForm.h"
#include "ShellTestSupport.h"
#include "PlaylistMain.h"
#include "ShellGlobals.h"
#include "VideoForm.h"
#include "fcVideoOption.h"
#include "platform/ShowMessage.h"
#include "settings/store/ColorRef.h"
#include "engine/graph/VideoSurface.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Shared by the whole suite. It exists only between SetUpTestSuite and TearDownTestSuite, and
// media() dereferences it, so it is used only inside tests.
QTemporaryDir* g_media = nullptr;

// Absolute path inside the suite's temporary directory; the file need not exist yet.
QString media(const QString& name) {
    return g_media->filePath(name);
}

// Waits up to 120 s. A program that fails to start, times out or exits with a non-zero code gives
// false.
bool run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    return p.waitForFinished(120'000) && p.exitCode() == 0;
}

// MPEG-1 video with MP2 audio in an MPEG program stream, made through makeTestFilm.
bool makeMpeg(const QString& name, int seconds) {
    return makeTestFilm(media(name), seconds, {"-f", "mpeg", "-c:v", "mpeg1video", "-c:a", "mp2"});
}

class Transport : public MainWindowTest {
protected:
    // Fake sinks are chosen before any graph is built. The two four-second films are made once for
    // every test. movie.VOB is created empty: opening it for writing is enough to create it.
    static void SetUpTestSuite() {
        useFakeSinks();
        g_media = new QTemporaryDir;
        ASSERT_TRUE(makeMpeg("a.mpg", 4));
        ASSERT_TRUE(makeMpeg("b.mpg", 4));
        QFile vob(media("movie.VOB"));
        ASSERT_TRUE(vob.open(QIODevice::WriteOnly));
    }
    // Deleting the QTemporaryDir removes the directory with every medium made during the suite.
    static void TearDownTestSuite() {
        delete g_media;
        g_media = nullptr;
    }

    void SetUp() override {
        MainWindowTest::SetUp();
        // After a fatal failure in the base set-up the fixture stays unconfigured, and w is left
        // null.
        if (HasFatalFailure())
            return;
        w = frmMain;
        // Replaces the open dialog. It counts each run and reports a cancel while m_choice is
        // empty; otherwise it hands back m_choice and m_filter as if the user had picked them.
        w->odgOpen = [this](QString& path, int& filter) {
            ++m_dialogRuns;
            if (m_choice.isEmpty())
                return false;
            path = m_choice;
            filter = m_filter;
            return true;
        };
    }

    void click(ui::SkinButton* button) {
        // Clicks at the button's centre so the press goes through the same mouse handling a user
        // triggers.
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    TfrmMain* w = nullptr;
    int m_dialogRuns = 0;
    QString m_choice; // empty: the dialog is cancelled
    // Filter index returned by the stubbed dialog; 2 and 3 select the DVD object handling tried
    // below.
    int m_filter = 1;
};

TEST_F(Transport, PlayWhilePausedResumesWithoutTheDialog) {
    w->OpenMediaFile(media("a.mpg"));
    ASSERT_EQ(frmVideo->FPlayState, psPlay);
    // Pause is clicked first so that Play then meets a paused medium rather than a closed one.
    click(w->btnPause);
    ASSERT_EQ(frmVideo->FPlayState, psPause);
    EXPECT_TRUE(w->btnPause->isDown());
    EXPECT_EQ(w->lblState->text(), "Pause");
    click(w->btnPlay);
    EXPECT_EQ(frmVideo->FPlayState, psPlay);
    EXPECT_EQ(m_dialogRuns, 0);
    EXPECT_TRUE(w->btnPlay->isDown());
    EXPECT_FALSE(w->btnPause->isDown());
}

TEST_F(Transport, PlayWhileStoppedOpensTheDialogAndCancelReleasesTheButton) {
    // m_choice is still empty here, so the dialog runs and is cancelled.
    click(w->btnPlay);
    EXPECT_EQ(m_dialogRuns, 1);
    EXPECT_FALSE(w->btnPlay->isDown());
    EXPECT_EQ(frmVideo->FPlayState, psClose);

    m_choice = media("b.mpg");
    click(w->btnPlay);
    EXPECT_EQ(m_dialogRuns, 2);
    EXPECT_EQ(frmVideo->FPlayState, psPlay);
    EXPECT_EQ(w->LastOpenedPath, media("b.mpg"));
    EXPECT_EQ(w->odgOpenInitialDir, g_media->path()); // remembered for the next dialog
    EXPECT_EQ(w->lblMediaName->text(), media("b.mpg"));
}

TEST_F(Transport, DvdObjectFilterOnlyActivatesTheDvdGraph) {
    // The same VOB goes through both DVD filters. The flag is cleared after each pass, so the
    // second pass proves its own activation.
    for (const int filter : {2, 3}) {
        m_choice = media("movie.VOB");
        m_filter = filter;
        click(w->btnPlay);
        EXPECT_TRUE(frmVideo->FDvdGraphActive) << filter;
        EXPECT_EQ(frmVideo->FPlayState, psClose) << filter;
        EXPECT_TRUE(w->LastOpenedPath.isEmpty()) << filter;
        EXPECT_FALSE(frmVideo->isVisible()) << filter;
        frmVideo->FDvdGraphActive = false;
    }
}

TEST_F(Transport, StoppedPlaylistMediumMovesOnOnlyFromTheSecondRow) {
    // focused is the playlist row that Play starts from; moves says whether the stopped medium
    // should advance the list.
    struct Case {
        int focused;
        bool moves;
    };
    w->btnPlayListClick(); // "Show Playlist"
    PlayList1->AddFile(media("a.mpg"));
    PlayList1->AddFile(media("b.mpg"));
    PlayList1->ChkLoop->setChecked(true);
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        // Reset on each pass because the moving case changes the label to "Playlist".
        w->lblRepeat->setText("Play once");
        PlayList1->SetFocusedIndex(c.focused);
        PlayList1->epEfButton10Click(); // Play: the focused row becomes current
        ASSERT_EQ(w->LastOpenedPath, media(c.focused == 1 ? "b.mpg" : "a.mpg"));
        // Seeking to 0 before stopping leaves a stopped medium standing at its start, the state
        // the timer checks.
        frmVideo->SeekTo(0);
        frmVideo->Stop();
        ASSERT_EQ(frmVideo->FPlayState, psStop);
        ASSERT_EQ(frmVideo->GetPosition(), 0);
        // The timer handler is called directly instead of waiting for the timer to fire.
        w->MediaTimerTimer();
        if (c.moves) {
            EXPECT_EQ(w->lblRepeat->text(), "Playlist");
            EXPECT_EQ(PlayList1->CurrentIndex(), 0); // past the last row it wraps
            EXPECT_EQ(w->LastOpenedPath, media("a.mpg"));
            EXPECT_EQ(frmVideo->FPlayState, psPlay);
        } else {
            EXPECT_EQ(w->lblRepeat->text(), "Play once");
            EXPECT_EQ(frmVideo->FPlayState, psStop);
        }
    }
}

TEST_F(Transport, NextPlaysTheRowAfterTheCurrentOneWhenARowIsFocused) {
    w->btnPlayListClick();
    PlayList1->AddFile(media("a.mpg"));
    PlayList1->AddFile(media("b.mpg"));
    PlayList1->SetFocusedIndex(0);
    PlayList1->epEfButton10Click();
    ASSERT_EQ(w->LastOpenedPath, media("a.mpg"));
    // Next works from the current row (0), not from the focused row, giving row 1.
    w->btnNextClick();
    EXPECT_EQ(w->LastOpenedPath, media("b.mpg"));
    EXPECT_EQ(PlayList1->CurrentIndex(), 1);
    EXPECT_EQ(PlayList1->FocusedIndex(), 0); // the caret stays where the user left it
}

// The real graph plays short files one after another through the media timer: a row whose
// file is gone is passed over, and after the last row the list starts again at the top.
TEST_F(Transport, PlaylistPlaysToItsEndAndLoopsPassingOverAGoneFile) {
    for (const char* name : {"one.mpg", "two.mpg", "three.mpg"})
        ASSERT_TRUE(makeMpeg(name, 3));
    // gone.mpg is a copy so it can be added as a real file, then removed below; its row stays
    // while the file is gone.
    ASSERT_TRUE(QFile::copy(media("one.mpg"), media("gone.mpg")));
    w->btnPlayListClick();
    for (const char* name : {"one.mpg", "two.mpg", "gone.mpg", "three.mpg"})
        PlayList1->AddFile(media(name)); // sorted: gone, one, three, two
    ASSERT_TRUE(QFile::remove(media("gone.mpg")));
    ASSERT_TRUE(PlayList1->ChkLoop->isChecked());

    QStringList played;
    // Polled every 100 ms, so a path is recorded only when it differs from the last one, one entry
    // per medium.
    const auto record = [&] {
        if (played.isEmpty() || played.last() != w->LastOpenedPath)
            played << w->LastOpenedPath;
    };
    // Row 1 is "one". The list then runs one, three, two, wraps past the missing row 0 and returns
    // to one at row 1.
    PlayList1->SetFocusedIndex(1);
    PlayList1->epEfButton10Click(); // Play "one"
    const QStringList expected = {media("one.mpg"), media("three.mpg"), media("two.mpg"),
                                  media("one.mpg")};
    // At most 600 polls of 100 ms, so the wait is capped at 60 s.
    for (int i = 0; i < 600 && played.size() < expected.size(); ++i) {
        record();
        QTest::qWait(100);
    }
    EXPECT_EQ(played.join('\n').toStdString(), expected.join('\n').toStdString());
    EXPECT_EQ(PlayList1->CurrentIndex(), 1);

    // Without "Play loop" the list stops with the medium that ends.
    PlayList1->ChkLoop->setChecked(false);
    // Waits up to 60 s for the playing medium to end on its own.
    ASSERT_TRUE(QTest::qWaitFor([] { return frmVideo->FPlayState == psStop; }, 60'000));
    w->MediaTimerTimer();
    EXPECT_EQ(w->LastOpenedPath, media("one.mpg"));
    EXPECT_EQ(frmVideo->FPlayState, psStop);
    EXPECT_EQ(frmVideo->GetPosition(), 0); // an ended medium stands at its start
}

TEST_F(Transport, ButtonsFollowThePlayState) {
    w->OpenMediaFile(media("a.mpg"));
    for (ui::SkinButton* b : {w->btnTime, w->btnOSD, w->btnStop, w->btnPause})
        EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
    EXPECT_FALSE(w->btnSwitch->isVisible());

    // Time button from elapsed (set by the open): 2 -> 3 -> 1 while open.
    EXPECT_EQ(frmVideo->FTimeMode, 2);
    click(w->btnTime);
    EXPECT_EQ(frmVideo->FTimeMode, 3);
    click(w->btnTime);
    EXPECT_EQ(frmVideo->FTimeMode, 1);
    // OSD button: the state change showed the transient status; then 3, 4, off.
    EXPECT_EQ(frmVideo->FOsdMode, 5);
    // Starting at 5, each click gives 3, then 4, then 2.
    for (int expected : {3, 4, 2}) {
        click(w->btnOSD);
        EXPECT_EQ(frmVideo->FOsdMode, expected);
    }
    click(w->btnRepeat);
    EXPECT_EQ(frmVideo->FRepeatMode, 0);
    EXPECT_EQ(w->lblRepeat->text(), "Repeat all");

    // Volume starts at 7, so one minus gives 6 and two plusses give 8.
    frmVideo->SetVolume(7);
    click(w->btnMinus);
    EXPECT_EQ(w->pgbVolume->position(), 6);
    click(w->btnPlus);
    click(w->btnPlus);
    EXPECT_EQ(w->pgbVolume->position(), 8);

    click(w->btnStop);
    EXPECT_EQ(frmVideo->FPlayState, psClose);
    EXPECT_FALSE(frmVideo->isVisible());
    EXPECT_TRUE(w->btnSwitch->isVisible());
    // Stop forces the display off; the state change then shows "Stop" for a moment.
    EXPECT_EQ(frmVideo->FOsdMode, 5);
    // The display mode in force before Stop, which was 2 after the OSD clicks above.
    EXPECT_EQ(frmVideo->FPrevOsdMode, 2);
    EXPECT_TRUE(w->acceptDrops());
}

TEST_F(Transport, SwitchTogglesFileAndDvdMode) {
    // Two clicks return to file mode, checking that opening and drag and drop come back.
    click(w->btnSwitch);
    EXPECT_TRUE(frmVideo->FIsDvd);
    EXPECT_EQ(w->lblMode->text(), "DVD");
    EXPECT_FALSE(w->btnOpen->isVisible());
    EXPECT_FALSE(w->acceptDrops());
    click(w->btnSwitch);
    EXPECT_FALSE(frmVideo->FIsDvd);
    EXPECT_EQ(w->lblMode->text(), "File");
    EXPECT_TRUE(w->btnOpen->isVisible());
    EXPECT_TRUE(w->acceptDrops());
}

TEST_F(Transport, DraggingOffTheBarSeeksToTheStartAndTheEnd) {
    w->OpenMediaFile(media("a.mpg"));
    ui::SkinSlider* bar = w->sdrMedia;
    // Press at half the bar's width; the position is checked to within a tenth of the duration.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 2));
    EXPECT_TRUE(SeekDragging);
    EXPECT_NEAR(double(frmVideo->GetPosition()), double(frmVideo->FDuration) / 2,
                double(frmVideo->FDuration) / 10);
    // Dragging 40 px past the right end clamps the position to the end; past the left end it
    // clamps to the start.
    QTest::mouseMove(bar, QPoint(bar->width() + 40, 2));
    EXPECT_NEAR(double(frmVideo->GetPosition()), double(frmVideo->FDuration),
                double(frmVideo->FDuration) / 10);
    QTest::mouseMove(bar, QPoint(-40, 2));
    EXPECT_LT(frmVideo->GetPosition(), frmVideo->FDuration / 10);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(-40, 2));
    EXPECT_FALSE(SeekDragging);
}

TEST_F(Transport, MovingTheMainWindowTakesTheVideoWindowAlong) {
    w->OpenMediaFile(media("a.mpg"));
    ASSERT_TRUE(frmVideo->isVisible());
    w->move(w->x() + 37, w->y() + 300);
    // The video window sits directly above the main window and is centred on it horizontally.
    EXPECT_EQ(frmVideo->y(), w->y() - frmVideo->height());
    EXPECT_EQ(frmVideo->x(), w->x() + w->width() / 2 - frmVideo->width() / 2);
    EXPECT_FALSE(frmVideo->FDocking);
    // In full screen the video window stays where it is.
    frmVideo->SetWindowMode(3);
    const QPoint fullScreen = frmVideo->pos();
    w->move(w->x() + 10, w->y());
    EXPECT_EQ(frmVideo->pos(), fullScreen);
}

TEST_F(Transport, ClosingWhilePlayingStopsTheMediumQuietly) {
    w->OpenMediaFile(media("a.mpg"));
    ASSERT_EQ(frmVideo->FPlayState, psPlay);
    w->close();
    // The medium stops at once; the video window is freed with the main window.
    ASSERT_NE(frmVideo, nullptr);
    EXPECT_EQ(frmVideo->FPlayState, psClose);
    EXPECT_FALSE(frmVideo->FFilterGraph().isActive());
    EXPECT_FALSE(frmVideo->isVisible());
}

TEST_F(Transport, ClickOnThePanelsProgressBarSeeks) {
    w->OpenMediaFile(media("a.mpg"));
    ui::VideoSurface* surface = frmVideo->FDSVideoWindow;
    // Mode 4 shows the full panel. Grabbing paints the surface, which fills FProgressRect.
    frmVideo->SetOsdMode(4);
    surface->grab(); // a repaint lays the panel out
    const QRect bar = frmVideo->FProgressRect;
    ASSERT_TRUE(bar.isValid());
    // A click three quarters along the bar should seek to three quarters of the duration.
    QTest::mouseClick(surface, Qt::LeftButton, {},
                      QPoint(bar.x() + bar.width() * 3 / 4, bar.y() + 5));
    EXPECT_NEAR(double(frmVideo->GetPosition()), double(frmVideo->FDuration) * 3 / 4,
                double(frmVideo->FDuration) / 10);
    // With the display off the same click does not seek.
    frmVideo->SetOsdMode(2);
    // A click near the bar's start with the display off must leave the position past half.
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(bar.x() + 2, bar.y() + 5));
    EXPECT_GT(frmVideo->GetPosition(), frmVideo->FDuration / 2);
}

// Mounted volumes in mount order: the first holding video_ts/video_ts.ifo is played.
TEST_F(Transport, DvdModePlayFindsTheFirstVolumeWithADvd) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The environment with VIDEO_FORMAT=PAL is given to ffmpeg and to both dvdauthor runs.
    env.insert("VIDEO_FORMAT", "PAL");
    ASSERT_TRUE(run("ffmpeg",
                    {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=720x576:rate=25", "-f",
                     "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "4", "-target",
                     "pal-dvd", media("title.vob")},
                    env));
    ASSERT_TRUE(run("dvdauthor", {"-o", media("drive_d"), "-t", media("title.vob")}, env));
    // The second dvdauthor run with -T writes the table of contents for the title just added.
    ASSERT_TRUE(run("dvdauthor", {"-o", media("drive_d"), "-T"}, env));
    // drive_b has no video_ts and drive_c has one without video_ts.ifo, so only drive_d qualifies.
    QDir().mkpath(media("drive_b"));
    QDir().mkpath(media("drive_c/video_ts"));
    // Replaces the volume list with three directories in the order the search must follow.
    w->DvdSearchRoots = [] {
        return QStringList{media("drive_b"), media("drive_c"), media("drive_d")};
    };

    click(w->btnSwitch);
    click(w->btnPlay);
    EXPECT_EQ(m_dialogRuns, 0);
    EXPECT_EQ(frmVideo->FPlayState, psPlay);
    // dvdauthor writes VIDEO_TS in capitals, which is the path opened.
    EXPECT_EQ(frmVideo->FFilePath, media("drive_d/VIDEO_TS/VIDEO_TS.IFO"));
    EXPECT_EQ(w->lblMediaName->text(), "VIDEO_TS.IFO");
    EXPECT_EQ(frmVideo->FTimeMode, 2);
    EXPECT_FALSE(w->acceptDrops());
}

TEST_F(Transport, HelpOpensTheInstalledPage) {
    QUrl opened;
    // Replaced so the help page is recorded instead of opened in a browser.
    w->OpenHelpPage = [&](const QUrl& page) { opened = page; };
    click(w->btnHelp);
    ASSERT_TRUE(opened.isLocalFile());
    EXPECT_TRUE(QFileInfo::exists(opened.toLocalFile())) << opened.toString().toStdString();
}

TEST_F(Transport, BadSubtitleNumberIsReportedAndEndsTheOpen) {
    QFile sub(media("bad.sub"));
    ASSERT_TRUE(sub.open(QIODevice::WriteOnly));
    // The second frame number is not a number, which the subtitle reader must report.
    sub.write("{10}{x20}broken\n");
    sub.close();
    QFile mvd(media("bad.mvd"));
    ASSERT_TRUE(mvd.open(QIODevice::WriteOnly));
    // The descriptor names a.mpg for the movie and bad.sub for its English subtitles.
    mvd.write("[MICRO DVD INI FILE]\n[MOVIE]\nAVINAME=a.mpg\nCD1FRAMES=100\n"
              "[SUBTITLES]\n1=ENG English\nFILE=bad.sub\n");
    mvd.close();
    EXPECT_NO_THROW(w->OpenMediaFile(media("bad.mvd")));
    // Exactly one message reaches the user, and nothing is left open.
    EXPECT_EQ(m_user->messages.size(), 1);
    EXPECT_EQ(frmVideo->FPlayState, psClose);
}

// The demo movie's descriptor asks for 16:9; a plain 4:3 file opened after it is drawn in its
// own aspect, not in the movie's.
TEST_F(Transport, PlainFileAfterTheDemoMovieKeepsItsOwnAspect) {
    ASSERT_TRUE(QFileInfo::exists(demoDescriptor())) << demoDescriptor().toStdString();
    w->OpenMediaFile(demoDescriptor());
    ASSERT_EQ(frmVideo->FPlayState, psPlay);
    EXPECT_EQ(frmVideo->FDSVideoWindow->aspectMode(), 4);
    EXPECT_EQ(frmVideo->FAspectX, 16);

    w->OpenMediaFile(media("a.mpg"));
    ASSERT_EQ(frmVideo->FPlayState, psPlay);
    EXPECT_EQ(frmVideo->FFileName, "a.mpg");
    EXPECT_EQ(frmVideo->FDSVideoWindow->aspectMode(), 0);
    EXPECT_EQ(frmVideo->FAspectX, 0);
    EXPECT_EQ(frmVideo->size(), QSize(320, 240));
}

// The demo movie: two parts, markers, subtitles read from both formats and drawn on the picture
// together with the full on-screen panel.
TEST_F(Transport, DemoMovieShowsMarkersSubtitlesAndTheFullPanel) {
    ASSERT_TRUE(QFileInfo::exists(demoDescriptor())) << demoDescriptor().toStdString();
    w->OpenMediaFile(demoDescriptor());
    ASSERT_EQ(frmVideo->FPlayState, psPlay);
    EXPECT_EQ(w->lblMediaName->text(), "Tuvo Demo Movie");
    EXPECT_EQ(fcVideoOption->TotalFrames, 750);
    EXPECT_TRUE(w->imgPosition1->isVisible());
    EXPECT_FALSE(w->imgPosition2->isVisible());
    // The marker at frame 250 of 750 is centred a third of the way along the slider. With a 300 px
    // slider it sits 100 px from the slider's left edge, minus half the marker's width.
    EXPECT_EQ(w->imgPosition1->x(),
              w->sdrMedia->x() + w->sdrMedia->width() * 250 / 750 - w->imgPosition1->width() / 2);
    EXPECT_TRUE(w->btnSub->isVisible());
    EXPECT_TRUE(w->btnChapter->isVisible());

    // ENG comes last so that the English line is the one awaited below.
    for (const char* code : {"NLD", "ENG"}) {
        w->SelectSubtitleByCode(QString::fromLatin1(code));
        EXPECT_TRUE(frmVideo->FSubtitleShown);
        EXPECT_EQ(w->lblSubTitle->text(), QString::fromLatin1(code));
    }
    // The first English line runs from 0.5 s to 4 s.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            // The timer handler is called on each poll so the subtitle lines follow the playing
            // position.
            frmMain->MediaTimerTimer();
            return frmVideo->FSubtitleLines.contains("Welcome to the demo movie.");
        },
        8000));

    frmVideo->SetOsdMode(4);
    // The window is resized so the grab has a fixed size for the pixel counts.
    frmVideo->resize(640, 360);
    const QImage shot = frmVideo->FDSVideoWindow->grab().toImage();
    int green = 0, red = 0, subtitle = 0;
    const QColor subtitleColour = colorFromColorRef(fcVideoOption->SubtitleFont.Color);
    // Counts exact pure green and pure red pixels, and subtitle-coloured pixels in the bottom
    // quarter only.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            green += c == QColor(0, 255, 0);
            red += c == QColor(255, 0, 0);
            subtitle += c == subtitleColour && y > shot.height() * 3 / 4;
        }
    EXPECT_GT(green, 2000); // text, segments, volume lines
    EXPECT_GT(red, 100);    // position marker and volume block
    EXPECT_GT(subtitle, 50);

    w->SelectSubtitleByCode("OFF");
    EXPECT_FALSE(frmVideo->FSubtitleShown);
    EXPECT_EQ(w->lblSubTitle->text(), "OFF");
}

} // namespace
