/*
 * Places the video overlay in a frame scaled from a 640×480 reference. MakeFrame derives the scale
 * and the margined edges. Each other function turns reference lengths into pixels through S(),
 * which truncates and never returns less than 7. Font sizes step down through reference sizes
 * until a caller's Measure says the text fits. Mode and state numbers map to labels.
 */
#include "OverlayLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace overlay {

int Frame::S(double n) const {
    const double v = n * scale;
    // At scale 1.5, S(150) is 225. At scale 0.02, every S(n) up to 350 gives 7.
    return v >= 7 ? int(std::trunc(v)) : 7;
}

Frame MakeFrame(int left, int top, int right, int bottom) {
    Frame f;
    const int w = right - left;
    const int h = bottom - top;
    // For 1280×720 the scale is min(2, 1.5) = 1.5, the margin 15, and W = 1250.
    f.scale = std::min(w / 640.0, h / 480.0);
    f.margin = int(std::trunc(10 * f.scale));
    f.L = left + f.margin;
    f.T = top + f.margin;
    f.R = right - f.margin;
    f.B = bottom - f.margin;
    f.W = f.R - f.L;
    return f;
}

Frame MakeFrame(const QRect& area) {
    // Right and bottom are x + width and y + height, one past QRect::right() and bottom().
    return MakeFrame(area.x(), area.y(), area.x() + area.width(), area.y() + area.height());
}

QPoint StatusPos(const Frame& f, int textWidth) {
    return {f.R - textWidth, f.B - f.S(150)};
}

QPoint TimePos(const Frame& f, int timeWidth, int timeHeight) {
    return {f.R - timeWidth, f.T + timeHeight / 2};
}

QPoint TimeLabelPos(const Frame& f, int timeWidth) {
    return {f.R - timeWidth, f.T};
}

QString TimeLabel(int timeMode) {
    switch (timeMode) {
    case 0:
        return QStringLiteral("Time");
    case 1:
        return QStringLiteral("Total");
    case 3:
        return QStringLiteral("Remain");
    default:
        return {};
    }
}

QString StatusText(const QString& stateName, int state, double rate) {
    // States 3 and 4 show the truncated magnitude: rate -2.7 gives "2x". State 6 keeps one
    // decimal.
    if (state == 3 || state == 4)
        return QStringLiteral("%1 %2x").arg(stateName).arg(std::abs(int(std::trunc(rate))));
    if (state == 6)
        return QStringLiteral("%1 %2x").arg(stateName).arg(rate, 0, 'f', 1);
    return stateName;
}

namespace {
// The scaled size from S(from) down to S(to), the first one that is not too big, else S(to).
template <typename TooBig> int stepDown(const Frame& f, int from, int to, TooBig tooBig) {
    // S(from) is tried first. The loop ends once a size fits or n drops below to, so S(to) comes
    // back even when it is still too big.
    int size = f.S(from);
    for (int n = from - 1; n >= to && tooBig(size); --n)
        size = f.S(n);
    return size;
}

int smallestStep(const std::vector<int>& ys) {
    // With fewer than two rows this stays INT_MAX, so any height fits.
    int step = INT_MAX;
    for (size_t i = 1; i < ys.size(); ++i)
        step = std::min(step, ys[i] - ys[i - 1]);
    return step;
}
} // namespace

int TitleSize(const Frame& f, int timeWidth, const Measure& title) {
    // The title must end before the time text, which is right-aligned at f.R.
    return stepDown(f, 32, 10,
                    [&](int size) { return f.L + title(size).width() >= f.R - timeWidth; });
}

namespace {
int segmentCount(const Frame& f) {
    return f.S(100);
}
int segmentLeft(const Frame& f, int i, int n) {
    return f.L + int(std::trunc(double(i) * f.W / n));
}
int segmentWidth(const Frame& f, int n) {
    return int(std::trunc(double(f.W) / n / 2));
}
} // namespace

std::vector<Segment> ProgressSegments(const Frame& f) {
    // At scale 1 there are 100 segments over W = 620: each starts at trunc(6.2 × i) and is 3 wide.
    // Every tenth one is taller and reaches S(5) below B.
    const int n = segmentCount(f);
    const int half = segmentWidth(f, n);
    std::vector<Segment> segments;
    segments.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const int x = segmentLeft(f, i, n);
        const bool tall = (i + 1) % 10 == 0;
        const int top = tall ? f.B - f.S(55) : f.B - f.S(50);
        const int bottom = tall ? f.B + f.S(5) : f.B;
        segments.push_back({QRect(x, top, half, bottom - top), tall});
    }
    return segments;
}

