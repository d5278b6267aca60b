#include "TestSupport.h"
#include "fcUtil.h"

#include <atomic>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

// The name RouteAudioToWaveOut looks for, and the name it gives the new sink.
constexpr const char* kDecoder = "InterVideo Audio Decoder";
constexpr const char* kWaveOut = "Default WaveOut Device";

// Owns one parsed pipeline for the length of a test.
class Graph {
public:
    explicit Graph(const std::string& description) {
        GError* error = nullptr;
        // gst_parse_launch can return an element and set an error together; the message is kept
        // for assertion output.
        GstElement* parsed = gst_parse_launch(description.c_str(), &error);
        if (error) {
            m_error = error->message;
            g_error_free(error);
        }
        if (parsed)
            m_bin = GST_BIN(gst_object_ref_sink(parsed));
    }
    ~Graph() {
        if (m_bin) {
            // A pipeline must reach NULL before its last reference goes, or its streaming threads
            // would outlive it.
            gst_element_set_state(GST_ELEMENT(m_bin), GST_STATE_NULL);
            gst_object_unref(m_bin);
        }
    }
    // A copy would unref the same bin twice.
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    GstBin* bin() const { return m_bin; }
    const std::string& error() const { return m_error; }

    // Null when absent; otherwise an element the graph still owns.
    GstElement* element(const char* name) const {
        // gst_bin_get_by_name also searches sub-bins and returns a new reference; dropping it at
        // once leaves a pointer that stays valid while the graph holds the element.
        GstElement* e = gst_bin_get_by_name(m_bin, name);
        if (e)
            gst_object_unref(e);
        return e;
    }

    // Plays to the end; the name of the first EOS or ERROR message, or "timeout".
    std::string runToEnd() {
        gst_element_set_state(GST_ELEMENT(m_bin), GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(GST_ELEMENT(m_bin));
        // Blocks up to 20 seconds for the first EOS or ERROR, so a stalled pipeline yields
        // "timeout", not a hang.
        GstMessage* msg = gst_bus_timed_pop_filtered(
            bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        std::string result = "timeout";
        if (msg) {
            // "eos" or "error", the latter followed by ": " and the error's message.
            result = GST_MESSAGE_TYPE_NAME(msg);
            if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
                GError* error = nullptr;
                gst_message_parse_error(msg, &error, nullptr);
                result += std::string(": ") + error->message;
                g_error_free(error);
            }
            gst_message_unref(msg);
        }
        gst_object_unref(bus);
        // Back to NULL so the destructor finds the pipeline stopped.
        gst_element_set_state(GST_ELEMENT(m_bin), GST_STATE_NULL);
        return result;
    }

private:
    GstBin* m_bin = nullptr;
    std::string m_error;
};

class GraphTest : public ::testing::Test {
protected:
    // Every graph test needs GStreamer initialised before gst_parse_launch.
    void SetUp() override { gst_init(nullptr, nullptr); }
};

// ---- FindFilterByName / GraphHasFilter ----

struct NameCase {
    const char* label;
    const char* query;
    const char* expectedElement; // name as stored in the graph; null when nothing matches
};

// Lets gtest print a case by its label.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.label;
}

class FindFilterByNameTest : public GraphTest, public ::testing::WithParamInterface<NameCase> {};

// The element is named with these 128 'a's plus "xy"; cut to 128 characters, its name becomes the
// 128 'a's alone.
const std::string kLongName(128, 'a');

TEST_P(FindFilterByNameTest, FindsFirstElementWithTrimmedName) {
    // The identity's stored name carries spaces on both sides, and "bin. ( ... )" puts inner and
    // the long-named identity into a sub-bin.
    const std::string description = "audiotestsrc name=src ! identity name=\"  padded  \" ! "
                                    "bin. ( identity name=inner ! identity name=" +
                                    kLongName + "xy ) ! fakesink name=sink";
    Graph graph(description);
    ASSERT_TRUE(graph.bin()) << graph.error();

    const NameCase& c = GetParam();
    // A non-null sentinel, so the failure branch proves *filter is set to null.
    GstElement* found = reinterpret_cast<GstElement*>(0x1);
    const bool ok = FindFilterByName(graph.bin(), QString::fromUtf8(c.query), &found);
    // GraphHasFilter must agree with FindFilterByName for every query.
    EXPECT_EQ(GraphHasFilter(graph.bin(), QString::fromUtf8(c.query)), ok);
    if (!c.expectedElement) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(found, nullptr);
        return;
    }
    ASSERT_TRUE(ok);
    GstElement* expected = graph.element(c.expectedElement);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(found, expected);
    // The caller's reference comes on top of the graph's.
    EXPECT_GE(GST_OBJECT_REFCOUNT_VALUE(found), 2);
    // Releases the caller's reference; the graph keeps its own.
    gst_object_unref(found);
}

