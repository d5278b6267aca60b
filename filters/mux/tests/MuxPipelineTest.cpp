// The zentor element in real pipelines: the README's command on streams made by ffmpeg, read
// back by ffprobe and decoded by playbin; a stop while the video end waits for the audio; and
// the dropped-frame count of an upstream videorate.
#include "MuxTestSupport.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <mutex>
#include <regex>

using namespace zentor::test;
using namespace std::chrono_literals;

namespace {

// The README's command, without its GST_PLUGIN_PATH prefix (the tests set it to this build).
const std::string kLaunch =
    "gst-launch-1.0 filesrc location=v.m1v ! mpegvideoparse ! zentor.video_input "
    "filesrc location=a.mp2 ! mpegaudioparse ! zentor.audio_input "
    "tuvohelvanempegmultiplexer name=zentor ! filesink location=out.mpg";

// Gives an empty string instead of null for an unset variable, so callers can concatenate the
// result directly.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class MuxPipelineTest : public ::testing::Test {
protected:
    // GStreamer must be initialised before any test in the suite makes an element or parses a
    // pipeline.
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
    // A non-empty error from encodedStreams() stops the test before any pipeline runs. Otherwise
    // the pointer is kept for the test bodies.
    void SetUp() override {
        const EncodedStreams& s = encodedStreams();
        ASSERT_TRUE(s.error.empty()) << s.error;
        streams = &s;
    }
    const EncodedStreams* streams = nullptr;
};

// Runs `pipeline` to its end. The wait is bounded so that a hang fails instead of blocking.
struct RunResult {
    bool ended = false;
    std::string error;
};
// Sets the pipeline to PLAYING and waits on its bus for the first EOS or ERROR, up to `bound`.
// ended is true only for EOS. The pipeline is left in its current state, so the caller must set it
// to NULL and unref it.
RunResult runToEnd(GstElement* pipeline, GstClockTime bound = 120 * GST_SECOND) {
    RunResult result;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, bound, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        // gst_message_parse_error may leave the GError null; the generic text keeps result.error
        // non-empty either way.
        result.error = error ? error->message : "error";
        g_clear_error(&error);
    } else if (message) {
        result.ended = true;
    } else {
        // A null message from gst_bus_timed_pop_filtered means the bound ran out with neither
        // message posted.
        result.error = "no end of stream within the bound";
    }
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    return result;
}

