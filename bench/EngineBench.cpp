// The engine against gst-play-1.0 on the same MPEG-1 file: open to the first frame on the
// screen, open to PLAYING, and seek latency. The peer's figures are wall times of a
// gst-play-1.0 process read off its verbose output, so they include its start-up; the seek
// peer is playbin seeking the way gst-play-1.0 does (a flushing seek), timed in this process.
#include "BenchSupport.h"
#include "VideoForm.h"
#include "engine/graph/FilterGraph.h"
#include "engine/graph/GstSupport.h"
#include "engine/graph/VideoSurface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Tick in 100-ns units: BM_Seek_ours passes multiples of it to SeekTo, while BM_Seek_peer builds
// the same 2 to 7 s targets from GST_SECOND, which is in nanoseconds.
constexpr qint64 Second = 10'000'000; // 100-ns units

// A 10 s film, made once per run; empty when ffmpeg cannot make it.
QString film() {
    // Both statics live until the process exits, so every benchmark reuses one folder and one
    // film. The folder and the film are deleted only when the QTemporaryDir is destroyed at exit.
    static QTemporaryDir dir;
    static QString path;
    // A failed ffmpeg run leaves path empty, so the next call tries again. If the folder could not
    // be made, every call returns empty.
    if (path.isEmpty() && dir.isValid()) {
        const QString file = dir.filePath("bench.mpg");
        // QProcess::execute blocks until ffmpeg exits and returns its exit code. The two lavfi
        // inputs, a 640x480 25 fps test pattern and a 440 Hz tone, are cut to 10 s by -t and muxed
        // into an MPEG programme stream.
        const int rc = QProcess::execute("ffmpeg", {"-v",
                                                    "error",
                                                    "-y",
                                                    "-f",
                                                    "lavfi",
                                                    "-i",
                                                    "testsrc=size=640x480:rate=25",
                                                    "-f",
                                                    "lavfi",
                                                    "-i",
                                                    "sine=frequency=440",
                                                    "-t",
                                                    "10",
                                                    "-f",
                                                    "mpeg",
                                                    "-c:v",
                                                    "mpeg1video",
                                                    "-b:v",
                                                    "2M",
                                                    "-c:a",
                                                    "mp2",
                                                    file});
        // Only exit code 0 publishes the path; a crash or a failed start returns a negative value
        // and is treated as failure.
        if (rc == 0)
            path = file;
    }
    return path;
}

// Runs before any timing. It builds the application object, checks that the film exists and, with
// needPeer, that gst-play-1.0 is on PATH. After SkipWithError the caller must return without
// entering the state loop.
bool prerequisites(benchmark::State& state, bool needPeer) {
    benchApplication();
    if (film().isEmpty()) {
        state.SkipWithError("ffmpeg could not make the film");
        return false;
    }
    if (needPeer && QStandardPaths::findExecutable("gst-play-1.0").isEmpty()) {
        state.SkipWithError("gst-play-1.0 is missing");
        return false;
    }
    return true;
}

// A timeout of 0 makes gst_element_get_state report at once instead of waiting for an asynchronous
// change. PLAYING with nothing pending means the change has completed, not merely been requested.
bool playing(ui::FilterGraph* graph) {
    GstState current = GST_STATE_NULL, pending = GST_STATE_NULL;
    gst_element_get_state(graph->pipeline(), &current, &pending, 0);
    return current == GST_STATE_PLAYING && pending == GST_STATE_VOID_PENDING;
}

// ---- ours -----------------------------------------------------------------------------------

