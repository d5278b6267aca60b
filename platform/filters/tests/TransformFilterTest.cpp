/*
 * Runs TransformFilter in a chain of three filters: a source offering one PCM type, ByteDoubler as
 * the transform under test, and a sink that records each delivered sample. Each CountingSample
 * adds to g_finalReleases when its last reference goes, so tests can check how many input samples
 * were released. The Chain fixture resets that count and connects the filters upstream first. It
 * runs them downstream first, so each receiver is running before anything can reach it.
 */
#include "filters/TransformFilter.h"

#include "filters/Uuids.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace filters;
using namespace std::chrono_literals;

namespace {

// Builds 16-bit PCM. The default of 44100 Hz stereo gives 176400 bytes a second and a block of 4
// bytes.
MediaType pcmType(uint32_t rate = 44100, uint16_t channels = 2) {
    MediaType mt(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    mt.setFormatBlock(FORMAT_WaveFormatEx,
                      WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * channels * 2u,
                                   uint16_t(channels * 2), 16, 0});
    return mt;
}

// Writes every input byte twice. Refuses anything but PCM, drops empty samples with S_FALSE.
class ByteDoubler : public TransformFilter {
public:
    ByteDoubler() : TransformFilter("Byte Doubler", GUID_NULL) {}

    // requestedBuffers and maxInput feed DecideBufferSize, and starts and stops count the
    // streaming hooks.
    long requestedBuffers = 3;
    long maxInput = 1000; // bytes of the largest input sample expected
    int starts = 0;
    int stops = 0;

