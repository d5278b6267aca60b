// Window size modes, docking above the main window, the picture's aspect and zoom, the mouse
// on the video surface and the screen saver while playing.
#include "OverlayLayout.h"
#include "VideoForm.h"
#include "VideoGeometry.h"
#include "engine/graph/VideoSurface.h"
#include "fcVideoOption.h"

#include <QGuiApplication>
#include <QMoveEvent>
#include <QScreen>
#include <cstdlib>

#ifdef TUVO_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#endif

namespace {
constexpr int DragThreshold = 10; // pixels the pointer moves before a press becomes a drag

// Uses the screen this window is on, else the primary screen. With no screen at all, a fixed
// 1024×768 rectangle is returned so size arithmetic still has values.
QRect screenRect(const QWidget* w) {
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

QSize screenSize(const QWidget* w) {
    return screenRect(w).size();
}

// Available areas of all screens, the primary one first.
QList<QRect> availableScreens() {
    // Both placement helpers receive these areas to keep the window within a visible screen.
    QList<QRect> areas;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        areas << primary->availableGeometry();
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            areas << screen->availableGeometry();
    }
    return areas;
}
} // namespace

// The old mode is recorded first, so RestorePrevWindowMode can return to it. Mode 3 is full
// screen. Modes 0 and 4 use the native size, 1 half and 2 double. Modes 5, 6 and 7 use a
// sixteenth, a quarter and a half of the screen. Other values resize nothing but still notify.
void TfrmVideo::SetWindowMode(int mode) {
    FPrevWindowMode = FWindowMode;
    FWindowMode = mode;
    if (mode == 3) {
        if (!isFullScreen())
            showFullScreen();
        // Without a window manager the full-screen state alone does not resize the window.
        setGeometry(screenRect(this));
    } else {
        if (isFullScreen())
            showNormal();
        const QSize screen = screenSize(this);
        switch (mode) {
        case 0:
        case 4:
            resizeVideo(FVideoWidth, FVideoHeight);
            break;
        case 1:
            resizeVideo(FVideoWidth / 2, FVideoHeight / 2);
            break;
        case 2:
            resizeVideo(FVideoWidth * 2, FVideoHeight * 2);
            break;
        case 5:
            resizeVideo(screen.width() / 16, screen.height() / 16);
            break;
        case 6:
            resizeVideo(screen.width() / 4, screen.height() / 4);
            break;
        case 7:
            resizeVideo(screen.width() / 2, screen.height() / 2);
            break;
        default:
            break;
        }
        // resizeVideo may already have gone full screen and set FWindowMode to 3. A 720×576
        // picture in mode 2 asks for 1440×1152, which is taller than a 1080-line screen. Docking
        // is skipped then, and the callback reports the mode actually reached.
        if (FWindowMode != 3)
            DockToMainWindow();
    }
    if (OnWindowModeChange)
        OnWindowModeChange(FWindowMode);
}

// A size larger than the screen in either direction becomes full screen instead. Without a main
// window, the window is centred on the screen using its current size, before the resize.
void TfrmVideo::resizeVideo(int width, int height) {
    const QSize screen = screenSize(this);
    if (width > screen.width() || height > screen.height()) {
        showFullScreen();
        FWindowMode = 3;
        return;
    }
    // Placed as docked, so moving this window does not push the main window about.
    FDocking = true;
    FInMove = true;
    if (FMainWindow) {
        move(geometry::DockedPosition(FMainWindow->frameGeometry(), frameGeometry().size(),
                                      availableScreens()));
    } else {
        move((screen.width() - this->width()) / 2, (screen.height() - this->height()) / 2);
    }
    resize(width, height);
    FDocking = false;
    FInMove = false;
}

// Does nothing in full screen. Both flags stay set around the move so moveEvent returns at once.
// Without a main window, the frame is only pulled back into the available screen areas.
void TfrmVideo::DockToMainWindow() {
    if (FWindowMode == 3 || isFullScreen())
        return;
    FDocking = true;
    FInMove = true;
    // A main window not shown yet may still be placed by its stored placement or the window
    // manager; its move handler then docks this window again.
    if (FMainWindow) {
        move(geometry::DockedPosition(FMainWindow->frameGeometry(), frameGeometry().size(),
                                      availableScreens()));
    } else {
        move(geometry::KeptOnScreen(frameGeometry(), availableScreens()));
    }
    FDocking = false;
    FInMove = false;
}

// Only a move made with FInMove set and FDocking clear carries the main window along, which in
// practice is a surface drag. The main window is centred under this one with its top at this
// window's bottom. A window at x 100 and 640 wide with a 400-wide main window puts that window at
// x 220.
void TfrmVideo::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Echo rule: a move made while docking is never passed back to the main window.
    if (FDocking || !FInMove || !FMainWindow || !isVisible() || !FMainWindow->isVisible())
        return;
    FMainWindow->move(x() + width() / 2 - FMainWindow->width() / 2, y() + height());
}

// The zoom is clamped, so ZoomIn at 100 stays at 100. The value is also written to the option
// store's Zoom when that store exists.
void TfrmVideo::SetZoom(int zoom) {
    FZoom = qBound(0, zoom, 100);
    FDSVideoWindow->setZoom(FZoom);
    if (fcVideoOption)
        fcVideoOption->Zoom = FZoom;
}