void BM_OpenToFirstFrame_ours(benchmark::State& state) {
    if (!prerequisites(state, false))
        return;
    // Each iteration builds a fresh TfrmVideo, so the timed span covers a whole open from nothing.
    for (auto _ : state) {
        TfrmVideo video;
        video.SetFileName(film());
        // Sampled before the clock starts; the wait below ends once at least one more frame has
        // been painted than this count.
        const quint64 before = video.FDSVideoWindow->paintedFrames();
        QElapsedTimer clock;
        clock.start();
        if (!video.OpenMedia()) {
            state.SkipWithError("OpenMedia failed");
            return;
        }
        video.Play();
        // The result of pumpUntil is not checked, so an iteration that hits the timeout is
        // recorded like any other.
        ui::pumpUntil([&] { return video.FDSVideoWindow->paintedFrames() > before; }, 10000);
        // SetIterationTime takes seconds; the benchmarks are registered with UseManualTime, so
        // this value is what they report.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // Close comes after the time is recorded, so teardown is never timed.
        video.Close();
    }
}

void BM_OpenToPlaying_ours(benchmark::State& state) {
    if (!prerequisites(state, false))
        return;
    for (auto _ : state) {
        TfrmVideo video;
        video.SetFileName(film());
        QElapsedTimer clock;
        clock.start();
        if (!video.OpenMedia()) {
            state.SkipWithError("OpenMedia failed");
            return;
        }
        video.Play();
        // playing() needs the GStreamer pipeline, which only the concrete FilterGraph exposes.
        auto* graph = dynamic_cast<ui::FilterGraph*>(&video.FFilterGraph());
        ui::pumpUntil([&] { return playing(graph); }, 10000);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        video.Close();
    }
}

// Open and Play happen once and are not timed; only the seeks inside the loop are timed.
void BM_Seek_ours(benchmark::State& state) {
    if (!prerequisites(state, false))
        return;
    TfrmVideo video;
    video.SetFileName(film());
    if (!video.OpenMedia()) {
        state.SkipWithError("OpenMedia failed");
        return;
    }
    video.Play();
    auto* graph = dynamic_cast<ui::FilterGraph*>(&video.FFilterGraph());
    // Settling before the loop keeps the start-up of playback out of the first timed seek.
    graph->waitSettled(5000);
    int i = 0;
    for (auto _ : state) {
        // Targets cycle through 2 to 7 s: i=0 gives 2 s, i=5 gives 7 s, and i=6 gives 2 s again.
        // Consecutive seeks therefore always move, 1 s forward or 5 s back, and all stay inside
        // the 10 s film.
        const qint64 target = (2 + (i++ % 6)) * Second;
        QElapsedTimer clock;
        clock.start();
        video.SeekTo(target);
        graph->waitSettled(5000);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    video.Close();
}

// ---- peer -----------------------------------------------------------------------------------

// Seconds from the start of gst-play-1.0 until its video sink reports the first rendered
// buffer; the first buffer is rendered as the pipeline reaches PLAYING.
double peerFirstFrame() {
    QProcess process;
    // Merged channels let the verbose -v messages arrive through readAll whichever stream they are
    // written to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    bool seen = false;
    QElapsedTimer clock;
    double elapsed = 0;
    // readyRead is delivered only while events are processed, which here happens inside pumpUntil.
    // The lambda therefore runs on this thread and writes seen and elapsed without locking.
    QObject::connect(&process, &QProcess::readyRead, [&] {
        // Output is accumulated because the marker line can be split across two reads.
        output += process.readAll();
        // With -v and silent=false, the fakesink named vsink reports its last-message for each
        // buffer it receives, and the first "chain" marks the first buffer. The time is taken when
        // that text is read, so pipe delay is included.
        if (!seen && output.contains("vsink: last-message = chain")) {
            seen = true;
            elapsed = double(clock.nsecsElapsed()) / 1e9;
            // Killing the process once the marker is seen spares the rest of the 10 s of playback.
            process.kill();
        }
    });
    // The clock starts before process.start, so the peer's figure includes process launch and
    // GStreamer start-up.
    clock.start();
    // sync=true makes both fakesinks wait on the pipeline clock, so buffers are rendered at
    // playback time rather than as fast as they decode.
    process.start("gst-play-1.0", {"-v", "--no-interactive", "--videosink",
                                   "fakesink name=vsink sync=true silent=false", "--audiosink",
                                   "fakesink sync=true", film()});
    // The wait ends on the marker or when the process exits without printing it.
    ui::pumpUntil([&] { return seen || process.state() == QProcess::NotRunning; }, 10000);
    // The second kill covers the timeout case, and waitForFinished reaps the process before the
    // QProcess object is destroyed.
    process.kill();
    process.waitForFinished(2000);
    // Without the marker the iteration is charged 10.0 s, the same bound as the wait, so a failure
    // shows as a large figure rather than a skip.
    return seen ? elapsed : 10.0;
}

void BM_OpenToFirstFrame_peer(benchmark::State& state) {
    if (!prerequisites(state, true))
        return;
    for (auto _ : state)
        state.SetIterationTime(peerFirstFrame());
}

void BM_OpenToPlaying_peer(benchmark::State& state) {
    if (!prerequisites(state, true))
        return;
    // This times the same event as BM_OpenToFirstFrame_peer, so the two peer rows differ only by
    // run-to-run noise.
    for (auto _ : state)
        state.SetIterationTime(peerFirstFrame());
}

// ASYNC_DONE is posted when an asynchronous state change or a flushing seek has finished
// prerolling. Returning TRUE keeps the watch installed for every later seek.
gboolean onPeerBus(GstBus*, GstMessage* message, gpointer data) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE)
        *static_cast<bool*>(data) = true;
    return TRUE;
}

