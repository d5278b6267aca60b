// The main window's transport rules that need no window.
#include "TransportRules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace transport;

// Starting at 0 and stepping five times, the two states differ only after 3: with nothing open the
// cycle returns to 0, while open it goes straight to 1.
TEST(TransportRules, TimeButtonCycles) {
    // Stopped: 0, 1, 2, 3, 0. Playing: 3 wraps to total.
    for (const bool open : {false, true}) {
        int mode = 0;
        std::vector<int> seen;
        for (int i = 0; i < 5; ++i) {
            mode = NextTimeMode(mode, open);
            seen.push_back(mode);
        }
        const std::vector<int> expected =
            open ? std::vector<int>{1, 2, 3, 1, 2} : std::vector<int>{1, 2, 3, 0, 1};
        EXPECT_EQ(seen, expected);
    }
    // A mode outside 0..3 while stopped goes to 1, like 0 does.
    EXPECT_EQ(NextTimeMode(7, false), 1);
}

TEST(TransportRules, OsdButtonCycles) {
    // Modes 2, 3 and 4 cycle among themselves and 5 joins that cycle at 3. Modes 0 and 1 stay as
    // they are.
    const std::pair<int, int> steps[] = {{2, 3}, {3, 4}, {4, 2}, {5, 3}, {0, 0}, {1, 1}};
    for (const auto& [from, to] : steps)
        EXPECT_EQ(NextOsdMode(from), to) << from;
}

// Any mode other than 0 or 1 (here 5) toggles to 0, as 1 does.
TEST(TransportRules, RepeatButtonTogglesAndNamesTheOldMode) {
    EXPECT_EQ(NextRepeatMode(1), 0);
    EXPECT_EQ(RepeatCaption(1), "Repeat all");
    EXPECT_EQ(NextRepeatMode(0), 1);
    EXPECT_EQ(RepeatCaption(0), "Play once");
    EXPECT_EQ(NextRepeatMode(5), 0);
}

TEST(TransportRules, OpenDialogHasElevenFiltersInOrder) {
    const QStringList filters = OpenDialogFilters();
    ASSERT_EQ(filters.size(), 11);
    EXPECT_EQ(filters[0], "Video Files (*.avi *.qt *.DivX *.mov *.mpg *.mpeg *.m1v *.DAT)");
    EXPECT_EQ(filters[1], "DVD Video Object files (*.VOB)");
    EXPECT_EQ(filters[2], "IFO Files {*.IFO) (VIDEO_TS.IFO *.IFO)");
    EXPECT_EQ(filters[10], "All Files (*.*)");
    // The index is looked up by the filter's text; text that matches no filter gives 0.
    EXPECT_EQ(OpenDialogFilterIndex(filters[1]), ofDvdObjects);
    EXPECT_EQ(OpenDialogFilterIndex(filters[7]), ofCdTracks);
    EXPECT_EQ(OpenDialogFilterIndex("Something else (*.x)"), 0);
}

