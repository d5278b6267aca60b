// Keys, the popup menu and the on-screen menu driving the main window and the video window as
// a user would, on the demo movie the build generates. Audio and video go to fakesinks.
#include "MainForm.h"
#include "OptionForm.h"
#include "ShellTestSupport.h"
#include "TransportRules.h"
#include "VideoForm.h"
#include "fcVideoMenu.h"
#include "fcVideoOption.h"
#include "engine/graph/VideoSurface.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each test gets a fresh isolated user and a shown main window, and both are torn down afterwards.
// The video window is reached through the global frmVideo.
class Commands : public ::testing::Test {
protected:
    // Fake sinks are set up once for the whole suite, before any window is built.
    static void SetUpTestSuite() { useFakeSinks(); }

    void SetUp() override {
        // The isolated user collects the message boxes and holds the per-user folders; later
        // checks read the log from those folders.
        m_user = std::make_unique<IsolatedUser>();
        ASSERT_TRUE(m_user->isValid());
        frmMain = new TfrmMain;
        ASSERT_TRUE(frmMain->FormCreate({}));
        frmMain->show();
        // w is the same object as the global frmMain and is kept only as a short name.
        w = frmMain;
        ASSERT_TRUE(QFileInfo::exists(demoDescriptor()));
    }

    void TearDown() override {
        delete frmMain;
        m_user.reset();
    }

    void playDemo() {
        w->OpenMediaFile(demoDescriptor());
        // A failed ASSERT here ends only playDemo. The calling test goes on and fails on its own
        // checks.
        ASSERT_EQ(frmVideo->FPlayState, psPlay);
        // Double size of the picture must fit the offscreen test screen (800 x 600), or the
        // window falls back to full screen.
        frmVideo->FVideoWidth = 320;
        frmVideo->FVideoHeight = 180;
    }

    // A key as the keyboard delivers it to the main window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(w, key, modifiers);
    }

    QAction* action(const char* name) const {
        // findChild searches the menu's children recursively. The loop covers top-level actions
        // that are not children of the menu object.
        auto* a = w->BarPopupMenu1->findChild<QAction*>(QString::fromLatin1(name));
        if (!a) {
            for (QAction* top : w->BarPopupMenu1->actions())
                if (top->objectName() == QLatin1String(name))
                    return top;
        }
        return a;
    }

    QAction* subItem(const char* submenu, const QString& caption) const {
        // Matches on the shown caption and returns the first action with it, or null if none
        // matches.
        QMenu* sub = action(submenu)->menu();
        for (QAction* a : sub->actions())
            if (a->text() == caption)
                return a;
        return nullptr;
    }

    TfrmMain* w = nullptr;
    std::unique_ptr<IsolatedUser> m_user;
};

