#pragma once
// Where the picture goes in the video window (aspect modes and zoom) and where the video window
// goes on the screen. Qt Core only.
#include <QList>
#include <QRect>
#include <QSize>

namespace geometry {

enum AspectMode : int {
    amKeepAspect = 0,  // the picture's own shape, as large as fits, centred
    amFitToScreen = 1, // stretched over the whole area
    amCrop = 2,        // the picture's shape covering the whole area, cut at its edges
    amLetterbox = 3,   // as keep aspect (the renderer letterboxes)
    amCustom = 4,      // customX:customY inside the area
};

// The picture rectangle inside area for a native picture size. zoom is a percentage added to
// the picture size (0 none, 100 twice the size), about the centre of the unzoomed picture.
QRect PictureRect(const QRect& area, const QSize& picture, int aspectMode, int customX, int customY,
                  int zoom);

// Window placement. screens: the available areas of the screens (desktop minus panels), the
// primary screen's first. A window goes on the screen that holds the centre of the rectangle it
// is placed by, else the one that rectangle overlaps most, else the first; a window larger than
// that screen keeps its top-left corner on it.

// Top-left of a window frame moved only as far as needed to lie on its screen.
QPoint KeptOnScreen(const QRect& frame, const QList<QRect>& screens);
// Top-left of a window frame of size docked to the main window's frame: centred on it, above it
// when there is room above on the main window's screen, else below it when there is room
// below, and kept on that screen either way.
QPoint DockedPosition(const QRect& mainFrame, const QSize& size, const QList<QRect>& screens);

} // namespace geometry
