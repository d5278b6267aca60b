// The video window's size modes, docking, dragging, zoom and cursor, on the offscreen platform.
#include "VideoForm.h"
#include "fcVideoOption.h"
#include "engine/graph/VideoSurface.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test gets a frameless main window at (300,500), 200x100 and shown, plus a video window
// parented to it with a 320x240 picture. Every mode the window reports through OnWindowModeChange
// is appended to reported, so a test can check the latest one.
class VideoWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The video window reads its options through the global fcVideoOption. Pointing it at
        // m_options lets the zoom test check what was stored there.
        fcVideoOption = &m_options;
        main.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        main.setGeometry(300, 500, 200, 100);
        main.show();
        video = std::make_unique<TfrmVideo>(&main);
        video->OnWindowModeChange = [this](int mode) { reported << mode; };
        video->FVideoWidth = 320;
        video->FVideoHeight = 240;
        video->show();
    }
    void TearDown() override {
        // The window is destroyed before the global is cleared, so nothing it does while closing
        // reads a null option pointer.
        video.reset();
        fcVideoOption = nullptr;
    }

    // Uses the whole primary screen, not its available area, because modes 5 to 7 are fractions of
    // it.
    QSize screen() const { return QGuiApplication::primaryScreen()->geometry().size(); }

    TfcVideoOption m_options;
    QWidget main;
    std::unique_ptr<TfrmVideo> video;
    QList<int> reported;
};

TEST_F(VideoWindowTest, SizeModes) {
    const QSize s = screen();
    // Expected size per mode: 1 is half the 320x240 picture, 2 is double, and 0 and 4 are the
    // picture itself. Modes 5, 6 and 7 divide each screen side by 16, 4 and 2; on a 1920x1080
    // screen, mode 6 gives 480x270.
    const std::pair<int, QSize> modes[] = {{1, {160, 120}}, {2, {640, 480}}, {0, {320, 240}},
                                           {4, {320, 240}}, {5, s / 16},     {6, s / 4},
                                           {7, s / 2}};
    for (const auto& [mode, size] : modes) {
        video->SetWindowMode(mode);
        // expandedTo lets the window's minimum size win when a mode asks for less than it.
        EXPECT_EQ(video->size(), size.expandedTo(video->minimumSize())) << mode;
        EXPECT_EQ(video->FWindowMode, mode);
        EXPECT_EQ(reported.last(), mode);
        // Docked: centred above the main window.
        EXPECT_EQ(video->y(), main.y() - video->height()) << mode;
        EXPECT_EQ(video->x(), main.x() + main.width() / 2 - video->width() / 2) << mode;
    }
    // The last mode set in the loop is 7, so the previous mode must be 6, the one set just before
    // it.
    EXPECT_EQ(video->FPrevWindowMode, 6);
}

TEST_F(VideoWindowTest, DoubleSizeLargerThanTheScreenGoesFullScreen) {
    // Doubling three quarters of the screen gives one and a half screens, so mode 2 cannot fit.
    // The window reports mode 3 instead and goes full screen.
    video->FVideoWidth = screen().width() * 3 / 4;
    video->FVideoHeight = screen().height() * 3 / 4;
    video->SetWindowMode(2);
    EXPECT_EQ(video->FWindowMode, 3);
    EXPECT_EQ(reported.last(), 3);
    EXPECT_TRUE(video->isFullScreen());
    video->SetWindowMode(0);
    EXPECT_FALSE(video->isFullScreen());
    // Mode 0 leaves full screen and restores the plain picture size.
    EXPECT_EQ(video->size(), QSize(video->FVideoWidth, video->FVideoHeight));
}

