// The multiplexer filter driven through the filter framework alone, on real streams made by
// ffmpeg: what reaches the output pin, when the stream ends, and that every borrowed sample
// goes back exactly once.
#include "zentor/MuxFilter.h"

#include "MuxTestSupport.h"
#include "filters/Uuids.h"
#include "trace/Trace.h"

#include <chrono>
#include <deque>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <regex>
#include <thread>

using namespace filters;
using namespace zentor;
using namespace zentor::test;
using namespace std::chrono_literals;

namespace {

// Collects trace output from whichever thread the filter runs on; tests read and clear it with
// takeOutput.
std::mutex g_outputMutex;
std::string g_debuggerOutput; // guarded by g_outputMutex

void collectOutput(std::string_view text) {
    std::lock_guard<std::mutex> lock(g_outputMutex);
    g_debuggerOutput.append(text);
}

std::string takeOutput() {
    std::lock_guard<std::mutex> lock(g_outputMutex);
    // Returns what was collected and leaves the buffer empty.
    return std::exchange(g_debuggerOutput, {});
}

// An input sample over bytes of its own that counts its final releases instead of deleting
// itself, so a second one shows as a count of 2.
class CountedSample final : public MediaSample {
public:
    // The sample owns its bytes, so its buffer stays valid for as long as the sample lives.
    explicit CountedSample(Bytes bytes) : MediaSample(nullptr, 0), m_bytes(std::move(bytes)) {
        setBuffer(m_bytes.data(), long(m_bytes.size()));
        AddRef(); // the test's reference
    }
    ~CountedSample() override = default;
    int finalReleases() const { return m_finals; }
    // References besides the test's one.
    unsigned long heldElsewhere() {
        // Counts other references by adding one and releasing it. Release returns the count after
        // its own drop, and the test's reference is then subtracted. For example, the test plus
        // one ring reference: AddRef gives 3, Release returns 2, and 2 − 1 gives 1.
        AddRef();
        return Release() - 1;
    }

private:
    // Called where the base would destroy the sample; counting instead makes a second final
    // release visible.
    void finalRelease() override { ++m_finals; }
    Bytes m_bytes;
    int m_finals = 0;
};

// Stands downstream of the output pin and keeps what arrives.
class Collector final : public InputPin {
public:
    Collector() : InputPin(nullptr, &m_lock, "collector") {}
    HRESULT CheckMediaType(const MediaType& type) override {
        return type.subType == MEDIASUBTYPE_MPEG1System ? S_OK : S_FALSE;
    }
    HRESULT Receive(MediaSample* sample) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        uint8_t* data = nullptr;
        sample->GetPointer(&data);
        const long n = sample->GetActualDataLength();
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        // Every output sample must be exactly one pack, with no times set and no sync point;
        // anything else counts as bad.
        if (n != kPackSize || sample->GetTime(&start, &stop) != VFW_E_SAMPLE_TIME_NOT_SET ||
            sample->IsSyncPoint() == S_OK)
            ++badSamples;
        bytes.insert(bytes.end(), data, data + n);
        return S_OK;
    }
    HRESULT EndOfStream() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++endOfStreams;
        return S_OK;
    }
    HRESULT BeginFlush() override {
        // Atomic because a flush can arrive from another thread than the test's own.
        ++flushes;
        return InputPin::BeginFlush();
    }

    Bytes bytes;
    int badSamples = 0; // not one 2324-byte pack, or with times or the sync-point flag
    int endOfStreams = 0;
    std::atomic<int> flushes{0};

private:
    CritSec m_lock;
    std::mutex m_mutex;
};

enum class VideoFormat { MpegVideoInfo, MpegVideoInfoWithoutFrameTime, OtherFormat };

// OtherFormat carries an MPEG-2 block, which the video pin accepts without reading. The other two
// carry an MPEG1VIDEOINFO with or without a frame time.
MediaType videoType(VideoFormat format) {
    if (format == VideoFormat::OtherFormat) {
        MediaType mt(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO);
        mt.setFormatBlock(FORMAT_MPEG2Video, MPEG2VIDEOINFO{});
        return mt;
    }
    MPEG1VIDEOINFO info{};
    // A non-zero frame time takes the format-block branch of SetMediaType; zero takes the fallback
    // branch.
    info.hdr.AvgTimePerFrame = format == VideoFormat::MpegVideoInfo ? 400000 : 0;
    info.hdr.dwBitRate = 1150000;
    MediaType mt(MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload);
    mt.setFormatBlock(FORMAT_MPEGVideo, info);
    return mt;
}