TEST_F(Commands, SpaceArrowsAndStepDriveTheTransport) {
    playDemo();
    // Space toggles between pause and play while a film plays.
    press(Qt::Key_Space);
    EXPECT_EQ(frmVideo->FPlayState, psPause);
    press(Qt::Key_Space);
    EXPECT_EQ(frmVideo->FPlayState, psPlay);

    // Right: 2x, 10x, 30x, 2x; Left: -2x, -10x.
    for (double rate : {2.0, 10.0, 30.0, 2.0}) {
        // Right steps the forward rate 2, 10, 30 and wraps back to 2, as CycleForwardSpeed gives.
        // Left from forward then starts reverse at -2.
        press(Qt::Key_Right);
        EXPECT_EQ(frmVideo->FPlayState, psForward);
        EXPECT_EQ(frmVideo->FRate, rate);
    }
    for (double rate : {-2.0, -10.0}) {
        press(Qt::Key_Left);
        EXPECT_EQ(frmVideo->FPlayState, psReverse);
        EXPECT_EQ(frmVideo->FRate, rate);
    }
    press(Qt::Key_Space); // not playing: Play
    EXPECT_EQ(frmVideo->FPlayState, psPlay);
    // Q is bound to Step by default.
    press(Qt::Key_Q);
    EXPECT_EQ(frmVideo->FPlayState, psStep);

    // The chapter keys as typed: "<" next chapter (at frame 125 of the movie).
    press(Qt::Key_Space);
    // Starting at frame 10 puts the player before the chapter at frame 125. The waits below poll
    // for up to 5 s for the seek to land.
    frmVideo->SeekToFrame(10);
    press(Qt::Key_Less, Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([] { return frmVideo->GetCurrentFrame() >= 120; }, 5000))
        << frmVideo->GetCurrentFrame();
    press(Qt::Key_Greater, Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([] { return frmVideo->GetCurrentFrame() < 120; }, 5000))
        << frmVideo->GetCurrentFrame();

    // The same keys reach the dispatcher from the video window.
    QTest::keyClick(frmVideo, Qt::Key_Space);
    EXPECT_EQ(frmVideo->FPlayState, psPause);

    // S stops, which closes the medium.
    press(Qt::Key_S);
    EXPECT_EQ(frmVideo->FPlayState, psClose);

    // Stopped in File mode, Space opens the open dialog.
    int dialogs = 0;
    // Counts the calls and returns false, as if the user cancelled the dialog.
    w->odgOpen = [&](QString&, int&) {
        ++dialogs;
        return false;
    };
    press(Qt::Key_Space);
    EXPECT_EQ(dialogs, 1);
}

TEST_F(Commands, VolumeMuteOsdAndTimeKeys) {
    playDemo();
    // Starting from 7: Shift with Plus on the main keys and Plus on the keypad each add one step,
    // Minus from either place takes one off, and Insert changes nothing. The volume bar follows
    // each change.
    frmVideo->SetVolume(7);
    struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int volume;
    } const volumeKeys[] = {
        {"main plus", Qt::Key_Plus, Qt::ShiftModifier, 8},
        {"pad plus", Qt::Key_Plus, Qt::KeypadModifier, 9},
        {"main minus", Qt::Key_Minus, {}, 8},
        {"pad minus", Qt::Key_Minus, Qt::KeypadModifier, 7},
        {"insert does nothing", Qt::Key_Insert, {}, 7},
    };
    for (const auto& k : volumeKeys) {
        SCOPED_TRACE(k.name);
        press(k.key, k.modifiers);
        EXPECT_EQ(frmVideo->FVolume, k.volume);
        EXPECT_EQ(w->pgbVolume->position(), k.volume);
    }
    // V toggles mute, and the mute button stays pressed down while muted.
    press(Qt::Key_V);
    EXPECT_TRUE(frmVideo->IsMuted());
    EXPECT_TRUE(w->btnMute->isDown());
    press(Qt::Key_V);
    EXPECT_FALSE(frmVideo->IsMuted());

    for (int i = 0; i < 3; ++i) {
        // The expected modes come from the same transport rules the keys use, so the test follows
        // whatever cycle those rules define.
        const int osd = transport::NextOsdMode(frmVideo->FOsdMode);
        press(Qt::Key_O);
        EXPECT_EQ(frmVideo->FOsdMode, osd);
        const int time = transport::NextTimeMode(frmVideo->FTimeMode, true);
        press(Qt::Key_T);
        EXPECT_EQ(frmVideo->FTimeMode, time);
    }
    // Tab switches between DVD mode and File mode.
    press(Qt::Key_Tab);
    EXPECT_TRUE(frmVideo->FIsDvd);
    press(Qt::Key_Tab);
    EXPECT_FALSE(frmVideo->FIsDvd);
}

