// The Trevakflt module in real pipelines, on a disc image of ffmpeg tones made at test time.
#include "CdLib.h"
#include "CdTestImage.h"

#include <cstdlib>
#include <fstream>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <unistd.h>

namespace {

// Upper bound for each bus wait and each state-change wait below, so a stalled pipeline fails with
// "timeout" instead of hanging the test.
constexpr GstClockTime kTimeout = 60 * GST_SECOND;
// This is 44100 frames a second times two channels times two bytes. With 2352-byte sectors that is
// exactly 75 sectors a second, so each whole-second tone fills whole sectors.
constexpr uint32_t kBytesPerSecond = 176400;

// Three tracks of tones: 4 s at 440 Hz, 3 s at 660 Hz, 6 s at 880 Hz (whole sectors each).
class CdPipelineTest : public ::testing::Test {
protected:
    // Runs once for the suite. Each tone is rendered by ffmpeg as raw 16-bit little-endian stereo
    // PCM, appended to one bin file and kept per track. A cue sheet then lists each track's sector
    // count. An ffmpeg failure or output of the wrong length stops setup through ASSERT.
    static void SetUpTestSuite() {
        gst_init(nullptr, nullptr);
        s_dir = new cdtest::TempDir;
        const std::vector<std::pair<int, int>> tones = {{440, 4}, {660, 3}, {880, 6}};
        std::vector<uint32_t> sectors;
        std::ofstream bin(s_dir->path() + "/tones.bin", std::ios::binary);
        for (const auto& [frequency, seconds] : tones) {
            // The same scratch file is overwritten (-y) for each tone, so it is read back before
            // the next ffmpeg run.
            const std::string raw = s_dir->path() + "/t.raw";
            const std::string command = "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=" +
                                        std::to_string(frequency) +
                                        ":duration=" + std::to_string(seconds) +
                                        " -ac 2 -ar 44100 -f s16le " + raw;
            ASSERT_EQ(std::system(command.c_str()), 0);
            std::ifstream in(raw, std::ios::binary);
            std::vector<uint8_t> pcm((std::istreambuf_iterator<char>(in)), {});
            // The length is checked exactly: 4 s must give 4 * 176400 = 705600 bytes.
            ASSERT_EQ(pcm.size(), size_t(seconds) * kBytesPerSecond);
            bin.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(pcm.size()));
            s_tracks->push_back(std::move(pcm));
            // The tracks become 300, 225 and 450 sectors, so track 2 starts at sector 300 and
            // track 3 at 525.
            sectors.push_back(uint32_t(seconds) * kBytesPerSecond / 2352);
        }
        std::ofstream(s_dir->path() + "/tones.cue") << cdtest::cueSheetText("tones.bin", sectors);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        // The process id in the namespace keeps the names the library creates in this run apart
        // from those of other processes.
        const std::string ns = "tuvotest" + std::to_string(::getpid()) + "_";
        ::setenv("TUVO_CDLIB_NAMESPACE", ns.c_str(), 1);
    }
    // The names the module's library made under this process's namespace.
    void TearDown() override { cdlib::UnlinkSharedObjects(); }

    static std::string cue() { return s_dir->path() + "/tones.cue"; }
    // Concatenates the PCM of the given 1-based tracks in the order given; {1, 3} gives 705600 +
    // 1058400 = 1764000 bytes.
    static std::vector<uint8_t> tracks(std::initializer_list<int> chosen) {
        std::vector<uint8_t> bytes;
        for (const int t : chosen)
            bytes.insert(bytes.end(), (*s_tracks)[size_t(t - 1)].begin(),
                         (*s_tracks)[size_t(t - 1)].end());
        return bytes;
    }

    // Both live for the whole suite; s_tracks[i] holds track i+1's PCM exactly as ffmpeg wrote it.
    static inline cdtest::TempDir* s_dir = nullptr;
    static inline std::vector<std::vector<uint8_t>>* s_tracks =
        new std::vector<std::vector<uint8_t>>;
};

// Result of one play() call: the bytes the sink received, the warning texts in arrival order,
// whether the run ended on end-of-stream, and the error text if it ended otherwise.
struct Playback {
    std::vector<uint8_t> pcm;
    std::vector<std::string> warnings;
    bool eos = false;
    std::string error;
};

// Handoff handler of the fakesink: appends each buffer's bytes to the vector given as user data,
// skipping a buffer that cannot be mapped.
void collect(GstElement*, GstBuffer* buffer, GstPad*, gpointer data) {
    auto* pcm = static_cast<std::vector<uint8_t>*>(data);
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        pcm->insert(pcm->end(), map.data, map.data + map.size);
        gst_buffer_unmap(buffer, &map);
    }
}

