#include "CommandRules.h"

#include <gtest/gtest.h>

namespace {

using commands::SizeCommand;

TEST(CommandRules, WindowSizeTables) {
    struct {
        int from;
        int zoom;
        int up;
        int down;
    } const rows[] = {
        {.from = 0, .zoom = 2, .up = 2, .down = 3}, {.from = 2, .zoom = 3, .up = 3, .down = 0},
        {.from = 3, .zoom = 0, .up = 0, .down = 2}, {.from = 1, .zoom = 1, .up = 1, .down = 1},
        {.from = 4, .zoom = 4, .up = 4, .down = 4}, {.from = 7, .zoom = 7, .up = 7, .down = 7},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.from);
        EXPECT_EQ(commands::NextWindowMode(SizeCommand::Zoom, r.from), r.zoom);
        EXPECT_EQ(commands::NextWindowMode(SizeCommand::Up, r.from), r.up);
        EXPECT_EQ(commands::NextWindowMode(SizeCommand::Down, r.from), r.down);
    }
    // Three presses of Zoom from normal size come back to normal size.
    int mode = 0;
    for (int expected : {2, 3, 0})
        EXPECT_EQ(mode = commands::NextWindowMode(SizeCommand::Zoom, mode), expected);
}

TEST(CommandRules, FastPlayCycles) {
    struct {
        const char* name;
        int state;
        double rate;
        double forward;
    } const forward[] = {
        {"playing", 2, 1, 2},      {"forward 2x", 3, 2, 10}, {"forward 10x", 3, 10, 30},
        {"forward 30x", 3, 30, 2}, {"forward 4x", 3, 4, 2},  {"paused", 1, 2, 2},
        {"reverse 2x", 4, -2, 2},  {"stopped", 0, 1, 2},
    };
    for (const auto& c : forward) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commands::CycleForwardSpeed(c.state, c.rate), c.forward);
    }
    struct {
        const char* name;
        int state;
        double rate;
        double reverse;
    } const reverse[] = {
        {"playing", 2, 1, -2},
        {"reverse -2x", 4, -2, -10},
        {"reverse -10x", 4, -10, -30},
        {"reverse -30x", 4, -30, -2},
        {"forward 2x", 3, 2, -2},
        // The DVD navigator stores its reverse rate positive: the cycle stays at 2x.
        {"DVD reverse 2x", 4, 2, -2},
    };
    for (const auto& c : reverse) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commands::CycleReverseSpeed(c.state, c.rate), c.reverse);
    }
}

// A key held so that packets arrive every 100 ms, with the default delay of 750 ms.
TEST(CommandRules, LockOutSwallowsRepeats) {
    commands::RemoteLockout lock;
    std::vector<bool> accepted;
    for (int i = 0; i <= 17; ++i)
        accepted.push_back(lock.packetArrives(1000 + 100 * i, 750));
    // 0 acts; 100..700 dropped; 800 (more than 750 after) dropped and unlocks; 900 acts; and
    // the same again from there.
    const std::vector<bool> expected = {true,  false, false, false, false, false,
                                        false, false, false, true,  false, false,
                                        false, false, false, false, false, false};
    EXPECT_EQ(accepted, expected);
    EXPECT_TRUE(lock.packetArrives(1000 + 100 * 18, 750));

    // Exactly the delay after the accepted packet does not unlock yet.
    commands::RemoteLockout edge;
    EXPECT_TRUE(edge.packetArrives(0, 750));
    EXPECT_FALSE(edge.packetArrives(750, 750));
    EXPECT_TRUE(edge.locked);
    EXPECT_FALSE(edge.packetArrives(751, 750));
    EXPECT_FALSE(edge.locked);
    EXPECT_TRUE(edge.packetArrives(760, 750));
}

// Across midnight: the clock is monotonic, so the times keep growing past one day of
// milliseconds and the lock-out works as at any other time. A time of day restarting at 0
// would have kept the lock until 23:59:59.5 came round again.
TEST(CommandRules, LockOutAcrossMidnight) {
    constexpr qint64 day = 24LL * 60 * 60 * 1000;
    const qint64 clock0 = 5 * day - 500; // 23:59:59.500 on the fifth day of uptime
    commands::RemoteLockout lock;
    std::vector<bool> accepted;
    for (int i = 0; i < 12; ++i)
        accepted.push_back(lock.packetArrives(clock0 + 100 * i, 750));
    const std::vector<bool> expected = {true,  false, false, false, false, false,
                                        false, false, false, true,  false, false};
    EXPECT_EQ(accepted, expected);
}

} // namespace
