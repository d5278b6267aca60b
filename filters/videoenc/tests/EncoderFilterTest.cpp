// The encoder filter in-process with the real engine library of the build tree: binding, the
// types it takes, the parameter block it builds, the hand-over with the engine thread and the
// chunking of the engine's output.
#include "filters/Allocator.h"
#include "filters/EngineTestSupport.h"
#include "filters/Uuids.h"
#include "m2vEncoderFilter.h"
#include "platform/ShowMessage.h"

#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace filters;
using namespace vorant;
using namespace std::chrono_literals;

namespace {

constexpr auto kPatience = 30s; // for conditions that come at once unless the machine is loaded

// The engine directories the tests bind are under this path.
QString buildDir() {
    return qEnvironmentVariable("TUVO_BUILD_DIR");
}

using filters::test::EngineDir;
using filters::test::Message;
using filters::test::MessageCapture;

// Restores the module's settings after a test that changes them.
class SettingsGuard {
public:
    // Copies the settings at construction and writes them back in the destructor, so a test
    // stopped by a failed ASSERT still restores them.
    SettingsGuard() : m_saved(encoderSettings()) {}
    ~SettingsGuard() { setEncoderSettings(m_saved); }

private:
    EncoderSettings m_saved;
};

// AvgTimePerFrame is in 100-ns units, so 400000 is 40 ms. The default image size is width × height
// × bits / 8, for example 352 × 288 YUY2 gives 202752 bytes.
MediaType videoType(const Guid& subtype, int width, int height, uint32_t imageSize = 0) {
    VIDEOINFOHEADER info{};
    info.AvgTimePerFrame = 400000;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    // Every subtype other than YUY2 gets 24 bits, including the RGB32 type that the input check
    // refuses.
    info.bmiHeader.biBitCount = subtype == MEDIASUBTYPE_YUY2 ? 16 : 24;
    info.bmiHeader.biSizeImage =
        imageSize ? imageSize : uint32_t(width * height * info.bmiHeader.biBitCount / 8);
    MediaType mt(MEDIATYPE_Video, subtype);
    mt.setFormatBlock(FORMAT_VideoInfo, info);
    return mt;
}

// Stands downstream and keeps the size of every sample; while closed, a delivery waits.
class Collector final : public InputPin {
public:
    Collector() : InputPin(nullptr, &m_lock, "collector") {}
    HRESULT CheckMediaType(const MediaType& type) override {
        return type.majorType == MEDIATYPE_Video ? S_OK : S_FALSE;
    }
    HRESULT Receive(MediaSample* sample) override {
        // A delivery into a closed collector sets m_held and notifies, so waitUntilHolding sees it
        // blocked. It then waits for setOpen(true), holding the filter's output thread for that
        // long.
        std::unique_lock lock(m_mutex);
        m_held = !m_open;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
        m_held = false;
        sizes.push_back(sample->GetActualDataLength());
        m_changed.notify_all();
        return S_OK;
    }
    HRESULT EndOfStream() override { return S_OK; }
    void setOpen(bool open) {
        std::lock_guard lock(m_mutex);
        m_open = open;
        m_changed.notify_all();
    }
    std::vector<long> takeSizes() {
        std::lock_guard lock(m_mutex);
        // Swapping in an empty list means each check sees only the deliveries since the previous
        // call.
        return std::exchange(sizes, {});
    }
    // Until a delivery waits for the collector to open.
    bool waitUntilHolding() {
        std::unique_lock lock(m_mutex);
        // Returns false when no delivery blocks within kPatience.
        return m_changed.wait_for(lock, kPatience, [&] { return m_held; });
    }

private:
    CritSec m_lock;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    bool m_held = false;
    std::vector<long> sizes;
};

std::unique_ptr<M2VDSEncodeFilter> makeEncoder() {
    // The engine directory setting lives only until this function returns, which covers the
    // binding in CreateInstance.
    EngineDir engines(buildDir() + "/lib/engines");
    // Starts at E_FAIL so the check below fails if the factory leaves the result unset.
    HRESULT hr = E_FAIL;
    std::unique_ptr<BaseFilter> filter = M2VDSEncodeFilter::CreateInstance(&hr);
    EXPECT_EQ(hr, S_OK);
    // The factory returns the base type; the tests need the filter's own members.
    return std::unique_ptr<M2VDSEncodeFilter>(static_cast<M2VDSEncodeFilter*>(filter.release()));
}

// An encoder with both pins connected, the input taking `type`.
struct Connected {
    std::unique_ptr<M2VDSEncodeFilter> filter = makeEncoder();
    Collector collector;
    explicit Connected(const MediaType& type) {
        // A failed makeEncoder has already failed an expectation; each test also asserts on the
        // filter.
        if (!filter)
            return;
        EXPECT_EQ(filter->Input()->ReceiveConnection(nullptr, type), S_OK);
        EXPECT_EQ(filter->Output()->Connect(&collector), S_OK);
    }
    ~Connected() {
        // Opens the collector before Stop, so a delivery held in Collector::Receive can end and
        // the engine thread can be joined.
        collector.setOpen(true);
        if (filter)
            filter->Stop();
    }
};

RefPtr<MediaSample> frameSample(long size, uint8_t value) {
    // Every byte holds `value` and the actual length is the whole buffer.
    RefPtr<MediaSample> sample = MediaSample::create(size);
    uint8_t* data = nullptr;
    sample->GetPointer(&data);
    std::fill(data, data + size, value);
    sample->SetActualDataLength(size);
    return sample;
}

TEST(EncoderFilterConstruction, BindsTheEngineOrFailsWithItsMessage) {
    QTemporaryDir empty;
    const struct {
        const char* name;
        QString dir;
        HRESULT result;
        std::vector<Message> messages;
    } cases[] = {
        {"engine present", buildDir() + "/lib/engines", S_OK, {}},
        {"no engine library", empty.path(), E_FAIL, {{"vorant.dll not found!\n", ""}}},
        {"engine without m2v_EncoderWindow",
         buildDir() + "/lib/engines-test/no-window",
         E_FAIL,
         {{"One or more DLL functions not found\n", ""}}},
    };
    // Each case captures the messages shown during construction and points the engine lookup at
    // its own directory.
    for (const auto& c : cases) {
        MessageCapture capture;
        EngineDir engines(c.dir);
        // Starts at S_OK so the failing cases prove that the factory sets E_FAIL.
        HRESULT hr = S_OK;
        const std::unique_ptr<BaseFilter> filter = M2VDSEncodeFilter::CreateInstance(&hr);
        EXPECT_EQ(hr, c.result) << c.name;
        EXPECT_EQ(filter != nullptr, c.result == S_OK) << c.name;
        EXPECT_EQ(capture.messages, c.messages) << c.name;
        if (filter) {
            EXPECT_EQ(filter->Name(), "Helvane MPEG Video Encoder");
            // The text form of CLSID_M2VDSEncodeFilter.
            EXPECT_EQ(filter->ClassId().toString(), "EFD8A271-7391-11D4-8807-00E018A8539A");
            EXPECT_EQ(filter->GetPin(0)->Name(), "Video Input Pin");
            EXPECT_EQ(filter->GetPin(1)->Name(), "Video Output Pin");
            EXPECT_EQ(static_cast<M2VDSEncodeFilter*>(filter.get())->QueryVendorInfo(),
                      "Helvane IT GmbH");
        }
    }
}

TEST(EncoderFilter, TakesYuy2AndRgb24OfAnySizeOnly) {
    const auto filter = makeEncoder();
    ASSERT_TRUE(filter);
    const struct {
        const char* name;
        MediaType type;
        HRESULT result;
    } cases[] = {
        {"YUY2", videoType(MEDIASUBTYPE_YUY2, 352, 288), S_OK},
        {"RGB24", videoType(MEDIASUBTYPE_RGB24, 720, 576), S_OK},
        {"odd RGB24", videoType(MEDIASUBTYPE_RGB24, 7, 3), S_OK},
        {"RGB32", videoType(MEDIASUBTYPE_RGB32, 352, 288), S_FALSE},
        {"audio", MediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM), S_FALSE},
    };
    // RGB32 and audio come after odd RGB24 and are refused, so the info keeps the 7 × 3 format.
    for (const auto& c : cases)
        EXPECT_EQ(filter->CheckInputType(&c.type), c.result) << c.name;
    // The last accepted type's format is the video info.
    VIDEOINFOHEADER* info = nullptr;
    ASSERT_EQ(filter->getVideoInfoHeader(&info), S_OK);
    EXPECT_EQ(info->bmiHeader.biWidth, 7);
}