TEST_F(MuxPipelineTest, ReadmeCommandWritesAVideoCdStream) {
    const Bytes readme = readFile(env("TUVO_SOURCE_DIR") + "/README.md");
    EXPECT_NE(std::string(readme.begin(), readme.end()).find(kLaunch), std::string::npos)
        << "the README no longer shows the command tested here";
    ASSERT_TRUE(runQuietly("cd '" + streams->folder + "' && timeout 120 " + kLaunch));
    const std::string out = streams->folder + "/out.mpg";
    const Bytes mpg = readFile(out);

    // Packs of a video CD: 2324 bytes, each starting with a pack header whose MPEG-1 mux rate
    // field says 1411200 bit/s (in units of 50 bytes/s).
    ASSERT_GT(mpg.size(), 0u);
    // A size that is not a whole number of packs fails here, before the loop reads a header past
    // the end.
    ASSERT_EQ(mpg.size() % 2324, 0u);
    for (std::size_t at = 0; at < mpg.size(); at += 2324) {
        const std::uint8_t* p = mpg.data() + at;
        ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0xBA) << "pack at " << at;
        // The top four bits 0010 of the byte after the start code mark an MPEG-1 pack header.
        ASSERT_EQ(p[4] >> 4, 0x2) << "not an MPEG-1 pack header at " << at;
        // The 22-bit mux rate field spans bytes 9 to 11 around marker bits: the low 7 bits of
        // p[9], all of p[10], and the top 7 bits of p[11]. It counts units of 50 bytes, that is
        // 400 bits, per second, so 1411200 bit/s is a field value of 3528.
        const unsigned rate = unsigned(p[9] & 0x7F) << 15 | unsigned(p[10]) << 7 | p[11] >> 1;
        ASSERT_EQ(rate * 400, 1411200u) << "pack at " << at;
    }
    // Parsing the whole output back into its elementary streams must report no error.
    const Demuxed d = demux(mpg);
    EXPECT_TRUE(d.error.empty()) << d.error;

    // ffprobe reads a system stream with one video and one audio stream of the input lengths.
    const std::string probe = capture(
        "ffprobe -v error -show_entries format=format_name:stream=codec_type,codec_name,duration "
        "-of compact '" +
        out + "'");
    EXPECT_NE(probe.find("format_name=mpeg"), std::string::npos) << probe;
    // The pattern expects each stream line to list codec_name, codec_type and duration in that
    // order, separated by "|".
    const std::regex streamLine(
        "codec_name=([a-z0-9]+)\\|codec_type=([a-z]+)\\|duration=([0-9.]+)");
    std::vector<std::smatch> found;
    for (auto it = std::sregex_iterator(probe.begin(), probe.end(), streamLine);
         it != std::sregex_iterator(); ++it)
        found.push_back(*it);
    ASSERT_EQ(found.size(), 2u) << probe;
    int videos = 0;
    int audios = 0;
    for (const std::smatch& m : found) {
        // Booleans add as 0 or 1, so each match counts toward exactly one of the two totals, or
        // neither if its type is something else.
        const bool video = m[2] == "video";
        videos += video;
        audios += m[2] == "audio";
        EXPECT_EQ(m[1], video ? "mpeg1video" : "mp2");
        // Each stream must last 10 seconds within 0.1 s.
        EXPECT_NEAR(std::stod(m[3]), 10.0, 0.1) << probe;
    }
    EXPECT_EQ(videos, 1);
    EXPECT_EQ(audios, 1);

    // playbin decodes every picture and the audio to its end, without an error.
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* videoSink = gst_element_factory_make("fakesink", nullptr);
    GstElement* audioSink = gst_element_factory_make("fakesink", nullptr);
    ASSERT_TRUE(playbin && videoSink && audioSink);
    // Both handoff callbacks write here from streaming threads, so every access takes the mutex.
    struct Count {
        std::mutex mutex;
        int frames = 0;
        GstClockTime audioStart = GST_CLOCK_TIME_NONE;
        GstClockTime audioEnd = 0;
    } count;
    for (GstElement* sink : {videoSink, audioSink})
        g_object_set(sink, "sync", FALSE, "signal-handoffs", TRUE, nullptr);
    g_signal_connect(videoSink, "handoff",
                     G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer c) {
                         auto* n = static_cast<Count*>(c);
                         std::lock_guard<std::mutex> lock(n->mutex);
                         ++n->frames;
                     }),
                     &count);
    g_signal_connect(
        audioSink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer* b, GstPad*, gpointer c) {
            auto* n = static_cast<Count*>(c);
            std::lock_guard<std::mutex> lock(n->mutex);
            // Buffers without a timestamp cannot place the audio in time, so they are skipped.
            if (!GST_BUFFER_PTS_IS_VALID(b))
                return;
            // The first timestamped buffer fixes the start. The end is the largest PTS plus
            // duration seen, so out-of-order buffers cannot shrink it. For example, a start of 0
            // and a last buffer at 9.97 s lasting 0.026 s give a span of about 10.0 s.
            if (!GST_CLOCK_TIME_IS_VALID(n->audioStart))
                n->audioStart = GST_BUFFER_PTS(b);
            n->audioEnd = std::max(n->audioEnd, GST_BUFFER_PTS(b) + GST_BUFFER_DURATION(b));
        }),
        &count);
    gchar* uri = gst_filename_to_uri(out.c_str(), nullptr);
    g_object_set(playbin, "uri", uri, "video-sink", videoSink, "audio-sink", audioSink, nullptr);
    g_free(uri);
    const RunResult run = runToEnd(playbin);
    // runToEnd leaves playbin running, so it is set to NULL before the last reference is dropped.
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    EXPECT_TRUE(run.ended) << run.error;
    // Every picture of the input must reach the video sink.
    EXPECT_EQ(count.frames, 250);
    ASSERT_TRUE(GST_CLOCK_TIME_IS_VALID(count.audioStart));
    EXPECT_NEAR(double(count.audioEnd - count.audioStart) / GST_SECOND, 10.0, 0.1);
}

