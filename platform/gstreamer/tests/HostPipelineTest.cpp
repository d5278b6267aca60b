/*
 * Runs filters from the test module as GStreamer elements in real pipelines built from
 * gst_parse_launch descriptions. The run helper drives a pipeline to EOS or error, copying every
 * buffer the appsink named "out" receives and recording the first error and the element that
 * posted it. Tests compare a hosted transform with the same pipeline without it, and check that
 * type refusals, exceptions and filter messages reach the bus. Further tests cover trace output
 * arriving as log records, registry rank, metadata and lookup by class id, and a hosted source
 * feeding wavparse in both scheduling modes.
 */
#include "TestModule.h"
#include "filters/BaseFilter.h"
#include "gsthost/Host.h"

#include <algorithm>
#include <cstring>
#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// Its constructor runs during static initialisation, so gst_init is done before any test builds a
// pipeline.
struct GstInit {
    GstInit() { gst_init(nullptr, nullptr); }
};
const GstInit g_gst;

// A copy of one received buffer's bytes, with its presentation time and duration as GstBuffer
// gives them.
struct Buffer {
    std::vector<uint8_t> data;
    GstClockTime pts, duration;
};

struct RunResult {
    std::vector<Buffer> buffers;
    bool eos = false;
    std::string error;     // text of the first error message
    std::string errorFrom; // name of the element that posted it
};

// Runs a pipeline ending in "appsink name=out" until EOS or error.
RunResult run(const std::string& description) {
    RunResult result;
    GError* error = nullptr;
    // gst_parse_launch can return a pipeline and still set a recoverable error; both outcomes
    // count as failure here, and a returned pipeline is released.
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline || error) {
        result.error = error ? error->message : "no pipeline";
        g_clear_error(&error);
        if (pipeline)
            gst_object_unref(pipeline);
        return result;
    }
    // out is null when the description names no "out" element; the loop then only waits on the
    // bus.
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    for (;;) {
        if (out) {
            // A zero timeout makes this a non-blocking poll; continue drains every ready sample
            // before the bus is checked, so buffers are collected while the pipeline runs.
            if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out), 0)) {
                GstBuffer* b = gst_sample_get_buffer(sample);
                Buffer got;
                got.data.resize(gst_buffer_get_size(b));
                gst_buffer_extract(b, 0, got.data.data(), got.data.size());
                got.pts = GST_BUFFER_PTS(b);
                got.duration = GST_BUFFER_DURATION(b);
                result.buffers.push_back(std::move(got));
                gst_sample_unref(sample);
                continue;
            }
        }
        // Waits at most 20 ms per poll and returns null on timeout, which restarts the loop; only
        // EOS or an error ends it, and the loop has no overall limit.
        GstMessage* msg = gst_bus_timed_pop_filtered(
            bus, 20 * GST_MSECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (!msg)
            continue;
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
            GError* e = nullptr;
            gst_message_parse_error(msg, &e, nullptr);
            // Only the first error is kept, because the loop breaks right after it.
            result.error = e->message;
            result.errorFrom = GST_OBJECT_NAME(GST_MESSAGE_SRC(msg));
            g_error_free(e);
        } else {
            result.eos = true;
        }
        gst_message_unref(msg);
        break;
    }
    // Whatever the sink still holds at the end.
    while (out && result.eos) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out), 0);
        if (!sample)
            break;
        GstBuffer* b = gst_sample_get_buffer(sample);
        Buffer got;
        got.data.resize(gst_buffer_get_size(b));
        gst_buffer_extract(b, 0, got.data.data(), got.data.size());
        got.pts = GST_BUFFER_PTS(b);
        got.duration = GST_BUFFER_DURATION(b);
        result.buffers.push_back(std::move(got));
        gst_sample_unref(sample);
    }
    // The NULL state stops streaming threads before the last references are dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    if (out)
        gst_object_unref(out);
    gst_object_unref(pipeline);
    return result;
}