TEST(EncoderFilter, ParameterBlockFollowsSettingsAndInput) {
    SettingsGuard guard;
    const struct {
        const char* name;
        EncoderSettings settings;
        int height;
        int32_t frameRate;                           // offset 152
        int32_t progressive, fastSearch, wideSearch; // offsets 0, 52, 60
    } cases[] = {
        {"VCD, 240 lines", {1, 1, 1150000, 12, 3, 3, 1, 25, 0}, 240, 29970, 1, 1, 0},
        {"VCD, 288 lines", {1, 1, 1150000, 12, 3, 3, 1, 25, 0}, 288, 25000, 1, 1, 0},
        {"Custom, 240 lines", {2, 0, 4000000, 15, 3, 3, 2, 30, 0}, 240, 30000, 1, 0, 0},
        {"motion estimation 3", {1, 0, 1150000, 12, 3, 3, 3, 25, 0}, 288, 25000, 1, 0, 1},
        // Interlaced leaves offsets 0, 52 and 60 as m2v_EncoderInit put them.
        {"interlaced", {1, 0, 1150000, 12, 3, 3, 3, 50, 1}, 288, 50000, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setEncoderSettings(c.settings);
        Connected graph(videoType(MEDIASUBTYPE_YUY2, 352, c.height));
        ASSERT_TRUE(graph.filter);
        // Pause starts streaming, which builds the block; the block is read after Stop, while no
        // engine thread runs.
        ASSERT_EQ(graph.filter->Pause(), S_OK);
        ASSERT_EQ(graph.filter->Stop(), S_OK);
        const ParameterBlock* p = graph.filter->parameterBlock();
        ASSERT_TRUE(p);
        // The rate field holds the set rate × 1000, except in the first VCD case, where the
        // 240-line input gives 29970.
        EXPECT_EQ(at(*p, 152), c.frameRate);
        EXPECT_EQ(at(*p, 0), c.progressive);
        EXPECT_EQ(at(*p, 52), c.fastSearch);
        EXPECT_EQ(at(*p, 60), c.wideSearch);
        EXPECT_EQ(at(*p, 24), c.settings.mpegVersion);
        EXPECT_EQ(at(*p, 28), c.settings.profile);
        EXPECT_EQ(at(*p, 32), c.settings.bitRate);
        EXPECT_EQ(at(*p, 108), 352);
        EXPECT_EQ(at(*p, 112), c.height);
        // Offsets 116 and 120 hold half the width and half the height: 352 / 2 = 176, and 240 or
        // 288 halved.
        EXPECT_EQ(at(*p, 116), 176);
        EXPECT_EQ(at(*p, 120), c.height / 2);
        EXPECT_EQ(at(*p, 140), c.settings.interlaced);
        EXPECT_EQ(at(*p, 144), c.settings.interlaced);
        EXPECT_FALSE(graph.filter->engineRunning());
    }
}

TEST(EncoderFilter, WriteStreamCutsTheOutputIntoImageSizedSamples) {
    // 10000 bytes of element size 1 into samples of the output info's 4096-byte image size.
    Connected graph(videoType(MEDIASUBTYPE_YUY2, 32, 64, 4096));
    ASSERT_TRUE(graph.filter);
    ASSERT_EQ(graph.filter->Pause(), S_OK);
    const std::vector<uint8_t> bytes(10000, 0x55);
    // The call returns 0 while samples can be delivered. The 10000 bytes split as 4096 + 4096 +
    // 1808.
    EXPECT_EQ(M2VDSEncodeFilter::writeStream(graph.filter.get(), bytes.data(), 1, 10000), 0);
    EXPECT_EQ(graph.collector.takeSizes(), (std::vector<long>{4096, 4096, 1808}));
    // Elements of 3 bytes: 1365 whole elements (4095 bytes) per sample.
    EXPECT_EQ(M2VDSEncodeFilter::writeStream(graph.filter.get(), bytes.data(), 3, 3000), 0);
    // 3000 elements of 3 bytes are 9000 bytes: 4095 + 4095 + 810.
    EXPECT_EQ(graph.collector.takeSizes(), (std::vector<long>{4095, 4095, 810}));
    // Stopped: no delivery buffer, the rest is dropped and the engine told.
    ASSERT_EQ(graph.filter->Stop(), S_OK);
    EXPECT_EQ(M2VDSEncodeFilter::writeStream(graph.filter.get(), bytes.data(), 1, 10000), 1);
    EXPECT_TRUE(graph.collector.takeSizes().empty());
}

TEST(EncoderFilter, SecondReceiveWaitsUntilTheEngineTookTheFirst) {
    SettingsGuard guard;
    // Intra-only pictures, written as soon as the encoder lets them go; a closed collector
    // holds the engine in its output callback.
    setEncoderSettings({2, 6, 4000000, 12, 3, 3, 1, 25, 0});
    const long frameBytes = 64 * 48 * 2;
    Connected graph(videoType(MEDIASUBTYPE_YUY2, 64, 48));
    ASSERT_TRUE(graph.filter);
    graph.collector.setOpen(false);
    ASSERT_EQ(graph.filter->Run(0), S_OK);
    ASSERT_TRUE(graph.filter->engineRunning());
    // Counts the frames handed over and gives each one a distinct fill: 16, 32, 48.
    int frames = 0;
    auto receive = [&] {
        return graph.filter->Input()->Receive(
            frameSample(frameBytes, uint8_t(16 * ++frames)).get());
    };
    ASSERT_EQ(receive(), S_OK);
    ASSERT_EQ(receive(), S_OK);
    // The engine waits downstream with the last frame taken or in the slot: the next Receive
    // waits for the slot (or for the stream lock the output holds) until the engine goes on.
    ASSERT_TRUE(graph.collector.waitUntilHolding());
    auto second = std::async(std::launch::async, receive);
    // Still waiting after 300 ms shows the call is blocked rather than finished.
    EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout);
    graph.collector.setOpen(true);
    ASSERT_EQ(second.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(second.get(), S_OK);
    // The end of the stream lets the engine write every picture and the end code.
    EXPECT_EQ(graph.filter->Input()->EndOfStream(), S_OK);
    EXPECT_FALSE(graph.filter->engineRunning());
    // The three frames as three pictures plus the end code give at least four samples.
    EXPECT_GE(graph.collector.takeSizes().size(), size_t(frames) + 1);
}

TEST(EncoderFilter, StoppingWithoutEngineThreadReturns) {
    const struct {
        const char* name;
        bool started;
    } cases[] = {{"never started", false}, {"engine ended by the end of the stream", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connected graph(videoType(MEDIASUBTYPE_RGB24, 352, 288));
        ASSERT_TRUE(graph.filter);
        if (c.started) {
            ASSERT_EQ(graph.filter->Run(0), S_OK);
            ASSERT_EQ(graph.filter->Input()->EndOfStream(), S_OK);
            ASSERT_FALSE(graph.filter->engineRunning());
        }
        // Run on another thread, so a stop that hangs fails after kPatience instead of blocking
        // the test run. Stop is called only if StopStreaming succeeded.
        auto stop = std::async(std::launch::async, [&] {
            const HRESULT streaming = graph.filter->StopStreaming();
            return SUCCEEDED(streaming) ? graph.filter->Stop() : streaming;
        });
        ASSERT_EQ(stop.wait_for(kPatience), std::future_status::ready);
        EXPECT_EQ(stop.get(), S_OK);
    }
}

TEST(EncoderFilter, ReceiveAfterTheEngineEndedRefusesTheFrame) {
    Connected graph(videoType(MEDIASUBTYPE_YUY2, 64, 48));
    ASSERT_TRUE(graph.filter);
    ASSERT_EQ(graph.filter->Run(0), S_OK);
    ASSERT_EQ(graph.filter->Input()->EndOfStream(), S_OK);
    // The engine ended at EndOfStream, so the frame is refused with S_FALSE.
    EXPECT_EQ(graph.filter->Receive(frameSample(64 * 48 * 2, 0).get()), S_FALSE);
}

TEST(EncoderFilter, OffersItsInterfacesAndPages) {
    SettingsGuard guard;
    const auto filter = makeEncoder();
    ASSERT_TRUE(filter);
    void* object = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IVideoEncoderSettings, &object), S_OK);
    // Goes through the interface, then checks the module's settings directly; the guard restores
    // them.
    EXPECT_EQ(static_cast<IVideoEncoderSettings*>(object)->SetEncoderSettings(2, 0, 3000000, 15, 4,
                                                                              5, 2, 30, 1),
              S_OK);
    EXPECT_EQ(encoderSettings(), (EncoderSettings{2, 0, 3000000, 15, 4, 5, 2, 30, 1}));
    ASSERT_EQ(filter->QueryInterface(IID_IVideoInfo, &object), S_OK);
    VIDEOINFOHEADER* info = nullptr;
    ASSERT_EQ(static_cast<IVideoInfo*>(object)->getVideoInfoHeader(&info), S_OK);
    // With no input connected these are the filter's own starting values of the video info.
    EXPECT_EQ(info->dwBitRate, 5000u);
    EXPECT_EQ(info->AvgTimePerFrame, 3600);
    EXPECT_EQ(info->bmiHeader.biBitCount, 24);
    std::vector<CLSID> pages;
    ASSERT_EQ(filter->GetPages(&pages), S_OK);
    // The property page comes first, then the options page.
    EXPECT_EQ(pages, (std::vector<CLSID>{CLSID_VideoPropertyPage, CLSID_VideoOptionsPage}));
}

} // namespace