// Plays `description` (a launch line whose last element is a fakesink named "out") to its end.
Playback play(const std::string& description) {
    Playback run;
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        // If no error was set, the fallback text still makes the failure visible.
        run.error = error ? error->message : "no pipeline";
        g_clear_error(&error);
        return run;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    // With sync off the sink takes buffers as fast as they come rather than at playback speed, so
    // the test does not wait out the audio's length.
    g_object_set(sink, "signal-handoffs", TRUE, "sync", FALSE, nullptr);
    // run.pcm outlives the pipeline, which is torn down before play() returns.
    g_signal_connect(sink, "handoff", G_CALLBACK(collect), &run.pcm);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Warnings are recorded and the wait goes on; end-of-stream, an error or a timed-out wait ends
    // the loop.
    for (;;) {
        GstMessage* m = gst_bus_timed_pop_filtered(
            bus, kTimeout,
            GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_WARNING));
        if (!m) {
            run.error = "timeout";
            break;
        }
        const GstMessageType type = GST_MESSAGE_TYPE(m);
        if (type == GST_MESSAGE_WARNING || type == GST_MESSAGE_ERROR) {
            GError* e = nullptr;
            (type == GST_MESSAGE_WARNING ? gst_message_parse_warning
                                         : gst_message_parse_error)(m, &e, nullptr);
            if (type == GST_MESSAGE_WARNING)
                run.warnings.push_back(e->message);
            else
                run.error = e->message;
            g_error_free(e);
        }
        // Set for every message, but only the last one, which ends the loop, decides the value
        // returned.
        run.eos = type == GST_MESSAGE_EOS;
        gst_message_unref(m);
        if (type != GST_MESSAGE_WARNING)
            break;
    }
    gst_object_unref(bus);
    // The pipeline returns to NULL before the last unref so its elements stop.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return run;
}