TEST_F(VideoWindowTest, DraggingMovesTheWindowAndTheMainWindowBelowIt) {
    video->SetWindowMode(0);
    // The surface's mouse handlers are called directly with surface coordinates instead of real
    // mouse events.
    ui::VideoSurface* surface = video->FDSVideoWindow;
    surface->show();
    struct Case {
        int dx, dy;
        bool drags;
    };
    // A move of (8,8) must not start a drag or move anything. Moves of 30 or 25 pixels along one
    // axis drag the window by exactly that offset.
    for (const Case c : {Case{8, 8, false}, Case{30, 0, true}, Case{0, -25, true}}) {
        const QPoint before = video->pos();
        video->FDSVideoWindowMouseDown(Qt::LeftButton, {}, 50, 50);
        video->FDSVideoWindowMouseMove({}, 50 + c.dx, 50 + c.dy);
        EXPECT_EQ(video->FDragging, c.drags) << c.dx << "," << c.dy;
        EXPECT_EQ(video->pos(), before + (c.drags ? QPoint(c.dx, c.dy) : QPoint()));
        // Releasing must clear both the drag and the pressed state, so each case starts fresh.
        video->FDSVideoWindowMouseUp(Qt::LeftButton, {}, 50 + c.dx, 50 + c.dy);
        EXPECT_FALSE(video->FDragging);
        EXPECT_FALSE(video->FMouseDown);
        // The main window follows below the video window, centred.
        EXPECT_EQ(main.y(), video->y() + video->height());
        EXPECT_EQ(main.x(), video->x() + video->width() / 2 - main.width() / 2);
    }
}

TEST_F(VideoWindowTest, WithTheMainWindowAtTheTopTheDockedWindowStaysOnTheScreen) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // With the main window at the top-left of the available area there is no room above it, so
    // docking must place the video window below.
    main.move(available.topLeft());
    // Each part of a movie resizes the window to its picture and docks it again.
    for (const QSize part : {QSize(320, 240), QSize(640, 360)}) {
        video->resize(part);
        video->DockToMainWindow();
        // frameGeometry includes the window frame, so the whole window must stay inside the
        // available area.
        const QRect frame = video->frameGeometry();
        EXPECT_TRUE(available.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_EQ(video->y(), main.y() + main.height()) << part.width();
    }
    // With room above again it goes back above.
    main.move(available.x() + 300, available.y() + available.height() - 100);
    video->DockToMainWindow();
    EXPECT_EQ(video->y(), main.y() - video->height());
}

TEST_F(VideoWindowTest, ZoomIsClampedAndReachesTheSurfaceAndTheOptions) {
    // Zoom is kept within 0..100: 150 keeps 100 and -3 keeps 0. The kept value must reach the
    // window, the surface and the options alike.
    for (const auto& [asked, kept] : {std::pair{40, 40}, {150, 100}, {-3, 0}}) {
        video->SetZoom(asked);
        EXPECT_EQ(video->FZoom, kept);
        EXPECT_EQ(video->FDSVideoWindow->zoom(), kept);
        EXPECT_EQ(m_options.Zoom, kept);
    }
    // The loop leaves zoom at 0, so one ZoomIn step gives 1.
    video->ZoomIn();
    EXPECT_EQ(video->FZoom, 1);
}

TEST_F(VideoWindowTest, CursorHidesAfterTheIdleTimeUnlessTurnedOff) {
    ui::VideoSurface* surface = video->FDSVideoWindow;
    // 3000 ms is the surface's idle time before anything changes it.
    EXPECT_EQ(surface->idleCursorTime(), 3000);
    surface->setIdleCursorTime(50);
    // With a 50 ms idle time, the wait allows up to 2 s for the cursor to hide.
    EXPECT_TRUE(QTest::qWaitFor([&] { return surface->cursorHidden(); }, 2000));
    QTest::mouseMove(surface, QPoint(10, 10));
    // An idle time of 0 must keep the cursor shown, even after 150 ms, three times the earlier 50
    // ms.
    surface->setIdleCursorTime(0);
    EXPECT_FALSE(surface->cursorHidden());
    QTest::qWait(150);
    EXPECT_FALSE(surface->cursorHidden());
}

TEST_F(VideoWindowTest, HidingResetsTheAspectToKeep) {
    // Hiding must put the surface back to aspect mode 0, whatever mode and ratio were set.
    video->SetAspectMode(4, 235, 100);
    EXPECT_EQ(video->FDSVideoWindow->aspectMode(), 4);
    video->hide();
    EXPECT_EQ(video->FDSVideoWindow->aspectMode(), 0);
}

} // namespace
