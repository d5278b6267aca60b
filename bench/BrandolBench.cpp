// The MPEG audio engine against ffmpeg's encoders, each ratio measured in the same run, on 10 s
// of music-like stereo at 44.1 kHz (a chord with harmonics and a slow envelope over pink noise):
//  - "BrandolLayer": the engine (through its entry points, as the filter calls it) against the
//    same layer's encoder in libavcodec at the same bit rate and mode: layer 2 against "mp2",
//    layer 3 against "libmp3lame". ffmpeg has no layer 1 encoder: layer 1 is measured against
//    the engine's own layer 2 at the same bit rate. Counter "x_ffmpeg" is our throughput over
//    the peer's (above 1: faster); "x_realtime" is ours in seconds of audio per second. Both
//    from the processor time of the encoding thread.
//  - "BrandolLayer2Choice": libtwolame (at its psychoacoustic models) against libavcodec's "mp2"
//    at 192 kbit/s stereo: "x_mp2" is the speed ratio, "snr_sine" and "snr_music" the SNR in dB
//    of a 1 kHz sine and of the music-like signal after an ffmpeg decode, for both encoders.
#include "EngineHarness.h"
#include "MediaTools.h"

#include <benchmark/benchmark.h>
#include <ctime>
#include <twolame.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace {

// Every encoder here runs on the benchmark's thread, so its processor time is measured: wall
// time on a shared machine mostly measures the other processes.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
using brandol::test::FakeFilter;

constexpr int kRate = 44100;
constexpr double kSeconds = 10;

std::vector<int16_t> sineInput() {
    return brandol::test::sine(1000, kRate, kSeconds, {0.5, 0.5});
}

struct Encoded {
    std::vector<uint8_t> bytes;
    double seconds = -1; // wall time of the encoding, negative on failure
};

Encoded encodeEngine(int layer, int bitRate, const std::vector<int16_t>& pcm) {
    static brandol::test::EngineLibrary engine(brandol::test::buildDir(TUVO_BENCH_BUILD_DIR));
    Encoded e;
    if (!engine.loaded())
        return e;
    FakeFilter filter;
    filter.bind(engine, 2, kRate);
    filter.settings = {.layer = layer, .bitRate = bitRate, .mode = brandol::kModeStereo};
    filter.pcm = pcm;
    const double t0 = threadSeconds();
    const int32_t rc = filter.run(engine);
    const double seconds = threadSeconds() - t0;
    if (rc == brandol::kEncodeDone) {
        e.bytes = std::move(filter.stream);
        e.seconds = seconds;
    }
    return e;
}

// One of libavcodec's encoders, fed S16 interleaved or converted to the planar format it asks.
Encoded encodeAvcodec(const char* name, int bitRate, const std::vector<int16_t>& pcm) {
    Encoded e;
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        return e;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    ctx->sample_rate = kRate;
    ctx->bit_rate = int64_t(bitRate) * 1000;
    av_channel_layout_default(&ctx->ch_layout, 2);
    ctx->sample_fmt = codec->sample_fmts[0];
    const double t0 = threadSeconds();
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        const int samples = ctx->frame_size;
        frame->nb_samples = samples;
        frame->format = ctx->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        av_frame_get_buffer(frame, 0);
        bool ok = true;
        auto drain = [&] {
            while (avcodec_receive_packet(ctx, packet) == 0) {
                e.bytes.insert(e.bytes.end(), packet->data, packet->data + packet->size);
                av_packet_unref(packet);
            }
        };
        const size_t total = pcm.size() / 2;
        for (size_t at = 0; ok && at < total; at += size_t(samples)) {
            av_frame_make_writable(frame);
            const size_t n = std::min(size_t(samples), total - at);
            frame->nb_samples = int(n);
            const int16_t* in = pcm.data() + at * 2;
            switch (ctx->sample_fmt) {
            case AV_SAMPLE_FMT_S16:
                std::memcpy(frame->data[0], in, n * 4);
                break;
            case AV_SAMPLE_FMT_S16P:
                for (size_t i = 0; i < n; ++i)
                    for (int c = 0; c < 2; ++c)
                        reinterpret_cast<int16_t*>(frame->data[c])[i] = in[i * 2 + size_t(c)];
                break;
            case AV_SAMPLE_FMT_FLTP:
                for (size_t i = 0; i < n; ++i)
                    for (int c = 0; c < 2; ++c)
                        reinterpret_cast<float*>(frame->data[c])[i] =
                            in[i * 2 + size_t(c)] / 32768.0f;
                break;
            case AV_SAMPLE_FMT_S32P:
                for (size_t i = 0; i < n; ++i)
                    for (int c = 0; c < 2; ++c)
                        reinterpret_cast<int32_t*>(frame->data[c])[i] =
                            int32_t(in[i * 2 + size_t(c)]) << 16;
                break;
            default:
                ok = false;
            }
            ok = ok && avcodec_send_frame(ctx, frame) == 0;
            drain();
        }
        avcodec_send_frame(ctx, nullptr);
        drain();
        if (ok)
            e.seconds = threadSeconds() - t0;
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return e;
}

