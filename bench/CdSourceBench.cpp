// The CD layer's overhead over the disk: a 70-minute disc image (315,000 sectors, 741 MB) read
// through the Trevakflt element into fakesink, against `cat` of the same bytes to /dev/null, in
// the same iteration. Counters: element and cat seconds and their ratio (the element's cost per
// byte over a plain read). The image is written once per run into the temporary folder.
#include "CdLib.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gst/gst.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
// 70 minutes at 75 sectors per second: 70 × 60 × 75 = 315,000 sectors.
constexpr uint32_t kSectors = 70 * 60 * 75;
// Bytes in one raw audio sector, so the image holds 315,000 × 2352 = 740,880,000 bytes.
constexpr uint32_t kSectorBytes = 2352;

// Paths of the cue sheet and the raw image; a non-empty error makes the benchmark skip.
struct Image {
    std::string cue;
    std::string bin;
    std::string error;
};

const Image& image() {
    // Built once per process. Besides writing the files, it sets the plugin path and cdlib
    // namespace and initialises GStreamer, so it must run before any pipeline is made.
    static const Image made = [] {
        Image i;
        const fs::path folder = fs::temp_directory_path() / "tuvo_cd_bench";
        fs::create_directories(folder);
        i.bin = (folder / "disc.bin").string();
        i.cue = (folder / "disc.cue").string();
        // An image left by an earlier run is reused when its size matches exactly; its bytes are
        // not checked.
        if (!fs::exists(i.bin) || fs::file_size(i.bin) != uint64_t(kSectors) * kSectorBytes) {
            // Not silence: a ramp that differs from sector to sector.
            std::vector<char> chunk(kSectorBytes * 750);
            std::ofstream out(i.bin, std::ios::binary | std::ios::trunc);
            // Writes 750 sectors (1,764,000 bytes) per pass: 315,000 / 750 = 420 passes, and the
            // min clamps a short last pass.
            for (uint32_t s = 0; s < kSectors; s += 750) {
                // The byte is (sector + sector within chunk) × 7 + offset, wrapping in char.
                for (size_t b = 0; b < chunk.size(); ++b)
                    chunk[b] = char((s + b / kSectorBytes) * 7 + b);
                out.write(chunk.data(),
                          std::streamsize(std::min<uint32_t>(750, kSectors - s)) * kSectorBytes);
            }
            // One stream check after all the writes catches a failure in any of them.
            if (!out)
                i.error = "cannot write the image";
        }
        // Ten tracks of seven minutes.
        std::ofstream cue(i.cue);
        // The cue sheet is rewritten on every run, even when the image is reused.
        cue << "FILE \"disc.bin\" BINARY\n";
        // Track t + 1 starts at t × 7 minutes with two-digit padding: t = 9 gives "TRACK 10" and
        // "INDEX 01 63:00:00".
        for (int t = 0; t < 10; ++t)
            cue << "  TRACK " << (t < 9 ? "0" : "") << t + 1 << " AUDIO\n    INDEX 01 "
                << (t * 7 < 10 ? "0" : "") << t * 7 << ":00:00\n";
        // A caller's GST_PLUGIN_PATH wins; otherwise lib/gstreamer-1.0 beside the executable's
        // parent folder.
        if (!std::getenv("GST_PLUGIN_PATH")) {
            const fs::path plugins =
                fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib" /
                "gstreamer-1.0";
            setenv("GST_PLUGIN_PATH", plugins.c_str(), 1);
        }
        // The prefix carries the process id, e.g. "tuvobench4242_".
        const std::string ns = "tuvobench" + std::to_string(::getpid()) + "_";
        setenv("TUVO_CDLIB_NAMESPACE", ns.c_str(), 1);
        gst_init(nullptr, nullptr);
        return i;
    }();
    return made;
}

// Returns the wall time of body and stores its result in *ok; the time is returned even when body
// fails.
double secondsOf(const std::function<bool()>& body, bool* ok) {
    const auto start = std::chrono::steady_clock::now();
    *ok = body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// True only on end of stream; an error or 600 s with neither message gives false.
bool throughElement(const Image& i) {
    const std::string description =
        "tuvotrevaksource device=\"" + i.cue + "\" ! fakesink sync=false";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    if (!pipeline)
        return false;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* m = gst_bus_timed_pop_filtered(bus, 600 * GST_SECOND,
                                               GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (m)
        gst_message_unref(m);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

void BM_CdSourceOverDisk(benchmark::State& state) {
    const Image& i = image();
    if (!i.error.empty()) {
        state.SkipWithError(i.error.c_str());
        return;
    }
    if (!gst_element_factory_find("tuvotrevaksource")) {
        state.SkipWithError("the Trevakflt module is not found (GST_PLUGIN_PATH)");
        return;
    }
    double element = 0;
    double plain = 0;
    for (auto _ : state) {
        bool ok = false;
        // The element runs first in each iteration, then cat reads the same bytes.
        element += secondsOf([&] { return throughElement(i); }, &ok);
        if (!ok) {
            state.SkipWithError("the pipeline did not reach its end");
            return;
        }
        plain += secondsOf(
            [&] { return std::system(("cat '" + i.bin + "' >/dev/null").c_str()) == 0; }, &ok);
    }
    cdlib::UnlinkSharedObjects();
    state.counters["element_s"] = element / double(state.iterations());
    state.counters["cat_s"] = plain / double(state.iterations());
    // Element time over cat time: 4 s against 2 s gives 2.
    state.counters["ratio"] = plain > 0 ? element / plain : 0;
    // Each iteration counts 740,880,000 bytes.
    state.SetBytesProcessed(state.iterations() * int64_t(kSectors) * kSectorBytes);
}
// One iteration, since each one reads the 741 MB image twice.
BENCHMARK(BM_CdSourceOverDisk)
    ->Name("CdSource/overDisk")
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
