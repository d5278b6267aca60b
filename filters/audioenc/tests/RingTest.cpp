// The byte ring and the waits of both sides: wrapping, a store that waits for the engine to
// read, the 300-second limits with a clock that jumps, the drain after the end of the input and
// the prompt end of an aborted stream.
#include "RingExchange.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

using namespace kesprel;
using namespace std::chrono_literals;

namespace {

// Futures are waited on for at most this long, so a wait that never ends fails the test instead of
// hanging it.
constexpr auto kPatience = 30s; // for conditions that come at once unless the machine is loaded

// Jumps by the interval at every pause without waiting.
class JumpingClock final : public WaitClock {
public:
    // Time stands still except at pause, so a wait's limit is reached by counting pauses, with no
    // real sleeping.
    std::chrono::steady_clock::time_point now() override { return m_now; }
    void pause(std::unique_lock<std::mutex>& lock, std::condition_variable&,
               std::chrono::milliseconds interval) override {
        // The lock is dropped and the thread yields so that another thread can still change the
        // ring. The test then reads the clock's total advance through elapsed.
        m_now += interval;
        ++pauses;
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
    }
    std::chrono::steady_clock::duration elapsed() const { return m_now - m_start; }
    long pauses = 0;

private:
    // The clock starts an hour past the steady clock's epoch, not at its zero. elapsed subtracts
    // this start, so a test sees only the time the pauses added.
    const std::chrono::steady_clock::time_point m_start{std::chrono::hours(1)};
    std::chrono::steady_clock::time_point m_now = m_start;
};

// Byte i is uint8_t(from + i). For example, counting(80) followed by counting(50, 80) equals
// counting(130).
std::vector<uint8_t> counting(int n, int from = 0) {
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = uint8_t(from + i);
    return v;
}

// The ring holds 10 bytes. In "write wraps", writing 8 and reading 6 leaves read position 6.
// Writing 5 fills positions 8, 9, 0, 1, 2, so the write position is 3. Reading 4 takes positions 6
// to 9 and wraps the read position to 0. The fill is 8 + 5 − 6 − 4 = 3.
TEST(SingleBuffer, WritesAndReadsWrapAtTheEnd) {
    const struct {
        const char* name;
        int write1, read1, write2, read2;
        int readPos, writePos, fill;
    } cases[] = {
        {"no wrap", 4, 2, 3, 3, 5, 7, 2},
        {"write wraps", 8, 6, 5, 4, 0, 3, 3},
        {"write ends on the end", 6, 6, 4, 4, 0, 0, 0},
        {"read wraps", 9, 9, 6, 6, 5, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SingleBuffer ring(10);
        const std::vector<uint8_t> all = counting(c.write1 + c.write2);
        ring.write(all.data(), c.write1);
        std::vector<uint8_t> out(all.size());
        ring.read(out.data(), c.read1);
        ring.write(all.data() + c.write1, c.write2);
        ring.read(out.data() + c.read1, c.read2);
        EXPECT_EQ(ring.readPosition(), c.readPos);
        EXPECT_EQ(ring.writePosition(), c.writePos);
        EXPECT_EQ(ring.fill(), c.fill);
        EXPECT_EQ(ring.freeSpace(), 10 - c.fill);
        // Only the bytes read back are compared. In "write wraps" the ring still holds 3 bytes
        // that were never read.
        const size_t read = size_t(c.read1 + c.read2);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + long(read)),
                  std::vector<uint8_t>(all.begin(), all.begin() + long(read)));
    }
}

