// CPU time per second of playback with the full on-screen panel drawn (mode 4), at 720x576 and
// 1280x720, and the frames that did not reach the screen. The peer is playbin decoding the same
// file and converting every frame to the 32-bit format our surface paints, into a clocked sink:
// the same decode and conversion without our painting and overlay, measured the same way in
// this process. The manual time of each run is CPU seconds per second of playback.
#include "BenchSupport.h"
#include "VideoForm.h"
#include "engine/graph/GstSupport.h"
#include "engine/graph/VideoSurface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <atomic>
#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <sys/resource.h>

namespace {

constexpr int PlaySeconds = 5;
// Must match the rate=25 given to ffmpeg; the expected number of frames, and so the dropped count,
// is derived from it.
constexpr double FramesPerSecond = 25.0;

// An MPEG-2 programme stream of the given size, made once per size; empty without ffmpeg.
QString sizedFilm(int width, int height) {
    // One folder serves all sizes, each with its own file; the folder is removed only at process
    // exit.
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("play%1x%2.mpg").arg(width).arg(height));
    // An existing file is reused, so ffmpeg runs at most once per size while the process lives.
    if (QFile::exists(file))
        return file;
    const QString source = QStringLiteral("testsrc=size=%1x%2:rate=25").arg(width).arg(height);
    // The film lasts PlaySeconds + 2 = 7 s, so 5 s of playback never reaches the end of the
    // stream.
    const int rc = QProcess::execute(
        QStringLiteral("ffmpeg"),
        {"-v", "error", "-y", "-f", "lavfi", "-i", source, "-f", "lavfi", "-i",
         "sine=frequency=440", "-t", QString::number(PlaySeconds + 2), "-f", "mpeg", "-c:v",
         "mpeg2video", "-b:v", "6M", "-c:a", "mp2", file});
    return rc == 0 ? file : QString();
}

// RUSAGE_SELF counts user and system time of every thread in this process, so decoder and
// streaming threads are included.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void PlaybackCpu_ours(benchmark::State& state) {
    benchApplication();
    const QString file = sizedFilm(int(state.range(0)), int(state.range(1)));
    if (file.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the film");
        return;
    }
    double dropped = 0;
    // Each size is registered with Iterations(1), so dropped ends up holding the figure of that
    // single run.
    for (auto _ : state) {
        TfrmVideo video;
        video.SetFileName(file);
        if (!video.OpenMedia()) {
            state.SkipWithError("OpenMedia failed");
            return;
        }
        // show() gives the surface a window to paint into, and mode 4 draws the full panel on
        // every frame.
        video.show();
        video.SetOsdMode(4);
        // The painted count and the CPU time are both sampled after OpenMedia, so opening is
        // excluded from both.
        const quint64 painted = video.FDSVideoWindow->paintedFrames();
        const double cpu = processCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        video.Play();
        ui::pumpUntil([&] { return clock.elapsed() >= PlaySeconds * 1000; }, PlaySeconds * 1000 + 500);
        const double seconds = clock.elapsed() / 1000.0;
        // Reports CPU seconds per wall second: 1.2 s of CPU over 5.0 s gives 0.24. With several
        // busy threads the figure can exceed 1.
        state.SetIterationTime((processCpuSeconds() - cpu) / seconds);
        const double shown = double(video.FDSVideoWindow->paintedFrames() - painted);
        // Expected frames minus painted frames: at 5.02 s, 125.5 frames are expected, and 120
        // painted gives 5.5 dropped. Painting more than expected clamps to 0.
        dropped = std::max(0.0, FramesPerSecond * seconds - shown);
        video.Close();
    }
    state.counters["frames_dropped"] = dropped;
}

void PlaybackCpu_peer(benchmark::State& state) {
    benchApplication();
    const QString file = sizedFilm(int(state.range(0)), int(state.range(1)));
    if (file.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the film");
        return;
    }
    double dropped = 0;
    for (auto _ : state) {
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        GError* error = nullptr;
        // The bin converts to BGRx, the 32-bit format the surface paints. TRUE ghosts its unlinked
        // sink pad so the bin can serve as playbin's video-sink.
        GstElement* videoSink = gst_parse_bin_from_description(
            "videoconvert ! video/x-raw,format=BGRx ! fakesink name=out sync=true "
            "signal-handoffs=true",
            TRUE, &error);
        GstElement* audioSink = gst_element_factory_make("fakesink", nullptr);
        if (!playbin || !videoSink || !audioSink) {
            g_clear_error(&error);
            state.SkipWithError("playbin or its sinks are missing");
            return;
        }
        g_object_set(audioSink, "sync", TRUE, nullptr);
        const QByteArray uri = QUrl::fromLocalFile(file).toEncoded();
        g_object_set(playbin, "uri", uri.constData(), "video-sink", videoSink, "audio-sink",
                     audioSink, nullptr);
        // gst_bin_get_by_name returns a new reference, which is released after the pipeline stops.
        GstElement* out = gst_bin_get_by_name(GST_BIN(videoSink), "out");
        // The counter is atomic because handoff fires on the streaming thread while this thread
        // reads it.
        std::atomic<quint64> frames{0};
        g_signal_connect(out, "handoff",
                         G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer counter) {
                             ++*static_cast<std::atomic<quint64>*>(counter);
                         }),
                         &frames);
        const double cpu = processCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        gst_element_set_state(playbin, GST_STATE_PLAYING);
        ui::pumpUntil([&] { return clock.elapsed() >= PlaySeconds * 1000; }, PlaySeconds * 1000 + 500);
        const double seconds = clock.elapsed() / 1000.0;
        state.SetIterationTime((processCpuSeconds() - cpu) / seconds);
        // The same expected-minus-counted formula as ours, with handoffs standing in for painted
        // frames.
        dropped = std::max(0.0, FramesPerSecond * seconds - double(frames.load()));
        // Stopping the pipeline first ensures no handoff runs after frames leaves scope.
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(out);
        gst_object_unref(playbin);
    }
    state.counters["frames_dropped"] = dropped;
}

} // namespace

BENCHMARK(PlaybackCpu_ours)
    ->Name("playback_cpu_720x576/ours")
    ->Args({720, 576})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PlaybackCpu_peer)
    ->Name("playback_cpu_720x576/peer")
    ->Args({720, 576})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PlaybackCpu_ours)
    ->Name("playback_cpu_1280x720/ours")
    ->Args({1280, 720})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PlaybackCpu_peer)
    ->Name("playback_cpu_1280x720/peer")
    ->Args({1280, 720})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