TEST_F(Commands, ZoomKeyCyclesWindowSizesAndTvRebuildsTheVideoWindow) {
    playDemo();
    // Z steps the window modes 2, 3, 0. The FullScreen tick is set only in mode 3, and the media
    // timer keeps running through each change.
    for (int mode : {2, 3, 0}) {
        press(Qt::Key_Z);
        EXPECT_EQ(frmVideo->FWindowMode, mode);
        EXPECT_EQ(action("FullScreen1")->isChecked(), mode == 3);
        EXPECT_TRUE(w->MediaTimer->isActive());
    }

    // Positions are in 100 ns units, so 50,000,000 is 5 s.
    frmVideo->SeekTo(50'000'000); // 5 s
    QTest::qWait(300);
    const qint64 before = frmVideo->GetPosition();
    // The old pointer is kept to show that TV on builds a new video window rather than reusing
    // this one.
    TfrmVideo* old = frmVideo;
    // A resolution the test display cannot switch to: the failure is logged and the rest of
    // the switch goes on.
    fcVideoOption->FullScreenMode = QStringLiteral("640,480,32,60,");
    press(Qt::Key_F); // TV on
    // The log sits under the isolated user's XDG_STATE_HOME, so only this test's run is in it.
    QFile log(m_user->filePath(QStringLiteral("XDG_STATE_HOME/Tuvo_DVD/Tuvo_DVD.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("frmMain::ChangeDisplay (FullRes error)"));
    ASSERT_NE(frmVideo, nullptr);
    EXPECT_NE(frmVideo, old);
    EXPECT_EQ(frmVideo->FWindowMode, 3);
    EXPECT_EQ(frmVideo->FPlayState, psPlay);
    // The rebuilt window reopens the same path, in full screen, at nearly the same place.
    // 10,000,000 units allow 1 s of drift.
    EXPECT_EQ(w->LastOpenedPath, demoDescriptor());
    EXPECT_NEAR(double(frmVideo->GetPosition()), double(before), 10'000'000.0);
    EXPECT_TRUE(action("FullScreen1")->isChecked());
    QTest::qWait(50); // the old window is freed after the event

    press(Qt::Key_N); // TV off
    EXPECT_EQ(frmVideo->FWindowMode, 0);
    EXPECT_FALSE(action("FullScreen1")->isChecked());
    EXPECT_EQ(frmVideo->FPlayState, psPlay);

    // Keys still reach the dispatcher from the rebuilt window.
    QTest::keyClick(frmVideo, Qt::Key_Space);
    EXPECT_EQ(frmVideo->FPlayState, psPause);
}

TEST_F(Commands, TvOnWithNothingOpenOnlyRebuildsTheVideoWindow) {
    // With nothing open, TV on still replaces the window and enters mode 3, but nothing plays and
    // no path is recorded.
    TfrmVideo* old = frmVideo;
    press(Qt::Key_F);
    ASSERT_NE(frmVideo, nullptr);
    EXPECT_NE(frmVideo, old);
    EXPECT_EQ(frmVideo->FWindowMode, 3);
    EXPECT_EQ(frmVideo->FPlayState, psClose);
    EXPECT_TRUE(w->LastOpenedPath.isEmpty());
    EXPECT_TRUE(w->MediaTimer->isActive());
    press(Qt::Key_N);
    EXPECT_EQ(frmVideo->FWindowMode, 0);
}

TEST_F(Commands, RebindingRunsEveryMatchingCommand) {
    playDemo();
    std::vector<int> states;
    // The original handler is still called, so the window reacts as before. The wrapper only
    // records each new state.
    const auto forward = frmVideo->OnPlayStateChange;
    frmVideo->OnPlayStateChange = [&](int o, int n) {
        states.push_back(n);
        forward(o, n);
    };
    // Stop is now bound to Q while Step keeps Q. One press runs both commands, which shows as
    // psClose then psStep at the end of the record.
    frmOptions->edtKeyStop->setText(QStringLiteral("Q"));
    press(Qt::Key_Q);
    // Stop closes the medium, then Step (also on Q) runs.
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[states.size() - 2], psClose);
    EXPECT_EQ(states.back(), psStep);

    // A blank binding is inert; S no longer stops.
    frmOptions->edtKeyStep->setText(QStringLiteral(" "));
    playDemo();
    press(Qt::Key_S);
    EXPECT_EQ(frmVideo->FPlayState, psPlay);
    press(Qt::Key_Space);
    EXPECT_EQ(frmVideo->FPlayState, psPause);
}

TEST_F(Commands, OnScreenMenuWithKeys) {
    playDemo();
    // A reference to the window's own on-screen menu, which keeps its pages and current entry
    // between the key presses below.
    TfcVideoMenu& menu = *frmVideo->FMenu;
    // Filled when the movie was opened: four chapters, two subtitles.
    ASSERT_TRUE(menu.ShowChapterPage());
    EXPECT_EQ(menu.ItemCount(), 4);
    EXPECT_EQ(menu.Items[menu.PageItems[1].Index].Caption, QStringLiteral("Moving square"));
    ASSERT_TRUE(menu.ShowSubtitlePage());
    EXPECT_EQ(menu.ItemCount(), 3);
    EXPECT_EQ(menu.CurrentCommand, QStringLiteral("OFF"));

    // M opens page 0 of the main menu. Two Downs reach OSD, two Ups return to the top entry, and
    // Return opens the chapter page (200).
    press(Qt::Key_M);
    EXPECT_EQ(frmVideo->FMenuMode, 1);
    EXPECT_EQ(menu.CurrentPage, 0);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(menu.CurrentCommand, QStringLiteral("OSD"));
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    press(Qt::Key_Return); // "Playlist/Chapters"
    EXPECT_EQ(menu.CurrentPage, 200);
    press(Qt::Key_Down);
    // Keypad Enter acts like Return. Choosing the chapter seeks to frame 125 and goes back to page
    // 0.
    press(Qt::Key_Enter, Qt::KeypadModifier); // "Moving square", frame 125
    EXPECT_EQ(menu.CurrentPage, 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return frmVideo->GetCurrentFrame() >= 120; }, 5000));

    // Audio page: Right on the volume bar raises the volume by one step.
    menu.SelectIndex(5);
    press(Qt::Key_Return);
    ASSERT_EQ(menu.CurrentPage, 100);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_EQ(menu.CurrentCommand, QStringLiteral("VBAR"));
    const int volume = frmVideo->FVolume;
    // The rate is saved first, so the check below shows that Forward also ran on the same key.
    const double rate = frmVideo->FRate;
    press(Qt::Key_Right); // also Forward: the arrows run both commands
    EXPECT_EQ(frmVideo->FVolume, volume + 1);
    EXPECT_EQ(menu.VolumeValue, volume + 1);
    EXPECT_EQ(frmVideo->FPlayState, psForward);
    EXPECT_NE(frmVideo->FRate, rate);
    press(Qt::Key_M);
    EXPECT_EQ(frmVideo->FMenuMode, 0);

    // The chapter key opens the chapter page alone; a choice closes it.
    press(Qt::Key_C);
    EXPECT_EQ(frmVideo->FMenuMode, 2);
    press(Qt::Key_Return);
    EXPECT_EQ(frmVideo->FMenuMode, 0);
    press(Qt::Key_C);
    press(Qt::Key_C);
    EXPECT_EQ(frmVideo->FMenuMode, 0);

    // Two subtitle files: the subtitle key opens their page; "ENG" selects English.
    press(Qt::Key_U);
    EXPECT_EQ(frmVideo->FMenuMode, 3);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(frmVideo->FMenuMode, 0);
    EXPECT_TRUE(frmVideo->FSubtitleShown);
    EXPECT_EQ(fcVideoOption->CurrentSubtitle.left(3), QStringLiteral("ENG"));
    // The panel's buttons open the same pages.
    w->btnMenuClick();
    EXPECT_EQ(frmVideo->FMenuMode, 1);
    w->btnMenuClick();
    EXPECT_EQ(frmVideo->FMenuMode, 0);
}