// 20 buffers of 441 stereo frames at 44100 Hz: 10 ms and 441 × 2 × 2 = 1764 bytes each.
const char* kSource = "audiotestsrc num-buffers=20 samplesperbuffer=441 volume=0.6 ! "
                      "audio/x-raw,format=S16LE,rate=44100,channels=2";
const char* kSink = "appsink name=out sync=false";

// memcpy reads a 16-bit sample at any alignment, in host byte order.
int16_t sampleAt(const std::vector<uint8_t>& data, size_t i) {
    int16_t s;
    std::memcpy(&s, data.data() + 2 * i, 2);
    return s;
}

std::vector<uint8_t> concat(const std::vector<Buffer>& buffers) {
    std::vector<uint8_t> all;
    for (const Buffer& b : buffers)
        all.insert(all.end(), b.data.begin(), b.data.end());
    return all;
}

} // namespace

TEST(HostPipeline, TransformRunsInARealPipelineWithDataTimesAndEos) {
    const RunResult direct = run(std::string(kSource) + " ! " + kSink);
    // The same source with and without the doubler; the hosted run must match the direct one
    // buffer by buffer in count, timestamps and size, with each sample doubled.
    const RunResult hosted = run(std::string(kSource) + " ! tuvotestdoubler ! " + kSink);
    ASSERT_TRUE(direct.eos) << direct.error;
    ASSERT_TRUE(hosted.eos) << hosted.error;
    ASSERT_EQ(direct.buffers.size(), 20u);
    ASSERT_EQ(hosted.buffers.size(), 20u);
    for (size_t i = 0; i < 20; ++i) {
        const Buffer& in = direct.buffers[i];
        const Buffer& out = hosted.buffers[i];
        EXPECT_EQ(out.pts, in.pts) << i;
        EXPECT_EQ(out.duration, in.duration) << i;
        ASSERT_EQ(out.data.size(), in.data.size());
        for (size_t s = 0; s < in.data.size() / 2; ++s) {
            // sampleAt's result is promoted to int, so doubling cannot overflow before the clamp:
            // 20000 becomes 40000, then 32767.
            const int expected = std::clamp(2 * sampleAt(in.data, s), -32768, 32767);
            ASSERT_EQ(sampleAt(out.data, s), expected) << "buffer " << i << " sample " << s;
        }
    }
    // The second buffer starts 441 / 44100 s = 10 ms in.
    EXPECT_EQ(hosted.buffers[1].pts, 10 * GST_MSECOND);

    // The plain form ends as well.
    GstElement* p =
        gst_parse_launch("audiotestsrc num-buffers=20 ! tuvotestdoubler ! fakesink", nullptr);
    ASSERT_NE(p, nullptr);
    gst_element_set_state(p, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(p);
    GstMessage* msg = gst_bus_timed_pop_filtered(
        bus, 10 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(msg), GST_MESSAGE_EOS);
    gst_message_unref(msg);
    gst_object_unref(bus);
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
}

TEST(HostPipeline, RefusedTypeFailsNegotiation) {
    // The template takes any rate, the filter's CheckInputType only 44.1 and 48 kHz.
    const RunResult r = run("audiotestsrc num-buffers=5 ! audio/x-raw,format=S16LE,rate=22050 ! "
                            "tuvotestdoubler ! " +
                            std::string(kSink));
    // Refusal shows as an error message, which ends run before EOS and before any buffer reaches
    // the sink.
    EXPECT_FALSE(r.eos);
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(r.buffers.empty());
}

TEST(HostPipeline, ExceptionInAFilterBecomesAnElementError) {
    // The thrower's exception must surface as an error whose source is the element named
    // "thrower".
    const RunResult r = run(std::string(kSource) + " ! tuvotestthrower name=thrower ! " + kSink);
    EXPECT_FALSE(r.eos);
    EXPECT_EQ(r.errorFrom, "thrower");
    EXPECT_TRUE(r.buffers.empty());
}

// What a filter shows through platform::ShowMessage reaches the application on the bus: while
// streaming as an element warning with the designed text, and from a filter that could not be
// created as the element error of the first state change, the element still having its pads.
TEST(HostPipeline, FilterMessagesReachTheBus) {
    struct Case {
        const char* name;
        const char* element;
        GstMessageType type;
        const char* text;
        bool eos;
    };
    const Case cases[] = {
        {"message while streaming", "tuvotestcomplainer", GST_MESSAGE_WARNING,
         testmodule::kComplaint, true},
        {"message of a failed creation", "tuvotestunbuildable", GST_MESSAGE_ERROR,
         testmodule::kUnbuildableMessage, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch(
            (std::string(kSource) + " ! " + c.element + " name=filter ! fakesink").c_str(), &error);
        // Linking in gst_parse_launch needs the filter's pads, so even a filter that cannot be
        // created must expose them.
        ASSERT_TRUE(pipeline && !error) << (error ? error->message : "") << ": pads missing?";
        GstElement* filter = gst_bin_get_by_name(GST_BIN(pipeline), "filter");
        EXPECT_EQ(gst_element_get_static_pad(filter, "sink") != nullptr, true);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(pipeline);
        bool eos = false;
        std::vector<std::string> texts;
        for (;;) {
            GstMessage* msg = gst_bus_timed_pop_filtered(
                bus, 10 * GST_SECOND,
                GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_WARNING));
            if (!msg)
                break;
            const GstMessageType type = GST_MESSAGE_TYPE(msg);
            // Only messages of the expected type posted by the filter itself are collected; those
            // from other elements are ignored.
            if (type == c.type && GST_MESSAGE_SRC(msg) == GST_OBJECT(filter)) {
                GError* e = nullptr;
                if (type == GST_MESSAGE_ERROR)
                    gst_message_parse_error(msg, &e, nullptr);
                else
                    gst_message_parse_warning(msg, &e, nullptr);
                texts.push_back(e->message);
                g_error_free(e);
            }
            // Warnings keep the loop going; the first EOS or error, or a 10 s wait with no
            // message, ends it, so eos records whether the last message was EOS.
            eos = type == GST_MESSAGE_EOS;
            const bool done = type != GST_MESSAGE_WARNING;
            gst_message_unref(msg);
            if (done)
                break;
        }
        EXPECT_EQ(eos, c.eos);
        ASSERT_FALSE(texts.empty());
        // Every collected text must equal the designed text, not just the first.
        for (const std::string& text : texts)
            EXPECT_EQ(text, c.text);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(bus);
        gst_object_unref(filter);
        gst_object_unref(pipeline);
    }
}

// The trace writes a line in pieces and ends it with CR LF; the log gets one record per line.
TEST(HostPipeline, TraceLinesAreOneLogRecordEach) {
    // The log function is a captureless lambda passed as a plain function pointer, so it can reach
    // the records only through a static; clearing it keeps a repeated run from counting old
    // records.
    static std::vector<std::string> records;
    records.clear();
    const GstDebugLevel level = gst_debug_get_default_threshold();
    // The filter's category is raised to INFO so its trace lines are logged at all.
    gst_debug_set_threshold_for_name("tuvo-tuvotestfilters", GST_LEVEL_INFO);
    const GstLogFunction collect = [](GstDebugCategory* category, GstDebugLevel, const gchar*,
                                      const gchar*, gint, GObject*, GstDebugMessage* message,
                                      gpointer) {
        if (std::string(gst_debug_category_get_name(category)) == "tuvo-tuvotestfilters")
            records.emplace_back(gst_debug_message_get(message));
    };
    gst_debug_add_log_function(collect, nullptr, nullptr);
    const RunResult r = run(std::string(kSource) + " ! tuvotestcomplainer ! " + kSink);
    gst_debug_remove_log_function(collect);
    gst_debug_set_default_threshold(level);
    EXPECT_TRUE(r.eos) << r.error;
    // The records are copied after the log function has been removed.
    const std::vector<std::string> lines(records.begin(), records.end());
    // One "Samples = 12" record per buffer, 20 in all, and no record holding CR or LF, shows the
    // pieces of each line are joined into one record and the line end stripped.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Samples = 12"), 20) << lines.size();
    for (const std::string& line : lines)
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
}

TEST(HostPipeline, RegistryCarriesRankAndClassIdAndFindsElementsByIt) {
    struct Case {
        const char* factory;
        filters::Guid clsid;
        int rank;
        const char* filterName;
        const char* description; // the filter's own, else its name
    };
    // Ranks follow the merit mapping, the class id is stored as factory metadata, and the
    // description is the filter's own where it has one, else its name.
    const Case cases[] = {
        {"tuvotestdoubler", testmodule::kDoublerClsid, GST_RANK_PRIMARY + 10,
         "Tuvo Test Level Doubler", "Tuvo Test Level Doubler"},
        {"tuvotestthrower", testmodule::kThrowerClsid, GST_RANK_NONE, "Tuvo Test Thrower",
         "Tuvo Test Thrower"},
        {"tuvotestwavereader", testmodule::kReaderClsid, GST_RANK_MARGINAL, "Tuvo Test Wave Reader",
         "Tuvo Test Wave Reader"},
        {"tuvotestcomplainer", testmodule::kComplainerClsid, GST_RANK_NONE, "Tuvo Test Complainer",
         "Passes 16-bit PCM on, complaining about every buffer"},
    };
    for (const Case& c : cases) {
        GstElementFactory* factory = gst_element_factory_find(c.factory);
        ASSERT_NE(factory, nullptr) << c.factory;
        EXPECT_EQ(int(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory))), c.rank);
        // The class id is kept under the "tuvo-clsid" metadata key in Guid::toString form.
        EXPECT_EQ(std::string(gst_element_factory_get_metadata(factory, "tuvo-clsid")),
                  c.clsid.toString());
        EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_DESCRIPTION),
                     c.description);
        gst_object_unref(factory);

        // The element is found through its class id; gst_object_ref_sink takes ownership of the
        // new element so the final unref releases it.
        GstElement* element = gsthost::createElementByClassId(c.clsid, "found");
        ASSERT_NE(element, nullptr) << c.factory;
        gst_object_ref_sink(element);
        GstElementFactory* made = gst_element_get_factory(element);
        EXPECT_STREQ(GST_OBJECT_NAME(made), c.factory);
        // hostedFilter gives the BaseFilter inside a hosted element, and null for an element of
        // another kind, such as identity.
        filters::BaseFilter* filter = gsthost::hostedFilter(element);
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->Name(), c.filterName);
        EXPECT_EQ(filter->ClassId(), c.clsid);
        gst_object_unref(element);
    }
    // A class id that no factory carries yields no element.
    const filters::Guid unknown{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_EQ(gsthost::createElementByClassId(unknown), nullptr);
    GstElement* other = gst_element_factory_make("identity", nullptr);
    EXPECT_EQ(gsthost::hostedFilter(other), nullptr);
    gst_object_unref(other);
}

TEST(HostPipeline, ReaderServesItsStreamToAParserInPullAndPushMode) {
    const std::vector<uint8_t> wave = testmodule::waveBytes();
    // wavparse outputs the samples only, so the expected data skips the first 44 bytes of the
    // wave, the header.
    const std::vector<uint8_t> expected(wave.begin() + 44, wave.end());
    // Straight after the reader wavparse can pull from it; with a queue in between the reader must
    // push, so both modes are run.
    for (const char* between : {"", "queue ! "}) {
        const RunResult r =
            run(std::string("tuvotestwavereader ! ") + between +
                "wavparse ! audio/x-raw,format=S16LE,channels=2,rate=44100 ! " + kSink);
        ASSERT_TRUE(r.eos) << between << r.error;
        EXPECT_EQ(concat(r.buffers), expected) << between;
        ASSERT_FALSE(r.buffers.empty());
        EXPECT_EQ(r.buffers.front().pts, 0u);
    }
}
