// The main window in this process: creation, hiding to the notification area, hand-over,
// dropped files and closing.
#include <gtest/gtest.h>

#include <memory>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTimer>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QUrl>

#include "MainForm.h"
#include "ShellTestSupport.h"
#include "OptionForm.h"
#include "VideoForm.h"
#include "fcUtil.h"
#include "fcVideoOption.h"
#include "platform/IniFile.h"
#include "platform/ShowMessage.h"
#include "platform/SingleInstance.h"

namespace {

// Each test runs with a user of its own; create() builds the main window with a tray availability
// the test controls, and leaves it visible unless it went to the notification area.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        m_user = std::make_unique<IsolatedUser>();
        ASSERT_TRUE(m_user->isValid());
    }

    void TearDown() override {
        delete frmMain;
        m_user.reset();
    }

    TfrmMain* create(const QStringList& args = {}) {
        frmMain = new TfrmMain;
        // Captures this, so a test can change m_trayAvailable before calling create().
        frmMain->TrayAvailable = [this] { return m_trayAvailable; };
        EXPECT_TRUE(frmMain->FormCreate(args));
        // Shown only when FormCreate left both the window and the tray icon hidden, so a start to
        // the tray is not undone here.
        if (!frmMain->tiMain->isVisible() && !frmMain->isVisible())
            frmMain->show();
        return frmMain;
    }

    bool m_trayAvailable = true; // the desktop has a notification area

    QString iniPath() const {
        return m_user->filePath(QStringLiteral("XDG_CONFIG_HOME/TuvoDVD.ini"));
    }

    std::unique_ptr<IsolatedUser> m_user;
};

TEST_F(MainWindow, CreationShowsTheIdlePanel) {
    TfrmMain* w = create();
    // Controls that need an open medium stay hidden until playback starts.
    for (ui::SkinButton* hidden :
         {w->btnStop, w->btnPause, w->btnEnd, w->btnPrev, w->btnFastRew, w->btnFastForw,
          w->btnNext, w->btnChapter, w->btnOSD, w->btnTime, w->btnCamera, w->btnSpeaker,
          w->btnVastleggen, w->btnZoom, w->btnMMenu, w->btnPlus, w->btnRepeat, w->btnSub,
          w->btnGrab, w->btnMinus, w->btnMute, w->spTitle})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    // The controls usable without a medium.
    for (ui::SkinButton* shown : {w->btnOpen, w->btnSwitch, w->btnPlayList, w->btnPlay, w->btnCD,
                                  w->btnOption, w->btnMenu, w->btnHelp, w->btnExpand, w->btnMin,
                                  w->btnExit})
        EXPECT_FALSE(shown->isHidden()) << shown->objectName().toStdString();

    // What the labels read before anything is opened.
    const std::pair<ui::SkinLabel*, const char*> labels[] = {
        {w->lblMediaName, "No file"}, {w->lblState, "Stop"}, {w->lblSubTitle, "OFF"},
        {w->lblMode, "File"},         {w->lblRepeat, "Play once"}};
    for (const auto& [label, text] : labels)
        EXPECT_EQ(label->text(), QString::fromLatin1(text));
    EXPECT_EQ(w->btnPlay->hint(), QStringLiteral("Play"));
    EXPECT_EQ(w->btnExit->hint(), QStringLiteral("Switch Off"));
    // A first run is audible, and the bar says so.
    EXPECT_EQ(w->pgbVolume->position(), FirstRunVolumeStep);
    EXPECT_EQ(w->sdrMedia->maximum(), 100);
    // The media timer already ticks every 200 ms while idle.
    EXPECT_TRUE(w->MediaTimer->isActive());
    EXPECT_EQ(w->MediaTimer->interval(), 200);
    EXPECT_TRUE(w->acceptDrops());
    EXPECT_STREQ(w->InstanceAtomName, "OnlyOneTuvo_DVD");
    ASSERT_NE(frmVideo, nullptr);
    // Each event the video window raises must have been wired to the main window by FormCreate.
    EXPECT_TRUE(frmVideo->OnPlayStateChange && frmVideo->OnWindowModeChange &&
                frmVideo->OnVolumeChange && frmVideo->OnKeyDown && frmVideo->OnMenuCommand &&
                frmVideo->OnChapterChange && frmVideo->OnSubtitleChange &&
                frmVideo->OnBeforeLoadMedia && frmVideo->OnMediaOpened);
    EXPECT_TRUE(LogEnabled);
}