Encoded encodeTwolame(int psymodel, int bitRate, const std::vector<int16_t>& pcm) {
    Encoded e;
    const double t0 = threadSeconds();
    twolame_options* tw = twolame_init();
    twolame_set_verbosity(tw, 0);
    twolame_set_num_channels(tw, 2);
    twolame_set_in_samplerate(tw, kRate);
    twolame_set_out_samplerate(tw, kRate);
    twolame_set_mode(tw, TWOLAME_STEREO);
    twolame_set_bitrate(tw, bitRate);
    twolame_set_psymodel(tw, psymodel);
    if (twolame_init_params(tw) == 0) {
        std::vector<unsigned char> buffer(16384);
        const int frame = 1152;
        bool ok = true;
        for (size_t at = 0; ok && at < pcm.size() / 2; at += frame) {
            const int n = int(std::min(size_t(frame), pcm.size() / 2 - at));
            const int got = twolame_encode_buffer_interleaved(tw, pcm.data() + at * 2, n,
                                                              buffer.data(), int(buffer.size()));
            ok = got >= 0;
            if (ok)
                e.bytes.insert(e.bytes.end(), buffer.begin(), buffer.begin() + got);
        }
        const int got = twolame_encode_flush(tw, buffer.data(), int(buffer.size()));
        if (ok && got >= 0) {
            e.bytes.insert(e.bytes.end(), buffer.begin(), buffer.begin() + got);
            e.seconds = threadSeconds() - t0;
        }
    }
    twolame_close(&tw);
    return e;
}

// SNR in dB of the left channel after ffmpeg decodes `e`.
double snrAfterDecode(const Encoded& e, const std::vector<int16_t>& original) {
    brandol::test::TempDir dir;
    std::string err;
    const std::vector<int16_t> decoded = brandol::test::decodeBytes(dir, e.bytes, &err);
    return brandol::test::snrDb(brandol::test::channel(original, 2, 0),
                                brandol::test::channel(decoded, 2, 0), 4000);
}

const std::vector<int16_t>& music() {
    static const std::vector<int16_t> pcm = brandol::test::musicLike(kRate, kSeconds);
    return pcm;
}

// Runs `ours` and `peer` once per iteration and adds up their seconds; false, with the benchmark
// marked skipped, when either fails.
template <typename Ours, typename Peer>
bool timeAgainst(benchmark::State& state, Ours ours, Peer peer, double& ourSeconds,
                 double& peerSeconds) {
    for (auto _ : state) {
        const Encoded a = ours(), b = peer();
        if (a.seconds < 0 || b.seconds < 0) {
            state.SkipWithError("an encoder failed");
            return false;
        }
        ourSeconds += a.seconds;
        peerSeconds += b.seconds;
    }
    return true;
}

void BrandolLayer(benchmark::State& state) {
    const int layer = int(state.range(0)), bitRate = int(state.range(1));
    double ours = 0, theirs = 0;
    const bool timed = timeAgainst(
        state, [&] { return encodeEngine(layer, bitRate, music()); },
        [&] {
            return layer == 1   ? encodeEngine(2, bitRate, music())
                   : layer == 2 ? encodeAvcodec("mp2", bitRate, music())
                                : encodeAvcodec("libmp3lame", bitRate, music());
        },
        ours, theirs);
    if (!timed)
        return;
    state.counters["x_ffmpeg"] = ours > 0 ? theirs / ours : 0;
    state.counters["x_realtime"] = ours > 0 ? kSeconds * double(state.iterations()) / ours : 0;
}
BENCHMARK(BrandolLayer)
    ->ArgNames({"layer", "kbps"})
    ->Args({1, 384})
    ->Args({2, 192})
    ->Args({2, 384})
    ->Args({3, 192})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BrandolLayer2Choice(benchmark::State& state) {
    const int psymodel = int(state.range(0));
    constexpr int kBitRate = 192;
    double twolame = 0, mp2 = 0;
    if (!timeAgainst(
            state, [&] { return encodeTwolame(psymodel, kBitRate, music()); },
            [&] { return encodeAvcodec("mp2", kBitRate, music()); }, twolame, mp2))
        return;
    state.counters["x_mp2"] = twolame > 0 ? mp2 / twolame : 0;
    const std::vector<int16_t> sine = sineInput();
    state.counters["snr_sine_twolame"] =
        snrAfterDecode(encodeTwolame(psymodel, kBitRate, sine), sine);
    state.counters["snr_sine_mp2"] = snrAfterDecode(encodeAvcodec("mp2", kBitRate, sine), sine);
    state.counters["snr_music_twolame"] =
        snrAfterDecode(encodeTwolame(psymodel, kBitRate, music()), music());
    state.counters["snr_music_mp2"] =
        snrAfterDecode(encodeAvcodec("mp2", kBitRate, music()), music());
}
BENCHMARK(BrandolLayer2Choice)
    ->ArgNames({"psymodel"})
    ->DenseRange(-1, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
