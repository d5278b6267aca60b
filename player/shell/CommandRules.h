#pragma once
// Rules of the command dispatch that need no window: the window-size cycles, the fast-play
// cycles of the arrow keys and the remote control's lock-out. Qt Core only.
#include <QtGlobal>

namespace commands {

// Window modes: 0 normal size, 2 double size, 3 full screen; the other modes are left alone.
enum class SizeCommand { Zoom, Up, Down };
int NextWindowMode(SizeCommand command, int mode);

// Play states as the video window numbers them.
constexpr int StateForward = 3;
constexpr int StateReverse = 4;
// Fast forward 2x -> 10x -> 30x -> 2x while fast forward plays; 2x from any other state.
double CycleForwardSpeed(int playState, double rate);
// The same backwards with negative speeds.
double CycleReverseSpeed(int playState, double rate);

// The remote control's lock-out: a held key repeats its packet, and only the first one acts.
// Times are milliseconds on a monotonic clock (never the time of day, which restarts at
// midnight). The lock is released only by a packet arriving more than delayMs after the
// accepted one, and that packet is still dropped.
struct RemoteLockout {
    bool locked = false;
    qint64 lockStart = 0;  // ms, when the last accepted packet arrived
    qint64 lastPacket = 0; // ms, when the last dropped packet arrived
    // True when the packet arriving at nowMs is accepted.
    bool packetArrives(qint64 nowMs, int delayMs);
};

} // namespace commands
