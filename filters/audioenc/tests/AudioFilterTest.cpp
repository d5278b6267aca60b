// The audio encoder filter in-process with a stand-in engine (FakeEngine.cpp) that logs the
// calls and passes the PCM bytes through as its "frames": binding and its messages, the types,
// the calls the engine gets, the drain after the end of stream, and stops and flushes that
// end promptly whatever the engine is doing.
#include "AudioFilter.h"

#include "AudioSettings.h"
#include "filters/Allocator.h"
#include "filters/EngineTestSupport.h"
#include "filters/Uuids.h"

#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace filters;
using namespace kesprel;
using namespace std::chrono_literals;

namespace {

constexpr auto kPatience = 30s; // for conditions that come at once unless the machine is loaded

using filters::test::EngineDir;
using filters::test::Message;
using filters::test::MessageCapture;

// The directory of a test build of the engine for one variant, under TUVO_BUILD_DIR; the tests use
// "fake", and "noinit", whose library lacks MPEGAudioInit.
QString testEngines(const char* variant) {
    return qEnvironmentVariable("TUVO_BUILD_DIR") + "/lib/engines-test/kesprel-" + variant;
}

// The stand-in engine's log since the last call.
std::string takeEngineLog() {
    const QByteArray path = (testEngines("fake") + "/libbrandol.so").toLocal8Bit();
    // RTLD_NOLOAD only finds the copy the filter already loaded, so the log read is that copy's;
    // the dlclose below drops just the reference this call added.
    void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return "<engine not loaded>";
    using TakeLog = size_t (*)(char*, size_t);
    auto take = reinterpret_cast<TakeLog>(dlsym(handle, "brandolFakeTakeLog"));
    std::string log(1 << 16, '\0');
    const size_t n = take ? take(log.data(), log.size()) : 0;
    dlclose(handle);
    // The returned count is clamped to one under the 65536-byte buffer, so the string never grows
    // past what take could fill.
    log.resize(std::min(n, log.size() - 1));
    return log;
}

// Puts settings in place for one scope and puts the previous module-wide ones back on destruction,
// so one case's layer, rate and mode do not reach later cases or tests.
class SettingsGuard {
public:
    explicit SettingsGuard(const brandol::AudioSettings& s) : m_saved(audioSettings()) {
        setAudioSettings(s);
    }
    ~SettingsGuard() { setAudioSettings(m_saved); }

private:
    brandol::AudioSettings m_saved;
};

// Only layer, bit rate and mode are set; every other field keeps its default.
brandol::AudioSettings settings(int32_t layer, int32_t bitRate, int32_t mode) {
    brandol::AudioSettings s;
    s.layer = layer;
    s.bitRate = bitRate;
    s.mode = mode;
    return s;
}

// 16-bit PCM: block align is 2 bytes per channel, so stereo at 44100 Hz gives 4-byte frames and
// 176400 bytes per second.
MediaType pcmType(int channels, int rate) {
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = uint16_t(channels);
    wfx.nSamplesPerSec = uint32_t(rate);
    wfx.wBitsPerSample = 16;
    wfx.nBlockAlign = uint16_t(channels * 2);
    wfx.nAvgBytesPerSec = uint32_t(rate * channels * 2);
    MediaType mt(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    mt.setFormatBlock(FORMAT_WaveFormatEx, wfx);
    return mt;
}

// Stands downstream and keeps every byte and sample size, and whether the end of stream came.
class Collector final : public InputPin {
public:
    Collector() : InputPin(nullptr, &m_lock, "collector") {}
    HRESULT CheckMediaType(const MediaType& type) override {
        return type.majorType == MEDIATYPE_Audio ? S_OK : S_FALSE;
    }
    // Receive writes these fields under m_mutex, which the tests also take to read them; each flag
    // only ever turns true: dataAfterEnd for a sample after EndOfStream, timed for a sample
    // carrying a time, syncPoints for a sync point.
    HRESULT Receive(MediaSample* sample) override {
        uint8_t* data = nullptr;
        sample->GetPointer(&data);
        std::lock_guard lock(m_mutex);
        const long n = sample->GetActualDataLength();
        bytes.insert(bytes.end(), data, data + n);
        sizes.push_back(n);
        REFERENCE_TIME start = 0, stop = 0;
        timed = timed || sample->GetTime(&start, &stop) != VFW_E_SAMPLE_TIME_NOT_SET;
        syncPoints = syncPoints || sample->IsSyncPoint() == S_OK;
        dataAfterEnd = dataAfterEnd || ended;
        return S_OK;
    }
    HRESULT EndOfStream() override {
        std::lock_guard lock(m_mutex);
        ended = true;
        return S_OK;
    }
    std::mutex m_mutex;
    std::vector<uint8_t> bytes;
    std::vector<long> sizes;
    bool ended = false, dataAfterEnd = false, timed = false, syncPoints = false;

private:
    CritSec m_lock;
};

// The engine directory is set only while CreateInstance runs, since the engine is bound then; the
// result is null when creation fails, which the tests check with ASSERT_TRUE.
std::unique_ptr<AudioFilter> makeFilter() {
    EngineDir engines(testEngines("fake"));
    HRESULT hr = E_FAIL;
    std::unique_ptr<BaseFilter> filter = AudioFilter::CreateInstance(&hr);
    EXPECT_EQ(hr, S_OK);
    return std::unique_ptr<AudioFilter>(static_cast<AudioFilter*>(filter.release()));
}

// A filter with both pins connected, the input taking 16-bit PCM.
struct Connected {
    std::unique_ptr<AudioFilter> filter = makeFilter();
    Collector collector;
    explicit Connected(int channels = 2, int rate = 44100) {
        if (!filter)
            return;
        // A null peer gives the input pin its PCM type without any upstream filter; the output
        // then connects straight to the collector.
        EXPECT_EQ(filter->Input()->ReceiveConnection(nullptr, pcmType(channels, rate)), S_OK);
        EXPECT_EQ(filter->Output()->Connect(&collector), S_OK);
    }
    // Stop runs in the destructor body, before any member goes, so the filter stops delivering
    // before collector, declared after filter and so destroyed first, is gone.
    ~Connected() {
        if (filter)
            filter->Stop();
    }
    // The sample is sized exactly to the bytes and handed to the input pin on the calling thread;
    // the result is the pin's.
    HRESULT receive(const std::vector<uint8_t>& bytes) {
        RefPtr<MediaSample> sample = MediaSample::create(long(bytes.size()));
        uint8_t* data = nullptr;
        sample->GetPointer(&data);
        std::copy(bytes.begin(), bytes.end(), data);
        sample->SetActualDataLength(long(bytes.size()));
        return filter->Input()->Receive(sample.get());
    }
};

// The bytes run from, from+1, and so on, wrapping at 256, so from 3000 gives 184 first. Passing
// the count so far as from makes the whole input one unbroken sequence, so a lost or reordered
// byte shows.
std::vector<uint8_t> counting(size_t n, int from = 1) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(from + int(i));
    return v;
}

// Runs f on its own thread; true when it returned within limit.
template <class F> bool endsWithin(F&& f, std::chrono::seconds limit = kPatience) {
    auto call = std::async(std::launch::async, std::forward<F>(f));
    return call.wait_for(limit) == std::future_status::ready;
}

TEST(AudioFilterConstruction, BindsTheEngineOrFailsWithItsMessage) {
    QTemporaryDir empty;
    const struct {
        const char* name;
        QString dir;
        HRESULT result;
        std::vector<Message> messages;
    } cases[] = {
        {"engine present", testEngines("fake"), S_OK, {}},
        {"no engine library", empty.path(), E_FAIL, {{"brandol.dll not found!\n", ""}}},
        {"engine without MPEGAudioInit",
         testEngines("noinit"),
         E_FAIL,
         {{"One or more DLL functions not found\n", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageCapture capture;
        // Each case points the engine search at its own directory and records the messages shown
        // while the filter is created.
        EngineDir engines(c.dir);
        HRESULT hr = S_OK;
        const std::unique_ptr<BaseFilter> filter = AudioFilter::CreateInstance(&hr);
        EXPECT_EQ(hr, c.result);
        EXPECT_EQ(filter != nullptr, c.result == S_OK);
        EXPECT_EQ(capture.messages, c.messages);
        if (filter) {
            EXPECT_EQ(filter->Name(), "Helvane MPEG Audio Encoder");
            EXPECT_EQ(filter->ClassId().toString(), "E6A3558A-932A-4720-97D6-DC5EDA03A3F7");
            EXPECT_EQ(filter->GetPin(0)->Name(), "Audio Input");
            EXPECT_EQ(filter->GetPin(1)->Name(), "Audio Output");
            std::vector<CLSID> pages;
            ASSERT_EQ(filter->GetPages(&pages), S_OK);
            EXPECT_EQ(pages, std::vector<CLSID>{CLSID_AudioFilterProp});
        }
    }
}

TEST(AudioFilter, TakesPcmAudioOnly) {
    const auto filter = makeFilter();
    ASSERT_TRUE(filter);
    const struct {
        const char* name;
        MediaType type;
        HRESULT result;
    } cases[] = {
        {"PCM stereo", pcmType(2, 44100), S_OK},
        {"PCM mono", pcmType(1, 22050), S_OK},
        {"MPEG audio", MediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload), S_FALSE},
        {"video with the PCM subtype", MediaType(MEDIATYPE_Video, MEDIASUBTYPE_PCM), S_FALSE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filter->CheckInputType(&c.type), c.result) << c.name;
}

TEST(AudioFilter, OffersMpegAudioOfTheSettingsOnceTheInputIsConnected) {
    const auto filter = makeFilter();
    ASSERT_TRUE(filter);
    MediaType type;
    // Before the input has a type, every position gives E_UNEXPECTED; once it is connected,
    // negative positions are invalid and only position 0 exists.
    EXPECT_EQ(filter->GetMediaType(0, &type), E_UNEXPECTED);
    EXPECT_EQ(filter->GetMediaType(-1, &type), E_UNEXPECTED);
    ASSERT_EQ(filter->Input()->ReceiveConnection(nullptr, pcmType(2, 48000)), S_OK);
    EXPECT_EQ(filter->GetMediaType(-1, &type), E_INVALIDARG);
    EXPECT_EQ(filter->GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
    const struct {
        const char* name;
        brandol::AudioSettings settings;
        uint16_t layerBit;
        uint16_t channels;
    } cases[] = {
        {"layer 2 stereo", settings(2, 224, 0), ACM_MPEG_LAYER2, 2},
        {"layer 1 dual", settings(1, 384, 2), ACM_MPEG_LAYER1, 2},
        {"layer 3 mono", settings(3, 128, 3), ACM_MPEG_LAYER3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are read at each call, so the guard alone changes the offered type without
        // reconnecting; the rate stays the input's 48000, mode 3 gives one channel, and the bit
        // rate goes from kbit/s to bit/s.
        SettingsGuard guard(c.settings);
        ASSERT_EQ(filter->GetMediaType(0, &type), S_OK);
        EXPECT_EQ(type.majorType, MEDIATYPE_Audio);
        EXPECT_EQ(type.subType, MEDIASUBTYPE_MPEG1AudioPayload);
        const auto mwf = type.formatAs<MPEG1WAVEFORMAT>();
        ASSERT_TRUE(mwf);
        EXPECT_EQ(mwf->fwHeadLayer, c.layerBit);
        EXPECT_EQ(mwf->wfx.nChannels, c.channels);
        EXPECT_EQ(mwf->wfx.nSamplesPerSec, 48000u);
        EXPECT_EQ(mwf->dwHeadBitrate, uint32_t(c.settings.bitRate) * 1000);
    }
}

TEST(AudioFilter, AsksForTwentyBuffersOf8192Bytes) {
    const auto filter = makeFilter();
    ASSERT_TRUE(filter);
    RefPtr<MemAllocator> allocator = MemAllocator::create();
    // Asks for one 100-byte buffer; the filter raises this to 20 buffers of at least 8192 bytes.
    ALLOCATOR_PROPERTIES request{1, 100, 1, 0};
    ASSERT_EQ(filter->DecideBufferSize(allocator.get(), &request), S_OK);
    ALLOCATOR_PROPERTIES granted{};
    ASSERT_EQ(allocator->GetProperties(&granted), S_OK);
    EXPECT_EQ(granted.cBuffers, 20);
    EXPECT_GE(granted.cbBuffer, 8192);
}

TEST(AudioFilter, EngineGetsTheBlocksAndTheWholeInputIsEncodedAtTheEnd) {
    const struct {
        const char* name;
        brandol::AudioSettings settings;
        int channels, rate;
        std::vector<size_t> samples; // bytes per input sample
        std::string log;
    } cases[] = {
        // The last 784 bytes are less than a block: they still come, padded.
        {"layer 2 stereo, a partial block last",
         settings(2, 224, 0),
         2,
         44100,
         {3000, 3000, 4000},
         "init\nencode c:\\out.mpa layer 2 rate 224 mode 0 wave 2 2 2 44100 0 callbacks 1\n"
         "request 2304 -> 4608\nrequest 2304 -> 4608\nrequest 2304 -> 784\n"
         "request 2304 -> 0\nend\n"},
        {"layer 1 mono, whole blocks",
         settings(1, 192, 3),
         1,
         32000,
         {768, 768},
         "init\nencode c:\\out.mpa layer 1 rate 192 mode 3 wave 1 2 2 32000 0 callbacks 1\n"
         "request 384 -> 768\nrequest 384 -> 768\nrequest 384 -> 0\nend\n"},
    };
    // Layer 2 stereo: a block is 2 bytes × 2 channels × 1152 = 4608 bytes, logged as 2304 samples,
    // so the 10000 input bytes are two blocks and 784. Layer 1 mono: 2 × 1 × 384 = 768 bytes, so
    // 1536 bytes are two whole blocks.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsGuard guard(c.settings);
        Connected graph(c.channels, c.rate);
        ASSERT_TRUE(graph.filter);
        // Drops what earlier cases logged; the init and encode calls of this case come with Run.
        takeEngineLog();
        ASSERT_EQ(graph.filter->Run(0), S_OK);
        std::vector<uint8_t> input;
        for (size_t n : c.samples) {
            const std::vector<uint8_t> bytes = counting(n, int(input.size()));
            input.insert(input.end(), bytes.begin(), bytes.end());
            ASSERT_EQ(graph.receive(bytes), S_OK);
        }
        // The checks that follow expect EndOfStream to return only once the engine has drained the
        // ring and ended.
        ASSERT_TRUE(endsWithin([&] { return graph.filter->Input()->EndOfStream(); }));
        EXPECT_FALSE(graph.filter->engineRunning());
        EXPECT_EQ(takeEngineLog(), c.log);
        const brandol::ParameterBlock& p = graph.filter->parameterBlock();
        EXPECT_STREQ(p.outputName, "c:\\out.mpa");
        EXPECT_EQ(p.callbackMode, 1);
        EXPECT_EQ(p.requestSamples, &AudioFilter::requestSamples);
        EXPECT_EQ(p.output, &AudioFilter::output);
        EXPECT_EQ(p.callbackContext, graph.filter.get());

        // Every byte came out, the last block padded with silence, before the end of stream.
        std::lock_guard lock(graph.collector.m_mutex);
        const size_t block = p.wave->bytesPerSample * size_t(p.wave->channels) *
                             (c.settings.layer == 1 ? 384 : 1152);
        std::vector<uint8_t> expected = input;
        // Rounds up to whole blocks: 10000 bytes with 4608-byte blocks become 13824, the last 3824
        // of them zero.
        expected.resize((input.size() + block - 1) / block * block, 0);
        EXPECT_EQ(graph.collector.bytes, expected);
        EXPECT_TRUE(graph.collector.ended);
        EXPECT_FALSE(graph.collector.dataAfterEnd);
        EXPECT_FALSE(graph.collector.timed);
        EXPECT_FALSE(graph.collector.syncPoints);
    }
}

TEST(AudioFilter, OutputGoesDownstreamInSamplesOfAtMost8192Bytes) {
    Connected graph;
    ASSERT_TRUE(graph.filter);
    ASSERT_EQ(graph.filter->Pause(), S_OK);
    // Paused, the filter has delivery buffers for output to fill; 20000 bytes cover every case's
    // count times element size.
    const std::vector<uint8_t> bytes(20000, 0x55);
    const struct {
        int elementSize, count;
        std::vector<long> sizes;
    } cases[] = {
        {1, 20000, {8192, 8192, 3616}},
        {3, 5000, {8190, 6810}}, // 2730 whole elements per sample
        {1, 0, {}},
        {8193, 1, {}}, // an element larger than a sample cannot go
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elementSize);
        // output packs whole elements into samples of at most 8192 bytes and gives 0, or 1 when
        // one element cannot fit; elements of 3 bytes give 8192 / 3 = 2730 per sample, so 5000 of
        // them make 8190 then 6810 bytes.
        EXPECT_EQ(AudioFilter::output(graph.filter.get(), bytes.data(), c.elementSize, c.count),
                  c.elementSize > 8192 ? 1 : 0);
        std::lock_guard lock(graph.collector.m_mutex);
        // Taking the sizes empties them, so each case sees only its own samples.
        EXPECT_EQ(std::exchange(graph.collector.sizes, {}), c.sizes);
    }
    // Stopped: no delivery buffer, the rest is dropped and the engine told.
    ASSERT_EQ(graph.filter->Stop(), S_OK);
    EXPECT_EQ(AudioFilter::output(graph.filter.get(), bytes.data(), 1, 100), 1);
}

// With nobody reading the ring, a sample that does not fit must not hold the streaming thread
// (and a stop, which needs the receive lock) for the 300-second limit.
TEST(AudioFilter, StopEndsPromptlyWhateverTheEngineIsDoing) {
    const struct {
        const char* name;
        brandol::AudioSettings settings;
        std::string log;
    } cases[] = {
        {"engine waiting for samples", settings(2, 224, 0), "request 2304 -> 0\nend\n"},
        {"engine ended at once", settings(0, 224, 0), ""},
    };
    // With the engine waiting, the stop must answer its pending request with 0, and the log ends
    // in that request and end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsGuard guard(c.settings);
        Connected graph;
        ASSERT_TRUE(graph.filter);
        ASSERT_EQ(graph.filter->Run(0), S_OK);
        // 1.2 MB: more than the ring holds unless the engine reads.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(endsWithin([&] { return graph.receive(std::vector<uint8_t>(400000)); }));
        // Drops the log up to now, so only what the stop brings about remains to compare.
        takeEngineLog();
        ASSERT_TRUE(endsWithin([&] { return graph.filter->Stop(); }));
        EXPECT_FALSE(graph.filter->engineRunning());
        const std::string log = takeEngineLog();
        // Only the tail as long as the expected text is compared, as any number of requests may
        // come before the stop; an empty expectation holds whatever was logged.
        EXPECT_EQ(log.substr(log.size() - std::min(log.size(), c.log.size())), c.log);
    }
}

TEST(AudioFilter, FlushEndsTheEngineAndTheStreamGoesOnAfterIt) {
    SettingsGuard guard(settings(2, 224, 0));
    Connected graph;
    ASSERT_TRUE(graph.filter);
    ASSERT_EQ(graph.filter->Run(0), S_OK);
    // 4608 bytes are exactly one layer 2 stereo block, so the engine can take it whole.
    ASSERT_EQ(graph.receive(counting(4608)), S_OK);
    // The engine has taken the block and waits for the next one.
    const auto waitingSince = std::chrono::steady_clock::now();
    // Polls every 5 ms, up to kPatience, for the fill to reach 0.
    while (graph.filter->exchange().fill() != 0 &&
           std::chrono::steady_clock::now() - waitingSince < kPatience)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(endsWithin([&] { return graph.filter->Input()->BeginFlush(); }));
    EXPECT_FALSE(graph.filter->engineRunning());
    takeEngineLog();
    // EndFlush starts a fresh engine run, which is why the log below begins again with init and
    // encode.
    ASSERT_EQ(graph.filter->Input()->EndFlush(), S_OK);
    EXPECT_TRUE(graph.filter->engineRunning());
    {
        std::lock_guard lock(graph.collector.m_mutex);
        // Drops the first block's output, so only what comes after the flush is compared.
        graph.collector.bytes.clear();
    }
    const std::vector<uint8_t> after(1000, 7);
    ASSERT_EQ(graph.receive(after), S_OK);
    ASSERT_TRUE(endsWithin([&] { return graph.filter->Input()->EndOfStream(); }));
    EXPECT_EQ(takeEngineLog(),
              "init\nencode c:\\out.mpa layer 2 rate 224 mode 0 wave 2 2 2 44100 0 callbacks 1\n"
              "request 2304 -> 1000\nrequest 2304 -> 0\nend\n");
    std::vector<uint8_t> expected = after;
    // 1000 bytes of 7, padded with zeros to one 4608-byte block.
    expected.resize(4608, 0);
    std::lock_guard lock(graph.collector.m_mutex);
    EXPECT_EQ(graph.collector.bytes, expected);
}

} // namespace