QRect ProgressRect(const Frame& f) {
    const int n = segmentCount(f);
    // Ends at the last segment's right edge, not at f.R.
    const int right = segmentLeft(f, n - 1, n) + segmentWidth(f, n);
    return QRect(f.L, f.B - f.S(50), right - f.L, f.S(50));
}

int MarkerSegment(const Frame& f, qint64 position, qint64 duration) {
    if (duration <= 0)
        return 0;
    // A position equal to the duration gives segmentCount, one past the last index.
    return int(std::trunc(double(position) / double(duration) * segmentCount(f)));
}

qint64 ProgressSeek(const QRect& progress, int x, qint64 duration) {
    const int left = progress.x();
    const int right = progress.x() + progress.width();
    if (right == left)
        return 0;
    // x is not clamped, so clicks outside give a negative value or more than duration.
    return qint64(std::trunc(double(x - left) / double(right - left) * double(duration)));
}

std::vector<int> InfoRowYs(const Frame& f) {
    return {f.T + f.S(100), f.T + f.S(130), f.T + f.S(160), f.T + f.S(190), f.T + f.S(220)};
}

int InfoLabelRight(const Frame& f) {
    return f.L + f.S(240);
}

int InfoValueLeft(const Frame& f) {
    return f.L + f.S(250);
}

int InfoRowSize(const Frame& f, int lettersRight, const Measure& rows) {
    // At scale 1, the rows are 30 apart, so text taller than 30 steps down.
    const int step = smallestStep(InfoRowYs(f));
    return stepDown(f, 22, 10, [&](int size) {
        const QSize measured = rows(size);
        // Labels are right-aligned at InfoLabelRight and must not reach left past lettersRight.
        return InfoLabelRight(f) - measured.width() < lettersRight || measured.height() > step;
    });
}

std::vector<int> VolumeLines(const Frame& f) {
    const int m = f.S(30);
    std::vector<int> ys;
    ys.reserve(size_t(m));
    for (int i = 0; i < m; ++i)
        ys.push_back(f.T + f.S(110) + int(std::trunc(double(f.S(140)) * i / m)));
    return ys;
}

QRect VolumeBox(const Frame& f) {
    return QRect(f.L, f.T + f.S(110), f.S(20), f.S(140));
}

int VolumeBlockTop(const Frame& f, int volume) {
    // Volume 14 puts the top at the box top. At scale 1, volume 0 gives trunc(140 × 14 / 15) =
    // 130.
    return f.T + f.S(110) + int(std::trunc(double(f.S(140)) * (14 - volume) / 15));
}

std::vector<QPoint> VolumeLetters(const Frame& f) {
    std::vector<QPoint> at;
    for (int i = 0; i < 6; ++i)
        at.push_back({f.L + f.S(25), f.T + f.S(103 + 24 * i)});
    return at;
}

int VolumeLetterSize(const Frame& f, const Measure& letters) {
    std::vector<int> ys;
    for (const QPoint& at : VolumeLetters(f))
        ys.push_back(at.y());
    const int step = smallestStep(ys);
    return stepDown(f, 22, 10, [&](int size) { return letters(size).height() > step; });
}

int VolumeLettersRight(const Frame& f, int letterWidth) {
    return f.L + f.S(25) + letterWidth;
}

int SubtitleSize(const Frame& f, int fontPointSize, const Measure& line) {
    // The point size drops by one while the line is wider than W, down to 6, even if it still does
    // not fit.
    int p = fontPointSize;
    int size = f.S(p);
    while (line(size).width() > f.W && p > 6) {
        --p;
        size = f.S(p);
    }
    return size;
}

int SubtitleBaseY(const Frame& f) {
    // This equals f.B - f.margin, since both truncate 10 × scale.
    return f.B - int(std::trunc(10 * f.scale));
}

QString AspectName(int aspectMode, int customX, int customY) {
    switch (aspectMode) {
    case 1:
        return QStringLiteral("Fit To Screen");
    case 2:
        return QStringLiteral("Crop");
    case 3:
        return QStringLiteral("Letterbox");
    case 4:
        return QStringLiteral("Custom %1:%2").arg(customX).arg(customY);
    // Covers 0 and any other unknown mode.
    default:
        return QStringLiteral("Keep AspectRation");
    }
}

} // namespace overlay