MediaType audioType() {
    MPEG1WAVEFORMAT mwf{};
    // The 44100 rate reaches the multiplexer through the WAVEFORMATEX branch of the audio pin's
    // SetMediaType.
    mwf.wfx = WAVEFORMATEX{WAVE_FORMAT_MPEG, 2, 44100, 28000, 1, 0, 22};
    mwf.fwHeadLayer = ACM_MPEG_LAYER2;
    MediaType mt(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload);
    mt.setFormatBlock(FORMAT_WaveFormatEx, mwf);
    return mt;
}

// Cuts a stream into samples of varying sizes, as a parser hands them on.
std::deque<std::unique_ptr<CountedSample>> cut(const Bytes& stream, std::size_t base) {
    std::deque<std::unique_ptr<CountedSample>> samples;
    std::size_t at = 0;
    // Sizes cycle through base plus 0 to 6 thirds of base. For example, base 6000 gives 6000,
    // 8000, 10000, up to 18000, then starts again; the last sample takes whatever remains.
    for (int i = 0; at < stream.size(); ++i) {
        const std::size_t n = std::min(stream.size() - at, base + std::size_t(i % 7) * base / 3);
        samples.push_back(std::make_unique<CountedSample>(
            Bytes(stream.begin() + long(at), stream.begin() + long(at + n))));
        at += n;
    }
    return samples;
}

class MuxFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Trace lines go to collectOutput, and any earlier output is discarded.
        trace::setDebuggerOutput(&collectOutput);
        takeOutput();
        const EncodedStreams& s = encodedStreams();
        ASSERT_TRUE(s.error.empty()) << s.error;
        video = readFile(s.video);
        audio = readFile(s.audio);
        ASSERT_GT(video.size(), 100000u);
        ASSERT_GT(audio.size(), 100000u);
        HRESULT hr = E_FAIL;
        // SetUp is called again inside the looping tests, each time replacing the filter with a
        // fresh one.
        auto made = HelvaneMP2MFilter::CreateInstance(&hr);
        ASSERT_EQ(hr, S_OK);
        filter.reset(static_cast<HelvaneMP2MFilter*>(made.release()));
    }
    void TearDown() override {
        filter.reset();
        trace::setDebuggerOutput(nullptr);
    }

    // Inputs connect through ReceiveConnection with no upstream pin; the output then connects to
    // the collector, and Pause from Stopped starts a fresh run.
    void connect(bool withVideo, bool withAudio, VideoFormat format = VideoFormat::MpegVideoInfo) {
        if (withVideo) {
            ASSERT_EQ(filter->videoPin()->ReceiveConnection(nullptr, videoType(format)), S_OK);
        }
        if (withAudio) {
            ASSERT_EQ(filter->audioPin()->ReceiveConnection(nullptr, audioType()), S_OK);
        }
        ASSERT_EQ(filter->outputPin()->Connect(&collector), S_OK);
        ASSERT_EQ(filter->Pause(), S_OK);
    }

    // Feeds both sample lists in step, by share of their bytes, up to `fraction` of each.
    void feed(std::deque<std::unique_ptr<CountedSample>>& v,
              std::deque<std::unique_ptr<CountedSample>>& a, double fraction = 1.0) {
        // Feeds in proportion: the stream whose fed share is smaller goes next, and on a tie video
        // goes first. For example, at 3 of 10 video and 1 of 4 audio, audio goes next.
        const std::size_t vEnd = std::size_t(double(v.size()) * fraction);
        const std::size_t aEnd = std::size_t(double(a.size()) * fraction);
        std::size_t vi = 0;
        std::size_t ai = 0;
        while (vi < vEnd || ai < aEnd) {
            const bool videoNext =
                ai >= aEnd || (vi < vEnd && double(vi) / double(vEnd) <= double(ai) / double(aEnd));
            if (videoNext) {
                ASSERT_EQ(filter->videoPin()->Receive(v[vi++].get()), S_OK);
            } else {
                ASSERT_EQ(filter->audioPin()->Receive(a[ai++].get()), S_OK);
            }
        }
    }

    // First every sample must be free of other references and not yet finally released. Then the
    // test's own reference is dropped, and each sample must count exactly one final release.
    static void expectAllBack(const std::deque<std::unique_ptr<CountedSample>>& samples) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            ASSERT_EQ(samples[i]->heldElsewhere(), 0u) << "sample " << i << " still borrowed";
            ASSERT_EQ(samples[i]->finalReleases(), 0) << "sample " << i << " released too often";
        }
        for (const auto& s : samples) {
            s->Release();
            ASSERT_EQ(s->finalReleases(), 1);
        }
    }

    Bytes video;
    Bytes audio;
    Collector collector;
    std::unique_ptr<HelvaneMP2MFilter> filter;
};