void BM_Seek_peer(benchmark::State& state) {
    if (!prerequisites(state, true))
        return;
    ui::ensureGstInit();
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    const QByteArray uri = ui::uriFromPath(film());
    g_object_set(playbin, "uri", uri.constData(), "video-sink",
                 ui::sinkFromDescription("fakesink sync=true", nullptr), "audio-sink",
                 ui::sinkFromDescription("fakesink sync=true", nullptr), nullptr);
    bool settled = false;
    GstBus* bus = gst_element_get_bus(playbin);
    // The watch dispatches through the default GLib main context, so settled changes only while
    // that context is iterated. settled lives on this stack frame, so the watch must be removed
    // before the function returns.
    const guint watch = gst_bus_add_watch(bus, &onPeerBus, &settled);
    // The watch source holds its own reference to the bus, so this one can be dropped at once.
    gst_object_unref(bus);
    gst_element_set_state(playbin, GST_STATE_PLAYING);
    // The first ASYNC_DONE marks the preroll of the change to PLAYING; waiting for it keeps
    // start-up out of the timed seeks.
    ui::pumpUntil([&] { return settled; }, 5000);
    int i = 0;
    for (auto _ : state) {
        // The same 2 to 7 s cycle as BM_Seek_ours, expressed here in nanoseconds.
        const qint64 target = (2 + (i++ % 6)) * GST_SECOND;
        // Reset before the seek so that only this seek's ASYNC_DONE can end the wait.
        settled = false;
        QElapsedTimer clock;
        clock.start();
        // A flushing seek without KEY_UNIT or ACCURATE flags. GST_SEEK_TYPE_NONE leaves the stop
        // position unchanged.
        gst_element_seek(playbin, 1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, GST_SEEK_TYPE_SET,
                         target, GST_SEEK_TYPE_NONE, 0);
        ui::pumpUntil([&] { return settled; }, 5000);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    // The watch is removed while settled is still alive. The pipeline is brought to NULL so its
    // threads stop before the last reference is dropped.
    g_source_remove(watch);
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
}

} // namespace

BENCHMARK(BM_OpenToFirstFrame_ours)
    ->Name("engine_open_to_first_frame/ours")
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenToFirstFrame_peer)
    ->Name("engine_open_to_first_frame/peer")
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenToPlaying_ours)
    ->Name("engine_open_to_playing/ours")
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenToPlaying_peer)
    ->Name("engine_open_to_playing/peer")
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_ours)
    ->Name("engine_seek/ours")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_peer)
    ->Name("engine_seek/peer")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
