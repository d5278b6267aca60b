// The video encoder, against libswscale and ffmpeg, each ratio measured in the same run:
//  - "ColorConvert": our converters (RGB24 frame, YUY2 frame) against sws_scale of the same
//    picture (BGR24 -> YUV420P, YUYV422 -> YUV420P), at 720 x 576 and 352 x 288. Counter
//    "x_swscale" is our throughput over libswscale's (above 1: faster); "path" is the
//    arithmetic path (0 scalar, 1 SSE2, 2 AVX2).
//  - "VideoEncElement": 500 YUY2 frames of 352 x 288 read from a file and encoded to a video CD
//    stream, by gst-launch-1.0 through the element and by ffmpeg -c:v mpeg1video with the same
//    settings (one thread each). Counter "x_ffmpeg" is our frames per second over ffmpeg's.
#include "BenchSupport.h"
#include "ColorFormats.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <random>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using Clock = std::chrono::steady_clock;

void ColorConvert(benchmark::State& state) {
    const bool rgb = state.range(0) == 0;
    const int width = int(state.range(1)), height = int(state.range(2));
    const vorant::Isa isa = vorant::Isa(state.range(3));
    if (!vorant::isaAvailable(isa)) {
        state.SkipWithError("path not available on this processor");
        return;
    }
    const vorant::Isa previous = vorant::selectIsa(isa);
    const int bytesPerPixel = rgb ? 3 : 2;
    std::vector<uint8_t> src(size_t(width) * height * bytesPerPixel);
    std::mt19937 random(1);
    for (uint8_t& b : src)
        b = uint8_t(random());
    const int cw = vorant::chromaSize(width), ch = vorant::chromaSize(height);
    std::vector<uint16_t> y(size_t(width) * height), u(size_t(cw) * ch), v(u.size());
    std::vector<uint8_t> y8(y.size()), u8(u.size()), v8(v.size());
    SwsContext* sws =
        sws_getContext(width, height, rgb ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_YUYV422, width, height,
                       AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    const uint8_t* srcPlanes[4] = {src.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {width * bytesPerPixel, 0, 0, 0};
    uint8_t* dstPlanes[4] = {y8.data(), u8.data(), v8.data(), nullptr};
    const int dstStride[4] = {width, cw, cw, 0};
    const vorant::SourceImage image{src.data(), std::ptrdiff_t(width) * bytesPerPixel, width,
                                    height};
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (rgb)
            vorant::convertRgb24(image, {y.data(), u.data(), v.data()}, vorant::kEncoderMatrix);
        else
            vorant::convertYuy2(image, {y.data(), u.data(), v.data()});
        const auto t1 = Clock::now();
        sws_scale(sws, srcPlanes, srcStride, 0, height, dstPlanes, dstStride);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(y.data());
        benchmark::DoNotOptimize(y8.data());
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    sws_freeContext(sws);
    vorant::selectIsa(previous);
    state.counters["ours_ms"] = 1000 * ours / double(state.iterations());
    state.counters["swscale_ms"] = 1000 * theirs / double(state.iterations());
    state.counters["x_swscale"] = ours > 0 ? theirs / ours : 0;
    state.counters["path"] = double(isa);
}
BENCHMARK(ColorConvert)
    ->ArgNames({"rgb0_yuy2_1", "w", "h", "path"})
    ->ArgsProduct({{0, 1}, {720}, {576}, {0, 1, 2}})
    ->ArgsProduct({{0, 1}, {352}, {288}, {2}})
    ->Unit(benchmark::kMillisecond);

constexpr int kFrames = 500;

void VideoEncElement(benchmark::State& state) {
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0")).isEmpty()) {
        state.SkipWithError("ffmpeg and gst-launch-1.0 are needed");
        return;
    }
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("frames.yuy2"));
    if (timedRun(QStringLiteral("ffmpeg"),
                 {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=352x288:rate=25",
                  "-frames:v", QString::number(kFrames), "-f", "rawvideo", "-pix_fmt", "yuyv422",
                  raw}) < 0) {
        state.SkipWithError("ffmpeg could not make the frames");
        return;
    }
    // The build tree's module unless the caller points elsewhere.
    if (qEnvironmentVariableIsEmpty("GST_PLUGIN_PATH"))
        qputenv("GST_PLUGIN_PATH", TUVO_BENCH_PLUGIN_DIR);
    const QStringList gst = {"-q",
                             "filesrc",
                             "location=" + raw,
                             "!",
                             "rawvideoparse",
                             "width=352",
                             "height=288",
                             "format=yuy2",
                             "framerate=25/1",
                             "!",
                             "tuvohelvanempegvideoencoder",
                             "!",
                             "fakesink",
                             "sync=false"};
    // The settings the element's video CD profile gives the engine.
    const QStringList ffmpeg = {
        "-nostdin",   "-v",        "error",   "-f",       "rawvideo",   "-pix_fmt",
        "yuyv422",    "-s",        "352x288", "-r",       "25",         "-i",
        raw,          "-threads",  "1",       "-c:v",     "mpeg1video", "-b:v",
        "1150k",      "-minrate",  "1150k",   "-maxrate", "1150k",      "-bufsize",
        "327680",     "-g",        "15",      "-bf",      "2",          "-mbd",
        "bits",       "-dia_size", "1",       "-flags",   "+cgop",      "-sc_threshold",
        "1000000000", "-f",        "null",    "-"};
    compareWithFfmpeg(state, kFrames, {QStringLiteral("gst-launch-1.0"), gst},
                      {QStringLiteral("ffmpeg"), ffmpeg});
}
BENCHMARK(VideoEncElement)->Iterations(3)->Unit(benchmark::kSecond);

} // namespace
