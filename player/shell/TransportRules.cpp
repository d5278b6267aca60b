/*
 * Pure functions behind the transport display: button-mode successors, the open dialog's filter
 * strings, scaling between frames or 100-ns positions and bar pixels, and locating a DVD-Video
 * volume on disk. None keeps state between calls. The DVD helpers match "video_ts" names in any
 * letter case by scanning directory listings, and both FindDvdIfo and DvdVolumeOf build on them.
 */
#include "TransportRules.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace transport {

// Any mode outside 0..3 restarts at 1; for example, mode 3 with no medium open goes to 0, the
// clock.
int NextTimeMode(int mode, bool mediumOpen) {
    switch (mode) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return mediumOpen ? 1 : 0;
    default:
        return 1;
    }
}

int NextOsdMode(int mode) {
    switch (mode) {
    case 2:
        return 3;
    case 3:
        return 4;
    case 4:
        return 2;
    case 5:
        return 3;
    default:
        return mode;
    }
}

// Only 0 and 1 swap; any other value falls back to 0.
int NextRepeatMode(int oldMode) {
    return (oldMode == 0 || oldMode == 1) ? 1 - oldMode : 0;
}

// The caption is chosen from the old value so it names the new one: old 1 becomes 0, captioned
// "Repeat all".
QString RepeatCaption(int oldMode) {
    return oldMode != 0 ? QStringLiteral("Repeat all") : QStringLiteral("Play once");
}

namespace {
struct FilterRow {
    const char* description;
    const char* patterns;
};
// Patterns as the dialog lists them; Qt separates them by blanks.
constexpr FilterRow kFilters[] = {
    {"Video Files", "*.avi; *.qt; *.DivX; *.mov; *.mpg; *.mpeg; *.m1v; *.DAT"},
    {"DVD Video Object files", "*.VOB"},
    {"IFO Files {*.IFO)", "VIDEO_TS.IFO; *.IFO"},
    {"Audio files", "*.wav; *.mpa; *.mp2; *.mp3; *.au; *.aif; *.aiff; *.snd; *.VRO"},
    {"WMT Files", "*.asf; *.wm; *.wma; *.wmv"},
    {"MIDI Files", "*.mid; *.midi; *.rmi"},
    {"Image Files", "*.jpg; *.bmp; *.gi"},
    {"AudioCD Tracks", "*.CDA"},
    {"Dolby AC3 audio files", "*.ac3"},
    {"DTS audio files ", "*.DTS"},
    {"All Files", "*.*"},
};
} // namespace

QStringList OpenDialogFilters() {
    QStringList filters;
    for (const FilterRow& row : kFilters) {
        // Removing each semicolon leaves the blank after it as the separator: "*.avi; *.qt"
        // becomes "*.avi *.qt".
        const QString patterns =
            QString::fromLatin1(row.patterns).replace(QLatin1Char(';'), QString());
        filters << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(row.description), patterns);
    }
    return filters;
}

int OpenDialogFilterIndex(const QString& selectedFilter) {
    // indexOf gives -1 for an unknown filter, so the +1 yields 0, and list index 0 becomes 1; the
    // list is rebuilt on every call.
    return int(OpenDialogFilters().indexOf(selectedFilter)) + 1;
}

PartMarkers PlacePartMarkers(int barLeft, int barTop, int barWidth, int markerWidth,
                             int markerHeight, int partCount,
                             const std::array<std::int64_t, 3>& partFrames) {
    PartMarkers m;
    if (partCount != 2 && partCount != 3)
        return m;
    std::int64_t total = 0;
    for (int i = 0; i < partCount; ++i)
        total += partFrames[size_t(i)];
    if (total <= 0)
        return m;
    const auto at = [&](std::int64_t frames) {
        // The multiplication is done in 64 bits before dividing, and the marker is centred on the
        // boundary: with left 10, width 200 and parts of 100 and 300 frames, x1 is 10 + 50 -
        // markerWidth/2.
        return barLeft + int(std::int64_t(barWidth) * frames / total) - markerWidth / 2;
    };
    m.y = barTop - markerHeight;
    m.x1 = at(partFrames[0]);
    m.show1 = true;
    if (partCount == 3) {
        m.x2 = at(partFrames[0] + partFrames[1]);
        m.show2 = true;
    }
    return m;
}

