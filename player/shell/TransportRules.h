#pragma once
// Rules of the main window's transport display that need no window: button cycles, the open
// dialog's filter table, part markers, progress-bar arithmetic and the DVD search. Qt Core only.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>

namespace transport {

// Next time display mode (0 clock, 1 total, 2 elapsed, 3 remaining). Remaining wraps to total
// while a medium is open, to the clock otherwise.
int NextTimeMode(int mode, bool mediumOpen);
// Next on-screen display mode of the OSD button: 2 -> 3 -> 4 -> 2, transient 5 -> 3; 0 and 1 stay.
int NextOsdMode(int mode);
// Repeat value after a click of the repeat button (1 "Play once", 0 "Repeat all") and the
// caption shown for it.
int NextRepeatMode(int oldMode);
QString RepeatCaption(int oldMode);

// The open dialog's filters in Qt's "description (patterns)" form; the filter index counts
// from 1 in this order.
QStringList OpenDialogFilters();
int OpenDialogFilterIndex(const QString& selectedFilter); // 0 when not one of ours
enum OpenFilter : int { ofDvdObjects = 2, ofIfo = 3, ofCdTracks = 8 };

// Markers over the progress bar at the boundaries between the parts of a two- or three-part
// movie, in the coordinates of the bar's parent.
struct PartMarkers {
    bool show1 = false;
    bool show2 = false;
    int x1 = 0;
    int x2 = 0;
    int y = 0;
};
// partFrames holds the frame counts of parts 1..3. Parts that all have no frames give no
// boundary to mark: both markers stay hidden.
PartMarkers PlacePartMarkers(int barLeft, int barTop, int barWidth, int markerWidth,
                             int markerHeight, int partCount,
                             const std::array<std::int64_t, 3>& partFrames);

// The bar position for a playing medium (positions and durations in 100-ns units).
struct BarState {
    int maximum = 0;
    int position = 0;
};
BarState BarFromPosition(std::int64_t position, std::int64_t duration, std::int64_t totalFrames,
                         std::int64_t currentPartFrames, std::int64_t frameOffset, int barWidth);

// Where a click or drag at x (bar pixels, may lie outside the bar) seeks to. Both paths clamp
// to the bar: left of it is the start, right of it the end.
struct BarSeek {
    bool none = true; // no duration: nothing to seek
    bool byFrame = false;
    std::int64_t value = 0; // frame, or 100-ns units
};
BarSeek SeekFromBar(int x, int barWidth, std::int64_t duration, std::int64_t totalFrames);

// The first root (mount points in mount order) holding a "video_ts" folder with a
// "video_ts.ifo" in it, each name in any letter case; the path of that .ifo file, or empty.
// A root that is no folder is an optical drive's device: it is the answer itself when discIn
// says a disc is in it (without discIn devices are passed over).
QString FindDvdIfo(const QStringList& roots,
                   const std::function<bool(const QString& device)>& discIn = {});

// The path the DVD navigator is given for a path that names a DVD-Video volume: a "video_ts"
// folder holding "video_ts.ifo", the folder above it, an .ifo file beside "video_ts.ifo", or
// a disc image (".iso"). Empty for every other path.
QString DvdVolumeOf(const QString& path);

} // namespace transport
