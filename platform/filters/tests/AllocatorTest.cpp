/*
 * Exercises MemAllocator and MediaSample through their public calls. Two helpers build a committed
 * allocator and take one sample, and each reports a non-S_OK step through EXPECT. The tests cover
 * how a requested size is rounded to the alignment and that GetBuffer blocks while every sample is
 * out. They also show GetBuffer wakes when a sample is released or the allocator is decommitted,
 * and that a recycled sample comes back reset.
 */
#include "filters/Allocator.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>

using namespace filters;
using namespace std::chrono_literals;

namespace {

// The request asks for an alignment of 1 and no prefix. EXPECT rather than ASSERT lets the helper
// still return the allocator after a failure.
RefPtr<MemAllocator> committed(long count, long size) {
    RefPtr<MemAllocator> alloc = MemAllocator::create();
    ALLOCATOR_PROPERTIES request{count, size, 1, 0};
    ALLOCATOR_PROPERTIES actual;
    EXPECT_EQ(alloc->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(alloc->Commit(), S_OK);
    return alloc;
}

// Flags of 0 make this a blocking wait. If GetBuffer fails, the returned RefPtr is empty.
RefPtr<MediaSample> take(MemAllocator* alloc) {
    RefPtr<MediaSample> sample;
    EXPECT_EQ(alloc->GetBuffer(sample.put(), nullptr, nullptr, 0), S_OK);
    return sample;
}

} // namespace

TEST(MemAllocator, SetPropertiesGrantsAlignedSizesAndRefusesBadRequests) {
    struct Case {
        ALLOCATOR_PROPERTIES request;
        HRESULT result;
        long grantedSize;
    };
    // With alignment 16, 100 rounds up to 112. With a prefix of 4, 4 + 100 = 104 rounds to 112,
    // and 108 of that is left after the prefix. An alignment of 3 or 0 is refused, and so is a
    // negative count.
    const Case cases[] = {
        {{20, 2324, 1, 0}, S_OK, 2324},      {{2, 100, 16, 0}, S_OK, 112},
        {{2, 100, 16, 4}, S_OK, 108}, // prefix + data rounded to the alignment
        {{2, 100, 3, 0}, VFW_E_BADALIGN, 0}, {{2, 100, 0, 0}, VFW_E_BADALIGN, 0},
        {{-1, 100, 1, 0}, E_INVALIDARG, 0},
    };
    for (const Case& c : cases) {
        RefPtr<MemAllocator> alloc = MemAllocator::create();
        ALLOCATOR_PROPERTIES actual;
        EXPECT_EQ(alloc->SetProperties(&c.request, &actual), c.result) << c.request.cbBuffer;
        if (c.result == S_OK) {
            EXPECT_EQ(actual.cBuffers, c.request.cBuffers);
            EXPECT_EQ(actual.cbBuffer, c.grantedSize);
            EXPECT_EQ(alloc->Commit(), S_OK);
            RefPtr<MediaSample> sample = take(alloc.get());
            uint8_t* data = nullptr;
            sample->GetPointer(&data);
            // With an alignment of 1, any pointer passes this check.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % uintptr_t(c.request.cbAlign), 0u);
            EXPECT_EQ(sample->GetSize(), c.grantedSize);
            EXPECT_EQ(alloc->SetProperties(&c.request, &actual), VFW_E_ALREADY_COMMITTED);
        }
    }
    // With no size set, Commit fails, and an uncommitted allocator refuses GetBuffer instead of
    // waiting.
    RefPtr<MemAllocator> unsized = MemAllocator::create();
    EXPECT_EQ(unsized->Commit(), VFW_E_SIZENOTSET);
    RefPtr<MediaSample> none;
    EXPECT_EQ(unsized->GetBuffer(none.put(), nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
}

TEST(MemAllocator, GetBufferWaitsForAReleasedSample) {
    RefPtr<MemAllocator> alloc = committed(2, 64);
    RefPtr<MediaSample> first = take(alloc.get());
    RefPtr<MediaSample> second = take(alloc.get());
    RefPtr<MediaSample> none;
    EXPECT_EQ(alloc->GetBuffer(none.put(), nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);

    // The flag and length are set here only to show that they are reset when the sample is handed
    // out again.
    first->SetSyncPoint(true);
    first->SetActualDataLength(3);
    MediaSample* firstRaw = first.get();
    auto waiting = std::async(std::launch::async, [&] { return take(alloc.get()); });
    // A timeout here shows only that the thread is still blocked at that moment. The 5-second
    // bound below stops a hang from stalling the run.
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    first.reset();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    RefPtr<MediaSample> third = waiting.get();
    // The same sample, handed out fresh.
    EXPECT_EQ(third.get(), firstRaw);
    EXPECT_EQ(third->IsSyncPoint(), S_FALSE);
    // The length returns to the full 64-byte buffer, and the sync point is cleared.
    EXPECT_EQ(third->GetActualDataLength(), 64);
    EXPECT_EQ(alloc->outstandingSamples(), 2);
}

TEST(MemAllocator, DecommitReleasesWaitersAndKeepsSamplesOutValid) {
    RefPtr<MemAllocator> alloc = committed(1, 16);
    RefPtr<MediaSample> held = take(alloc.get());
    auto waiting = std::async(std::launch::async, [&] {
        RefPtr<MediaSample> sample;
        return alloc->GetBuffer(sample.put(), nullptr, nullptr, 0);
    });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    // The waiter wakes with VFW_E_NOT_COMMITTED even though a sample is still held.
    EXPECT_EQ(alloc->Decommit(), S_OK);
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), VFW_E_NOT_COMMITTED);

    // The sample still out keeps its memory and the allocator alive.
    uint8_t* data = nullptr;
    held->GetPointer(&data);
    std::memset(data, 0xAB, 16);
    // Once the test's allocator reference is dropped, Release returning 0 shows the held sample
    // had the last reference. detach then keeps the RefPtr from releasing it a second time.
    alloc.reset();
    EXPECT_EQ(held->Release(), 0u);
    held.detach();
}

TEST(MemAllocator, RecommitAfterDecommitServesSamplesAgain) {
    RefPtr<MemAllocator> alloc = committed(2, 8);
    { RefPtr<MediaSample> s = take(alloc.get()); }
    EXPECT_EQ(alloc->Decommit(), S_OK);
    EXPECT_EQ(alloc->outstandingSamples(), 0);
    EXPECT_EQ(alloc->Commit(), S_OK);
    RefPtr<MediaSample> a = take(alloc.get());
    RefPtr<MediaSample> b = take(alloc.get());
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(alloc->outstandingSamples(), 2);
}

TEST(MediaSample, TimesAndLengthFollowThePlatformRules) {
    // Creates a standalone sample with a 10-byte buffer, so a length of 11 overflows.
    RefPtr<MediaSample> s = MediaSample::create(10);
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    EXPECT_EQ(s->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    const REFERENCE_TIME t0 = 400000;
    const REFERENCE_TIME t1 = 800000;
    s->SetTime(&t0, &t1);
    EXPECT_EQ(s->GetTime(&start, &stop), S_OK);
    EXPECT_EQ(start, t0);
    EXPECT_EQ(stop, t1);
    s->SetTime(&t0, nullptr);
    // When only a start time is set, the stop is reported as the start plus one, which is 400001.
    EXPECT_EQ(s->GetTime(&start, &stop), VFW_S_NO_STOP_TIME);
    EXPECT_EQ(stop, t0 + 1);
    s->SetTime(nullptr, nullptr);
    EXPECT_EQ(s->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);

    EXPECT_EQ(s->SetActualDataLength(11), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(s->SetActualDataLength(10), S_OK);
    MediaType mt;
    // S_FALSE means no media type is attached to the sample.
    EXPECT_EQ(s->GetMediaType(&mt), S_FALSE);
    const MediaType changed(GUID_NULL, GUID_NULL);
    s->SetMediaType(&changed);
    EXPECT_EQ(s->GetMediaType(&mt), S_OK);
}
