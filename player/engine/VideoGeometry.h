#pragma once
// Where the picture goes in the video window: aspect modes and zoom. Qt Core only.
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

} // namespace geometry
