// The engine's calling contract with the filter: what it asks for, in which order, what it hands
// out, and what it refuses before it calls anything.
#include "CaseName.h"
#include "EngineHarness.h"
#include "MediaTools.h"

#include <gtest/gtest.h>

using namespace brandol;
using namespace brandol::test;

namespace {

using brandol::test::PrintTo;

class EngineTest : public ::testing::Test {
protected:
    // Every test needs the engine library; when it fails to load, dlerror() carries the loader's
    // message into the failure.
    void SetUp() override { ASSERT_TRUE(engine.loaded()) << dlerror(); }
    EngineLibrary engine;
};

// The block starts as 0xAB in every byte, so any byte init leaves alone differs from the
// value-initialised block in the memcmp.
TEST_F(EngineTest, InitClearsTheBlockAndGivesTheVersion) {
    ParameterBlock block;
    std::memset(static_cast<void*>(&block), 0xAB, sizeof block);
    EXPECT_EQ(engine.init(&block), kEngineVersion);
    const ParameterBlock cleared{};
    EXPECT_EQ(std::memcmp(&block, &cleared, sizeof block), 0);
}

struct StreamCase {
    const char* name;
    int layer;
    int bitRate;
    int mode;
    int inputChannels;
    int rate;
    // One frame's samples per channel times the input channels, e.g. 1152 × 2 = 2304 for layer 2
    // with stereo input, 384 × 1 for layer 1 mono.
    int requestCount; // interleaved values per request
};

class StreamTest : public EngineTest, public ::testing::WithParamInterface<StreamCase> {};

// Half a second of input in whole blocks: each request is for one frame's worth, the stream is
// whole frames of the asked layer, rate and mode, and the request that gives 0 is the last call
// but for the frames still held back.
TEST_P(StreamTest, AsksFrameByFrameAndWritesWholeFrames) {
    const StreamCase& c = GetParam();
    FakeFilter filter;
    filter.bind(engine, c.inputChannels, c.rate);
    filter.settings.layer = c.layer;
    filter.settings.bitRate = c.bitRate;
    filter.settings.mode = c.mode;
    // Whole requests in half a second, rounded down: 44100 / 2 / 1152 gives 19 blocks for layer 2,
    // 16000 / 2 / 1152 gives 6 for layer 3 at 16 kHz.
    const size_t blocks = size_t(c.rate / 2 / (c.requestCount / c.inputChannels));
    filter.pcm = sine(1000, c.rate, 0.6, std::vector<double>(size_t(c.inputChannels), 0.5));
    // The 0.6 s tone is cut to exactly `blocks` requests, so no request is answered with a partial
    // block.
    filter.pcm.resize(blocks * size_t(c.requestCount));

    EXPECT_EQ(filter.run(engine), kEncodeDone);

    EXPECT_FALSE(filter.wrongContext);
    // One request per block plus the final one that is answered with 0.
    ASSERT_EQ(filter.requestCounts.size(), blocks + 1);
    for (int32_t count : filter.requestCounts)
        EXPECT_EQ(count, c.requestCount);
    EXPECT_EQ(filter.requestAnswers.back(), 0);
    // `calls` holds one character per callback, 'r' for a sample request; the engine must ask for
    // samples before anything else.
    EXPECT_EQ(filter.calls.front(), 'r');
    const size_t lastRequest = std::string(filter.calls.begin(), filter.calls.end()).rfind('r');
    // Every request the engine made, counted up to its last, must be one of the blocks + 1
    // expected, so no extra request is slipped in among the output calls.
    EXPECT_EQ(std::count(filter.calls.begin(), filter.calls.begin() + lastRequest + 1, 'r'),
              std::ptrdiff_t(blocks + 1));

    size_t rest = 0;
    // `rest` receives the bytes after the last whole frame; a nonzero value means a cut frame at
    // the end of the stream.
    const std::vector<FrameHeader> frames = framesOf(filter.stream, &rest);
    EXPECT_EQ(rest, 0u);
    ASSERT_FALSE(frames.empty());
    for (const FrameHeader& f : frames) {
        EXPECT_EQ(f.layer, c.layer);
        EXPECT_EQ(f.bitRate, c.bitRate);
        EXPECT_EQ(f.sampleRate, c.rate);
        // modeFits takes the layer because layer 1 writes joint stereo as plain stereo, so the
        // frame's mode need not equal the asked one.
        EXPECT_TRUE(modeFits(f.mode, c.mode, c.layer)) << "frame mode " << f.mode;
    }
    // Samples per frame as a decoder counts them: layer 3 at lsf rates has 576 per channel, so the
    // 16 kHz case needs at least 12 frames for its 6 × 1152 samples.
    const int frameSamples = c.layer == 3 && c.rate < 32000 ? 576 : (c.layer == 1 ? 384 : 1152);
    // At least, not equal: frames held back and flushed at the end can add to the count.
    EXPECT_GE(frames.size() * size_t(frameSamples),
              blocks * size_t(c.requestCount / c.inputChannels));
}

// The cases cover each layer, each mode, mono input in a two-channel mode, stereo input mixed to
// mono, and lsf rates for every layer.
INSTANTIATE_TEST_SUITE_P(Engine, StreamTest,
                         ::testing::Values(StreamCase{.name = "layer1_stereo_44k",
                                                      .layer = 1,
                                                      .bitRate = 384,
                                                      .mode = kModeStereo,
                                                      .inputChannels = 2,
                                                      .rate = 44100,
                                                      .requestCount = 768},
                                           StreamCase{.name = "layer1_dual_32k_448",
                                                      .layer = 1,
                                                      .bitRate = 448,
                                                      .mode = kModeDualChannel,
                                                      .inputChannels = 2,
                                                      .rate = 32000,
                                                      .requestCount = 768},
                                           StreamCase{.name = "layer1_mono_lsf_22k",
                                                      .layer = 1,
                                                      .bitRate = 128,
                                                      .mode = kModeMono,
                                                      .inputChannels = 1,
                                                      .rate = 22050,
                                                      .requestCount = 384},
                                           StreamCase{.name = "layer1_joint_written_as_stereo",
                                                      .layer = 1,
                                                      .bitRate = 256,
                                                      .mode = kModeJointStereo,
                                                      .inputChannels = 2,
                                                      .rate = 48000,
                                                      .requestCount = 768},
                                           StreamCase{.name = "layer2_stereo_44k_224",
                                                      .layer = 2,
                                                      .bitRate = 224,
                                                      .mode = kModeStereo,
                                                      .inputChannels = 2,
                                                      .rate = 44100,
                                                      .requestCount = 2304},
                                           StreamCase{.name = "layer2_mono_input_in_stereo",
                                                      .layer = 2,
                                                      .bitRate = 128,
                                                      .mode = kModeStereo,
                                                      .inputChannels = 1,
                                                      .rate = 48000,
                                                      .requestCount = 1152},
                                           StreamCase{.name = "layer2_stereo_input_in_mono_192",
                                                      .layer = 2,
                                                      .bitRate = 192,
                                                      .mode = kModeMono,
                                                      .inputChannels = 2,
                                                      .rate = 32000,
                                                      .requestCount = 2304},
                                           StreamCase{.name = "layer2_dual",
                                                      .layer = 2,
                                                      .bitRate = 256,
                                                      .mode = kModeDualChannel,
                                                      .inputChannels = 2,
                                                      .rate = 44100,
                                                      .requestCount = 2304},
                                           StreamCase{.name = "layer2_joint",
                                                      .layer = 2,
                                                      .bitRate = 192,
                                                      .mode = kModeJointStereo,
                                                      .inputChannels = 2,
                                                      .rate = 44100,
                                                      .requestCount = 2304},
                                           StreamCase{.name = "layer2_lsf_24k_160",
                                                      .layer = 2,
                                                      .bitRate = 160,
                                                      .mode = kModeStereo,
                                                      .inputChannels = 2,
                                                      .rate = 24000,
                                                      .requestCount = 2304},
                                           StreamCase{.name = "layer3_stereo_44k",
                                                      .layer = 3,
                                                      .bitRate = 192,
                                                      .mode = kModeStereo,
                                                      .inputChannels = 2,
                                                      .rate = 44100,
                                                      .requestCount = 2304},
                                           StreamCase{.name = "layer3_joint",
                                                      .layer = 3,
                                                      .bitRate = 128,
                                                      .mode = kModeJointStereo,
                                                      .inputChannels = 2,
                                                      .rate = 48000,
                                                      .requestCount = 2304},
                                           StreamCase{.name = "layer3_dual",
                                                      .layer = 3,
                                                      .bitRate = 256,
                                                      .mode = kModeDualChannel,
                                                      .inputChannels = 2,
                                                      .rate = 44100,
                                                      .requestCount = 2304},
                                           StreamCase{.name = "layer3_mono_lsf_16k",
                                                      .layer = 3,
                                                      .bitRate = 64,
                                                      .mode = kModeMono,
                                                      .inputChannels = 1,
                                                      .rate = 16000,
                                                      .requestCount = 1152}),
                         CaseName());

// Input that ends in a block the filter fills only in part: that block must reach the stream, and
// so must the samples the encoder still holds back when the input ends. The short block carries
// the only signal; decoded, its energy must all be there.
struct TailCase {
    const char* name;
    int layer;
    int fullBlocks;
    // The tone's length: its values come in two channels, so the filter's answer for this block is
    // this count times 4 bytes.
    int shortSamples; // per channel in the last, short block
    // Layers 1 and 2 each get a fixed count above the four frames their input fills (3 full blocks
    // plus a part), because the end of the encoding adds frames; layer 3 is left open since LAME's
    // flush decides.
    int frames;       // frames the stream must have; 0: not fixed (layer 3)
};

class TailTest : public EngineTest, public ::testing::WithParamInterface<TailCase> {};

TEST_P(TailTest, ShortFinalBlockAndHeldBackSamplesAreEncoded) {
    const TailCase& c = GetParam();
    // One frame's samples per channel, which is also the request size per channel for layers 1 and
    // 2.
    const int block = c.layer == 1 ? 384 : 1152;
    FakeFilter filter;
    filter.bind(engine, 2, 44100);
    // 384 kbit/s for layer 1 and 192 for the others at 44.1 kHz stereo, so both layers pass
    // streamFormatFor.
    filter.settings = {.layer = c.layer, .bitRate = c.layer == 1 ? 384 : 192, .mode = kModeStereo};
    // The full blocks are silence, so all the energy the decoder returns must come from the short
    // block.
    filter.pcm.assign(size_t(c.fullBlocks * block * 2), 0);
    const std::vector<int16_t> tone = sine(1000, 44100, double(c.shortSamples) / 44100, {0.5, 0.5});
    filter.pcm.insert(filter.pcm.end(), tone.begin(), tone.end());

    EXPECT_EQ(filter.run(engine), kEncodeDone);

    // Answers for the full blocks, one for the short block, and the closing 0.
    ASSERT_EQ(filter.requestAnswers.size(), size_t(c.fullBlocks + 2));
    // The short block's answer counts bytes: 300 samples × 2 channels × 2 bytes gives 1200 for
    // layer 1.
    EXPECT_EQ(filter.requestAnswers[size_t(c.fullBlocks)], c.shortSamples * 4);
    if (c.frames) {
        EXPECT_EQ(framesOf(filter.stream).size(), size_t(c.frames));
    }
    // decodeBytes decodes through a temporary directory; an empty `err` means the decoder reported
    // nothing.
    TempDir dir;
    std::string err;
    const std::vector<int16_t> decoded = decodeBytes(dir, filter.stream, &err);
    EXPECT_EQ(err, "");
    // Channel 0 over the whole decoded stream against the tone alone: everything else is silence,
    // so encoder delay and padding do not move the energy, and a lost tail would push the ratio
    // below 0.9.
    const double ratio = energy(channel(decoded, 2, 0)) / energy(channel(tone, 2, 0));
    EXPECT_GT(ratio, 0.9);
    EXPECT_LT(ratio, 1.1);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, TailTest,
    ::testing::Values(
        TailCase{.name = "layer1", .layer = 1, .fullBlocks = 3, .shortSamples = 300, .frames = 6},
        TailCase{.name = "layer2", .layer = 2, .fullBlocks = 3, .shortSamples = 1000, .frames = 5},
        TailCase{.name = "layer3", .layer = 3, .fullBlocks = 3, .shortSamples = 1000, .frames = 0}),
    CaseName());

// With empty pcm the first request is answered with 0; the engine must stop there with no output
// callback, for every layer.
TEST_F(EngineTest, ZeroFromTheFirstRequestEndsAtOnce) {
    for (int layer : {1, 2, 3}) {
        FakeFilter filter;
        filter.bind(engine, 2, 44100);
        filter.settings = {.layer = layer, .bitRate = 192, .mode = kModeStereo};
        EXPECT_EQ(filter.run(engine), kEncodeDone) << "layer " << layer;
        EXPECT_EQ(std::string(filter.calls.begin(), filter.calls.end()), "r") << "layer " << layer;
    }
}

// The filter answers 1 when it could not deliver (and drops the rest of that output); the engine
// reads the whole input and offers every frame all the same.
TEST_F(EngineTest, RefusedOutputDoesNotStopTheEncoding) {
    // Indexed by the filter's output answer, 0 or 1, to compare the two runs.
    std::vector<uint8_t> streams[2];
    size_t requests[2] = {};
    for (int32_t answer : {0, 1}) {
        FakeFilter filter;
        filter.bind(engine, 2, 44100);
        filter.outputAnswer = answer;
        filter.pcm = sine(1000, 44100, 0.5, {0.5, 0.5});
        EXPECT_EQ(filter.run(engine), kEncodeDone);
        // The whole input was read even when each output call was refused.
        EXPECT_EQ(filter.position, filter.pcm.size());
        streams[answer] = filter.stream;
        requests[answer] = filter.requestCounts.size();
    }
    EXPECT_EQ(requests[1], requests[0]);
    // Equal request counts and equal recorded streams show that an answer of 1 changes neither
    // what the engine reads nor what it hands out.
    EXPECT_EQ(streams[1], streams[0]);
}

// Every combination the page and the wave description can make: each is either refused before
// any callback, or encodes into frames of the asked layer, rate and bit rate (so no setting the
// engine takes is one its encoder library turns down).
TEST_F(EngineTest, EverySettingEncodesOrIsRefusedUpFront) {
    // Counts the combinations that encoded, so the test cannot pass by refusing all of them.
    int encoded = 0;
    for (int layer : {1, 2, 3}) {
        // Layer 1 has its own list of bit rates on the page; layers 2 and 3 share one.
        const std::vector<int32_t> rates =
            layer == 1
                ? std::vector<int32_t>(std::begin(kLayer1BitRates), std::end(kLayer1BitRates))
                : std::vector<int32_t>(std::begin(kLayer23BitRates), std::end(kLayer23BitRates));
        for (int32_t bitRate : rates) {
            for (int mode : {kModeStereo, kModeJointStereo, kModeDualChannel, kModeMono}) {
                // The three MPEG-1 rates and their halves, the lsf rates.
                for (int rate : {32000, 44100, 48000, 16000, 22050, 24000}) {
                    for (int channels : {1, 2}) {
                        // Names the combination in any failure, since one test covers them all.
                        SCOPED_TRACE(::testing::Message()
                                     << "layer " << layer << ", " << bitRate << " kbit/s, mode "
                                     << mode << ", " << rate << " Hz, " << channels << " channels");
                        FakeFilter filter;
                        filter.bind(engine, channels, rate);
                        filter.settings = {.layer = layer, .bitRate = bitRate, .mode = mode};
                        // Two layer-2 frames of a constant value, enough to give at least one
                        // whole frame of any layer.
                        filter.pcm.assign(size_t(2 * 1152 * channels), 1000);
                        const int32_t rc = filter.run(engine);
                        // A refusal counts only when no callback at all was made.
                        if (rc == kEncodeBadSettings) {
                            EXPECT_TRUE(filter.calls.empty());
                            continue;
                        }
                        // Anything other than a refusal must run to the end, so a setting the
                        // encoder library rejects after the first callback fails here.
                        ASSERT_EQ(rc, kEncodeDone);
                        ++encoded;
                        size_t rest = 0;
                        const std::vector<FrameHeader> frames = framesOf(filter.stream, &rest);
                        EXPECT_EQ(rest, 0u);
                        ASSERT_FALSE(frames.empty());
                        EXPECT_EQ(frames.front().layer, layer);
                        EXPECT_EQ(frames.front().sampleRate, rate);
                        EXPECT_EQ(frames.front().bitRate, bitRate);
                        EXPECT_TRUE(modeFits(frames.front().mode, mode, layer));
                    }
                }
            }
        }
    }
    EXPECT_GT(encoded, 0);
}

// One case per fault: settings or wave the engine must turn down before calling back.
struct BadCase {
    const char* name;
    AudioSettings settings;
    WaveDescription wave;
    // Checked by nulling requestSamples in the block the filter hands over.
    bool noRequest = false; // the block lacks the sample request callback
};

class BadSettingsTest : public EngineTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadSettingsTest, RefusedBeforeAnyCallback) {
    const BadCase& c = GetParam();
    FakeFilter filter;
    filter.bind(engine, 2, 44100);
    filter.settings = c.settings;
    filter.wave = c.wave;
    if (c.noRequest)
        filter.block.requestSamples = nullptr;
    filter.pcm = sine(1000, 44100, 0.1, {0.5, 0.5});
    EXPECT_EQ(filter.run(engine), kEncodeBadSettings);
    EXPECT_TRUE(filter.calls.empty());
}

