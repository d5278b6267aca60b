/*
 * Tests the AsyncReader's output pin against an in-memory stream whose byte at offset i is i mod
 * 256, so each read can be checked by value. A request is a sample whose times, in UNITS, give its
 * byte range. The pin queues requests, and WaitForNext hands them back in order. MemoryStream's
 * gate lets a test hold a read in progress, so a flush can be observed with one read running and
 * one still queued.
 */
#include "filters/AsyncReader.h"

#include "filters/Uuids.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <numeric>

using namespace filters;

namespace {

// A stream over bytes in memory. A closed gate holds every read until it opens.
class MemoryStream : public AsyncStream {
public:
    // uint8_t wraps at 256, so the byte at offset 900 is 900 mod 256 = 132.
    explicit MemoryStream(size_t size) : m_data(size) {
        std::iota(m_data.begin(), m_data.end(), uint8_t(0));
    }
    // A position equal to the size is allowed, and reads from there return 0 bytes.
    HRESULT SetStreamPosition(uint64_t position) override {
        if (position > m_data.size())
            return S_FALSE;
        m_pos = position;
        return S_OK;
    }
    // A read is counted before it blocks on the gate, so waitForReads can tell that the worker is
    // inside a read.
    HRESULT ReadStream(uint8_t* buffer, uint32_t length, uint32_t* bytesRead) override {
        {
            std::unique_lock lock(m_gateMutex);
            ++m_readsStarted;
            m_gateChanged.notify_all();
            m_gateChanged.wait(lock, [this] { return m_gateOpen; });
        }
        // Reads are clipped at the end, so 50 bytes from offset 980 give 20.
        const uint64_t n = std::min<uint64_t>(length, m_data.size() - m_pos);
        std::copy_n(m_data.begin() + long(m_pos), n, buffer);
        m_pos += n;
        *bytesRead = uint32_t(n);
        return S_OK;
    }
    HRESULT StreamSize(int64_t* total, int64_t* available) override {
        *total = *available = int64_t(m_data.size());
        return S_OK;
    }
    uint32_t StreamAlignment() override { return 1; }
    // This lock is separate from the gate's mutex, so holding one never blocks the other.
    void LockStream() override { m_lock.lock(); }
    void UnlockStream() override { m_lock.unlock(); }

    void setGate(bool open) {
        std::lock_guard lock(m_gateMutex);
        m_gateOpen = open;
        m_gateChanged.notify_all();
    }
    void waitForReads(int n) {
        std::unique_lock lock(m_gateMutex);
        m_gateChanged.wait(lock, [&] { return m_readsStarted >= n; });
    }

private:
    std::vector<uint8_t> m_data;
    uint64_t m_pos = 0;
    std::mutex m_lock;
    std::mutex m_gateMutex;
    std::condition_variable m_gateChanged;
    bool m_gateOpen = true;
    int m_readsStarted = 0;
};

// The buffer holds to - from bytes. For (900, 1100), that is a 200-byte buffer timed from 900 *
// UNITS to 1100 * UNITS.
RefPtr<MediaSample> rangeSample(int64_t from, int64_t to) {
    RefPtr<MediaSample> s = MediaSample::create(long(to - from));
    const REFERENCE_TIME start = from * UNITS;
    const REFERENCE_TIME stop = to * UNITS;
    s->SetTime(&start, &stop);
    return s;
}

uint8_t byteAt(MediaSample* s, long i) {
    uint8_t* data = nullptr;
    s->GetPointer(&data);
    return data[i];
}

struct ReaderFixture : ::testing::Test {
    MemoryStream stream{1000};
    AsyncReader reader{"Test Reader", GUID_NULL, &stream,
                       MediaType(MEDIATYPE_Stream, MEDIASUBTYPE_WAVE)};
    AsyncReaderPin* pin = reader.OutputPinPtr();
};

} // namespace

TEST_F(ReaderFixture, RequestsAreServedInOrderWithShortReadsAtTheEnd) {
    RefPtr<MediaSample> a = rangeSample(0, 100);
    RefPtr<MediaSample> b = rangeSample(900, 1100);
    ASSERT_EQ(pin->Request(a.get(), 1), S_OK);
    ASSERT_EQ(pin->Request(b.get(), 2), S_OK);

    MediaSample* done = nullptr;
    uintptr_t user = 0;
    EXPECT_EQ(pin->WaitForNext(5000, &done, &user), S_OK);
    EXPECT_EQ(done, a.get());
    EXPECT_EQ(user, 1u);
    EXPECT_EQ(done->GetActualDataLength(), 100);
    EXPECT_EQ(byteAt(done, 99), 99);
    done->Release();

    // Only 100 of the 200 requested bytes exist, and S_FALSE marks this short read.
    EXPECT_EQ(pin->WaitForNext(5000, &done, &user), S_FALSE);
    EXPECT_EQ(user, 2u);
    EXPECT_EQ(done->GetActualDataLength(), 100);
    EXPECT_EQ(byteAt(done, 0), uint8_t(900 % 256));
    done->Release();

    // With nothing queued, WaitForNext times out and sets done to null.
    EXPECT_EQ(pin->WaitForNext(10, &done, &user), VFW_E_TIMEOUT);
    EXPECT_EQ(done, nullptr);

    RefPtr<MediaSample> timeless = MediaSample::create(10);
    // A sample with no time has no byte range, so the request is refused.
    EXPECT_EQ(pin->Request(timeless.get(), 3), VFW_E_SAMPLE_TIME_NOT_SET);
}

