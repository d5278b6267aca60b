// The filter driven in-process against the real engine library of the build tree.
#include "Ac3AudioDecoder.h"
#include "Ac3Media.h"
#include "filters/Allocator.h"
#include "filters/EngineTestSupport.h"
#include "filters/Uuids.h"
#include "platform/ShowMessage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace filters;
using namespace dorvane;

namespace {

// Every engine path below is built from this root, so the variable must name the build tree that
// holds both the real engine folder and the engine-test variants.
QString buildDir() {
    return qEnvironmentVariable("TUVO_BUILD_DIR");
}
// The folder of the real engine library; the construction test swaps it for an empty folder or a
// test variant to make binding fail.
QString engineFolder() {
    return buildDir() + "/lib/engines";
}

using filters::test::EngineDir;
using filters::test::Message;
using filters::test::MessageCapture;

// The AC-3 input type with six channels at `rate`; byte rate and bits per sample are left 0 and
// block align is 1, so only the tag, channel count and rate carry meaning here.
MediaType ac3Type(uint32_t rate) {
    MediaType mt(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3);
    mt.setFormatBlock(FORMAT_WaveFormatEx,
                      WAVEFORMATEX{WAVE_FORMAT_DOLBY_AC3, 6, rate, 0, 1, 0, 0});
    return mt;
}

// A 16-bit PCM type: block align is channels × 2 bytes and the byte rate is rate × align, e.g.
// stereo at 48000 Hz gives align 4 and 192000 bytes/s.
MediaType pcmType(uint16_t channels, uint32_t rate) {
    MediaType mt(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    const uint16_t align = uint16_t(channels * 2);
    mt.setFormatBlock(FORMAT_WaveFormatEx,
                      WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, 16, 0});
    return mt;
}

// The engine folder only matters while CreateInstance runs: `engines` goes out of scope before the
// decoder is returned, yet the decoder is still used afterwards, so the engine is bound at
// construction.
std::unique_ptr<Ac3AudioDecoder> makeDecoder() {
    EngineDir engines(engineFolder());
    // Starting at E_FAIL means a CreateInstance that never writes `hr` fails the expectation
    // instead of passing by accident.
    HRESULT hr = E_FAIL;
    std::unique_ptr<BaseFilter> filter = Ac3AudioDecoder::CreateInstance(&hr);
    EXPECT_EQ(hr, S_OK);
    // On failure the null pointer passes through unchanged; callers catch it with ASSERT_TRUE.
    return std::unique_ptr<Ac3AudioDecoder>(static_cast<Ac3AudioDecoder*>(filter.release()));
}

// Connects the input pin with no upstream pin and an AC-3 type at `rate`, which Transform,
// GetMediaType and DecideBufferSize depend on; a null decoder is returned as is.
std::unique_ptr<Ac3AudioDecoder> connectedDecoder(uint32_t rate = 48000) {
    auto decoder = makeDecoder();
    if (decoder) {
        EXPECT_EQ(decoder->Input()->ReceiveConnection(nullptr, ac3Type(rate)), S_OK);
    }
    return decoder;
}

// A DVD audio sample: the 4-byte substream header, then `payload`.
RefPtr<MediaSample> dvdSample(const QByteArray& payload) {
    // The buffer is exactly header plus payload, so an empty payload gives a header-only sample of
    // 4 bytes.
    RefPtr<MediaSample> sample = MediaSample::create(long(payload.size()) + 4);
    uint8_t* data = nullptr;
    sample->GetPointer(&data);
    const uint8_t header[4] = {0x80, 0x01, 0x00, 0x01};
    std::memcpy(data, header, 4);
    std::memcpy(data + 4, payload.constData(), size_t(payload.size()));
    sample->SetActualDataLength(long(payload.size()) + 4);
    return sample;
}

// The HRESULT of one Transform call and the PCM it wrote; `pcm` stays empty unless the result is
// S_OK.
struct Output {
    HRESULT hr;
    std::vector<int16_t> pcm;
};

// Each call gets a fresh output buffer of kOutputSampleSize bytes; on S_OK its actual length is
// halved into 16-bit samples, e.g. 6144 bytes become 3072 samples.
Output transform(Ac3AudioDecoder& decoder, MediaSample* in) {
    RefPtr<MediaSample> out = MediaSample::create(kOutputSampleSize);
    const HRESULT hr = decoder.Transform(in, out.get());
    Output result{hr, {}};
    if (hr == S_OK) {
        uint8_t* data = nullptr;
        out->GetPointer(&data);
        result.pcm.resize(size_t(out->GetActualDataLength()) / 2);
        std::memcpy(result.pcm.data(), data, result.pcm.size() * 2);
    }
    return result;
}

// The fixture makes the ffmpeg media once for the whole suite and shares it through `s_media`; it
// is deleted only after the last test of the suite.
class Ac3Decoder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_media = new ac3test::Media;
        ASSERT_TRUE(s_media->make());
    }
    static void TearDownTestSuite() {
        delete s_media;
        s_media = nullptr;
    }
    static QByteArray fileBytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // 192000 bit/s is 24000 bytes/s, and a 1536-sample AC-3 frame at 48 kHz lasts 32 ms, so 24000
    // × 0.032 = 768 bytes per frame.
    static constexpr int kFrameBytes = 768;   // 192 kbit/s at 48 kHz
    static constexpr int kPcmPerFrame = 6144; // bytes: 1536 stereo 16-bit frames
    static ac3test::Media* s_media;
};
ac3test::Media* Ac3Decoder::s_media = nullptr;

