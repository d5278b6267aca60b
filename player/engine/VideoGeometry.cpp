/*
 * Computes rectangles with plain integer geometry: the picture's rectangle inside the video area
 * for each aspect mode, plus an optional zoom, and the point where a window frame goes among the
 * screens. screenOf picks the screen for both placement functions, and clampedInto then moves the
 * top-left corner onto that screen. fit and centred serve PictureRect, and mulDiv keeps fit's
 * integer scaling from overflowing.
 */
#include "VideoGeometry.h"

#include <algorithm>
#include <cmath>

namespace geometry {

namespace {
// a * b / c rounded to the nearest integer, halves away from zero.
int mulDiv(int a, int b, int c) {
    // A divisor of 0 gives -1 instead of dividing. The product is taken in 64 bits so screen-sized
    // operands cannot overflow int. For example, mulDiv(720, 1080, 576) = 777600 / 576 = 1350.
    if (c == 0)
        return -1;
    return int(std::llround(double(qint64(a) * b) / c));
}

QSize fit(const QSize& area, const QSize& picture) {
    const int w = area.width(), h = area.height();
    const int nw = picture.width(), nh = picture.height();
    if (nw <= 0 || nh <= 0)
        return area;
    // The smaller scale sets the size. With area 1920x1080 and picture 720x576 the scale is 2.67
    // across and 1.875 down, so the height limits and the result is 1350x1080. A picture without a
    // positive width and height fills the whole area.
    if (double(h) / nh > double(w) / nw)
        return {w, mulDiv(nh, w, nw)};
    return {mulDiv(nw, h, nh), h};
}

QRect centred(const QRect& area, const QSize& size) {
    return QRect(area.x() + (area.width() - size.width()) / 2,
                 area.y() + (area.height() - size.height()) / 2, size.width(), size.height());
}
QRect screenOf(const QRect& frame, const QList<QRect>& screens) {
    if (screens.isEmpty())
        return {};
    for (const QRect& screen : screens) {
        // The screen holding the frame's centre wins. Otherwise the screen with the largest
        // overlap wins, and with no overlap at all bestArea stays 0 and the first screen is kept.
        if (screen.contains(frame.center()))
            return screen;
    }
    QRect best = screens.first();
    qint64 bestArea = 0;
    for (const QRect& screen : screens) {
        const QRect common = screen.intersected(frame);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

// start moved so that [start, start + length) lies in [areaStart, areaStart + areaLength), or
// begins there when it is longer.
int clampedStart(int start, int length, int areaStart, int areaLength) {
    // min comes first and max second, so the area's start wins when the length exceeds the area.
    // Start 1800 with length 400 in 0..1920 gives 1520, and length 2000 gives 0.
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

QPoint clampedInto(const QPoint& at, const QSize& size, const QRect& area) {
    // With no screens the area is empty and the point is returned unchanged.
    if (area.isEmpty())
        return at;
    return {clampedStart(at.x(), size.width(), area.x(), area.width()),
            clampedStart(at.y(), size.height(), area.y(), area.height())};
}
} // namespace

QPoint KeptOnScreen(const QRect& frame, const QList<QRect>& screens) {
    return clampedInto(frame.topLeft(), frame.size(), screenOf(frame, screens));
}

QPoint DockedPosition(const QRect& mainFrame, const QSize& size, const QList<QRect>& screens) {
    const QRect area = screenOf(mainFrame, screens);
    QPoint at(mainFrame.x() + mainFrame.width() / 2 - size.width() / 2,
              mainFrame.y() - size.height());
    const int below = mainFrame.y() + mainFrame.height();
    // The window goes below only when above would cross the screen's top and the frame fits below;
    // the clamp applies either way.
    if (!area.isEmpty() && at.y() < area.y() && below + size.height() <= area.y() + area.height())
        at.setY(below);
    return clampedInto(at, size, area);
}

QRect PictureRect(const QRect& area, const QSize& picture, int aspectMode, int customX, int customY,
                  int zoom) {
    const int w = area.width(), h = area.height();
    QRect dest;
    switch (aspectMode) {
    case amFitToScreen:
        dest = area;
        break;
    case amCrop: {
        // The picture's shape covering the area; the part outside is cut by the painter.
        const QSize s = picture.isEmpty()
                            ? area.size()
                            : picture.scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        dest = centred(area, s);
        break;
    }
    case amCustom: {
        // A custom ratio with a zero side falls back to the picture's own shape. For 4:3 in
        // 1920x1080, 1920 / 1.333 = 1440 is more than 1080, so the size becomes 1080 × 4/3 = 1440
        // by 1080, centred at x 240.
        double x = customX, y = customY;
        if (customX == 0 || customY == 0) {
            x = picture.width();
            y = picture.height();
        }
        QSize s = area.size();
        if (x > 0 && y > 0) {
            const double r = x / y;
            if (std::trunc(w / r) > h)
                s = QSize(int(std::trunc(h / (y / x))), h);
            else
                s = QSize(w, int(std::trunc(w / r)));
        }
        dest = centred(area, fit(area.size(), s));
        break;
    }
    default: // keep aspect and letterbox
        dest = centred(area, fit(area.size(), picture));
        break;
    }
    // Each side grows by that percentage, truncated, and the result is centred on the area. At
    // zoom 50, 1440x1080 becomes 2160x1620 placed at (-120, -270), running past the area's edges.
    if (zoom > 0) {
        const int zw = dest.width() + int(std::trunc(double(dest.width()) * zoom / 100));
        const int zh = dest.height() + int(std::trunc(double(dest.height()) * zoom / 100));
        dest = QRect(area.x() + int(std::trunc((w - zw) / 2.0)),
                     area.y() + int(std::trunc((h - zh) / 2.0)), zw, zh);
    }
    return dest;
}

} // namespace geometry
