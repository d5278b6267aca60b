/*
 * Hands PCM bytes from the streaming thread to the engine's thread through a ring guarded by one
 * mutex and one condition variable. store writes, waiting for room; request reads, waiting for
 * enough bytes; endInput, abort and engineEnded set the flags that end those waits, and restart
 * begins a stream with a fresh ring and cleared flags. Every wait is bounded by kWaitLimit and
 * paced by the WaitClock, which tests can replace. m_busy stands for an engine still running; it
 * falls when request returns 0 or engineEnded is called.
 */
#include "RingExchange.h"

#include <algorithm>

namespace kesprel {
namespace {

class SteadyClock final : public WaitClock {
public:
    std::chrono::steady_clock::time_point now() override {
        return std::chrono::steady_clock::now();
    }
    void pause(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
               std::chrono::milliseconds interval) override {
        // Returns at the interval's end or earlier on a notification; waitFor tests its condition
        // either way.
        wake.wait_for(lock, interval);
    }
};

} // namespace

WaitClock& realClock() {
    static SteadyClock clock;
    return clock;
}

void RingExchange::setClock(WaitClock& clock) {
    std::lock_guard lock(m_mutex);
    m_clock = &clock;
}

void RingExchange::restart(int32_t capacity) {
    std::lock_guard lock(m_mutex);
    // A new ring drops any bytes left from the previous stream.
    m_ring.emplace(capacity);
    m_ended = false;
    m_aborted = false;
    m_busy = true;
}

template <class Done, class Stop>
bool RingExchange::waitFor(std::unique_lock<std::mutex>& lock, Done done, Stop stop) {
    // The deadline is fixed on entry and each pause lasts at most kPollInterval. The result is
    // whether done holds at the end, so a set stop still gives true when the condition is already
    // met.
    const auto deadline = m_clock->now() + kWaitLimit;
    while (!done()) {
        if (stop() || m_clock->now() >= deadline)
            return done();
        m_clock->pause(lock, m_changed, kPollInterval);
    }
    return true;
}

bool RingExchange::store(const uint8_t* data, int32_t length) {
    std::unique_lock lock(m_mutex);
    // Before the first restart nothing is stored; an empty sample counts as stored, a negative
    // length as not.
    if (!m_ring || length <= 0)
        return length == 0;
    // Pieces never exceed the capacity, so each fits an empty ring: with capacity 1000, 2500 bytes
    // go as 1000, 1000 and 500. At the first failing piece the rest is dropped; earlier pieces
    // stay in the ring.
    const int32_t piece = m_ring->capacity();
    for (int32_t done = 0; done < length; done += piece) {
        if (!storePiece(lock, data + done, std::min(piece, length - done)))
            return false;
    }
    return true;
}

bool RingExchange::storePiece(std::unique_lock<std::mutex>& lock, const uint8_t* data,
                              int32_t length) {
    // Nobody would make room: the engine has returned, or the stream is being torn down.
    const bool room = waitFor(
        lock, [&] { return m_ring->freeSpace() >= length; },
        [&] { return m_ended || m_aborted || !m_busy; });
    // Even with room, nothing is written after an abort or once the engine is gone.
    if (!room || m_aborted || !m_busy)
        return false;
    m_ring->write(data, length);
    m_changed.notify_all();
    return true;
}

int32_t RingExchange::request(uint8_t* buffer, int32_t bytes) {
    std::unique_lock lock(m_mutex);
    // A request for nothing is how the engine is stopped: the exchange goes idle and waiting
    // stores wake.
    if (!m_ring || bytes <= 0 || !buffer) {
        m_busy = false;
        m_changed.notify_all();
        return 0;
    }
    const bool enough = waitFor(
        lock, [&] { return !m_aborted && m_ring->fill() >= bytes; },
        [&] { return m_ended || m_aborted; });
    // 0 after an abort; the full count when enough bytes arrived; after the end of input whatever
    // remains, possibly fewer bytes or none; 0 on timeout. Any 0 marks the exchange idle.
    const int32_t n = m_aborted ? 0 : enough ? bytes : m_ended ? m_ring->fill() : 0;
    if (n > 0)
        m_ring->read(buffer, n);
    else
        m_busy = false;
    m_changed.notify_all();
    return n;
}

void RingExchange::endInput() {
    std::lock_guard lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
}

void RingExchange::abort() {
    std::lock_guard lock(m_mutex);
    m_aborted = true;
    m_changed.notify_all();
}

void RingExchange::engineEnded() {
    std::lock_guard lock(m_mutex);
    m_busy = false;
    m_changed.notify_all();
}

bool RingExchange::busy() const {
    std::lock_guard lock(m_mutex);
    return m_busy;
}

// Waits up to limit for the engine to finish; true when it is idle.
bool RingExchange::waitIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return !m_busy; });
}

int32_t RingExchange::fill() const {
    std::lock_guard lock(m_mutex);
    return m_ring ? m_ring->fill() : 0;
}

bool RingExchange::inputEnded() const {
    std::lock_guard lock(m_mutex);
    return m_ended;
}

} // namespace kesprel