// The surface alone keeps the aspect. FAspectX and FAspectY are not touched here.
void TfrmVideo::SetAspectMode(int mode, int customX, int customY) {
    FDSVideoWindow->setAspectMode(mode, customX, customY);
}

void TfrmVideo::FDSVideoWindowMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                        int y) {
    // A left press taken by the on-screen menu never sets FMouseDown, so neither a drag nor a
    // progress-bar seek follows it. Other buttons are ignored.
    if (button != Qt::LeftButton || MenuMouseClick(x, y))
        return;
    FMouseDown = true;
    FPressX = x;
    FPressY = y;
}

void TfrmVideo::FDSVideoWindowMouseMove(Qt::KeyboardModifiers, int x, int y) {
    if (!FMouseDown) {
        // With no press held, pointer moves only highlight disc menu buttons.
        dvdMenuMouse(x, y, false);
        return;
    }
    if (FWindowMode == 3 || isFullScreen())
        return;
    const int dx = x - FPressX;
    const int dy = y - FPressY;
    // Each axis moves only once its offset passes DragThreshold. With dx 15 and dy 4, the window
    // moves 15 right and 0 down.
    if (std::abs(dx) <= DragThreshold && std::abs(dy) <= DragThreshold)
        return;
    FDragging = true;
    // The press point stays under the pointer, so the deltas are relative to the moved window.
    FInMove = true;
    // FInMove is set around the move so moveEvent carries the main window along.
    move(pos() +
         QPoint(std::abs(dx) > DragThreshold ? dx : 0, std::abs(dy) > DragThreshold ? dy : 0));
    FInMove = false;
}

void TfrmVideo::FDSVideoWindowMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    if (button != Qt::LeftButton || !FMouseDown)
        return;
    FMouseDown = false;
    // A release that ends a drag does nothing more. Otherwise the disc menu gets the click first.
    // A seek happens only with no on-screen menu, the full panel (mode 4) shown and the point
    // inside FProgressRect with its edges.
    if (FDragging) {
        FPressX = FPressY = 0;
    } else if (!dvdMenuMouse(x, y, true) && FMenuMode == 0 && FOsdMode == 4 &&
               FProgressRect.isValid() && x >= FProgressRect.left() &&
               x <= FProgressRect.x() + FProgressRect.width() && y >= FProgressRect.top() &&
               y <= FProgressRect.y() + FProgressRect.height()) {
        SeekTo(overlay::ProgressSeek(FProgressRect, x, FDuration));
    }
    FDragging = false;
    FMouseDown = false;
}

void TfrmVideo::PrevChapter() {
    if (FIsDvd) {
        m_graphs.dvd->playPrevChapter();
        return;
    }
    if (!fcVideoOption || fcVideoOption->ChapterCount <= 0)
        return;
    // Frames count across parts through FFrameOffset. The target is the latest start lying more
    // than FFrameRate frames back. At 25 fps, frame 1010 and starts 0, 500 and 1000, this gives
    // 500. With no match, the seek goes to frame 0.
    const std::uint32_t frame = FFrameOffset + GetCurrentFrame();
    std::int64_t target = 0;
    for (int i = 1; i <= fcVideoOption->ChapterCount && i <= 100; ++i) {
        const std::int64_t start = fcVideoOption->Chapters[i].ChapterFrame;
        if (start + std::int64_t(FFrameRate) < frame) // a chapter just begun counts as current
            target = std::max<std::int64_t>(target, start);
    }
    SeekToFrame(std::uint32_t(target));
}

void TfrmVideo::NextChapter() {
    if (FIsDvd) {
        m_graphs.dvd->playNextChapter();
        return;
    }
    if (!fcVideoOption || fcVideoOption->ChapterCount <= 0)
        return;
    // Seeks to the first chapter in index order that starts after the current frame. When none
    // does, nothing happens.
    const std::uint32_t frame = FFrameOffset + GetCurrentFrame();
    for (int i = 1; i <= fcVideoOption->ChapterCount && i <= 100; ++i) {
        const std::int64_t start = fcVideoOption->Chapters[i].ChapterFrame;
        if (start > frame) {
            SeekToFrame(std::uint32_t(start));
            return;
        }
    }
}

void TfrmVideo::updateScreenSaverInhibit() {
#ifdef TUVO_HAVE_DBUS
    // The bus is touched only when the wanted state differs from the held one, with cookie 0
    // meaning none held. Without a session bus or screen saver service, nothing changes and a
    // later call tries again.
    const bool playing = FPlayState == psPlay && FHasVideo;
    if (playing == (m_inhibitCookie != 0))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"),
                         QStringLiteral("/org/freedesktop/ScreenSaver"),
                         QStringLiteral("org.freedesktop.ScreenSaver"), bus);
    if (!saver.isValid())
        return;
    if (playing) {
        const QDBusReply<quint32> reply =
            saver.call(QStringLiteral("Inhibit"), QStringLiteral("Tuvo_DVD"),
                       QStringLiteral("Playing a movie"));
        if (reply.isValid())
            m_inhibitCookie = reply.value();
    } else {
        // The cookie is cleared even if UnInhibit fails, so the next play asks for a fresh
        // inhibit.
        saver.call(QStringLiteral("UnInhibit"), m_inhibitCookie);
        m_inhibitCookie = 0;
    }
#endif
}