TEST_F(Commands, MenuCommandsReachTheWindow) {
    playDemo();
    // "S" codes: the rest is a stream number or -1, then the main window matches the code.
    frmVideo->ExecuteMenuCommand(QStringLiteral("ENG"), QString());
    ASSERT_TRUE(frmVideo->FSubtitleShown);
    std::vector<int> changes;
    // The recorded indices show that the SPA command gave two subtitle changes, first -1 and then
    // 1, the index whose caption matches.
    frmVideo->OnSubtitleChange = [&](int index) { changes.push_back(index); };
    fcVideoOption->SubtitleCaptions[1] = QStringLiteral("SPA Espanol");
    frmVideo->ExecuteMenuCommand(QStringLiteral("SPA"), QStringLiteral("SPA Espanol"));
    EXPECT_EQ(changes, (std::vector<int>{-1, 1}));

    struct {
        const char* command;
        int aspect;
    } const aspects[] = {{"AR1", 4}, {"AR2", 4}, {"AR0", 0}};
    for (const auto& a : aspects) {
        frmVideo->ExecuteMenuCommand(QString::fromLatin1(a.command), QString());
        EXPECT_EQ(frmVideo->FDSVideoWindow->aspectMode(), a.aspect) << a.command;
    }
    // FS toggles the window between full screen (3) and normal size (0).
    frmVideo->ExecuteMenuCommand(QStringLiteral("FS"), QString());
    EXPECT_EQ(frmVideo->FWindowMode, 3);
    frmVideo->ExecuteMenuCommand(QStringLiteral("FS"), QString());
    EXPECT_EQ(frmVideo->FWindowMode, 0);
    const bool muted = frmVideo->IsMuted();
    frmVideo->ExecuteMenuCommand(QStringLiteral("MUTE"), QString());
    EXPECT_NE(frmVideo->IsMuted(), muted);
    // From OSD mode 2, each OSD command steps 3, 4, then back to 2.
    frmVideo->SetOsdMode(2);
    for (int osd : {3, 4, 2}) {
        frmVideo->ExecuteMenuCommand(QStringLiteral("OSD"), QString());
        EXPECT_EQ(frmVideo->FOsdMode, osd);
    }
}