TEST_F(ReaderFixture, SyncReadAndLength) {
    uint8_t buffer[50];
    long read = 0;
    EXPECT_EQ(pin->SyncRead(300, 50, buffer, &read), S_OK);
    EXPECT_EQ(read, 50);
    EXPECT_EQ(buffer[0], uint8_t(300 % 256));
    EXPECT_EQ(pin->SyncRead(980, 50, buffer, &read), S_FALSE);
    EXPECT_EQ(read, 20);
    // Any read that comes up short returns S_FALSE. Here 0 bytes are read from offset 2000.
    EXPECT_EQ(pin->SyncRead(2000, 50, buffer, &read), S_FALSE); // beyond the end
    EXPECT_EQ(read, 0);

    RefPtr<MediaSample> s = rangeSample(10, 30);
    // The byte range comes from the sample's times, so 10 to 30 gives 20 bytes starting at offset
    // 10.
    EXPECT_EQ(pin->SyncReadAligned(s.get()), S_OK);
    EXPECT_EQ(s->GetActualDataLength(), 20);
    EXPECT_EQ(byteAt(s.get(), 0), 10);

    int64_t total = 0;
    int64_t available = 0;
    EXPECT_EQ(pin->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 1000);
    EXPECT_EQ(available, 1000);
}

TEST_F(ReaderFixture, FlushCancelsQueuedRequestsAndRefusesNewOnes) {
    stream.setGate(false);
    RefPtr<MediaSample> busy = rangeSample(0, 10);
    RefPtr<MediaSample> queued = rangeSample(10, 20);
    ASSERT_EQ(pin->Request(busy.get(), 1), S_OK);
    // Waiting here makes sure the worker has taken the first request before the second is queued,
    // so the second is still waiting when the flush begins.
    stream.waitForReads(1); // the worker sits inside the first read
    ASSERT_EQ(pin->Request(queued.get(), 2), S_OK);

    EXPECT_EQ(pin->BeginFlush(), S_OK);
    RefPtr<MediaSample> late = rangeSample(20, 30);
    EXPECT_EQ(pin->Request(late.get(), 3), VFW_E_WRONG_STATE);
    MediaSample* done = nullptr;
    uintptr_t user = 0;
    // The queued request comes back failed, but its sample is still returned and must be released.
    EXPECT_EQ(pin->WaitForNext(5000, &done, &user), VFW_E_WRONG_STATE);
    EXPECT_EQ(user, 2u);
    done->Release();

    stream.setGate(true);
    EXPECT_EQ(pin->WaitForNext(5000, &done, &user), S_OK); // the read in progress completes
    EXPECT_EQ(user, 1u);
    done->Release();
    // With both requests returned and the flush still on, WaitForNext fails and sets done to null.
    EXPECT_EQ(pin->WaitForNext(5000, &done, &user), VFW_E_WRONG_STATE);
    EXPECT_EQ(done, nullptr);

    EXPECT_EQ(pin->EndFlush(), S_OK);
    // After EndFlush, the same request that was refused is accepted again.
    EXPECT_EQ(pin->Request(late.get(), 3), S_OK);
    EXPECT_EQ(pin->WaitForNext(5000, &done, &user), S_OK);
    done->Release();
}

TEST_F(ReaderFixture, PinOffersAndAcceptsOnlyTheReadersType) {
    MediaType mt;
    // The pin offers exactly one type, the one passed to the reader, and a negative position is an
    // error.
    EXPECT_EQ(pin->GetMediaType(0, &mt), S_OK);
    EXPECT_EQ(mt.subType, MEDIASUBTYPE_WAVE);
    EXPECT_EQ(pin->GetMediaType(1, &mt), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(pin->GetMediaType(-1, &mt), E_INVALIDARG);
    EXPECT_EQ(pin->CheckMediaType(MediaType(MEDIATYPE_Stream, MEDIASUBTYPE_WAVE)), S_OK);
    EXPECT_NE(pin->CheckMediaType(MediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1System)), S_OK);
}