TEST_F(CdPipelineTest, ChosenTracksPlayThroughTheWaveParserToTheirEnd) {
    struct Case {
        std::string settings;
        std::vector<uint8_t> expected;
    };
    const std::vector<Case> cases = {
        {"tracks=1,3", tracks({1, 3})},
        {"tracks=2", tracks({2})},
        {"", tracks({1, 2, 3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // wavparse strips the wave header, so the sink sees only PCM, which must equal the ffmpeg
        // output byte for byte.
        const Playback run = play("tuvotrevaksource device=\"" + cue() + "\" " + c.settings +
                                  " ! wavparse ! fakesink name=out");
        EXPECT_TRUE(run.eos) << run.error;
        EXPECT_TRUE(run.warnings.empty());
        ASSERT_EQ(run.pcm.size(), c.expected.size());
        EXPECT_TRUE(run.pcm == c.expected);
    }
}

// The bad range rides in the device string after the cue path.
TEST_F(CdPipelineTest, DamagedSectorsWarnAndPlaybackGoesOn) {
    // Sectors 400..409 lie in track 2 (300..524).
    const Playback run = play("tuvotrevaksource device=\"" + cue() +
                              ",bad=400-409\" tracks=2,3"
                              " ! wavparse ! fakesink name=out");
    EXPECT_TRUE(run.eos) << run.error;
    ASSERT_FALSE(run.warnings.empty());
    for (const std::string& w : run.warnings)
        EXPECT_EQ(w, "Disk read error!");
    const std::vector<uint8_t> expected = tracks({2, 3});
    ASSERT_EQ(run.pcm.size(), expected.size());
    // Track 2 is read in runs of 26 from its start: runs 78..103 and 104..129 hold bad
    // sectors; everything before and after them is the disc's.
    const size_t after = 130 * 2352;
    EXPECT_TRUE(std::equal(expected.begin() + after, expected.end(), run.pcm.begin() + after));
    const auto [mismatch, _] = std::mismatch(expected.begin(), expected.end(), run.pcm.begin());
    // The first difference must fall exactly on the first byte of run 78, which is 78 * 2352 =
    // 183456 bytes in.
    EXPECT_EQ(mismatch - expected.begin(), 78 * 2352);
}

// playbin finds the source by its URI scheme; an accurate seek lands on the sample of that
// time in the chosen tracks.
TEST_F(CdPipelineTest, PlaybinSeekLandsOnTheRightSample) {
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    ASSERT_TRUE(playbin);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    // These caps fix the sink to the format ffmpeg wrote, so buffer bytes compare directly with
    // the track data.
    GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,channels=2,rate=44100");
    g_object_set(sink, "caps", caps, "sync", FALSE, nullptr);
    gst_caps_unref(caps);
    // A fakesink for video keeps playbin from setting up a real video output.
    GstElement* fakeVideo = gst_element_factory_make("fakesink", nullptr);
    // The fragment after '#' chooses tracks 2 and 3, which last 3 s plus 6 s: the 9 s checked
    // below.
    const std::string uri = "tuvocd://" + cue() + "#2,3";
    g_object_set(playbin, "uri", uri.c_str(), "audio-sink", sink, "video-sink", fakeVideo, nullptr);
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    // Reaching PAUSED means the pipeline has prerolled: the image is open and a first buffer has
    // reached the sink.
    ASSERT_EQ(gst_element_get_state(playbin, nullptr, nullptr, kTimeout), GST_STATE_CHANGE_SUCCESS);
    gint64 duration = 0;
    ASSERT_TRUE(gst_element_query_duration(playbin, GST_FORMAT_TIME, &duration));
    EXPECT_NEAR(double(duration) / GST_SECOND, 9.0, 0.01);

    const std::vector<uint8_t> expected = tracks({2, 3});
    // Here 4.5 s lands 1.5 s into track 3, 1.25 s lies inside track 2, and 8.0 s lies near the end
    // of track 3. The order also seeks backwards after a forward seek.
    for (const double seconds : {4.5, 1.25, 8.0}) {
        SCOPED_TRACE(seconds);
        const auto target = GstClockTime(seconds * GST_SECOND);
        ASSERT_TRUE(gst_element_seek_simple(
            playbin, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
            gint64(target)));
        ASSERT_EQ(gst_element_get_state(playbin, nullptr, nullptr, kTimeout),
                  GST_STATE_CHANGE_SUCCESS);
        // After a flushing seek, the preroll sample is the first buffer from the new position.
        GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), kTimeout);
        ASSERT_TRUE(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        // The first sample shown is the one at the target time (or the buffer starting there).
        const auto sampleIndex = uint64_t(gst_util_uint64_scale(pts, 44100, GST_SECOND));
        EXPECT_LE(pts, target);
        GstMapInfo map;
        ASSERT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
        // Each stereo frame is four bytes, so frame 198450 starts at byte 793800 of tracks 2 and
        // 3, which is 264600 bytes into track 3.
        const size_t at = size_t(sampleIndex) * 4;
        ASSERT_LE(at + 64, expected.size());
        EXPECT_TRUE(std::equal(map.data, map.data + std::min<size_t>(map.size, 64),
                               expected.begin() + ptrdiff_t(at)));
        // The target sample itself, inside this buffer.
        const size_t into = size_t(uint64_t(seconds * 44100) - sampleIndex) * 4;
        ASSERT_LT(into + 4, map.size);
        EXPECT_TRUE(std::equal(map.data + into, map.data + into + 4,
                               expected.begin() + ptrdiff_t(uint64_t(seconds * 44100) * 4)));
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
    }
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
}

} // namespace

namespace {

TEST_F(CdPipelineTest, ElementIsFoundByNameClassIdAndUriAndNeverPickedByItself) {
    GstElementFactory* factory = gst_element_factory_find("tuvotrevaksource");
    ASSERT_TRUE(factory);
    // GST_RANK_NONE keeps autoplugging from choosing the element on its own; it is made only by
    // name or by URI.
    EXPECT_EQ(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)), GST_RANK_NONE);
    EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME),
                 "Lantrel Trevak Source");
    // Metadata under a custom key; the value must match exactly.
    EXPECT_STREQ(gst_element_factory_get_metadata(factory, "tuvo-clsid"),
                 "2A4EA372-BDA2-4AEE-861E-CDE9A36933E1");
    gst_object_unref(factory);
    const std::string uri = "tuvocd://" + cue() + "#2";
    // The element is found through the URI scheme it handles, and its uri property must read back
    // unchanged.
    GstElement* made = gst_element_make_from_uri(GST_URI_SRC, uri.c_str(), nullptr, nullptr);
    ASSERT_TRUE(made);
    gchar* device = nullptr;
    g_object_get(made, "uri", &device, nullptr);
    EXPECT_EQ(std::string(device), uri);
    g_free(device);
    gst_object_unref(made);
}

// What fails while the filter is made reaches the application as the first state change's
// error, with its fixed text.
TEST_F(CdPipelineTest, NoDriveIsTheStartsError) {
    // Appending ".missing.cue" points the device at a file that does not exist.
    const Playback run = play("tuvotrevaksource device=\"" + cue() +
                              ".missing.cue\" ! wavparse ! fakesink name=out");
    // The error ends play() without end-of-stream.
    EXPECT_FALSE(run.eos);
    EXPECT_EQ(run.error, "Cant initialise CD drive");
}

} // namespace
