/*
 * Table tests for FormatTime100ns and PointInRect. FormatTime100ns turns 100-nanosecond units into
 * hours:minutes:seconds.milliseconds with at least two hour digits. It truncates below a
 * millisecond and prefixes a minus to any negative value, even one under a millisecond.
 * PointInRect counts points on the edges as inside.
 */
#include "fcUtil.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(FormatTime100nsTest, Table) {
    constexpr qint64 kHour = 36'000'000'000; // in 100-ns units
    struct {
        qint64 time;
        const char* text;
    } const cases[] = {
        {0, "00:00:00.000"},
        {36'610'250'000, "01:01:01.025"},
        {9'999, "00:00:00.000"}, // below a millisecond truncates
        {10'000, "00:00:00.001"},
        {599'999'999, "00:00:59.999"},
        {600'000'000, "00:01:00.000"},
        {99 * kHour + 35'999'999'999, "99:59:59.999"},
        {100 * kHour, "100:00:00.000"},
        {-36'610'250'000, "-01:01:01.025"},
        {-1, "-00:00:00.000"},
        {std::numeric_limits<qint64>::max(), "256204778:48:05.477"},
        {std::numeric_limits<qint64>::min(), "-256204778:48:05.477"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(FormatTime100ns(c.time), QString::fromLatin1(c.text));
    }
}

TEST(PointInRectTest, EdgesIncluded) {
    const EdgeRect rect{10, 20, 30, 40};
    struct {
        int x, y;
        bool inside;
    } const cases[] = {
        {10, 20, true}, {30, 40, true},  {30, 20, true},  {10, 40, true},  {20, 30, true},
        {9, 20, false}, {31, 40, false}, {10, 19, false}, {10, 41, false}, {-20, -30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(PointInRect(rect, QPoint(c.x, c.y)), c.inside);
    }
    // A rectangle of one point still holds that point.
    EXPECT_TRUE(PointInRect(EdgeRect{5, 5, 5, 5}, QPoint(5, 5)));
    // No point is inside when the corners are swapped, so the check does not reorder them.
    EXPECT_FALSE(PointInRect(EdgeRect{30, 40, 10, 20}, QPoint(20, 30))); // inverted: empty
}

} // namespace