// The ring holds 80 of its 100 bytes, so the second store of 50 must wait. After the engine reads
// 40 bytes there are 60 free and the store completes, leaving 80 − 40 + 50 = 90 bytes.
TEST(RingExchange, StoreLargerThanTheFreeSpaceWaitsUntilTheEngineReadEnough) {
    RingExchange exchange;
    exchange.restart(100);
    const std::vector<uint8_t> first = counting(80), second = counting(50, 80);
    ASSERT_TRUE(exchange.store(first.data(), 80));
    auto store = std::async(std::launch::async, [&] { return exchange.store(second.data(), 50); });
    // 200 ms without completion shows the store is still blocked, not merely slow.
    EXPECT_EQ(store.wait_for(200ms), std::future_status::timeout);
    std::vector<uint8_t> out(130);
    // 20 free + 20 read is not yet room for 50.
    ASSERT_EQ(exchange.request(out.data(), 20), 20);
    EXPECT_EQ(store.wait_for(200ms), std::future_status::timeout);
    ASSERT_EQ(exchange.request(out.data() + 20, 20), 20);
    ASSERT_EQ(store.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(store.get());
    EXPECT_EQ(exchange.fill(), 90);
    ASSERT_EQ(exchange.request(out.data() + 40, 90), 90);
    EXPECT_EQ(out, counting(130));
}

// Each wait pauses in 10 ms steps: 30000 pauses × 10 ms = 300 s. A request for 20 bytes with only
// 10 stored still gives 0, not the 10 bytes. A store of 20 into 1 free byte writes nothing.
TEST(RingExchange, WaitsGiveUpAfterThreeHundredSeconds) {
    const struct {
        const char* name;
        int stored; // bytes in a 100-byte ring before the waiting call
        bool engineSide;
        int expected; // request: bytes given; store: 1 stored, 0 dropped
    } cases[] = {
        {"full ring: the sample is dropped", 100, false, 0},
        {"nearly full ring: the sample is dropped", 99, false, 0},
        {"empty ring: the request gives 0", 0, true, 0},
        {"short ring: the request gives 0", 10, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JumpingClock clock;
        RingExchange exchange(clock);
        exchange.restart(100);
        std::vector<uint8_t> bytes(100);
        if (c.stored) {
            ASSERT_TRUE(exchange.store(bytes.data(), c.stored));
        }
        const int result = c.engineSide ? exchange.request(bytes.data(), 20)
                                        : int(exchange.store(bytes.data(), 20));
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(clock.elapsed(), 300s);
        EXPECT_EQ(clock.pauses, 30000);
        // Neither a dropped store nor a failed request may leave part of its bytes behind.
        EXPECT_EQ(exchange.fill(), c.stored); // nothing written, nothing taken
    }
}

// 10000 bytes in 4608-byte blocks give 4608, 4608, then 10000 − 9216 = 784, then 0. Only after
// endInput is a short block handed out.
TEST(RingExchange, EndOfInputDrainsTheRingWithTheLastPartialBlock) {
    const struct {
        const char* name;
        int stored, block;
        std::vector<int> requests; // what each request gives, the last 0
    } cases[] = {
        {"whole blocks", 9216, 4608, {4608, 4608, 0}},
        {"a partial block last", 10000, 4608, {4608, 4608, 784, 0}},
        {"less than a block", 100, 4608, {100, 0}},
        {"empty", 0, 4608, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RingExchange exchange;
        exchange.restart(20000);
        const std::vector<uint8_t> in = counting(c.stored);
        ASSERT_TRUE(exchange.store(in.data(), c.stored));
        exchange.endInput();
        std::vector<uint8_t> out;
        std::vector<int> given;
        std::vector<uint8_t> block(size_t(c.block));
        do {
            given.push_back(exchange.request(block.data(), c.block));
            out.insert(out.end(), block.begin(), block.begin() + given.back());
        } while (given.back() > 0 && given.size() < 10);
        EXPECT_EQ(given, c.requests);
        EXPECT_EQ(out, in);
        // Once the final 0 has been given, the exchange no longer reports itself busy.
        EXPECT_FALSE(exchange.busy());
    }
}

// A request for 400 bytes with 150 stored keeps waiting until endInput. endInput releases it with
// the 150 bytes, and the next request gives 0.
TEST(RingExchange, EngineWaitingForSamplesGetsTheEndOfInputAtOnce) {
    RingExchange exchange;
    exchange.restart(1000);
    std::vector<uint8_t> block(400);
    auto request =
        std::async(std::launch::async, [&] { return exchange.request(block.data(), 400); });
    const std::vector<uint8_t> in = counting(150);
    ASSERT_TRUE(exchange.store(in.data(), 150));
    EXPECT_EQ(request.wait_for(200ms), std::future_status::timeout);
    exchange.endInput();
    ASSERT_EQ(request.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(request.get(), 150);
    EXPECT_EQ(exchange.request(block.data(), 400), 0);
}

// Neither side may sit out the 300-second limit once the stream is torn down or the engine is
// gone: the real clock is in use, and the patience is a tenth of the limit.
TEST(RingExchange, AbortAndEngineEndEndEveryWaitPromptly) {
    // end names the member function that tears the stream down, and it is called through a member
    // pointer.
    const struct {
        const char* name;
        int stored;
        bool engineSide;
        void (RingExchange::*end)();
        int expected;
    } cases[] = {
        {"abort ends a store on a full ring", 100, false, &RingExchange::abort, 0},
        {"engine end ends a store on a full ring", 100, false, &RingExchange::engineEnded, 0},
        {"abort ends a request on an empty ring", 0, true, &RingExchange::abort, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RingExchange exchange;
        exchange.restart(100);
        std::vector<uint8_t> bytes(100);
        if (c.stored) {
            ASSERT_TRUE(exchange.store(bytes.data(), c.stored));
        }
        auto call = std::async(std::launch::async, [&] {
            return c.engineSide ? exchange.request(bytes.data(), 50)
                                : int(exchange.store(bytes.data(), 20));
        });
        // The call must be blocked before the teardown, or the case would not test ending a wait.
        EXPECT_EQ(call.wait_for(100ms), std::future_status::timeout);
        (exchange.*c.end)();
        ASSERT_EQ(call.wait_for(kPatience), std::future_status::ready);
        EXPECT_EQ(call.get(), c.expected);
        // Once aborted, nothing more goes in or out, though the ring may hold a block.
        if (c.end == &RingExchange::abort) {
            EXPECT_EQ(exchange.request(bytes.data(), 1), 0);
            EXPECT_FALSE(exchange.busy());
        }
        // A store is refused after either teardown, even though the ring has room only after the
        // engine ends.
        EXPECT_FALSE(exchange.store(bytes.data(), 100));
    }
}

// 200 bytes pass through a 64-byte ring, so the store completes only while the engine drains it 8
// bytes at a time.
TEST(RingExchange, BlockLargerThanTheRingGoesInPieces) {
    RingExchange exchange;
    exchange.restart(64);
    const std::vector<uint8_t> in = counting(200);
    auto store = std::async(std::launch::async, [&] { return exchange.store(in.data(), 200); });
    std::vector<uint8_t> out;
    std::vector<uint8_t> block(8);
    while (out.size() < in.size()) {
        const int n = exchange.request(block.data(), 8);
        // A request that gives 0 would loop forever, so it stops the test.
        ASSERT_GT(n, 0);
        out.insert(out.end(), block.begin(), block.begin() + n);
    }
    ASSERT_EQ(store.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(store.get());
    EXPECT_EQ(out, in);
}

} // namespace