// Two parts of 1000 and 3000 frames put the boundary at 1000/4000 of 300 px, which is 75. So x is
// 100 + 75 - 4 (half the marker's width) = 171, and y is 50 - 6 = 44, above the bar. For three
// parts, the second boundary at 2000/4000 gives 250 - 4 = 246.
TEST(TransportRules, PartMarkers) {
    struct Case {
        const char* what;
        int parts;
        std::array<std::int64_t, 3> frames;
        PartMarkers expected;
    };
    // Bar at (100, 50), 300 wide; marker 8 x 6.
    const Case cases[] = {
        {"two parts: a quarter of the bar", 2, {1000, 3000, 0}, {true, false, 171, 0, 44}},
        {"three parts", 3, {1000, 1000, 2000}, {true, true, 171, 246, 44}},
        {"one part", 1, {1000, 0, 0}, {}},
        {"four parts", 4, {1, 1, 1}, {}},
        {"parts without frame counts", 2, {0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        const PartMarkers m = PlacePartMarkers(100, 50, 300, 8, 6, c.parts, c.frames);
        EXPECT_EQ(m.show1, c.expected.show1) << c.what;
        EXPECT_EQ(m.show2, c.expected.show2) << c.what;
        // A hidden marker's position is not fixed by the rules, so it is compared only when shown.
        if (m.show1) {
            EXPECT_EQ(m.x1, c.expected.x1) << c.what;
            EXPECT_EQ(m.y, c.expected.y) << c.what;
        }
        if (m.show2) {
            EXPECT_EQ(m.x2, c.expected.x2) << c.what;
        }
    }
}

TEST(TransportRules, BarPositionAndSeekingFromTheBar) {
    // One second in units of 100 ns.
    constexpr std::int64_t Sec = 10'000'000;
    // Single file: the bar counts pixels.
    BarState bar = BarFromPosition(5 * Sec, 20 * Sec, 0, 0, 0, 300);
    EXPECT_EQ(bar.maximum, 300);
    EXPECT_EQ(bar.position, 75);
    // Second part of a 1000 + 3000 frame movie, halfway through it.
    bar = BarFromPosition(60 * Sec, 120 * Sec, 4000, 3000, 1000, 300);
    EXPECT_EQ(bar.maximum, 4000);
    EXPECT_EQ(bar.position, 2500);
    // With no duration the bar has no range.
    EXPECT_EQ(BarFromPosition(5, 0, 0, 0, 0, 300).maximum, 0);

    struct Case {
        int x;
        std::int64_t duration, totalFrames;
        BarSeek expected;
    };
    // Pixels map back over the bar's width. 150 of 300 is half of 20 s, and 75 of 300 is a quarter
    // of 4000 frames, which is 1000. Both kinds clamp at the ends, and with neither a duration nor
    // frames there is no seek.
    const Case cases[] = {
        {150, 20 * Sec, 0, {false, false, 10 * Sec}},
        {-40, 20 * Sec, 0, {false, false, 0}},        // left of the bar: the start
        {400, 20 * Sec, 0, {false, false, 20 * Sec}}, // right of it: the end
        {75, 20 * Sec, 4000, {false, true, 1000}},
        {-5, 20 * Sec, 4000, {false, true, 0}},
        {301, 20 * Sec, 4000, {false, true, 4000}},
        {150, 0, 0, {true, false, 0}},
    };
    for (const Case& c : cases) {
        const BarSeek s = SeekFromBar(c.x, 300, c.duration, c.totalFrames);
        EXPECT_EQ(s.none, c.expected.none) << c.x;
        EXPECT_EQ(s.byFrame, c.expected.byFrame) << c.x;
        EXPECT_EQ(s.value, c.expected.value) << c.x;
    }
}

// A root counts only if its video_ts folder, in any letter case, holds a video_ts.ifo in any case.
// The b and c roots are passed over, and d wins over e by order.
TEST(TransportRules, DvdSearchTakesTheFirstRootWithAnIfoInAnyCase) {
    QTemporaryDir dir;
    const auto root = [&](const QString& name) { return dir.filePath(name); };
    const auto touch = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    QDir().mkpath(root("b"));               // empty volume
    QDir().mkpath(root("c/video_ts"));      // folder but no .ifo
    touch(root("d/VIDEO_TS/Video_TS.IFO")); // the first disc
    touch(root("e/video_ts/video_ts.ifo"));
    EXPECT_EQ(FindDvdIfo({root("b"), root("c"), root("d"), root("e")}),
              root("d/VIDEO_TS/Video_TS.IFO"));
    EXPECT_EQ(FindDvdIfo({root("b"), root("c")}), QString());
}

// Optical drives follow the mounted volumes; a drive is asked for a disc only when no volume
// holds one, and a drive without a disc (or a device that is not there) is passed over.
TEST(TransportRules, DvdSearchAsksOpticalDrivesAfterTheVolumes) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("vol/VIDEO_TS"));
    QFile ifo(dir.filePath("vol/VIDEO_TS/VIDEO_TS.IFO"));
    ASSERT_TRUE(ifo.open(QIODevice::WriteOnly));
    ifo.close();
    const QString empty = dir.filePath("empty");
    QDir().mkpath(empty);
    QStringList asked;
    const auto discIn = [&](const QString& device) {
        asked << device;
        return device == "/dev/sr1";
    };
    // The empty volume is passed over, sr0 is asked and says no, and sr1's device path itself is
    // the answer.
    EXPECT_EQ(FindDvdIfo({empty, "/dev/sr0", "/dev/sr1"}, discIn), "/dev/sr1");
    EXPECT_EQ(asked, QStringList({"/dev/sr0", "/dev/sr1"}));
    asked.clear();
    // A volume with an IFO answers first, so no drive is asked.
    EXPECT_EQ(FindDvdIfo({dir.filePath("vol"), "/dev/sr1"}, discIn), ifo.fileName());
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(FindDvdIfo({empty, "/dev/sr0"}), QString()); // no way to ask: no disc
}

TEST(TransportRules, DvdVolumeOfNamesTheFolderTheIfoOrTheImage) {
    QTemporaryDir dir;
    const auto path = [&](const QString& name) { return dir.filePath(name); };
    const auto touch = [&](const QString& name) {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch("Movie/Video_ts/VIDEO_TS.ifo");
    touch("Movie/Video_ts/VTS_01_0.IFO");
    touch("Film.ISO");
    touch("loose/VIDEO_TS.IFO"); // not inside a video_ts folder
    touch("clip.mpg");
    QDir().mkpath(path("Empty/VIDEO_TS"));
    struct Case {
        QString given;
        QString expected;
    };
    // Folders, video_ts folders, IFO files and images name themselves, with trailing slash and
    // backslashes normalised. An IFO outside a video_ts folder, an empty video_ts, other files,
    // missing paths and an empty string all give an empty result.
    const Case cases[] = {
        {path("Movie"), path("Movie")},
        {path("Movie") + "/", path("Movie")},
        {path("Movie/Video_ts"), path("Movie/Video_ts")},
        {path("Movie/Video_ts/VIDEO_TS.ifo"), path("Movie/Video_ts/VIDEO_TS.ifo")},
        {path("Movie/Video_ts/VTS_01_0.IFO"), path("Movie/Video_ts/VTS_01_0.IFO")},
        {QString(path("Movie/Video_ts")).replace('/', '\\'), path("Movie/Video_ts")},
        {path("Film.ISO"), path("Film.ISO")},
        {path("loose/VIDEO_TS.IFO"), {}},
        {path("loose"), {}},
        {path("Empty"), {}},
        {path("Empty/VIDEO_TS"), {}},
        {path("clip.mpg"), {}},
        {path("missing.iso"), {}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DvdVolumeOf(c.given), c.expected) << c.given.toStdString();
}

} // namespace