// Trimmed, this query is 128 'a's and equals the element's cut name. The full 130-character name
// in kLongElement is not cut, so it matches nothing.
const std::string kLongQuery = "  " + kLongName + " ";
const std::string kLongElement = kLongName + "xy";

INSTANTIATE_TEST_SUITE_P(
    Cases, FindFilterByNameTest,
    ::testing::Values(NameCase{"Exact", "src", "src"}, NameCase{"QueryTrimmed", "  sink ", "sink"},
                      NameCase{"ElementTrimmed", "padded", "  padded  "},
                      NameCase{"InSubBin", "inner", "inner"},
                      // Names are cut to 128 characters before comparing.
                      NameCase{"CutTo128", kLongQuery.c_str(), kLongElement.c_str()},
                      NameCase{"FullLongName", kLongElement.c_str(), nullptr},
                      NameCase{"CaseMatters", "SRC", nullptr}, NameCase{"Empty", "", nullptr},
                      NameCase{"Blank", "   ", nullptr}, NameCase{"Absent", "nosuch", nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// A null graph finds nothing, and *filter is still set to null.
TEST_F(GraphTest, NullGraphFindsNothing) {
    GstElement* found = nullptr;
    EXPECT_FALSE(FindFilterByName(nullptr, "src", &found));
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(GraphHasFilter(nullptr, "src"));
}

// ---- FindPinByDirection ----

TEST_F(GraphTest, FindPinByDirectionTakesFirstPadOfThatDirection) {
    // The tee has one sink pad and request src pads created for its two links, src_0 first.
    Graph graph("audiotestsrc name=src ! tee name=t ! fakesink  t. ! fakesink name=sink");
    ASSERT_TRUE(graph.bin()) << graph.error();

    struct {
        const char* element;
        int direction;
        const char* pad; // null: none
    } const cases[] = {
        {"t", PinInput, "sink"},    {"t", PinOutput, "src_0"},    {"src", PinOutput, "src"},
        {"src", PinInput, nullptr}, {"sink", PinOutput, nullptr}, {"t", 2, nullptr},
        {"t", -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " direction " + std::to_string(c.direction));
        // Sentinel as above: a failed search must write null.
        GstPad* pad = reinterpret_cast<GstPad*>(0x1);
        const bool ok = FindPinByDirection(graph.element(c.element), c.direction, &pad);
        if (!c.pad) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(pad, nullptr);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_STREQ(GST_PAD_NAME(pad), c.pad);
        gst_object_unref(pad);
    }
    // A null element with a null out pointer just returns false.
    EXPECT_FALSE(FindPinByDirection(nullptr, PinOutput, nullptr));
}

// ---- RouteAudioToWaveOut ----

struct RouteCase {
    const char* name;
    const char* decoder; // element standing in for the decoder
    const char* sinkDescription;
    bool converted; // whether a converter must sit between decoder and sink
};

void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.name;
}

class RouteAudioTest : public GraphTest, public ::testing::WithParamInterface<RouteCase> {};

// Pad probes run on the streaming thread, hence the atomic counter.
GstPadProbeReturn countBuffer(GstPad*, GstPadProbeInfo*, gpointer counter) {
    ++*static_cast<std::atomic<int>*>(counter);
    return GST_PAD_PROBE_OK;
}

TEST_P(RouteAudioTest, ReplacesDownstreamSinkAndPlaysToEnd) {
    const RouteCase& c = GetParam();
    ScopedEnv sinkEnv("TUVO_AUDIO_SINK", c.sinkDescription);
    Graph graph(std::string("audiotestsrc num-buffers=50 ! audioconvert ! ") + c.decoder +
                " name=\"" + kDecoder + "\" ! fakesink name=oldsink");
    ASSERT_TRUE(graph.bin()) << graph.error();

    bool oldSinkFreed = false;
    // The weak ref fires when oldsink is finalised, which proves it was released, not merely
    // unlinked.
    g_object_weak_ref(
        G_OBJECT(graph.element("oldsink")),
        [](gpointer freed, GObject*) { *static_cast<bool*>(freed) = true; }, &oldSinkFreed);

    ASSERT_TRUE(RouteAudioToWaveOut(graph.bin()));

    EXPECT_TRUE(oldSinkFreed);
    GstElement* sink = graph.element(kWaveOut);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(GST_OBJECT_PARENT(sink), GST_OBJECT(graph.bin()));
    // A count of 1 shows RouteAudioToWaveOut kept no reference of its own.
    EXPECT_EQ(GST_OBJECT_REFCOUNT_VALUE(sink), 1); // the graph's own reference only

    GstPad* decoderOut = gst_element_get_static_pad(graph.element(kDecoder), "src");
    GstPad* peer = gst_pad_get_peer(decoderOut);
    ASSERT_NE(peer, nullptr);
    GstElement* next = gst_pad_get_parent_element(peer);
    ASSERT_NE(next, nullptr);
    // In the converted case the decoder's peer is a new audioconvert element, not the sink.
    if (c.converted) {
        EXPECT_NE(next, sink);
        EXPECT_TRUE(g_str_has_prefix(GST_OBJECT_NAME(next), "audioconvert"));
    } else {
        EXPECT_EQ(next, sink);
    }
    gst_object_unref(next);
    gst_object_unref(peer);

    std::atomic<int> buffers{0};
    // Counts every buffer leaving the decoder, so 50 at EOS means the whole stream went through
    // the new route.
    gst_pad_add_probe(decoderOut, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, &buffers, nullptr);
    gst_object_unref(decoderOut);

    EXPECT_EQ(graph.runToEnd(), "eos");
    EXPECT_EQ(buffers.load(), 50);
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, RouteAudioTest,
    ::testing::Values(
        RouteCase{"Direct", "identity", "fakesink sync=false", false},
        // The sink accepts only float at another rate, so the link needs a converter.
        RouteCase{"Converted", "capsfilter caps=audio/x-raw,format=S16LE,rate=44100",
                  "capsfilter caps=audio/x-raw,format=F32LE,rate=22050 ! fakesink sync=false",
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// Each case fails at a different step. In the first three the old sink survives, because the
// failure comes before it is touched; in the last it has already been removed. No case leaves a
// sink named kWaveOut.
TEST_F(GraphTest, RouteAudioToWaveOutFailsAndKeepsPartialChanges) {
    struct {
        const char* name;
        const char* graph;
        const char* sinkDescription;
        bool oldSinkRemains;
    } const cases[] = {
        {"no decoder", "audiotestsrc ! identity ! fakesink name=oldsink", "fakesink", true},
        {"decoder output unlinked",
         "audiotestsrc ! fakesink name=oldsink  identity name=\"InterVideo Audio Decoder\"",
         "fakesink", true},
        {"decoder without output",
         "audiotestsrc ! fakesink name=\"InterVideo Audio Decoder\"  fakesink name=oldsink",
         "fakesink", true},
        // The old sink is already gone when the new one cannot be made.
        {"sink cannot be made",
         "audiotestsrc ! identity name=\"InterVideo Audio Decoder\" ! fakesink name=oldsink",
         "no_such_element_xyz", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv sinkEnv("TUVO_AUDIO_SINK", c.sinkDescription);
        Graph graph(c.graph);
        ASSERT_TRUE(graph.bin()) << graph.error();
        EXPECT_FALSE(RouteAudioToWaveOut(graph.bin()));
        EXPECT_EQ(graph.element("oldsink") != nullptr, c.oldSinkRemains);
        EXPECT_EQ(graph.element(kWaveOut), nullptr);
    }
}

TEST_F(GraphTest, DefaultAudioSinkFollowsEnvironment) {
    {
        ScopedEnv sinkEnv("TUVO_AUDIO_SINK", "fakesink sync=false");
        GstElement* sink = createDefaultAudioSink();
        ASSERT_NE(sink, nullptr);
        // The result is floating, so it is sunk before use and then unreffed.
        gst_object_ref_sink(sink);
        EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(sink)), "fakesink");
        gboolean sync = TRUE;
        g_object_get(sink, "sync", &sync, nullptr);
        EXPECT_FALSE(sync);
        gst_object_unref(sink);
    }
    {
        // Several elements come back as a bin whose ghost sink pad FindPinByDirection finds as an
        // input.
        ScopedEnv sinkEnv("TUVO_AUDIO_SINK", "audioconvert ! fakesink");
        GstElement* sink = createDefaultAudioSink();
        ASSERT_NE(sink, nullptr);
        gst_object_ref_sink(sink);
        EXPECT_TRUE(GST_IS_BIN(sink));
        GstPad* in = nullptr;
        EXPECT_TRUE(FindPinByDirection(sink, PinInput, &in));
        if (in)
            gst_object_unref(in);
        gst_object_unref(sink);
    }
    {
        ScopedEnv sinkEnv("TUVO_AUDIO_SINK", "no_such_element_xyz");
        // An unknown element name gives null, not an element.
        EXPECT_EQ(createDefaultAudioSink(), nullptr);
    }
}

} // namespace