TEST_F(MuxFilterTest, RoundTripCarriesBothStreamsWhole) {
    struct Case {
        VideoFormat format;
        std::vector<std::uint8_t> systemHeaders; // streams named, in order
    };
    // Only the case with a frame time in its format block expects a system header naming one
    // stream; the other two expect two.
    const Case cases[] = {
        {VideoFormat::MpegVideoInfo, {0xC0}},
        {VideoFormat::OtherFormat, {0xE0, 0xC0}},
        {VideoFormat::MpegVideoInfoWithoutFrameTime, {0xE0, 0xC0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        SetUp();
        connect(true, true, c.format);
        auto v = cut(video, 6000);
        auto a = cut(audio, 731);
        feed(v, a);
        // Audio ends first, so the video end of stream finds it done and returns without waiting.
        ASSERT_EQ(filter->audioPin()->EndOfStream(), S_OK);
        ASSERT_EQ(filter->videoPin()->EndOfStream(), S_OK);

        EXPECT_EQ(collector.endOfStreams, 1);
        EXPECT_EQ(collector.badSamples, 0);
        const Demuxed d = demux(collector.bytes);
        ASSERT_TRUE(d.error.empty()) << d.error;
        EXPECT_EQ(d.systemHeaderStreams, c.systemHeaders);
        // Everything written and nothing more: the last packs are filled up with padding
        // packets, and the stream ends with the end code.
        EXPECT_TRUE(d.video == video) << d.video.size() << " of " << video.size();
        EXPECT_TRUE(d.audio == audio) << d.audio.size() << " of " << audio.size();
        EXPECT_GE(d.paddedPacks, 1);
        EXPECT_TRUE(d.endCode);
        expectAllBack(v);
        expectAllBack(a);
        filter.reset();
        // The collector is reused across cases, so its bytes and counts are reset here.
        collector.bytes.clear();
        collector.endOfStreams = 0;
        collector.Disconnect();
    }
}

TEST_F(MuxFilterTest, EverySampleGoesBackExactlyOnce) {
    enum class End { Stop, Flush, EndOfStream, Destroy };
    for (const End end : {End::Stop, End::Flush, End::EndOfStream, End::Destroy}) {
        SCOPED_TRACE(int(end));
        SetUp();
        connect(true, true);
        auto v = cut(video, 5000);
        auto a = cut(audio, 1500);
        // Only half of each stream is fed, so blocks are still lent to the rings when the run is
        // ended.
        feed(v, a, 0.5);
        ASSERT_GT(filter->blocksHeld(), 0);
        switch (end) {
        case End::Stop:
            ASSERT_EQ(filter->Stop(), S_OK);
            // After Stop, a new sample is refused and not kept.
            EXPECT_EQ(filter->videoPin()->Receive(v.back().get()), VFW_E_WRONG_STATE);
            break;
        case End::Flush:
            for (InputPin* pin : {static_cast<InputPin*>(filter->videoPin()),
                                  static_cast<InputPin*>(filter->audioPin())}) {
                pin->BeginFlush();
                // During a flush, Receive refuses the sample with S_FALSE; EndFlush then returns
                // the flushed stream's samples.
                EXPECT_EQ(pin->Receive(v.back().get()), S_FALSE);
                pin->EndFlush();
            }
            EXPECT_GT(collector.flushes.load(), 0);
            break;
        case End::EndOfStream:
            filter->audioPin()->EndOfStream();
            filter->videoPin()->EndOfStream();
            EXPECT_EQ(collector.endOfStreams, 1);
            break;
        case End::Destroy:
            filter.reset();
            break;
        }
        // After Destroy there is no filter to ask; the sample counts alone must show that every
        // block came back.
        if (filter) {
            EXPECT_EQ(filter->blocksHeld(), 0);
        }
        expectAllBack(v);
        expectAllBack(a);
        filter.reset();
        collector.Disconnect();
    }
}

// The video pin's end of stream waits for the audio; it must also give up when the filter stops
// or the pin flushes, or the streaming thread would never come back.
TEST_F(MuxFilterTest, VideoEndOfStreamWaitEnds) {
    enum class Then { AudioEnds, FilterStops, VideoFlushes };
    for (const Then then : {Then::AudioEnds, Then::FilterStops, Then::VideoFlushes}) {
        SCOPED_TRACE(int(then));
        SetUp();
        connect(true, true);
        ASSERT_FALSE(filter->videoEnded());
        // Runs the video end of stream on its own thread, as a streaming thread would, because it
        // blocks until the audio is done.
        auto waiting =
            std::async(std::launch::async, [this] { return filter->videoPin()->EndOfStream(); });
        // The pin marks its stream ended just before it waits; on a loaded machine the thread
        // may take a while to get there, and what follows must happen while it waits.
        for (int i = 0; i < 2000 && !filter->videoEnded(); ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(filter->videoEnded());
        // Still unfinished after 300 ms shows that it really waits.
        EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout) << "did not wait";
        switch (then) {
        case Then::AudioEnds:
            filter->audioPin()->EndOfStream();
            break;
        case Then::FilterStops:
            filter->Stop();
            break;
        case Then::VideoFlushes:
            filter->videoPin()->BeginFlush();
            break;
        }
        ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready) << "still waiting";
        // Only the audio end lets the wait finish normally and end the output; stop and flush give
        // S_FALSE and send no end of stream downstream.
        EXPECT_EQ(waiting.get(), then == Then::AudioEnds ? S_OK : S_FALSE);
        EXPECT_EQ(collector.endOfStreams, then == Then::AudioEnds ? 1 : 0);
        filter.reset();
        collector.Disconnect();
        collector.endOfStreams = 0;
    }
}

TEST_F(MuxFilterTest, OneConnectedStreamEndsTheOutputAlone) {
    for (const bool videoOnly : {true, false}) {
        SCOPED_TRACE(videoOnly);
        SetUp();
        // Only one input pin is connected; the other has no type and stays ended.
        connect(videoOnly, !videoOnly);
        auto samples = cut(videoOnly ? video : audio, 4000);
        InputPin* pin = videoOnly ? static_cast<InputPin*>(filter->videoPin())
                                  : static_cast<InputPin*>(filter->audioPin());
        for (auto& s : samples) {
            ASSERT_EQ(pin->Receive(s.get()), S_OK);
        }
        // Run on its own thread, so a wait for the missing stream shows as a timeout instead of a
        // hang.
        auto ending = std::async(std::launch::async, [pin] { return pin->EndOfStream(); });
        ASSERT_EQ(ending.wait_for(20s), std::future_status::ready) << "waits for a missing stream";
        EXPECT_EQ(ending.get(), S_OK);
        EXPECT_EQ(collector.endOfStreams, 1);
        const Demuxed d = demux(collector.bytes);
        ASSERT_TRUE(d.error.empty()) << d.error;
        const Bytes& original = videoOnly ? video : audio;
        const Bytes& written = videoOnly ? d.video : d.audio;
        EXPECT_TRUE(written == original) << written.size() << " of " << original.size();
        EXPECT_TRUE(d.endCode);
        EXPECT_TRUE((videoOnly ? d.audio : d.video).empty());
        expectAllBack(samples);
        filter.reset();
        collector.Disconnect();
        collector.bytes.clear();
        collector.endOfStreams = 0;
    }
}

// A dropped-frames source the graph offers, as a capture filter would.
class DropCounter final : public IAMDroppedFrames, public GraphSite {
public:
    long dropped = 0;
    // Reports whatever the test stores in dropped; the other two queries report nothing.
    HRESULT GetNumDropped(long* n) override {
        *n = dropped;
        return S_OK;
    }
    HRESULT GetNumNotDropped(long* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetDroppedInfo(long, long*, long* copied) override {
        *copied = 0;
        return S_OK;
    }
    // As the graph site, it hands itself out as the dropped-frames source that Pause looks up.
    HRESULT FindFilterInterface(const BaseFilter*, const IID& iid, void** object) override {
        if (iid != IID_IAMDroppedFrames)
            return E_NOINTERFACE;
        *object = static_cast<IAMDroppedFrames*>(this);
        return S_OK;
    }
};

std::vector<unsigned> smoothedCounts(const std::string& output) {
    std::vector<unsigned> counts;
    // One match per run of the pack loop.
    static const std::regex line("g_smoothDrop = ([0-9]+)\n");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line);
         it != std::sregex_iterator(); ++it)
        counts.push_back(unsigned(std::stoul((*it)[1])));
    return counts;
}

