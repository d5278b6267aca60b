// AC-3 decoding throughput: the dorvane element against the platform's own AC-3 decoders,
// avdec_ac3 ("Ac3") and a52dec ("Ac3a52"), each in the same pipeline on the same 5.1 file:
//   filesrc ! ac3parse ! <decoder> ! audioconvert ! S16LE stereo ! fakesink sync=false
// One iteration plays the whole file; the counter "x_realtime" is seconds of audio decoded per
// second of wall time. "Ac3Process" runs the same line through gst-launch-1.0, a process per
// iteration: "ours" this build's module, "before" the module of the build TUVO_BENCH_BEFORE_DIR
// names (skipped without it), "peer" avdec_ac3.
#include "BeforeBuild.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <memory>
#include <string>

namespace {

constexpr double kSeconds = 60.0; // length of the test file

struct Ac3File {
    std::unique_ptr<QTemporaryDir> dir;
    std::string path;
    std::string error; // why there is no file
};

// Made once for the whole run: 60 s of 5.1 noise at 448 kbit/s, as on a DVD.
const Ac3File& ac3File() {
    static const Ac3File file = [] {
        Ac3File f;
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
            f.error = "ffmpeg is needed";
            return f;
        }
        f.dir = std::make_unique<QTemporaryDir>();
        const QString path = f.dir->filePath(QStringLiteral("surround.ac3"));
        QProcess ffmpeg;
        ffmpeg.start(
            QStringLiteral("ffmpeg"),
            {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
             QStringLiteral("anoisesrc=sample_rate=48000:amplitude=0.3:duration=%1").arg(kSeconds),
             "-c:a", "ac3", "-ac", "6", "-b:a", "448k", path});
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
            f.error = "ffmpeg could not make the AC-3 file";
            return f;
        }
        f.path = path.toStdString();
        return f;
    }();
    return file;
}

bool initPlatform() {
    static const bool ready = [] {
        // The build tree's modules, unless the caller points elsewhere.
        g_setenv("GST_PLUGIN_PATH", TUVO_BENCH_PLUGIN_DIR, FALSE);
        return gst_init_check(nullptr, nullptr, nullptr) != FALSE;
    }();
    return ready;
}

// Plays the file through `decoder`; false when the pipeline fails.
bool decodeOnce(const std::string& decoder, const std::string& path) {
    const std::string description = "filesrc location=\"" + path + "\" ! ac3parse ! " + decoder +
                                    " ! audioconvert ! audio/x-raw,format=S16LE,channels=2 ! "
                                    "fakesink sync=false";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    if (!pipeline)
        return false;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 120 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

void decodeFile(benchmark::State& state, const char* decoder) {
    const Ac3File& file = ac3File();
    if (!file.error.empty() || !initPlatform()) {
        state.SkipWithError(file.error.empty() ? "GStreamer not available" : file.error.c_str());
        return;
    }
    if (GstElementFactory* factory = gst_element_factory_find(decoder))
        gst_object_unref(factory);
    else {
        state.SkipWithError((std::string(decoder) + " not installed").c_str());
        return;
    }
    // Untimed: loads the decoder's plugin (and for ours the engine) and warms the file cache.
    if (!decodeOnce(decoder, file.path)) {
        state.SkipWithError("the pipeline failed");
        return;
    }
    for (auto _ : state) {
        if (!decodeOnce(decoder, file.path)) {
            state.SkipWithError("the pipeline failed");
            return;
        }
    }
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void decodeProcess(benchmark::State& state, const std::string& environment, const char* decoder) {
    const Ac3File& file = ac3File();
    if (!file.error.empty() || !initPlatform()) {
        state.SkipWithError(file.error.empty() ? "GStreamer not available" : file.error.c_str());
        return;
    }
    const std::string command = environment + "gst-launch-1.0 -q filesrc location='" + file.path +
                                "' ! ac3parse ! " + decoder +
                                " ! audioconvert ! audio/x-raw,format=S16LE,channels=2 ! "
                                "fakesink sync=false >/dev/null 2>&1";
    // Untimed: fills the registry cache and warms the file cache.
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("gst-launch-1.0 failed");
        return;
    }
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gst-launch-1.0 failed");
            return;
        }
    }
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void Ac3ProcessOurs(benchmark::State& state) {
    decodeProcess(state, "GST_PLUGIN_PATH='" TUVO_BENCH_PLUGIN_DIR "' ", "dorvane");
}
void Ac3ProcessBefore(benchmark::State& state) {
    const std::string environment = beforeBuildEnvironment();
    if (environment.empty()) {
        state.SkipWithError("TUVO_BENCH_BEFORE_DIR names no build to compare with");
        return;
    }
    decodeProcess(state, environment, "dorvane");
}
void Ac3ProcessPeer(benchmark::State& state) {
    decodeProcess(state, "", "avdec_ac3");
}

void Ac3Ours(benchmark::State& state) {
    decodeFile(state, "dorvane");
}
void Ac3Avdec(benchmark::State& state) {
    decodeFile(state, "avdec_ac3");
}
void Ac3A52dec(benchmark::State& state) {
    decodeFile(state, "a52dec");
}

} // namespace

BENCHMARK(Ac3Ours)->Name("Ac3/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(Ac3Avdec)->Name("Ac3/peer")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(Ac3Ours)
    ->Name("Ac3a52/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(Ac3A52dec)
    ->Name("Ac3a52/peer")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(Ac3ProcessOurs)
    ->Name("Ac3Process/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(Ac3ProcessBefore)
    ->Name("Ac3Process/before")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(Ac3ProcessPeer)
    ->Name("Ac3Process/peer")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
