#pragma once
// The hand-over of PCM bytes from the streaming thread (store) to the engine thread (request)
// through a SingleBuffer, with the waits of both sides: each side polls every 10 ms (woken at
// once by every change) and gives up after 300 s. One lock guards the ring, its fill count and
// positions, and the flags.
//
// Two ways to end a stream: endInput (end of stream) lets the engine drain the ring, the last
// partial block included; abort (stop, flush) ends every wait at once and makes the next
// request give 0.
#include "SingleBuffer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace kesprel {

inline constexpr std::chrono::milliseconds kPollInterval{10};
inline constexpr std::chrono::seconds kWaitLimit{300}; // 30000 polls

// How the waits pass time. Tests put in a clock that jumps by the interval at each pause, so
// that the 300-second limits pass in milliseconds.
class WaitClock {
public:
    virtual ~WaitClock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    // Lets up to `interval` pass while waiting on `wake`; `lock` is held on entry and on return.
    virtual void pause(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                       std::chrono::milliseconds interval) = 0;
};
WaitClock& realClock();

class RingExchange {
public:
    explicit RingExchange(WaitClock& clock = realClock()) : m_clock(&clock) {}

    // A new, empty ring for a new stream; clears the flags and marks the engine busy.
    void restart(int32_t capacity = kRingCapacity);

    // Streaming thread: waits until the ring has room for all `length` bytes and writes them.
    // False when the bytes were dropped: the ring stayed full for 300 s, or the stream was
    // aborted, or the engine no longer reads. A block longer than the ring goes in pieces.
    bool store(const uint8_t* data, int32_t length);

    // Engine thread: `bytes` bytes into `buffer` when the ring holds that many. After the end
    // of the input the rest (fewer bytes) comes, then 0; 0 also when aborted, when the ring
    // stayed empty for 300 s, or before any restart. The request that gives 0 clears busy.
    int32_t request(uint8_t* buffer, int32_t bytes);

    void endInput();
    void abort();
    // The engine has returned; it reads no more (busy clears).
    void engineEnded();

    // The engine is still asking for samples.
    bool busy() const;
    // Until busy clears; false when `limit` passed first.
    bool waitIdle(std::chrono::milliseconds limit);

    int32_t fill() const;
    bool inputEnded() const;

    void setClock(WaitClock& clock);

private:
    // Waits with `lock` held until `done` holds, `stop` holds or 300 s passed; the result of
    // `done` at the end.
    template <class Done, class Stop>
    bool waitFor(std::unique_lock<std::mutex>& lock, Done done, Stop stop);
    bool storePiece(std::unique_lock<std::mutex>& lock, const uint8_t* data, int32_t length);

    WaitClock* m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<SingleBuffer> m_ring;
    bool m_ended = false;   // end of input: drain, then 0
    bool m_aborted = false; // stop or flush: 0 at once
    bool m_busy = false;
};

} // namespace kesprel
