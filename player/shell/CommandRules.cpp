/*
 * Pure decision rules for the window size, the fast-play speed and the remote lock-out. Each takes
 * the current state and returns the next one; only RemoteLockout keeps state, in the caller's
 * object.
 */
#include "CommandRules.h"

namespace commands {

int NextWindowMode(SizeCommand command, int mode) {
    struct Row {
        int from;
        int zoomOrUp;
        int down;
    };
    // Zoom and Up step 0 -> 2 -> 3 -> 0 and Down steps 0 -> 3 -> 2 -> 0; any mode not listed is
    // returned unchanged.
    static constexpr Row rows[] = {{.from = 0, .zoomOrUp = 2, .down = 3},
                                   {.from = 2, .zoomOrUp = 3, .down = 0},
                                   {.from = 3, .zoomOrUp = 0, .down = 2}};
    for (const Row& r : rows) {
        if (r.from == mode)
            return command == SizeCommand::Down ? r.down : r.zoomOrUp;
    }
    return mode;
}

double CycleForwardSpeed(int playState, double rate) {
    if (playState != StateForward)
        return 2;
    // Any rate other than 2 or 10, including 30, wraps back to 2.
    return rate == 2 ? 10 : rate == 10 ? 30 : 2;
}

double CycleReverseSpeed(int playState, double rate) {
    if (playState != StateReverse)
        return -2;
    return rate == -2 ? -10 : rate == -10 ? -30 : -2;
}

bool RemoteLockout::packetArrives(qint64 nowMs, int delayMs) {
    if (locked) {
        lastPacket = nowMs;
        // Measured from the accepted packet, not from the last dropped one. With a delay of 300, a
        // packet 350 ms after acceptance unlocks the lock, yet that packet is itself dropped.
        if (delayMs < lastPacket - lockStart)
            locked = false;
        return false;
    }
    lockStart = nowMs;
    locked = true;
    return true;
}

} // namespace commands