// The video ends while the audio stream is open and never ends: going to NULL must not hang in
// the video pin's wait for the audio.
TEST_F(MuxPipelineTest, StopsWhileVideoEndWaitsForAudio) {
    // The audio comes from an appsrc with time format and parsed caps, so it links to the muxer
    // without a parser. It only delivers what the test pushes.
    const std::string description =
        "filesrc location=\"" + streams->video +
        "\" ! mpegvideoparse ! zentor.video_input "
        "appsrc name=audio format=time caps=\"audio/mpeg,mpegversion=1,layer=2,rate=44100,"
        "channels=2,parsed=true\" ! zentor.audio_input "
        "tuvohelvanempegmultiplexer name=zentor ! fakesink";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    ASSERT_TRUE(pipeline) << (error ? error->message : "");
    g_clear_error(&error);

    std::promise<void> videoEnded;
    GstElement* mux = gst_bin_get_by_name(GST_BIN(pipeline), "zentor");
    GstPad* videoPad = gst_element_get_static_pad(mux, "video_input");
    // The probe fires on each downstream event at the muxer's video input and fulfils the promise
    // when EOS arrives there. This tells the test the video end has reached the muxer.
    gst_pad_add_probe(
        videoPad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        +[](GstPad*, GstPadProbeInfo* info, gpointer p) {
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS)
                static_cast<std::promise<void>*>(p)->set_value();
            return GST_PAD_PROBE_OK;
        },
        &videoEnded, nullptr);
    gst_object_unref(videoPad);
    gst_object_unref(mux);

    // One audio buffer: the audio stream is open, then nothing more and no end.
    GstElement* audio = gst_bin_get_by_name(GST_BIN(pipeline), "audio");
    const Bytes mp2 = readFile(streams->audio);
    // The buffer holds the first 2000 bytes of the MP2 file at PTS 0. gst_app_src_push_buffer
    // takes ownership of it, and no end of stream is ever sent on the audio.
    GstBuffer* buffer = gst_buffer_new_memdup(mp2.data(), 2000);
    GST_BUFFER_PTS(buffer) = 0;
    // The pipeline starts before the push so that the appsrc accepts the buffer.
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(audio), buffer), GST_FLOW_OK);
    gst_object_unref(audio);

    ASSERT_EQ(videoEnded.get_future().wait_for(60s), std::future_status::ready);
    // The state change runs on another thread, so a hang shows up as a timeout here instead of
    // blocking the test forever.
    auto stopping = std::async(
        std::launch::async, [pipeline] { return gst_element_set_state(pipeline, GST_STATE_NULL); });
    ASSERT_EQ(stopping.wait_for(60s), std::future_status::ready) << "PAUSED to READY hangs";
    EXPECT_EQ(stopping.get(), GST_STATE_CHANGE_SUCCESS);
    gst_object_unref(pipeline);
}