    // All three fields must match, so PCM with no format block is refused.
    HRESULT CheckInputType(const MediaType* in) override {
        return in->majorType == MEDIATYPE_Audio && in->subType == MEDIASUBTYPE_PCM &&
                       in->formatType == FORMAT_WaveFormatEx
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Offers the input's current type as the only output type, so the downstream pin must accept
    // that same type.
    HRESULT GetMediaType(int position, MediaType* type) override {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = Input()->CurrentMediaType();
        return S_OK;
    }
    HRESULT CheckTransform(const MediaType* in, const MediaType* out) override {
        return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Each buffer is twice maxInput because the output doubles every byte, so 1000 gives 2000. The
    // request fails if the allocator grants fewer buffers or smaller ones.
    HRESULT DecideBufferSize(MemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
        props->cBuffers = requestedBuffers;
        props->cbBuffer = 2 * maxInput;
        ALLOCATOR_PROPERTIES actual;
        const HRESULT hr = alloc->SetProperties(props, &actual);
        if (FAILED(hr))
            return hr;
        return actual.cBuffers < props->cBuffers || actual.cbBuffer < props->cbBuffer ? E_INVALIDARG
                                                                                      : S_OK;
    }
    // Writes 2n bytes. If that exceeds the output buffer, SetActualDataLength fails, and Receive
    // returns that error.
    HRESULT Transform(MediaSample* in, MediaSample* out) override {
        const long n = in->GetActualDataLength();
        if (n == 0)
            return S_FALSE;
        uint8_t* src = nullptr;
        uint8_t* dst = nullptr;
        in->GetPointer(&src);
        out->GetPointer(&dst);
        for (long i = 0; i < n; ++i)
            dst[2 * i] = dst[2 * i + 1] = src[i];
        return out->SetActualDataLength(2 * n);
    }
    HRESULT StartStreaming() override {
        ++starts;
        return S_OK;
    }
    HRESULT StopStreaming() override {
        ++stops;
        return S_OK;
    }
};

struct Delivered {
    std::vector<uint8_t> data;
    HRESULT time; // GetTime's result
    REFERENCE_TIME start, stop;
    bool sync, preroll, discontinuity;
};

// The downstream end: records what arrives, may keep samples beyond Receive.
class SinkFilter;
class SinkPin : public InputPin {
public:
    SinkPin(BaseFilter* f, CritSec* lock) : InputPin(f, lock, "In") {}
    // S_FALSE counts as a refusal, so refuseAll makes every output connection find no acceptable
    // type.
    HRESULT CheckMediaType(const MediaType& mt) override {
        return refuseAll ? S_FALSE : (mt.subType == MEDIASUBTYPE_PCM ? S_OK : S_FALSE);
    }
    // This alignment shows up as cbAlign 16 in the filter's output allocator.
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override {
        props->cbAlign = 16;
        return S_OK;
    }
    // The base Receive runs first, so a stopped or flushing sink refuses the sample. The data is
    // copied before returning, and kept samples stay out of the allocator until they are dropped.
    HRESULT Receive(MediaSample* s) override {
        const HRESULT hr = InputPin::Receive(s);
        if (hr != S_OK)
            return hr;
        Delivered d;
        uint8_t* p = nullptr;
        s->GetPointer(&p);
        d.data.assign(p, p + s->GetActualDataLength());
        d.time = s->GetTime(&d.start, &d.stop);
        d.sync = s->IsSyncPoint() == S_OK;
        d.preroll = s->IsPreroll() == S_OK;
        d.discontinuity = s->IsDiscontinuity() == S_OK;
        received.push_back(d);
        if (keepSamples)
            kept.emplace_back(s);
        return S_OK;
    }
    // This does not call the base, and only counts calls.
    HRESULT EndOfStream() override {
        ++endOfStreams;
        return S_OK;
    }
    HRESULT BeginFlush() override {
        ++flushes;
        return InputPin::BeginFlush();
    }
    bool refuseAll = false;
    bool keepSamples = false;
    std::vector<Delivered> received;
    std::vector<RefPtr<MediaSample>> kept;
    int endOfStreams = 0;
    int flushes = 0;
};

class SinkFilter : public BaseFilter {
public:
    SinkFilter() : BaseFilter("Sink", GUID_NULL, &m_cs) {}
    int GetPinCount() override { return 1; }
    BasePin* GetPin(int i) override { return i == 0 ? &pin : nullptr; }
    CritSec m_cs;
    SinkPin pin{this, &m_cs};
};

// The upstream end: offers one type; a sample counts its final release.
class SourcePin : public OutputPin {
public:
    SourcePin(BaseFilter* f, CritSec* lock, MediaType mt)
        : OutputPin(f, lock, "Out"), m_type(std::move(mt)) {}
    HRESULT CheckMediaType(const MediaType& mt) override { return mt == m_type ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int pos, MediaType* mt) override {
        if (pos != 0)
            return VFW_S_NO_MORE_ITEMS;
        *mt = m_type;
        return S_OK;
    }
    // One 16-byte buffer. The tests create their input samples directly instead of taking them
    // from this allocator.
    HRESULT DecideBufferSize(MemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
        props->cBuffers = 1;
        props->cbBuffer = 16;
        ALLOCATOR_PROPERTIES actual;
        return alloc->SetProperties(props, &actual);
    }
    MediaType m_type;
};

class SourceFilter : public BaseFilter {
public:
    explicit SourceFilter(MediaType mt)
        : BaseFilter("Source", GUID_NULL, &m_cs), pin(this, &m_cs, mt) {}
    int GetPinCount() override { return 1; }
    BasePin* GetPin(int i) override { return i == 0 ? &pin : nullptr; }
    CritSec m_cs;
    SourcePin pin;
};

int g_finalReleases = 0;

class CountingSample : public MediaSample {
public:
    // The vector is never resized, so the pointer given to setBuffer stays valid for the sample's
    // life.
    explicit CountingSample(std::vector<uint8_t> bytes)
        : MediaSample(nullptr, 0), m_bytes(std::move(bytes)) {
        setBuffer(m_bytes.data(), long(m_bytes.size()));
    }

private:
    // Counts the release first, then deletes this sample.
    void finalRelease() override {
        ++g_finalReleases;
        delete this;
    }
    std::vector<uint8_t> m_bytes;
};

RefPtr<MediaSample> inputSample(std::vector<uint8_t> bytes) {
    return RefPtr<MediaSample>(new CountingSample(std::move(bytes)));
}

struct Chain : ::testing::Test {
    SourceFilter source{pcmType()};
    ByteDoubler filter;
    SinkFilter sink;

    void SetUp() override { g_finalReleases = 0; }
    // The source is connected first, because the output offers no type until the input has one.
    void connect() {
        ASSERT_EQ(source.pin.Connect(filter.Input()), S_OK);
        ASSERT_EQ(filter.Output()->Connect(&sink.pin), S_OK);
    }
    void runAll() {
        ASSERT_EQ(sink.Run(0), S_OK);
        ASSERT_EQ(filter.Run(0), S_OK);
        ASSERT_EQ(source.Run(0), S_OK);
    }
};

} // namespace

TEST_F(Chain, NegotiationAcceptsOnlyWhatBothSidesTake) {
    // Output first: refused while the input has no type.
    EXPECT_EQ(filter.Output()->Connect(&sink.pin), VFW_E_NO_ACCEPTABLE_TYPES);

    struct Case {
        MediaType upstream;
        bool accepted;
    };
    MediaType ac3(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3);
    ac3.setFormatBlock(FORMAT_WaveFormatEx,
                       WAVEFORMATEX{WAVE_FORMAT_DOLBY_AC3, 2, 48000, 0, 1, 0, 0});
    MediaType pcmNoFormat(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    // 48000 Hz PCM is accepted, AC3 fails on its subtype, and PCM with no format block fails on
    // its format type.
    const Case cases[] = {{pcmType(48000), true}, {ac3, false}, {pcmNoFormat, false}};
    for (const Case& c : cases) {
        // The source is local to each case, and an accepted one is disconnected before it goes out
        // of scope.
        SourceFilter up(c.upstream);
        const HRESULT hr = up.pin.Connect(filter.Input());
        EXPECT_EQ(SUCCEEDED(hr), c.accepted);
        EXPECT_EQ(filter.Input()->IsConnected(), c.accepted);
        EXPECT_EQ(up.pin.IsConnected(), c.accepted);
        if (c.accepted) {
            MediaType agreed;
            EXPECT_EQ(filter.Input()->ConnectionMediaType(&agreed), S_OK);
            EXPECT_EQ(agreed, c.upstream);
            up.pin.Disconnect();
            EXPECT_FALSE(filter.Input()->IsConnected());
        }
    }

    ASSERT_EQ(source.pin.Connect(filter.Input()), S_OK);
    sink.pin.refuseAll = true;
    EXPECT_EQ(filter.Output()->Connect(&sink.pin), VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_FALSE(filter.Output()->IsConnected());
    EXPECT_FALSE(sink.pin.IsConnected());
    sink.pin.refuseAll = false;
    ASSERT_EQ(filter.Output()->Connect(&sink.pin), S_OK);
    EXPECT_EQ(sink.pin.CurrentMediaType(), pcmType());

    // A new input type takes the output connection made for the old one down with it.
    source.pin.Disconnect();
    EXPECT_FALSE(filter.Output()->IsConnected());
    EXPECT_FALSE(sink.pin.IsConnected());
}

TEST_F(Chain, DecideBufferSizeSizesTheReceiversAllocator) {
    filter.requestedBuffers = 4;
    filter.maxInput = 1000;
    connect();
    // Four buffers of 2 * 1000 bytes, with the sink's 16-byte alignment.
    RefPtr<MemAllocator> alloc = filter.Output()->Allocator();
    ASSERT_TRUE(alloc);
    ALLOCATOR_PROPERTIES props;
    alloc->GetProperties(&props);
    EXPECT_EQ(props.cBuffers, 4);
    EXPECT_EQ(props.cbBuffer, 2000);
    EXPECT_EQ(props.cbAlign, 16); // the receiver's requirement
    EXPECT_FALSE(alloc->isCommitted());
    runAll();
    // Running commits the allocator, and Stop decommits it.
    EXPECT_TRUE(alloc->isCommitted());
    filter.Stop();
    EXPECT_FALSE(alloc->isCommitted());

    // A refusal leaves both sides unconnected.
    filter.Output()->Disconnect();
    filter.requestedBuffers = 0; // SetProperties grants it, Commit would not
    // This makes the requested buffer size -2.
    filter.maxInput = -1;
    EXPECT_FALSE(SUCCEEDED(filter.Output()->Connect(&sink.pin)));
    EXPECT_FALSE(filter.Output()->IsConnected());
    EXPECT_FALSE(sink.pin.IsConnected());
}

TEST_F(Chain, DeliversTransformedDataWithTheInputsTimesAndFlags) {
    connect();
    runAll();
    struct Case {
        std::vector<uint8_t> bytes;
        bool timed, noStop, sync, preroll, discontinuity;
    };
    // Each case varies whether there is a start, whether there is a stop, and the three flags. t
    // moves on by 200000 each time.
    const Case cases[] = {
        {{1, 2, 3}, true, false, true, false, true},
        {{0xFF}, true, true, false, true, false},
        {{9, 8}, false, false, false, false, false},
    };
    REFERENCE_TIME t = 400000;
    for (const Case& c : cases) {
        RefPtr<MediaSample> in = inputSample(c.bytes);
        const REFERENCE_TIME stop = t + 200000;
        if (c.timed)
            in->SetTime(&t, c.noStop ? nullptr : &stop);
        in->SetSyncPoint(c.sync);
        in->SetPreroll(c.preroll);
        in->SetDiscontinuity(c.discontinuity);
        // Delivery is synchronous, so the sink has recorded the sample by the time Receive
        // returns.
        EXPECT_EQ(filter.Input()->Receive(in.get()), S_OK);
        ASSERT_FALSE(sink.pin.received.empty());
        const Delivered& d = sink.pin.received.back();
        std::vector<uint8_t> doubled;
        for (uint8_t b : c.bytes)
            doubled.insert(doubled.end(), {b, b});
        EXPECT_EQ(d.data, doubled);
        EXPECT_EQ(d.time,
                  !c.timed ? VFW_E_SAMPLE_TIME_NOT_SET : (c.noStop ? VFW_S_NO_STOP_TIME : S_OK));
        if (c.timed) {
            EXPECT_EQ(d.start, t);
        }
        if (c.timed && !c.noStop) {
            EXPECT_EQ(d.stop, stop);
        }
        EXPECT_EQ(d.sync, c.sync);
        EXPECT_EQ(d.preroll, c.preroll);
        EXPECT_EQ(d.discontinuity, c.discontinuity);
        t = stop;
    }
    EXPECT_EQ(sink.pin.received.size(), 3u);
}

TEST_F(Chain, SFalseFromTransformDropsTheOutputWithoutError) {
    connect();
    runAll();
    RefPtr<MediaSample> empty = inputSample({1});
    // A length of 0 makes Transform return S_FALSE. No outstanding samples shows the output buffer
    // went back to the allocator.
    empty->SetActualDataLength(0);
    EXPECT_EQ(filter.Input()->Receive(empty.get()), S_OK);
    EXPECT_TRUE(sink.pin.received.empty());
    EXPECT_EQ(filter.Output()->Allocator()->outstandingSamples(), 0);
}

TEST_F(Chain, StateFlushAndEndOfStreamReachTheRightPlaces) {
    connect();
    RefPtr<MediaSample> in = inputSample({7});
    EXPECT_EQ(filter.Input()->Receive(in.get()), VFW_E_WRONG_STATE); // stopped
    runAll();
    EXPECT_EQ(filter.starts, 1);
    filter.Pause();
    filter.Run(0);
    // Pause from a running state does not start streaming again.
    EXPECT_EQ(filter.starts, 1);

    EXPECT_EQ(filter.Input()->BeginFlush(), S_OK);
    EXPECT_EQ(sink.pin.flushes, 1);
    // While flushing, the input refuses samples with S_FALSE.
    EXPECT_EQ(filter.Input()->Receive(in.get()), S_FALSE);
    EXPECT_EQ(filter.Input()->EndFlush(), S_OK);
    EXPECT_FALSE(sink.pin.IsFlushing());
    EXPECT_EQ(filter.Input()->Receive(in.get()), S_OK);
    EXPECT_EQ(filter.Input()->EndOfStream(), S_OK);
    EXPECT_EQ(sink.pin.endOfStreams, 1);

    filter.Stop();
    filter.Stop();
    // The second Stop finds the filter already stopped, so StopStreaming runs once.
    EXPECT_EQ(filter.stops, 1);
    EXPECT_EQ(filter.GetState(), FilterState::Stopped);
}

TEST_F(Chain, ConnectingWhilePausedStartsStreaming) {
    // The order a platform element sees: pause first, types later.
    ASSERT_EQ(sink.Pause(), S_OK);
    ASSERT_EQ(filter.Pause(), S_OK);
    EXPECT_EQ(filter.starts, 0);
    connect();
    // Completing the output connection while paused starts streaming, and the allocator is
    // committed.
    EXPECT_EQ(filter.starts, 1);
    EXPECT_TRUE(filter.Output()->Allocator()->isCommitted());
    RefPtr<MediaSample> in = inputSample({5});
    EXPECT_EQ(filter.Input()->Receive(in.get()), S_OK);
    EXPECT_EQ(sink.pin.received.size(), 1u);
}

// A thread started to call Receive may take a while to reach its wait on a loaded machine.
static void waitUntilWaiting(const MemAllocator& alloc) {
    // Polls for up to 2000 rounds of 10 ms each, which is 20 seconds in all.
    for (int i = 0; i < 2000 && alloc.waitingRequests() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(alloc.waitingRequests(), 1);
}

TEST_F(Chain, EverySampleIsReleasedExactlyOnce) {
    filter.requestedBuffers = 2;
    connect();
    runAll();
    // After the two Receives below, both output buffers are held by the sink.
    sink.pin.keepSamples = true; // downstream holds output beyond Receive
    for (int i = 0; i < 2; ++i) {
        RefPtr<MediaSample> in = inputSample({uint8_t(i)});
        EXPECT_EQ(filter.Input()->Receive(in.get()), S_OK);
    }
    RefPtr<MemAllocator> alloc = filter.Output()->Allocator();
    EXPECT_EQ(alloc->outstandingSamples(), 2);
    // Each loop RefPtr dies at the end of its pass, so both inputs have had their final release.
    EXPECT_EQ(g_finalReleases, 2); // input samples are not kept by the transform

    // With every output sample held, the next Receive waits; Stop frees it.
    auto blocked = std::async(std::launch::async, [&] {
        RefPtr<MediaSample> in = inputSample({42});
        return filter.Input()->Receive(in.get());
    });
    waitUntilWaiting(*alloc.get());
    EXPECT_EQ(blocked.wait_for(100ms), std::future_status::timeout);
    // Dropping one kept sample frees a buffer. The blocked Receive then delivers into it, and the
    // sink keeps that one too, so both buffers are held again.
    sink.pin.kept.pop_back();
    ASSERT_EQ(blocked.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(blocked.get(), S_OK);
    EXPECT_EQ(sink.pin.received.size(), 3u);

    auto waiting = std::async(std::launch::async, [&] {
        RefPtr<MediaSample> in = inputSample({43});
        return filter.Input()->Receive(in.get());
    });
    waitUntilWaiting(*alloc.get());
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    // Stop decommits the output allocator, which wakes the waiting Receive with
    // VFW_E_NOT_COMMITTED. Receive returns that, and Stop can then take the receive lock.
    EXPECT_EQ(filter.Stop(), S_OK);
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), VFW_E_NOT_COMMITTED);

    sink.pin.kept.clear();
    EXPECT_EQ(alloc->outstandingSamples(), 0);
    // Four inputs were released once each: {0}, {1}, {42} and {43}.
    EXPECT_EQ(g_finalReleases, 4);
}