// Each sample is doubled and then clamped to ±32676: 16338 doubles exactly to the bound, 16339
// would give 32678 and is clamped, and the int16 extremes 32767 and -32768 clamp to the same
// symmetric bound.
TEST(Ac3DecoderLevel, DoublingIsLimitedTo32676) {
    const struct {
        int16_t in;
        int16_t out;
    } cases[] = {{16338, 32676}, {16339, 32676}, {-16339, -32676}, {1000, 2000},
                 {-1000, -2000}, {0, 0},         {32767, 32676},   {-32768, -32676}};
    for (const auto& c : cases) {
        int16_t s = c.in;
        // Works in place on a count of samples; here the count is 1.
        DoubleLevel(&s, 1);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

// Each case points the engine folder somewhere and checks the result, the filter and the captured
// messages together: a missing library reports one ERROR message naming it, while an engine
// without GetCorkscrewRead fails with no message at all.
TEST(Ac3DecoderConstruction, BindsTheEngineOrFailsWithItsMessage) {
    QTemporaryDir empty;
    const struct {
        const char* name;
        QString dir;
        HRESULT result;
        std::vector<Message> messages;
    } cases[] = {
        {"engine present", engineFolder(), S_OK, {}},
        {"no engine library",
         empty.path(),
         E_FAIL,
         {{"Load library dorvane.dll fail...", "ERROR"}}},
        {"engine without GetCorkscrewRead",
         buildDir() + "/lib/engines-test/no-corkscrew",
         E_FAIL,
         {}},
    };
    for (const auto& c : cases) {
        // A fresh capture per case, so messages of one case never show up in the next case's
        // comparison.
        MessageCapture capture;
        EngineDir engines(c.dir);
        HRESULT hr = S_OK;
        const std::unique_ptr<BaseFilter> filter = Ac3AudioDecoder::CreateInstance(&hr);
        EXPECT_EQ(hr, c.result) << c.name;
        // A filter must come back exactly when the result is S_OK, and never on failure.
        EXPECT_EQ(filter != nullptr, c.result == S_OK) << c.name;
        EXPECT_EQ(capture.messages, c.messages) << c.name;
        if (filter) {
            EXPECT_EQ(filter->Name(), "Marvost AC3 Audio Decoder(for DVD only)");
            EXPECT_EQ(filter->ClassId().toString(), "516B92E4-E0A8-4F28-8B7E-1AC0557DCDA4");
        }
    }
}

// Counts this process's threads through /proc/self/task; each decoder adds one thread, and the
// engine library stays loaded until the last decoder that uses it is gone.
TEST(Ac3DecoderConstruction, DestructionStopsTheLoopAndUnloadsTheEngine) {
    const auto threads = [] {
        return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    const QByteArray enginePath = (engineFolder() + "/libdorvane.so").toLocal8Bit();
    const qsizetype before = threads();
    {
        auto first = makeDecoder();
        auto second = makeDecoder();
        ASSERT_TRUE(first && second);
        EXPECT_EQ(threads(), before + 2);
        first.reset();
        // RTLD_NOLOAD only returns a handle when the library is already loaded and never loads it;
        // the handle takes a reference, which dlclose gives back.
        void* stillThere = dlopen(enginePath.constData(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(stillThere, nullptr) << "unloaded while another filter uses it";
        if (stillThere)
            dlclose(stillThere);
    }
    // Both decoders are destroyed at the end of the block, so the thread count must be back to
    // where it started and the library must be unloaded.
    EXPECT_EQ(threads(), before);
    EXPECT_EQ(dlopen(enginePath.constData(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// Input checks need no connection; only AC-3 audio with a wave format block passes, at either 48
// or 44.1 kHz.
TEST(Ac3DecoderTypes, InputAndOutputTypes) {
    auto decoder = makeDecoder();
    ASSERT_TRUE(decoder);
    MediaType noFormat(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3);
    const struct {
        const char* name;
        MediaType type;
        HRESULT result;
    } inputs[] = {
        {"AC-3 at 48 kHz", ac3Type(48000), S_OK},
        {"AC-3 at 44.1 kHz", ac3Type(44100), S_OK},
        {"AC-3 without wave format", noFormat, E_INVALIDARG},
        {"PCM", pcmType(2, 48000), E_INVALIDARG},
        {"video major type", MediaType(MEDIATYPE_Video, MEDIASUBTYPE_DOLBY_AC3), E_INVALIDARG},
    };
    for (const auto& c : inputs)
        EXPECT_EQ(decoder->CheckInputType(&c.type), c.result) << c.name;

    // One 100-byte buffer is requested; before the input is connected DecideBufferSize refuses
    // with E_UNEXPECTED.
    ALLOCATOR_PROPERTIES request{1, 100, 1, 0};
    RefPtr<MemAllocator> allocator = MemAllocator::create();
    EXPECT_EQ(decoder->DecideBufferSize(allocator.get(), &request), E_UNEXPECTED);

    // Connecting at 44100 Hz makes the single offered output type take its rate from the input.
    ASSERT_EQ(decoder->Input()->ReceiveConnection(nullptr, ac3Type(44100)), S_OK);
    MediaType offered;
    // Exactly one output type is offered: index 0; a negative index is invalid and index 1 already
    // means the end of the list.
    EXPECT_EQ(decoder->GetMediaType(-1, &offered), E_INVALIDARG);
    EXPECT_EQ(decoder->GetMediaType(1, &offered), VFW_S_NO_MORE_ITEMS);
    ASSERT_EQ(decoder->GetMediaType(0, &offered), S_OK);
    EXPECT_EQ(offered.formatType, FORMAT_WaveFormatEx);
    EXPECT_TRUE(offered.fixedSizeSamples);
    EXPECT_FALSE(offered.temporalCompression);
    // The fixed sample size is one byte more than four 6144-byte frames (24576).
    EXPECT_EQ(offered.sampleSize, 24577u);
    const std::vector<uint8_t> wfx = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1,
                                      2, 0, 4, 0, 16,   0,    0, 0}; // 44100 Hz, 176400 bytes/s
    EXPECT_EQ(offered.format, wfx);

    // CheckTransform compares against the `in` it is given rather than the connected 44.1 kHz
    // type: only stereo PCM at that rate passes.
    const MediaType in = ac3Type(48000);
    const struct {
        const char* name;
        MediaType out;
        HRESULT result;
    } outputs[] = {
        {"stereo PCM at the input's rate", pcmType(2, 48000), S_OK},
        {"another rate", pcmType(2, 44100), VFW_E_TYPE_NOT_ACCEPTED},
        {"mono", pcmType(1, 48000), VFW_E_TYPE_NOT_ACCEPTED},
        {"AC-3", ac3Type(48000), VFW_E_TYPE_NOT_ACCEPTED},
    };
    for (const auto& c : outputs)
        EXPECT_EQ(decoder->CheckTransform(&in, &c.out), c.result) << c.name;

    // Once connected, the request of one 100-byte buffer is overridden: two buffers of at least
    // 24577 bytes are granted.
    EXPECT_EQ(decoder->DecideBufferSize(allocator.get(), &request), S_OK);
    ALLOCATOR_PROPERTIES granted;
    allocator->GetProperties(&granted);
    EXPECT_EQ(granted.cBuffers, 2);
    EXPECT_GE(granted.cbBuffer, 24577);
}

// Samples cut from the stereo file at frame boundaries (or inside a frame) and what each must
// give: its byte count of PCM, continuing the file's expected PCM.
TEST_F(Ac3Decoder, TransformDeliversAtMost24576BytesAndKeepsTheRest) {
    // The payloads are cut from this file and their PCM is compared with ffmpeg's decode of the
    // same file.
    const QByteArray file = fileBytes(s_media->stereo);
    const std::vector<int16_t> expected = ac3test::expectedPcm(s_media->stereo);
    ASSERT_GT(file.size(), 10 * kFrameBytes);
    // Cuts by frame positions that may be fractional: frames(5, 5.5) is bytes 3840 to 4224, half a
    // frame.
    const auto frames = [&](double from, double to) {
        return file.mid(qsizetype(from * kFrameBytes), qsizetype((to - from) * kFrameBytes));
    };
    struct Step {
        QByteArray payload; // after the 4-byte header; empty: a header-only sample
        HRESULT result;
        int pcmBytes;
        bool engineCycle;
    };
    // In the five-frame case, 30720 bytes of PCM are ready but only 24576 are delivered; the next
    // sample, half a frame, brings the remaining 6144 without a new frame completing. A quarter
    // frame (192 bytes) gives S_FALSE but still runs the engine once.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"one frame per sample",
         {{frames(0, 1), S_OK, kPcmPerFrame, true}, {frames(1, 2), S_OK, kPcmPerFrame, true}}},
        {"header only touches no engine",
         {{{}, S_FALSE, 0, false}, {frames(0, 1), S_OK, kPcmPerFrame, true}}},
        {"five frames ready: 24576 bytes now, the rest with the next sample",
         {{frames(0, 5), S_OK, 24576, true},
          {frames(5, 5.5), S_OK, 5 * kPcmPerFrame - 24576, true},
          {frames(5.5, 6), S_OK, kPcmPerFrame, true}}},
        {"a frame split over samples",
         {{frames(0, 0.25), S_FALSE, 0, true},
          {frames(0.25, 1.5), S_OK, kPcmPerFrame, true},
          {frames(1.5, 3), S_OK, 2 * kPcmPerFrame, true}}},
    };
    for (const auto& c : cases) {
        auto decoder = connectedDecoder();
        ASSERT_TRUE(decoder);
        std::vector<int16_t> delivered;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            // Read before the call, so each step checks only its own cycle.
            const uint32_t cycles = decoder->EngineCycles();
            RefPtr<MediaSample> in = dvdSample(step.payload);
            const Output out = transform(*decoder, in.get());
            EXPECT_EQ(out.hr, step.result) << c.name << ", sample " << i;
            EXPECT_EQ(int(out.pcm.size() * 2), step.pcmBytes) << c.name << ", sample " << i;
            EXPECT_EQ(decoder->EngineCycles(), cycles + (step.engineCycle ? 1 : 0))
                << c.name << ", sample " << i;
            delivered.insert(delivered.end(), out.pcm.begin(), out.pcm.end());
        }
        // Only the prefix of the expected PCM that was delivered is compared, so the output must
        // be right from its first sample without having to reach the file's end.
        const std::vector<int16_t> want(expected.begin(),
                                        expected.begin() + std::ptrdiff_t(delivered.size()));
        EXPECT_EQ(ac3test::firstDifference(delivered, want), -1) << c.name;
    }
}

// A 256 KiB payload overflows the input buffer: the sample is refused with S_FALSE and one error
// message, and then a single frame must still decode to the first 3072 samples (6144 bytes), so
// nothing of the refused sample stayed behind.
TEST_F(Ac3Decoder, FullInputBufferRefusesTheSampleAndStreamingGoesOn) {
    auto decoder = connectedDecoder();
    ASSERT_TRUE(decoder);
    const QByteArray file = fileBytes(s_media->stereo);
    MessageCapture capture;
    RefPtr<MediaSample> huge = dvdSample(QByteArray(256 * 1024, '\0'));
    EXPECT_EQ(transform(*decoder, huge.get()).hr, S_FALSE);
    EXPECT_EQ(capture.messages,
              (std::vector<Message>{{"Input buffer full!\n", "DecoderAC3 ....ERROR"}}));
    RefPtr<MediaSample> frame = dvdSample(file.left(kFrameBytes));
    const Output out = transform(*decoder, frame.get());
    EXPECT_EQ(out.hr, S_OK);
    const std::vector<int16_t> expected = ac3test::expectedPcm(s_media->stereo);
    EXPECT_EQ(ac3test::firstDifference(
                  out.pcm, std::vector<int16_t>(expected.begin(), expected.begin() + 3072)),
              -1);
}

// A flush (a seek) drops what the engine holds of the old stream: a frame cut short by the seek
// does not spoil the first frame after it.
TEST_F(Ac3Decoder, FlushLeavesNoPartialFrameBehind) {
    auto decoder = connectedDecoder();
    ASSERT_TRUE(decoder);
    const QByteArray file = fileBytes(s_media->stereo);
    // Half of frame 3 (384 bytes) completes no frame, hence S_FALSE; these bytes would corrupt a
    // following frame if the flush kept them.
    RefPtr<MediaSample> cut = dvdSample(file.mid(3 * kFrameBytes, kFrameBytes / 2));
    EXPECT_EQ(transform(*decoder, cut.get()).hr, S_FALSE);
    decoder->Input()->BeginFlush();
    decoder->Input()->EndFlush();
    // Two frames from the file's start must give exactly the first 6144 expected samples (2 × 6144
    // bytes / 2).
    RefPtr<MediaSample> first = dvdSample(file.left(2 * kFrameBytes));
    const Output out = transform(*decoder, first.get());
    EXPECT_EQ(out.hr, S_OK);
    const std::vector<int16_t> expected = ac3test::expectedPcm(s_media->stereo);
    EXPECT_EQ(ac3test::firstDifference(
                  out.pcm,
                  std::vector<int16_t>(expected.begin(), expected.begin() + 2 * kPcmPerFrame / 2)),
              -1);
}

// Two instances fed in turn, one sample each, as two streaming threads of one graph would.
TEST_F(Ac3Decoder, TwoInstancesKeepTheirOwnEngineState) {
    // Each decoder gets one slice per turn until both files are used up; the stream that ends
    // first is skipped while the other continues.
    const QString paths[2] = {s_media->stereo, s_media->surround};
    std::unique_ptr<Ac3AudioDecoder> decoders[2] = {connectedDecoder(), connectedDecoder()};
    ASSERT_TRUE(decoders[0] && decoders[1]);
    QByteArray files[2];
    std::vector<int16_t> delivered[2];
    for (int k = 0; k < 2; ++k)
        files[k] = fileBytes(paths[k]);
    // Odd sizes, so that frames are split differently in the two streams.
    const int sizes[2] = {1000, 613};
    // `pos` may move past the end; QByteArray::mid then returns only what is left, so the last
    // slice of each file is shorter.
    for (qsizetype pos[2] = {0, 0}; pos[0] < files[0].size() || pos[1] < files[1].size();) {
        for (int k = 0; k < 2; ++k) {
            if (pos[k] >= files[k].size())
                continue;
            RefPtr<MediaSample> in = dvdSample(files[k].mid(pos[k], sizes[k]));
            pos[k] += sizes[k];
            const Output out = transform(*decoders[k], in.get());
            // SUCCEEDED also accepts S_FALSE, which slices that complete no frame return.
            ASSERT_TRUE(SUCCEEDED(out.hr));
            delivered[k].insert(delivered[k].end(), out.pcm.begin(), out.pcm.end());
        }
    }
    for (int k = 0; k < 2; ++k) {
        const std::vector<int16_t> expected = ac3test::expectedPcm(paths[k]);
        ASSERT_FALSE(expected.empty());
        // Each decoder's whole output must equal ffmpeg's decode of its own file in content and
        // length, so no state passed between the two instances.
        EXPECT_EQ(ac3test::firstDifference(delivered[k], expected), -1) << paths[k].toStdString();
    }
}

} // namespace