TEST_F(MuxFilterTest, DroppedFramesAreSpreadOverThePacksOfASample) {
    struct Case {
        long dropped;
        long sampleLength;
        std::vector<unsigned> counts; // one per run of the pack loop
    };
    // The step is dropped × 2324 / sample length, so 10 drops over 23240 bytes give 1. After the
    // packs, one final run with no pack repeats the last count.
    const Case cases[] = {
        {10, 23240, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}}, // step 1: one per pack
        {10, 4648, {5, 10, 10}},                          // step 5
        {5, 2979, {3, 5}}, // step 3.9 would overshoot to 6; the count is the ceiling
        {0, 4648, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampleLength);
        SetUp();
        DropCounter drops;
        filter->SetGraphSite(&drops);
        connect(true, false);
        // Set after connect's Pause has found the source; the count itself is read on each video
        // sample.
        drops.dropped = c.dropped;
        CountedSample sample(Bytes(video.begin(), video.begin() + c.sampleLength));
        // Discards the output from setup, so only this sample's lines are checked.
        takeOutput();
        ASSERT_EQ(filter->videoPin()->Receive(&sample), S_OK);
        const std::string output = takeOutput();
        EXPECT_NE(output.find("Dropped Frames = " + std::to_string(c.dropped) + "\n"),
                  std::string::npos);
        EXPECT_EQ(smoothedCounts(output), c.counts);
        filter.reset();
        collector.Disconnect();
    }
}