TEST_F(MainWindow, MinimiseHidesToTheTrayAndAClickBringsItBack) {
    TfrmMain* w = create();
    // Called directly, as the button's click would.
    w->btnMinClick();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->tiMain->isVisible());
    // Clicking the tray icon reverses both: the window comes back and the icon goes.
    w->tiMainClick();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->tiMain->isVisible());
}

TEST_F(MainWindow, StartMinimizedShowsOnlyTheTrayIcon) {
    // Written before create(), since FormCreate reads the setting.
    platform::IniFile ini(iniPath());
    ini.writeString(QStringLiteral("Options"), QStringLiteral("chbStartMinimized_Checked"),
                    QStringLiteral("1"));
    ASSERT_TRUE(ini.save());
    TfrmMain* w = create();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->tiMain->isVisible());
}

TEST_F(MainWindow, WithoutANotificationAreaMinimisingKeepsTheWindowOnTheTaskBar) {
    // With no notification area the window cannot hide to it, so both ways of minimising must
    // leave a window that is visible and minimised.
    m_trayAvailable = false;
    for (const bool atStart : {false, true}) {
        SCOPED_TRACE(atStart ? "Start minimized" : "Minimise button");
        platform::IniFile ini(iniPath());
        ini.writeString(QStringLiteral("Options"), QStringLiteral("chbStartMinimized_Checked"),
                        atStart ? QStringLiteral("1") : QStringLiteral("0"));
        ASSERT_TRUE(ini.save());
        TfrmMain* w = create();
        if (!atStart)
            w->btnMinClick();
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isMinimized());
        EXPECT_FALSE(w->tiMain->isVisible());
        // Minimised by the window system: nothing is hidden either.
        w->showNormal();
        w->setWindowState(Qt::WindowMinimized);
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->isVisible());
        // Each round builds its own window from the setting just written.
        delete frmMain;
    }
}

TEST_F(MainWindow, StartMinimizedIsIgnoredWhenAPathIsGiven) {
    platform::IniFile ini(iniPath());
    ini.writeString(QStringLiteral("Options"), QStringLiteral("chbStartMinimized_Checked"),
                    QStringLiteral("1"));
    ASSERT_TRUE(ini.save());
    // The files need not exist. Only the first argument is recorded as opened, and a path given at
    // start wins over the minimised start.
    TfrmMain* w = create({QStringLiteral("/media/a.mpg"), QStringLiteral("/media/b.mpg")});
    EXPECT_FALSE(w->tiMain->isVisible());
    EXPECT_EQ(w->LastOpenedPath, QStringLiteral("/media/a.mpg"));
}

TEST_F(MainWindow, HandOverWhileHiddenRestoresAndOpens) {
    struct Case {
        QString text;
        QString opened;
    };
    // A path is opened; text of only blanks restores the window but opens nothing, so
    // LastOpenedPath stays empty.
    for (const Case& c : {Case{QStringLiteral("/media/film.avi"), QStringLiteral("/media/film.avi")},
                          Case{QStringLiteral("   "), QString()}}) {
        TfrmMain* w = create();
        w->btnMinClick();
        bool handled = false;
        // handled is expected to be set in both cases, the blank text included.
        w->HandleAppMessage(platform::WM_HANDOVER, c.text, handled);
        EXPECT_TRUE(handled);
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->tiMain->isVisible());
        EXPECT_EQ(w->LastOpenedPath, c.opened);
        delete frmMain;
    }
}

TEST_F(MainWindow, OnlyTheFirstDroppedFileIsOpened) {
    TfrmMain* w = create();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/media/one.mpg")),
                  QUrl::fromLocalFile(QStringLiteral("/media/two.mpg"))});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Drag-enter goes first and must be accepted, as Qt delivers a drop only to a widget that
    // accepted the drag.
    QCoreApplication::sendEvent(w, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QCoreApplication::sendEvent(w, &drop);
    // The second URL is ignored.
    EXPECT_EQ(w->LastOpenedPath, QStringLiteral("/media/one.mpg"));
}

TEST_F(MainWindow, ClosingGivesUpTheNameAndStoresTheSettings) {
    TfrmMain* w = create();
    // A changed option is expected in the settings file once the window is gone.
    frmOptions->edtKeyStop->setText(QStringLiteral("X"));
    w->close();
    delete frmMain; // the application's end frees the windows
    platform::IniFile ini(iniPath());
    EXPECT_EQ(ini.readString(QStringLiteral("Options"), QStringLiteral("edtKeyStop_Text")),
              QStringLiteral("X"));
    // A probe on the same name finds no running instance once the window has been deleted.
    platform::InstanceChannel probe(QStringLiteral("Tuvo_DVD"));
    EXPECT_FALSE(probe.anotherInstanceRuns());
}

} // namespace
