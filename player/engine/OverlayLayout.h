#pragma once
// Layout of everything drawn over the picture, relative to the video area. The layout is
// designed for 640 x 480 and scales with the area. Qt Core only: no window, no font; text
// sizes come in through a measuring function.
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

namespace overlay {

struct Frame {
    double scale = 1.0;
    int margin = 0;
    int L = 0, T = 0, R = 0, B = 0; // inner box
    int W = 0;                      // R - L
    // A design length n scaled, never below 7 pixels (or points).
    int S(double n) const;
};
// area: the video area as (left, top, right, bottom) edges; right and bottom are exclusive
// (QRect::x() + width()).
Frame MakeFrame(int left, int top, int right, int bottom);
Frame MakeFrame(const QRect& area);

// Status line: its x from the text width, y above the inner bottom.
QPoint StatusPos(const Frame& f, int textWidth);
// Time at the top right, and its label above it.
QPoint TimePos(const Frame& f, int timeWidth, int timeHeight);
QPoint TimeLabelPos(const Frame& f, int timeWidth);
QString TimeLabel(int timeMode); // "Time", "Total", "" (elapsed) or "Remain"
// The status text of the play state (speed from rate).
QString StatusText(const QString& stateName, int state, double rate);

// Width (and height) of text at a point size.
using Measure = std::function<QSize(int pointSize)>;
// Title size: from S(32) down to S(10) while it reaches into the time. The last size tried.
int TitleSize(const Frame& f, int timeWidth, const Measure& title);

struct Segment {
    QRect rect; // inclusive pixel box (x1, y1) - (x2, y2) as QRect(QPoint, QPoint)
    bool tall = false;
};
std::vector<Segment> ProgressSegments(const Frame& f);
QRect ProgressRect(const Frame& f);
// Segment index of the red position marker; 0 without a duration.
int MarkerSegment(const Frame& f, qint64 position, qint64 duration);
// Position seeked to by a click at x inside the progress rectangle.
qint64 ProgressSeek(const QRect& progress, int x, qint64 duration);

struct InfoRow {
    int y;
    QString label;
};
std::vector<int> InfoRowYs(const Frame& f); // the five rows: Language .. FPS Rate
int InfoLabelRight(const Frame& f);
int InfoValueLeft(const Frame& f);
// Point size of the rows: from S(22) down to S(10) while the widest label, right-aligned to
// InfoLabelRight, would begin left of lettersRight (where the column of VOLUME letters ends),
// or while the rows' glyphs are taller than the step from one row to the next. rows measures
// the widest label's advance and the height of the box of all the rows' glyphs on one line.
// The design's columns and steps assumed smaller glyphs than the installed face has.
int InfoRowSize(const Frame& f, int lettersRight, const Measure& rows);

// Volume bar: green line rows, red block top (volume step 0..14) and the letters of "VOLUME".
std::vector<int> VolumeLines(const Frame& f);
QRect VolumeBox(const Frame& f); // left, first line y, right, bottom of the block
int VolumeBlockTop(const Frame& f, int volume);
std::vector<QPoint> VolumeLetters(const Frame& f);
// Point size of the VOLUME letters: from S(22) down to S(10) while their glyphs are taller
// than the step from one letter to the next. letters measures the box of all six on one line.
int VolumeLetterSize(const Frame& f, const Measure& letters);
// Right edge of the VOLUME letters for the widest letter's advance.
int VolumeLettersRight(const Frame& f, int letterWidth);

// Subtitle point size of one line: from the font's size down while wider than W and above 6.
int SubtitleSize(const Frame& f, int fontPointSize, const Measure& line);
int SubtitleBaseY(const Frame& f); // the bottom the lines stack up from

// Name of the aspect mode for the "Format" row.
QString AspectName(int aspectMode, int customX, int customY);

} // namespace overlay