// The audio runs to its end before the video has even sent its type: the output must wait for
// the video (linked, so on its way) instead of ending with the audio.
TEST_F(MuxPipelineTest, AudioEndingBeforeTheVideoStartsWaitsForIt) {
    // The video appsrc gets no data until the audio has already ended at the muxer.
    const std::string out = streams->folder + "/late-video.mpg";
    const std::string description =
        "appsrc name=video caps=\"video/mpeg,mpegversion=1,systemstream=false\" "
        "! mpegvideoparse ! zentor.video_input "
        "filesrc location=\"" +
        streams->audio +
        "\" ! mpegaudioparse ! zentor.audio_input "
        "tuvohelvanempegmultiplexer name=zentor ! filesink location=\"" +
        out + "\"";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    ASSERT_TRUE(pipeline) << (error ? error->message : "");
    g_clear_error(&error);

    std::promise<void> audioEnded;
    GstElement* mux = gst_bin_get_by_name(GST_BIN(pipeline), "zentor");
    GstPad* audioPad = gst_element_get_static_pad(mux, "audio_input");
    gst_pad_add_probe(
        audioPad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        +[](GstPad*, GstPadProbeInfo* info, gpointer p) {
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS)
                static_cast<std::promise<void>*>(p)->set_value();
            return GST_PAD_PROBE_OK;
        },
        &audioEnded, nullptr);
    gst_object_unref(audioPad);
    gst_object_unref(mux);

    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // Only after the audio EOS reaches the muxer is the whole video file pushed as one buffer,
    // followed by the video end.
    ASSERT_EQ(audioEnded.get_future().wait_for(60s), std::future_status::ready);
    GstElement* video = gst_bin_get_by_name(GST_BIN(pipeline), "video");
    const Bytes m1v = readFile(streams->video);
    ASSERT_EQ(
        gst_app_src_push_buffer(GST_APP_SRC(video), gst_buffer_new_memdup(m1v.data(), m1v.size())),
        GST_FLOW_OK);
    gst_app_src_end_of_stream(GST_APP_SRC(video));
    gst_object_unref(video);
    const RunResult run = runToEnd(pipeline);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    ASSERT_TRUE(run.ended) << run.error;

    const Demuxed d = demux(readFile(out));
    ASSERT_TRUE(d.error.empty()) << d.error;
    const Bytes mp2 = readFile(streams->audio);
    // The demuxed streams may be longer than the inputs; only their leading bytes are compared,
    // byte for byte.
    ASSERT_GE(d.video.size(), m1v.size());
    EXPECT_TRUE(std::equal(m1v.begin(), m1v.end(), d.video.begin()));
    ASSERT_GE(d.audio.size(), mp2.size());
    EXPECT_TRUE(std::equal(mp2.begin(), mp2.end(), d.audio.begin()));
}

// A videorate upstream that drops frames is the filter's dropped-frames source: its count
// reaches the filter, which reports it in its trace.
TEST_F(MuxPipelineTest, UpstreamVideorateDropsReachTheFilter) {
    // The log function is a captureless lambda converted to a function pointer, so it reaches its
    // shared state through statics. The mutex guards the trace because the function can be called
    // from streaming threads.
    static std::mutex mutex;
    static std::string trace;
    const auto collect = +[](GstDebugCategory* category, GstDebugLevel, const gchar*, const gchar*,
                             gint, GObject*, GstDebugMessage* message, gpointer) {
        // Only messages of the tuvo-zentor category are collected; everything else is ignored.
        if (std::string(gst_debug_category_get_name(category)) != "tuvo-zentor")
            return;
        std::lock_guard<std::mutex> lock(mutex);
        trace += gst_debug_message_get(message);
    };
    gst_debug_add_log_function(collect, nullptr, nullptr);
    // The threshold is raised to INFO so that the filter's reports are logged at all.
    gst_debug_set_threshold_for_name("tuvo-zentor", GST_LEVEL_INFO);

    // 100 frames at 50 fps, of which videorate lets 25 per second through: 50 dropped.
    const char* description =
        "videotestsrc num-buffers=100 ! video/x-raw,width=352,height=288,framerate=50/1 "
        "! videorate ! video/x-raw,framerate=25/1 ! videoconvert ! mpeg2enc "
        "! mpegvideoparse ! tuvohelvanempegmultiplexer ! fakesink";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description, &error);
    ASSERT_TRUE(pipeline) << (error ? error->message : "");
    g_clear_error(&error);
    const RunResult run = runToEnd(pipeline);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    // The log function is removed before the trace is read, so no late message can change it
    // during the checks.
    gst_debug_remove_log_function(collect);
    EXPECT_TRUE(run.ended) << run.error;

    std::lock_guard<std::mutex> lock(mutex);
    // The trace may hold several reports, so the largest count found is the one checked. It must
    // lie between 40 and 50.
    unsigned largest = 0;
    static const std::regex report("Dropped Frames = ([0-9]+)");
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), report);
         it != std::sregex_iterator(); ++it)
        largest = std::max(largest, unsigned(std::stoul((*it)[1])));
    EXPECT_GE(largest, 40u) << "reported: " << largest;
    EXPECT_LE(largest, 50u);
}

} // namespace
