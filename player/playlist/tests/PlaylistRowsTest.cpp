// The play list's rows and current item: what Play, PlayNextFile, Remove, Add, sorting and
// Open do to CurrentIndex and CurrentFile.
#include "PlaylistRows.h"

#include <gtest/gtest.h>

using playlist::PlaylistRows;

namespace {

// Only empty rows count as unplayable, so the tests see the wrap rules without skips.
const auto everyRow = [](const QString& row) { return !row.isEmpty(); };

// Sorting is set before adding, so a sorted list places each row as it arrives; the default keeps
// the given order.
PlaylistRows listOf(const QStringList& rows, bool sorted = false) {
    PlaylistRows list;
    list.setSorted(sorted);
    for (const QString& row : rows)
        list.add(row);
    return list;
}

TEST(PlayNextFile, WrapAndNoWrapOnTheLastRow) {
    struct Case {
        const char* name;
        bool wrap;
        int index;     // CurrentIndex afterwards
        QString plays; // empty: nothing
    };
    const Case cases[] = {
        {"wrap plays the first row", true, 0, "/m/a.mpg"},
        {"no wrap plays nothing, no row highlighted", false, 3, {}},
    };
    for (const Case& c : cases) {
        PlaylistRows list = listOf({"/m/a.mpg", "/m/b.mpg", "/m/c.mpg"});
        // The last of three rows, so the next step runs off the end.
        list.makeCurrent(2);
        EXPECT_EQ(list.nextToPlay(c.wrap, everyRow), c.plays) << c.name;
        EXPECT_EQ(list.CurrentIndex, c.index) << c.name;
        // Without wrap the index is 3, out of range, so the current item reads empty, like the
        // result.
        EXPECT_EQ(list.GetCurrentItem(), c.plays) << c.name;
    }
    // After running off the end without wrap, the next wrapping call starts again at the top.
    PlaylistRows list = listOf({"/m/a.mpg", "/m/b.mpg"});
    list.makeCurrent(1);
    // This leaves CurrentIndex at 2, the count; the wrapping call then steps past the end to row
    // 0.
    EXPECT_EQ(list.nextToPlay(false, everyRow), "");
    EXPECT_EQ(list.nextToPlay(true, everyRow), "/m/a.mpg");
    EXPECT_EQ(list.CurrentIndex, 0);
}

TEST(PlayNextFile, EmptyListDoesNothingWhateverTheIndex) {
    // The empty list returns before the loop, so even an out-of-range index and the old path
    // survive.
    for (const int index : {-1, 0, 5}) {
        PlaylistRows list;
        list.CurrentIndex = index;
        list.CurrentFile = "/m/old.mpg";
        EXPECT_EQ(list.nextToPlay(true, everyRow), "");
        EXPECT_EQ(list.CurrentIndex, index);
        EXPECT_EQ(list.CurrentFile, "/m/old.mpg");
    }
}

TEST(PlayNextFile, RowsThatCannotPlayArePassedOver) {
    const auto present = [](const QString& row) { return row.contains("here"); };
    struct Case {
        const char* name;
        QStringList rows;
        int current;
        bool wrap;
        QString plays;
        int index;
    };
    // Example for "skip runs off the end without wrap": from row 0, row 1 is rejected, and row 2
    // is past the end, so the index is 2. With nothing playable, two tries pass and the index
    // becomes -1.
    const Case cases[] = {
        {"gone row skipped", {"/here/1", "/gone/2", "/here/3"}, 0, true, "/here/3", 2},
        {"empty row skipped", {"/here/1", "", "/here/3"}, 0, true, "/here/3", 2},
        {"skip wraps to the top", {"/here/1", "/here/2", "/gone/3"}, 1, true, "/here/1", 0},
        {"skip runs off the end without wrap", {"/here/1", "/gone/2"}, 0, false, "", 2},
        {"nothing playable: one round, no row", {"/gone/1", "/gone/2"}, 0, true, "", -1},
    };
    for (const Case& c : cases) {
        PlaylistRows list = listOf(c.rows);
        list.makeCurrent(c.current);
        EXPECT_EQ(list.nextToPlay(c.wrap, present), c.plays) << c.name;
        EXPECT_EQ(list.CurrentIndex, c.index) << c.name;
    }
}

TEST(Remove, HighlightFollowsTheCurrentPathOrDisappears) {
    struct Case {
        const char* name;
        QList<int> selected;
        int current; // before
        int index;   // after
    };
    // Removing rows 0 and 1 shifts "/c" from 2 to 0, found again by its path.
    const Case cases[] = {
        {"current row removed", {1}, 1, -1},
        {"rows above move it up", {0, 1}, 2, 0},
        {"rows below keep it", {3}, 2, 2},
        {"nothing selected", {}, 2, 2},
    };
    for (const Case& c : cases) {
        PlaylistRows list = listOf({"/a", "/b", "/c", "/d"});
        list.makeCurrent(c.current);
        list.removeRows(c.selected);
        EXPECT_EQ(list.CurrentIndex, c.index) << c.name;
        // Valid only because each selection here is distinct and in range.
        EXPECT_EQ(list.count(), 4 - c.selected.size()) << c.name;
    }
    // Without a current item the number stays as it was.
    PlaylistRows list = listOf({"/a", "/b"});
    // Out of range, so the current item is empty and the lookup after removal is skipped.
    list.CurrentIndex = 7;
    list.removeRows({0});
    EXPECT_EQ(list.CurrentIndex, 7);
}

TEST(SetCurrentItem, EqualRowsWithoutRegardToCaseTakeTheUpperOne) {
    // Unsorted, so "/M/A.MPG" stays at row 1 and, being equal ignoring case, is found before the
    // exact match at 2.
    PlaylistRows list = listOf({"/m/x.mpg", "/M/A.MPG", "/m/a.mpg"});
    list.SetCurrentItem("/m/a.mpg");
    EXPECT_EQ(list.CurrentIndex, 1);
    list.SetCurrentItem("/m/none.mpg");
    EXPECT_EQ(list.CurrentIndex, -1);
    list.CurrentIndex = 2;
    list.SetCurrentItem({}); // an empty path changes nothing
    EXPECT_EQ(list.CurrentIndex, 2);
}

TEST(Sorting, RowAddedAboveTheCurrentOneLeavesTheNumber) {
    // "/m/A.mpg" sorts before "/m/b.mpg" ignoring case, so it takes row 0, and the unchanged
    // number now names it.
    PlaylistRows list = listOf({"/m/b.mpg", "/m/c.mpg"}, true);
    list.makeCurrent(0);
    EXPECT_EQ(list.add("/m/A.mpg"), 0);
    EXPECT_EQ(list.CurrentIndex, 0);
    EXPECT_EQ(list.GetCurrentItem(), "/m/A.mpg"); // another path now
    EXPECT_EQ(list.CurrentFile, "/m/b.mpg");      // what Play without a focused row plays
    EXPECT_EQ(list.rows(), QStringList({"/m/A.mpg", "/m/b.mpg", "/m/c.mpg"}));
}

TEST(Sorting, OnSortsNowOffKeepsTheOrder) {
    // Unsorted at first; turning sorting on gives "/a", "/B", "/z", by letters regardless of case.
    PlaylistRows list = listOf({"/z", "/B", "/a"});
    list.setSorted(true);
    EXPECT_EQ(list.rows(), QStringList({"/a", "/B", "/z"}));
    list.setSorted(false);
    list.add("/0");
    EXPECT_EQ(list.rows(), QStringList({"/a", "/B", "/z", "/0"}));
}

TEST(Open, ReplacesTheRowsEmptyOnesIncludedAndClearsTheCurrentRow) {
    for (const bool sorted : {false, true}) {
        PlaylistRows list = listOf({"/old"}, sorted);
        list.makeCurrent(0);
        // When sorted, the empty row sorts first.
        list.replaceAll({"/m/b.mpg", "", "/m/a.mpg"});
        EXPECT_EQ(list.rows(), sorted ? QStringList({"", "/m/a.mpg", "/m/b.mpg"})
                                      : QStringList({"/m/b.mpg", "", "/m/a.mpg"}));
        EXPECT_EQ(list.CurrentIndex, -1);
        EXPECT_EQ(list.CurrentFile, "/old"); // stays
    }
}

TEST(Dragging, MovesOnlyWhileUnsortedAndTheCurrentItemFollows) {
    PlaylistRows list = listOf({"/a", "/b", "/c"});
    list.makeCurrent(0);
    // The current row is the one moved, so its index follows it from 0 to 2.
    ASSERT_TRUE(list.moveRow(0, 2));
    EXPECT_EQ(list.rows(), QStringList({"/b", "/c", "/a"}));
    EXPECT_EQ(list.CurrentIndex, 2);
    // Rows become "/c", "/b", "/a"; the current path "/a" is found again at row 2.
    ASSERT_TRUE(list.moveRow(1, 0));
    EXPECT_EQ(list.GetCurrentItem(), "/a");
    list.setSorted(true);
    // setSorted(true) also re-sorts the rows, and any move is then refused.
    EXPECT_FALSE(list.moveRow(0, 1));
}

TEST(RowFileName, AfterTheLastSeparator) {
    EXPECT_EQ(playlist::rowFileName("/m/dir/a.mpg"), "a.mpg");
    EXPECT_EQ(playlist::rowFileName("C:\\Movies\\b.avi"), "b.avi");
    // No separator and no characters give an empty name.
    EXPECT_EQ(playlist::rowFileName(""), "");
}

} // namespace
