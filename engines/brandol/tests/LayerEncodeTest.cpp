// Each layer's stream written to a file and judged by ffmpeg: ffprobe reads the layer, rate,
// channels and bit rate; ffmpeg decodes it without a word; a 1 kHz sine comes back with at least
// the SNR the row asks for.
#include "CaseName.h"
#include "EngineHarness.h"
#include "MediaTools.h"

#include <gtest/gtest.h>

using namespace brandol;
using namespace brandol::test;

namespace {

using brandol::test::PrintTo;

// One row of the layer table. The input's channel count comes from `amplitudes`, while the
// stream's channel count comes from `mode` alone (one for mono, two otherwise), so a row may
// down-mix or widen.
struct LayerCase {
    const char* name;
    int layer;
    int bitRate;
    int mode;
    int rate;
    std::vector<double> amplitudes; // of the input's channels
    const char* codec;              // as ffprobe names it
    // The lowest SNR allowed on each decoded channel, measured by snrDb against expectedChannel.
    double minSnrDb;                // per decoded channel
};

// Parameterised over LayerCase rows; every row runs the same encode, probe and decode checks.
class LayerEncodeTest : public ::testing::TestWithParam<LayerCase> {};

// What the stream's channels should decode to: the input's, one input channel on both, or the
// mean of two.
std::vector<double> expectedChannel(const std::vector<int16_t>& pcm, int inputChannels,
                                    int outputChannels, int which) {
    // Equal counts decode channel for channel, so the input channel is the reference as it stands.
    if (inputChannels == outputChannels)
        return channel(pcm, inputChannels, which);
    // A mono input on a two-channel stream is expected on both channels, so channel 0 is the
    // reference whatever `which` is.
    if (inputChannels == 1)
        return channel(pcm, 1, 0);
    // The only case left is stereo in and mono out: the reference is the sample-wise mean. With
    // amplitudes 0.5 and 0.25 in phase, that is a sine of amplitude 0.375.
    std::vector<double> left = channel(pcm, 2, 0), right = channel(pcm, 2, 1);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = (left[i] + right[i]) / 2;
    return left;
}

// Runs one encoding through the fake filter, then checks the result in four ways: ffprobe's
// fields, each frame header's mode, ffmpeg decoding with no error, and per-channel SNR.
TEST_P(LayerEncodeTest, FfmpegReadsAndDecodesTheSine) {
    const LayerCase& c = GetParam();
    EngineLibrary engine;
    // dlerror() reports why dlopen or dlsym failed, so a missing library or symbol shows its
    // cause.
    ASSERT_TRUE(engine.loaded()) << dlerror();
    const int inputChannels = int(c.amplitudes.size());
    const int channels = c.mode == kModeMono ? 1 : 2;
    FakeFilter filter;
    // bind makes the block point at `filter.settings` and reads `pcm` only when the engine
    // requests samples, so filling both after bind still takes effect. They must be set before
    // run.
    filter.bind(engine, inputChannels, c.rate);
    filter.settings = {.layer = c.layer, .bitRate = c.bitRate, .mode = c.mode};
    // Three seconds of a 1 kHz sine, one channel per amplitude.
    filter.pcm = sine(1000, c.rate, 3.0, c.amplitudes);
    // The engine must report the whole encoding done before any output is judged.
    ASSERT_EQ(filter.run(engine), kEncodeDone);

    TempDir dir;
    // Names the file by layer, so layer 2 gives "sine.mp2".
    const std::string file = dir.file(std::string("sine.mp") + char('0' + c.layer));
    writeFile(file, filter.stream);
    const std::map<std::string, std::string> info = probe(file, dir.file("probe.err"));
    // A field ffprobe did not print compares as an empty string and fails the check. Calling at()
    // on it would throw instead.
    EXPECT_EQ(info.count("codec_name") ? info.at("codec_name") : "", c.codec);
    EXPECT_EQ(info.count("sample_rate") ? info.at("sample_rate") : "", std::to_string(c.rate));
    EXPECT_EQ(info.count("channels") ? info.at("channels") : "", std::to_string(channels));
    // ffprobe gives the bit rate in bit/s, so 192 kbit/s must read "192000".
    EXPECT_EQ(info.count("bit_rate") ? info.at("bit_rate") : "", std::to_string(c.bitRate * 1000));
    // framesOf stops at the first byte that does not parse as a frame. A non-empty result means
    // the stream at least starts with a valid header.
    const std::vector<FrameHeader> frames = framesOf(filter.stream);
    ASSERT_FALSE(frames.empty());
    // modeFits lets a joint-stereo request on layers 2 and 3 hold plain stereo frames, and expects
    // plain stereo for it on layer 1.
    for (const FrameHeader& f : frames)
        EXPECT_TRUE(modeFits(f.mode, c.mode, c.layer)) << "frame mode " << f.mode;
    std::string err;
    const std::vector<int16_t> decoded = decode(file, dir.file("decode.err"), &err);
    // ffmpeg runs with `-v error`, so any stderr text means it found something wrong in the
    // stream.
    EXPECT_EQ(err, "");
    for (int ch = 0; ch < channels; ++ch) {
        // The search allows up to 4000 samples of codec delay before comparing. An SNR too short
        // to measure comes back as -100 and fails.
        const double snr = snrDb(expectedChannel(filter.pcm, inputChannels, channels, ch),
                                 channel(decoded, channels, ch), 4000);
        EXPECT_GE(snr, c.minSnrDb) << "channel " << ch;
        // Records the measured figure in the test report even when the check passes.
        RecordProperty("snr_db_channel_" + std::to_string(ch), std::to_string(snr));
    }
}

// The 24 kHz dual-channel row has the low-sampling-frequency header bit set, since 24000 is half
// of 48000. Its 256 kbit/s is a valid layer 1 rate only in that table. The mono-input dual row and
// the stereo-input mono row exercise expectedChannel's copy and mean branches.
INSTANTIATE_TEST_SUITE_P(Layers, LayerEncodeTest,
                         ::testing::Values(LayerCase{.name = "layer1_stereo_44k_384",
                                                     .layer = 1,
                                                     .bitRate = 384,
                                                     .mode = kModeStereo,
                                                     .rate = 44100,
                                                     .amplitudes = {0.5, 0.25},
                                                     .codec = "mp1",
                                                     .minSnrDb = 40},
                                           LayerCase{.name = "layer1_mono_48k_192",
                                                     .layer = 1,
                                                     .bitRate = 192,
                                                     .mode = kModeMono,
                                                     .rate = 48000,
                                                     .amplitudes = {0.5},
                                                     .codec = "mp1",
                                                     .minSnrDb = 40},
                                           LayerCase{.name = "layer1_dual_lsf_24k_256",
                                                     .layer = 1,
                                                     .bitRate = 256,
                                                     .mode = kModeDualChannel,
                                                     .rate = 24000,
                                                     .amplitudes = {0.5, 0.25},
                                                     .codec = "mp1",
                                                     .minSnrDb = 40},
                                           LayerCase{.name = "layer2_stereo_44k_192",
                                                     .layer = 2,
                                                     .bitRate = 192,
                                                     .mode = kModeStereo,
                                                     .rate = 44100,
                                                     .amplitudes = {0.5, 0.25},
                                                     .codec = "mp2",
                                                     .minSnrDb = 40},
                                           LayerCase{.name = "layer2_mono_48k_192",
                                                     .layer = 2,
                                                     .bitRate = 192,
                                                     .mode = kModeMono,
                                                     .rate = 48000,
                                                     .amplitudes = {0.5},
                                                     .codec = "mp2",
                                                     .minSnrDb = 40},
                                           LayerCase{.name = "layer2_stereo_input_mono_48k_192",
                                                     .layer = 2,
                                                     .bitRate = 192,
                                                     .mode = kModeMono,
                                                     .rate = 48000,
                                                     .amplitudes = {0.5, 0.25},
                                                     .codec = "mp2",
                                                     .minSnrDb = 40},
                                           LayerCase{.name = "layer2_joint_44k_192",
                                                     .layer = 2,
                                                     .bitRate = 192,
                                                     .mode = kModeJointStereo,
                                                     .rate = 44100,
                                                     .amplitudes = {0.5, 0.25},
                                                     .codec = "mp2",
                                                     .minSnrDb = 40},
                                           LayerCase{.name = "layer2_mono_input_dual_44k_192",
                                                     .layer = 2,
                                                     .bitRate = 192,
                                                     .mode = kModeDualChannel,
                                                     .rate = 44100,
                                                     .amplitudes = {0.5},
                                                     .codec = "mp2",
                                                     .minSnrDb = 40},
                                           LayerCase{.name = "layer3_stereo_44k_192",
                                                     .layer = 3,
                                                     .bitRate = 192,
                                                     .mode = kModeStereo,
                                                     .rate = 44100,
                                                     .amplitudes = {0.5, 0.25},
                                                     .codec = "mp3",
                                                     .minSnrDb = 40},
                                           LayerCase{.name = "layer3_mono_48k_192",
                                                     .layer = 3,
                                                     .bitRate = 192,
                                                     .mode = kModeMono,
                                                     .rate = 48000,
                                                     .amplitudes = {0.5},
                                                     .codec = "mp3",
                                                     .minSnrDb = 40},
                                           LayerCase{.name = "layer3_joint_44k_192",
                                                     .layer = 3,
                                                     .bitRate = 192,
                                                     .mode = kModeJointStereo,
                                                     .rate = 44100,
                                                     .amplitudes = {0.5, 0.25},
                                                     .codec = "mp3",
                                                     .minSnrDb = 40}),
                         CaseName());

// Music-like input: most subbands carry signal, so allocations, scale factors and padding vary
// from frame to frame. ffmpeg must decode it without a word, in full length, and close to the
// input.
struct MusicCase {
    // The name that identifies the row.
    const char* name;
    int layer;
    int bitRate;
    // Music is judged at a lower bar than the sine rows, 20 dB against their 40, because noise and
    // harmonics spread the signal over many subbands.
    double minSnrDb;
};

// Parameterised over MusicCase rows; the input is always 44.1 kHz stereo.
class MusicEncodeTest : public ::testing::TestWithParam<MusicCase> {};

// Encodes two seconds of music-like stereo at a row's layer and bit rate, then decodes it with
// ffmpeg and compares the result with the input.
TEST_P(MusicEncodeTest, FfmpegDecodesMusicInFull) {
    const MusicCase& c = GetParam();
    EngineLibrary engine;
    ASSERT_TRUE(engine.loaded()) << dlerror();
    FakeFilter filter;
    filter.bind(engine, 2, 44100);
    filter.settings = {.layer = c.layer, .bitRate = c.bitRate, .mode = kModeStereo};
    // musicLike seeds its noise with a fixed value, so every run encodes the same input.
    filter.pcm = musicLike(44100, 2.0);
    ASSERT_EQ(filter.run(engine), kEncodeDone);

    TempDir dir;
    std::string err;
    // decodeBytes writes the stream to stream.mpa in `dir` and decodes that file.
    const std::vector<int16_t> decoded = decodeBytes(dir, filter.stream, &err);
    EXPECT_EQ(err, "");
    // The decoded output must be at least as long as the input, counted in interleaved values.
    // This means no frame was dropped and the decoder's delay did not eat the end.
    EXPECT_GE(decoded.size(), filter.pcm.size());
    // Only the left channel is scored. The right channel differs from it only by the small detune
    // in musicLike.
    const double snr = snrDb(channel(filter.pcm, 2, 0), channel(decoded, 2, 0), 4000);
    EXPECT_GE(snr, c.minSnrDb);
    RecordProperty("snr_db", std::to_string(snr));
}

// The 448 kbit/s row is the top layer 1 rate and 320 the top layer 3 rate in framesOf's tables.
// These are the largest frames each layer can write.
INSTANTIATE_TEST_SUITE_P(
    Layers, MusicEncodeTest,
    ::testing::Values(MusicCase{.name = "layer1_384", .layer = 1, .bitRate = 384, .minSnrDb = 20},
                      MusicCase{.name = "layer1_448", .layer = 1, .bitRate = 448, .minSnrDb = 20},
                      MusicCase{.name = "layer2_384", .layer = 2, .bitRate = 384, .minSnrDb = 20},
                      MusicCase{.name = "layer3_320", .layer = 3, .bitRate = 320, .minSnrDb = 20}),
    CaseName());

} // namespace