BarState BarFromPosition(std::int64_t position, std::int64_t duration, std::int64_t totalFrames,
                         std::int64_t currentPartFrames, std::int64_t frameOffset, int barWidth) {
    BarState s;
    if (duration <= 0)
        return s;
    if (totalFrames != 0) {
        s.maximum = int(totalFrames);
        // The position is scaled into the current part's frame count, then frameOffset is added.
        s.position = int(position * currentPartFrames / duration + frameOffset);
    } else {
        s.maximum = barWidth;
        // Without frame counts the bar counts pixels: position 5e7 of a 1e8 duration on a
        // 300-pixel bar gives 150.
        s.position = int(position * barWidth / duration);
    }
    return s;
}

BarSeek SeekFromBar(int x, int barWidth, std::int64_t duration, std::int64_t totalFrames) {
    BarSeek s;
    if (duration <= 0 || barWidth <= 0)
        return s;
    s.none = false;
    if (totalFrames != 0) {
        s.byFrame = true;
        // Clamping maps clicks left of the bar to 0 and right of it to the end; x = -5 gives 0.
        s.value =
            std::clamp<std::int64_t>(std::int64_t(x) * totalFrames / barWidth, 0, totalFrames);
    } else {
        s.value = std::clamp<std::int64_t>(duration * x / barWidth, 0, duration);
    }
    return s;
}

namespace {
QString entryIgnoringCase(const QDir& dir, const QString& name, QDir::Filters kind) {
    // Hidden and System are included so flagged entries still match; the path returned keeps the
    // entry's own letter case.
    for (const QString& entry : dir.entryList(kind | QDir::Hidden | QDir::System)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return {};
}

// The "video_ts.ifo" inside folder, which must itself be a "video_ts" folder; else empty.
QString ifoOfVideoTs(const QString& folder) {
    if (QFileInfo(folder).fileName().compare(QLatin1String("video_ts"), Qt::CaseInsensitive) != 0)
        return {};
    return entryIgnoringCase(QDir(folder), QStringLiteral("video_ts.ifo"), QDir::Files);
}

QString videoTsIn(const QString& root) {
    return entryIgnoringCase(QDir(root), QStringLiteral("video_ts"),
                             QDir::Dirs | QDir::NoDotAndDotDot);
}
} // namespace

QString FindDvdIfo(const QStringList& roots,
                   const std::function<bool(const QString& device)>& discIn) {
    for (const QString& root : roots) {
        // A root that is not a folder is taken as a device and is skipped when discIn is absent or
        // says no disc is in it.
        if (!QFileInfo(root).isDir()) {
            if (discIn && discIn(root))
                return root;
            continue;
        }
        // When no "video_ts" folder exists, the empty path fails the folder-name check, so ifo
        // comes back empty.
        const QString ifo = ifoOfVideoTs(videoTsIn(root));
        if (!ifo.isEmpty())
            return ifo;
    }
    return {};
}

QString DvdVolumeOf(const QString& path) {
    // Backslashes become slashes before cleaning so that Windows-style paths resolve too.
    const QString clean =
        QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    const QFileInfo info(clean);
    if (info.isDir()) {
        // Accepts either the "video_ts" folder itself or the folder directly above it.
        if (!ifoOfVideoTs(clean).isEmpty() || !ifoOfVideoTs(videoTsIn(clean)).isEmpty())
            return clean;
        return {};
    }
    if (!info.isFile())
        return {};
    const QString suffix = info.suffix();
    if (suffix.compare(QLatin1String("iso"), Qt::CaseInsensitive) == 0)
        return clean;
    // An .ifo file counts only when its own folder is a "video_ts" folder that holds
    // "video_ts.ifo"; the .ifo path itself is returned.
    if (suffix.compare(QLatin1String("ifo"), Qt::CaseInsensitive) == 0 &&
        !ifoOfVideoTs(info.absolutePath()).isEmpty())
        return clean;
    return {};
}

} // namespace transport
