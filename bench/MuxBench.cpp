// Multiplexing throughput on 10 s of VCD video and MP2 audio, against ffmpeg's VCD muxer copying
// the same two streams (one process per iteration, output discarded). "Mux" runs the zentor
// element in-process (filesrc → parsers → zentor → fakesink, a new pipeline per iteration), so
// the peer's figure includes a process start; "MuxProcess" runs the same pipeline through
// gst-launch-1.0, a process per iteration on both sides. "MuxProcess/before" runs the modules of
// another build (the revision to compare with), named by TUVO_BENCH_BEFORE_DIR (a build folder
// holding lib/gstreamer-1.0 and lib/engines); it is skipped without it. "MuxTiny" feeds the video
// in 100-byte buffers, where a full input ring holds the video thread back.
#include "BeforeBuild.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <gst/gst.h>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Streams {
    std::string video;
    std::string audio;
    std::int64_t bytes = 0; // both inputs together
    std::string error;
};

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

const Streams& streams() {
    static const Streams s = [] {
        Streams made;
        const fs::path folder = fs::temp_directory_path() / "tuvo_mux_bench";
        fs::create_directories(folder);
        made.video = (folder / "v.m1v").string();
        made.audio = (folder / "a.mp2").string();
        if (!run("ffmpeg -nostdin -y -f lavfi -i testsrc=size=352x288:rate=25 -t 10 "
                 "-c:v mpeg1video -b:v 1150k -minrate 1150k -maxrate 1150k -bufsize 327680 "
                 "-f mpeg1video '" +
                 made.video + "'") ||
            !run("ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=44100 -t 10 "
                 "-ac 2 -c:a mp2 -b:a 224k -f mp2 '" +
                 made.audio + "'")) {
            made.error = "ffmpeg could not make the streams";
            return made;
        }
        made.bytes = std::int64_t(fs::file_size(made.video) + fs::file_size(made.audio));
        // The module of this build: <build>/lib/gstreamer-1.0 beside <build>/bench.
        if (!std::getenv("GST_PLUGIN_PATH")) {
            const fs::path plugins =
                fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib" /
                "gstreamer-1.0";
            setenv("GST_PLUGIN_PATH", plugins.c_str(), 1);
        }
        gst_init(nullptr, nullptr);
        return made;
    }();
    return s;
}

// Empty when the pipeline ran to its end, else what went wrong.
std::string muxOnce(const Streams& s) {
    const std::string description = "filesrc location=\"" + s.video +
                                    "\" ! mpegvideoparse ! zentor.video_input "
                                    "filesrc location=\"" +
                                    s.audio +
                                    "\" ! mpegaudioparse ! zentor.audio_input "
                                    "tuvohelvanempegmultiplexer name=zentor ! fakesink";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    if (!pipeline)
        return "no pipeline";
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 120 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    std::string result = message ? "" : "no end of stream";
    if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        result = std::string(error ? error->message : "error") + " (" + (debug ? debug : "") + ")";
        g_clear_error(&error);
        g_free(debug);
    }
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return result;
}

void BM_MuxOurs(benchmark::State& state) {
    const Streams& s = streams();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    if (!gst_element_factory_find("tuvohelvanempegmultiplexer")) {
        state.SkipWithError("the zentor module is not found (GST_PLUGIN_PATH)");
        return;
    }
    for (auto _ : state) {
        if (const std::string error = muxOnce(s); !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * s.bytes);
}
BENCHMARK(BM_MuxOurs)->Name("Mux/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

// The gst-launch-1.0 line of one run; `tinyVideo` cuts the video into 100-byte buffers.
std::string launchLine(const Streams& s, bool tinyVideo) {
    const std::string video = tinyVideo ? "filesrc blocksize=100 location='" + s.video +
                                              "' ! video/mpeg,mpegversion=1,systemstream=false"
                                        : "filesrc location='" + s.video + "' ! mpegvideoparse";
    return "gst-launch-1.0 -q " + video +
           " ! zentor.video_input "
           "filesrc location='" +
           s.audio +
           "' ! mpegaudioparse ! zentor.audio_input "
           "tuvohelvanempegmultiplexer name=zentor ! filesink location=/dev/null";
}

void muxProcess(benchmark::State& state, bool before, bool tinyVideo) {
    const Streams& s = streams();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const std::string environment = before ? beforeBuildEnvironment() : std::string();
    if (before && environment.empty()) {
        state.SkipWithError("TUVO_BENCH_BEFORE_DIR names no build to compare with");
        return;
    }
    const std::string command = environment + launchLine(s, tinyVideo);
    run(command); // untimed: fills the registry cache of that build
    for (auto _ : state) {
        if (!run(command)) {
            state.SkipWithError("gst-launch-1.0 failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * s.bytes);
}

void BM_MuxProcessOurs(benchmark::State& state) {
    muxProcess(state, false, false);
}
void BM_MuxProcessBefore(benchmark::State& state) {
    muxProcess(state, true, false);
}
void BM_MuxTinyOurs(benchmark::State& state) {
    muxProcess(state, false, true);
}
void BM_MuxTinyBefore(benchmark::State& state) {
    muxProcess(state, true, true);
}
BENCHMARK(BM_MuxProcessOurs)->Name("MuxProcess/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MuxProcessBefore)
    ->Name("MuxProcess/before")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MuxTinyOurs)->Name("MuxTiny/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MuxTinyBefore)->Name("MuxTiny/before")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MuxPeer(benchmark::State& state) {
    const Streams& s = streams();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const std::string command = "ffmpeg -nostdin -v error -y -i '" + s.video + "' -i '" + s.audio +
                                "' -c copy -f vcd /dev/null";
    for (auto _ : state) {
        if (!run(command)) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * s.bytes);
}
BENCHMARK(BM_MuxPeer)->Name("Mux/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MuxPeer)->Name("MuxProcess/peer")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