TEST_F(Commands, PopupMenuItemsValuesAndTicks) {
    QStringList captions;
    // Separators are shown as "-", so the list fixes both the order of the items and where the
    // separators fall.
    for (QAction* a : w->BarPopupMenu1->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions, QStringList({"Play",
                                     "Stop",
                                     "Pause",
                                     "Pevious",
                                     "Next",
                                     "Forward...",
                                     "Backward...",
                                     "FullScreen",
                                     "-",
                                     "Bookmarks...",
                                     "-",
                                     "Slow. Forward...",
                                     "Slow Reverse...",
                                     "-",
                                     "AspectRatio",
                                     "Digital Zoom...",
                                     "-",
                                     "Subtitels",
                                     "Karaoke",
                                     "-",
                                     "Options",
                                     "About",
                                     "Exit"}));
    EXPECT_FALSE(action("Karaoke1")->isVisible());

    // Each item reads as caption=data when it carries data. An empty string is an item whose
    // caption is empty.
    const auto itemsOf = [&](const char* submenu) {
        QStringList list;
        for (QAction* a : action(submenu)->menu()->actions())
            list << (a->isSeparator()
                         ? QStringLiteral("-")
                         : a->text() +
                               (a->data().isValid() ? "=" + a->data().toString() : QString()));
        return list;
    };
    EXPECT_EQ(itemsOf("Forward2"), QStringList({"Play Normal", "-", "1X=1", "-", "2X=2", "4X=4",
                                                "10X=10", "20X=20", "30X=30", ""}));
    EXPECT_EQ(itemsOf("Backward2"), QStringList({"Play normal", "-", "1X=-1", "-", "2X=-2", "4X=-4",
                                                 "10X=-10", "20X=-20", "30X=-30"}));
    EXPECT_EQ(itemsOf("Slowmotion1"), QStringList({"1/2 =0.5", "-", "1/4=0.25", ""}));
    EXPECT_EQ(itemsOf("SlowReverse1"), QStringList({"-1/2=-0.5", "-", "-1/4=-0.25", ""}));
    EXPECT_EQ(itemsOf("AspectRatio1"), QStringList({"Keep aspect ratio=0", "Letterbox=1", "Crop=2",
                                                    "Fit to screen=3", "4:3=4", "16:9=5"}));
    EXPECT_EQ(itemsOf("DigitalZoom2"), QStringList({"Up", "-", "Down"}));
    EXPECT_EQ(itemsOf("Bookmarks1"), QStringList({"Save bookmark", "-", "Restore bookmark", ""}));
    EXPECT_TRUE(subItem("AspectRatio1", "Keep aspect ratio")->isChecked());

    playDemo();
    // The last reverse speed is inert; the others play at their value.
    subItem("Backward2", "30X")->trigger();
    EXPECT_EQ(frmVideo->FPlayState, psPlay);
    subItem("Backward2", "20X")->trigger();
    EXPECT_EQ(frmVideo->FPlayState, psReverse);
    EXPECT_EQ(frmVideo->FRate, -20);
    subItem("Forward2", "10X")->trigger();
    EXPECT_EQ(frmVideo->FRate, 10);
    subItem("Forward2", "Play Normal")->trigger();
    EXPECT_EQ(frmVideo->FPlayState, psPlay);
    // Next steps a single frame, which gives psStep.
    action("Next2")->trigger();
    EXPECT_EQ(frmVideo->FPlayState, psStep);
    subItem("Slowmotion1", "1/4")->trigger();
    EXPECT_EQ(frmVideo->FPlayState, psSlowForward);
    EXPECT_EQ(frmVideo->FRate, 0.25);
    action("Play2")->trigger();
    action("Pause2")->trigger();
    EXPECT_EQ(frmVideo->FPlayState, psPause);

    // Aspect: one tick, the surface's mode follows (letterbox is the surface's mode 3).
    subItem("AspectRatio1", "Letterbox")->trigger();
    EXPECT_EQ(frmVideo->FDSVideoWindow->aspectMode(), 3);
    int ticked = 0;
    // Counts the ticks across the aspect group. Exactly one item may be ticked at a time.
    for (QAction* a : w->AspectRatioItems->actions())
        ticked += a->isChecked();
    EXPECT_EQ(ticked, 1);
    EXPECT_TRUE(subItem("AspectRatio1", "Letterbox")->isChecked());
    subItem("AspectRatio1", "16:9")->trigger();
    EXPECT_EQ(frmVideo->FDSVideoWindow->aspectMode(), 4);

    // FullScreen toggles and goes back to the mode before.
    subItem("DigitalZoom2", "Up")->trigger();
    EXPECT_EQ(frmVideo->FWindowMode, 2);
    action("FullScreen1")->trigger();
    EXPECT_EQ(frmVideo->FWindowMode, 3);
    EXPECT_TRUE(action("FullScreen1")->isChecked());
    action("FullScreen1")->trigger();
    EXPECT_EQ(frmVideo->FWindowMode, 2);
    for (int mode : {0, 3, 2}) {
        subItem("DigitalZoom2", "Down")->trigger();
        EXPECT_EQ(frmVideo->FWindowMode, mode);
    }

    // About shows its text in a message box, which the isolated user records.
    action("About2")->trigger();
    ASSERT_FALSE(m_user->messages.isEmpty());
    EXPECT_TRUE(m_user->messages.last().startsWith(QStringLiteral("Tuvo_DVD")));
    EXPECT_TRUE(m_user->messages.last().contains(QStringLiteral("LGPL")));

    // Exit stops the media timer and closes the medium.
    action("Exit2")->trigger();
    EXPECT_FALSE(w->MediaTimer->isActive());
    EXPECT_EQ(frmVideo->FPlayState, psClose);
}

TEST_F(Commands, ExitKeyEndsThroughTheOneWayOut) {
    playDemo();
    // F10 ends the player the same way as the Exit menu item.
    press(Qt::Key_F10);
    EXPECT_FALSE(w->MediaTimer->isActive());
    EXPECT_EQ(frmVideo->FPlayState, psClose);
}

} // namespace