// A full ring holds the pushing thread back until packs have made room (the other stream
// brings data or ends), and lets it go without keeping its sample when the filter stops or the
// pin flushes. Nothing is refused and dropped.
TEST_F(MuxFilterTest, FullRingHoldsThePushingThreadBack) {
    enum class Release { AudioArrives, AudioEnds, Stop, Flush };
    struct Case {
        const char* name;
        Release release;
        HRESULT result;
        bool kept; // the held-back sample is in the ring afterwards
    };
    const Case cases[] = {
        {"audio arrives", Release::AudioArrives, S_OK, true},
        {"audio ends", Release::AudioEnds, S_OK, true},
        {"filter stops", Release::Stop, VFW_E_WRONG_STATE, false},
        {"video pin flushes", Release::Flush, S_FALSE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        connect(true, true);
        // One byte per sample: the ring is full long before one video pack is due, and without
        // audio no pack is made at all.
        std::deque<std::unique_ptr<CountedSample>> samples;
        // kSlots one-byte samples fill every slot of the video ring.
        for (int i = 0; i < Blockbuffer::kSlots; ++i) {
            samples.push_back(std::make_unique<CountedSample>(Bytes{video[std::size_t(i)]}));
            ASSERT_EQ(filter->videoPin()->Receive(samples.back().get()), S_OK);
        }
        CountedSample extra(Bytes{video[Blockbuffer::kSlots]});
        // The extra sample finds the ring full, so its thread waits inside receive.
        auto pushing =
            std::async(std::launch::async, [&] { return filter->videoPin()->Receive(&extra); });
        ASSERT_EQ(pushing.wait_for(300ms), std::future_status::timeout) << "nothing held back";
        auto a = cut(audio, 731);
        switch (c.release) {
        case Release::AudioArrives:
            for (auto& sample : a) {
                ASSERT_EQ(filter->audioPin()->Receive(sample.get()), S_OK);
            }
            break;
        case Release::AudioEnds:
            ASSERT_EQ(filter->audioPin()->EndOfStream(), S_OK);
            break;
        case Release::Stop:
            filter->Stop();
            break;
        case Release::Flush:
            filter->videoPin()->BeginFlush();
            break;
        }
        ASSERT_EQ(pushing.wait_for(20s), std::future_status::ready) << "still held back";
        EXPECT_EQ(pushing.get(), c.result);
        // Kept means the ring still holds a reference to the sample after the release.
        EXPECT_EQ(extra.heldElsewhere() > 0, c.kept);
        if (c.release == Release::Flush)
            filter->videoPin()->EndFlush();
        // Stop returns every sample still in the rings before the counts are checked.
        filter->Stop();
        expectAllBack(samples);
        expectAllBack(a);
        EXPECT_EQ(extra.heldElsewhere(), 0u);
        filter.reset();
        collector.Disconnect();
    }
}

TEST_F(MuxFilterTest, PinsTypesAndInterfaces) {
    EXPECT_EQ(filter->GetPinCount(), 3);
    EXPECT_EQ(filter->GetPin(0), filter->videoPin());
    EXPECT_EQ(filter->GetPin(1), filter->audioPin());
    EXPECT_EQ(filter->GetPin(2), filter->outputPin());
    // Any index other than 0 and 2 yields the audio pin.
    EXPECT_EQ(filter->GetPin(7), filter->audioPin());
    EXPECT_EQ(filter->videoPin()->Name(), "MPEG Video In");
    EXPECT_EQ(filter->audioPin()->Name(), "MPEG Audio In");
    EXPECT_EQ(filter->outputPin()->Name(), "MPEG Stream Out");

    MediaType mt;
    EXPECT_EQ(filter->outputPin()->GetMediaType(-1, &mt), E_INVALIDARG);
    EXPECT_EQ(filter->outputPin()->GetMediaType(1, &mt), VFW_S_NO_MORE_ITEMS);
    ASSERT_EQ(filter->outputPin()->GetMediaType(0, &mt), S_OK);
    EXPECT_EQ(mt.majorType, MEDIATYPE_Video);
    EXPECT_EQ(mt.subType, MEDIASUBTYPE_MPEG1System);
    EXPECT_EQ(filter->videoPin()->GetMediaType(0, &mt), E_UNEXPECTED);

    // Video: only the video major type, and an MPEG video format needs its block.
    EXPECT_EQ(filter->videoPin()->CheckMediaType(audioType()), S_FALSE);
    MediaType noBlock(MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload);
    noBlock.formatType = FORMAT_MPEGVideo;
    EXPECT_EQ(filter->videoPin()->CheckMediaType(noBlock), S_FALSE);
    // Checking a type changes nothing; taking it makes the stream live.
    EXPECT_EQ(filter->videoPin()->CheckMediaType(videoType(VideoFormat::MpegVideoInfo)), S_OK);
    // CheckMediaType alone leaves the stream ended.
    EXPECT_TRUE(filter->videoEnded());
    ASSERT_EQ(filter->videoPin()->ReceiveConnection(nullptr, videoType(VideoFormat::OtherFormat)),
              S_OK);
    EXPECT_FALSE(filter->videoEnded());
    filter->videoPin()->Disconnect();
    EXPECT_TRUE(filter->videoEnded());
    // Audio: any type is taken, but only an audio one makes a stream to wait for.
    ASSERT_EQ(filter->audioPin()->ReceiveConnection(nullptr, videoType(VideoFormat::OtherFormat)),
              S_OK);
    // A video type on the audio pin is taken, yet the audio stream stays ended.
    EXPECT_TRUE(filter->audioEnded());

    void* object = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IMuxInfo, &object), S_OK);
    VIDEOINFOHEADER info{};
    ASSERT_EQ(static_cast<IMuxInfo*>(object)->getVideoInfoHeader(&info), S_OK);
    // The fixed values from createVideoInfoHeader, whatever is connected.
    EXPECT_EQ(info.dwBitRate, 5000u);
    EXPECT_EQ(info.AvgTimePerFrame, 3600);
    EXPECT_EQ(info.bmiHeader.biBitCount, 24);
    EXPECT_EQ(info.bmiHeader.biPlanes, 1);
    EXPECT_EQ(info.bmiHeader.biSize, 40u);
    // The filter doesn't answer IAMDroppedFrames itself; it only looks for one in the graph.
    EXPECT_EQ(filter->QueryInterface(IID_IAMDroppedFrames, &object), E_NOINTERFACE);
    std::vector<CLSID> pages;
    ASSERT_EQ(filter->GetPages(&pages), S_OK);
    EXPECT_EQ(pages, std::vector<CLSID>{CLSID_MuxPropertyPage});
}

} // namespace