// A wave that streamFormatFor accepts, so a case built on it is refused for its settings alone.
constexpr WaveDescription kStereo44{.channels = 2, .bytesPerSample = 2, .samplesPerSecond = 44100};

// Each case breaks one rule: layer out of range, a bit rate not on the page or beyond a layer's
// table, layer 2 mono above 192 kbit/s, lsf tables topping at 160 (layers 2 and 3) and 256 (layer
// 1), an unknown mode, a channel count or sample size other than 16-bit mono or stereo, a rate
// with no header index, and a missing callback.
INSTANTIATE_TEST_SUITE_P(
    Engine, BadSettingsTest,
    ::testing::Values(
        BadCase{"layer_0", {.layer = 0, .bitRate = 192}, kStereo44},
        BadCase{"layer_4", {.layer = 4, .bitRate = 192}, kStereo44},
        BadCase{"layer1_112_not_offered", {.layer = 1, .bitRate = 112}, kStereo44},
        BadCase{"layer2_448_not_offered", {.layer = 2, .bitRate = 448}, kStereo44},
        BadCase{"layer3_384_beyond_layer3", {.layer = 3, .bitRate = 384}, kStereo44},
        BadCase{"layer2_mono_224", {.layer = 2, .bitRate = 224, .mode = kModeMono}, kStereo44},
        BadCase{"layer2_lsf_192",
                {.layer = 2, .bitRate = 192},
                {.channels = 2, .bytesPerSample = 2, .samplesPerSecond = 22050}},
        BadCase{"layer1_lsf_384",
                {.layer = 1, .bitRate = 384},
                {.channels = 2, .bytesPerSample = 2, .samplesPerSecond = 24000}},
        BadCase{"mode_4", {.layer = 2, .bitRate = 192, .mode = 4}, kStereo44},
        BadCase{"three_channels",
                {.layer = 2, .bitRate = 192},
                {.channels = 3, .bytesPerSample = 2, .samplesPerSecond = 44100}},
        BadCase{"no_channels",
                {.layer = 2, .bitRate = 192},
                {.channels = 0, .bytesPerSample = 2, .samplesPerSecond = 44100}},
        BadCase{"8_bit",
                {.layer = 2, .bitRate = 192},
                {.channels = 2, .bytesPerSample = 1, .samplesPerSecond = 44100}},
        BadCase{"rate_44000",
                {.layer = 2, .bitRate = 192},
                {.channels = 2, .bytesPerSample = 2, .samplesPerSecond = 44000}},
        BadCase{"rate_8000",
                {.layer = 3, .bitRate = 64},
                {.channels = 1, .bytesPerSample = 2, .samplesPerSecond = 8000}},
        BadCase{"no_request_callback", {.layer = 2, .bitRate = 192}, kStereo44, true}),
    CaseName());

} // namespace
