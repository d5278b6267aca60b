// The dorvane module in real platform pipelines: picked by playbin and decodebin on their own,
// decoding files made by ffmpeg to the same PCM as ffmpeg's own decoder.
#include "Ac3Media.h"

#include <QTemporaryDir>
#include <atomic>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

// Each wait on a pipeline bus gives up after 60 seconds.
constexpr GstClockTime kTimeout = 60 * GST_SECOND;

// PCM collected by one fakesink through its handoff signal.
struct Collector {
    // The handoff runs on a streaming thread, so appends and reads go through this mutex.
    std::mutex mutex;
    std::vector<int16_t> pcm; // guarded by mutex

    // Appends the buffer's bytes as 16-bit samples; an odd trailing byte is dropped by the
    // division, and a buffer that cannot be mapped adds nothing.
    static void onHandoff(GstElement*, GstBuffer* buffer, GstPad*, gpointer self) {
        auto* collector = static_cast<Collector*>(self);
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return;
        std::lock_guard lock(collector->mutex);
        const size_t start = collector->pcm.size();
        collector->pcm.resize(start + map.size / 2);
        std::memcpy(collector->pcm.data() + start, map.data, (map.size / 2) * 2);
        gst_buffer_unmap(buffer, &map);
    }
};

// sync FALSE hands buffers over as fast as they arrive instead of at clock speed, and handoffs
// must be switched on for the signal to fire at all.
GstElement* collectingSink(Collector* collector) {
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, "signal-handoffs", TRUE, nullptr);
    g_signal_connect(sink, "handoff", G_CALLBACK(&Collector::onHandoff), collector);
    return sink;
}

// Elements without a factory count under the empty name.
std::string factoryName(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory ? GST_OBJECT_NAME(factory) : "";
}

// Factory names of every element ever added anywhere inside the pipeline.
struct AddedElements {
    std::mutex mutex;
    std::multiset<std::string> names; // guarded by mutex

    // deep-element-added also fires for elements in nested bins and for ones removed later, so
    // `names` counts every attempt, while elementsNow counts only what remains.
    void watch(GstElement* pipeline) {
        g_signal_connect(pipeline, "deep-element-added",
                         G_CALLBACK(+[](GstBin*, GstBin*, GstElement* element, gpointer self) {
                             auto* added = static_cast<AddedElements*>(self);
                             std::lock_guard lock(added->mutex);
                             added->names.insert(factoryName(element));
                         }),
                         this);
    }
    size_t count(const std::string& name) {
        std::lock_guard lock(mutex);
        return names.count(name);
    }
};

// Elements made by `factory` inside the pipeline now.
int elementsNow(GstElement* pipeline, const std::string& factory) {
    int n = 0;
    // Recurses into nested bins; the loop ends on any result other than OK, including a resync
    // when the bin changes during the walk.
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        // The comparison adds 1 for each element of the factory.
        n += factoryName(GST_ELEMENT(g_value_get_object(&item))) == factory;
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return n;
}

// Plays to the end; the error text when the pipeline fails or times out.
std::string playToEnd(GstElement* pipeline) {
    // Returns an empty string on EOS; the caller still has to set the pipeline to NULL and release
    // it.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return "cannot start";
    GstBus* bus = gst_element_get_bus(pipeline);
    // Messages other than EOS and ERROR are dropped while waiting.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, kTimeout, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    std::string error;
    if (!message) {
        error = "timeout";
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* e = nullptr;
        gst_message_parse_error(message, &e, nullptr);
        error = e ? e->message : "error";
        g_clear_error(&e);
    }
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    return error;
}

// Builds an absolute file URI for playbin and uridecodebin; the GLib string is freed after
// copying.
QString uriOf(const QString& path) {
    gchar* uri = gst_filename_to_uri(path.toLocal8Bit().constData(), nullptr);
    const QString result = QString::fromUtf8(uri);
    g_free(uri);
    return result;
}

class Ac3Pipeline : public ::testing::Test {
protected:
    // GStreamer is initialised once, before the media are made and any element is created.
    static void SetUpTestSuite() {
        gst_init(nullptr, nullptr);
        s_media = new ac3test::Media;
        ASSERT_TRUE(s_media->make());
    }
    static void TearDownTestSuite() {
        delete s_media;
        s_media = nullptr;
    }
    static ac3test::Media* s_media;
};
ac3test::Media* Ac3Pipeline::s_media = nullptr;

// The factory must be ranked 10 above GST_RANK_PRIMARY, so autoplugging tries it before
// primary-rank decoders.
TEST_F(Ac3Pipeline, RegisteredAbovePrimary) {
    GstElementFactory* factory = gst_element_factory_find("dorvane");
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)), GST_RANK_PRIMARY + 10);
    EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME),
                 "Marvost AC3 Audio Decoder(for DVD only)");
    gst_object_unref(factory);
}

TEST_F(Ac3Pipeline, PlaybinPicksItAndDecodesWholeFiles) {
    // The programme stream's audio begins 5 ms before its video, where playback begins: the
    // player clips what comes before, less than one AC-3 frame (1536 stereo samples).
    const struct {
        const char* name;
        QString path;
        size_t maxClipped; // 16-bit samples
    } cases[] = {
        {"stereo AC-3 file", s_media->stereo, 0},
        {"5.1 AC-3 file", s_media->surround, 0},
        {"DVD programme stream", s_media->vob, 2 * 1536},
    };
    // For each file, playbin must try the element exactly once and keep it, and the collected PCM
    // must equal the end of ffmpeg's decode.
    for (const auto& c : cases) {
        Collector audio;
        AddedElements added;
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        ASSERT_NE(playbin, nullptr);
        // Watching starts before the URI is set, so every element playbin adds while playing is
        // counted.
        added.watch(playbin);
        // The video goes to a fakesink too, so the programme stream plays with no display.
        g_object_set(playbin, "uri", uriOf(c.path).toUtf8().constData(), "audio-sink",
                     collectingSink(&audio), "video-sink",
                     gst_element_factory_make("fakesink", nullptr), nullptr);
        EXPECT_EQ(playToEnd(playbin), "") << c.name;
        EXPECT_EQ(added.count("dorvane"), 1u) << c.name;
        EXPECT_EQ(elementsNow(playbin, "dorvane"), 1) << c.name;
        // The NULL state stops the streaming threads, so the handoff no longer writes to
        // `audio.pcm` when it is read below.
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(playbin);

        const std::vector<int16_t> expected = ac3test::expectedPcm(c.path);
        ASSERT_GT(expected.size(), 48000u) << c.name;
        ASSERT_LE(audio.pcm.size(), expected.size()) << c.name;
        // Samples missing from the start: for the programme stream at most 3072, one stereo frame
        // of 1536 samples × 2 channels.
        const size_t clipped = expected.size() - audio.pcm.size();
        EXPECT_LE(clipped, c.maxClipped) << c.name;
        // Compares from the first sample actually played: with 100000 expected and 99000
        // collected, comparison starts at sample 1000.
        const std::vector<int16_t> played(expected.begin() + std::ptrdiff_t(clipped),
                                          expected.end());
        EXPECT_EQ(ac3test::firstDifference(audio.pcm, played), -1) << c.name;
    }
}

// Plays a gst-launch description whose sink is "fakesink name=out" to its end, collecting the
// PCM and the rate of the last buffer's caps; counts the imperfect-timestamp reports of an
// identity element on the way.
struct LaunchResult {
    std::string error;
    int imperfectTimestamps = 0;
    // Atomic, because the handoff writes it on a streaming thread while the test reads it
    // afterwards.
    std::atomic<int> lastRate{0}; // in Hz, of the caps the last buffer came with
};
void playLaunch(const std::string& description, Collector* collector, LaunchResult& result) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // A pipeline that comes back together with an error message is treated as a failure too.
    if (!pipeline || error) {
        result.error = error ? error->message : "no pipeline";
        g_clear_error(&error);
        return;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(sink, "sync", FALSE, "signal-handoffs", TRUE, nullptr);
    g_signal_connect(sink, "handoff", G_CALLBACK(&Collector::onHandoff), collector);
    // A second handoff handler records the rate of the sink pad's current caps for every buffer,
    // so the last buffer's rate is kept; it is 0 without caps or without a rate field.
    g_signal_connect(sink, "handoff",
                     G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad* pad, gpointer r) {
                         GstCaps* caps = gst_pad_get_current_caps(pad);
                         int rate = 0;
                         if (caps)
                             gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &rate);
                         static_cast<LaunchResult*>(r)->lastRate = rate;
                         if (caps)
                             gst_caps_unref(caps);
                     }),
                     &result);
    // Drops the reference taken by gst_bin_get_by_name; the pipeline still owns the sink.
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Element messages are counted and waiting goes on; EOS or ERROR ends the loop. Each wait
    // starts its own 60-second timeout.
    for (;;) {
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, kTimeout,
            GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_ELEMENT));
        if (!message) {
            result.error = "timeout";
            break;
        }
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type == GST_MESSAGE_ERROR) {
            GError* e = nullptr;
            gst_message_parse_error(message, &e, nullptr);
            result.error = e ? e->message : "error";
            g_clear_error(&e);
        } else if (type == GST_MESSAGE_ELEMENT &&
                   gst_structure_has_name(gst_message_get_structure(message),
                                          "imperfect-timestamp")) {
            ++result.imperfectTimestamps;
        }
        gst_message_unref(message);
        if (type != GST_MESSAGE_ELEMENT)
            break;
    }
    gst_object_unref(bus);
    // NULL stops streaming before the pipeline and its handlers' data go away.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

// Whole files through the element as a user links it: a 48 kHz part followed by a 44.1 kHz part
// renegotiates in place and each part decodes as ffmpeg decodes it alone; a rate that only the
// frames tell changes the output in place too; buffers of 40 frames come out whole; the output
// times follow the samples, with no gap and no overlap.
TEST_F(Ac3Pipeline, WholeStreamsDecodeWithPerfectTimes) {
    const std::string path48 = s_media->stereo.toStdString();
    const std::string path44 = s_media->stereo44.toStdString();
    const struct {
        const char* name;
        std::string source;
        std::vector<QString> parts; // decoded alone by ffmpeg, in order
        int rate;                   // of the output at the end, in Hz
    } cases[] = {
        {"48 kHz part, then 44.1 kHz part",
         "filesrc location=\"" + s_media->rateChange.toStdString() + "\" ! ac3parse",
         {s_media->stereo, s_media->stereo44},
         44100},
        {"40 frames per buffer",
         "filesrc blocksize=" + std::to_string(40 * 768) + " location=\"" + path48 +
             "\" ! audio/x-ac3,framed=true,rate=48000,channels=2",
         {s_media->stereo},
         48000},
        // The caps say 48 kHz, the frames 44.1 kHz: the decoder's word goes.
        {"44.1 kHz frames under 48 kHz caps",
         "filesrc blocksize=5000 location=\"" + path44 +
             "\" ! audio/x-ac3,framed=true,rate=48000,channels=2",
         {s_media->stereo44},
         44100},
    };
    // Each case runs source ! dorvane ! identity ! fakesink; identity posts an imperfect-timestamp
    // message whenever a buffer does not start where the previous one ended, so zero messages
    // means no gap and no overlap.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Collector audio;
        LaunchResult r;
        playLaunch(c.source +
                       " ! dorvane ! identity check-imperfect-timestamp=true ! fakesink name=out",
                   &audio, r);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.imperfectTimestamps, 0);
        // For the rate change this must be 44100, the rate of the last part, not the starting
        // 48000.
        EXPECT_EQ(r.lastRate, c.rate);
        std::vector<int16_t> expected;
        // The expected PCM is each part decoded alone by ffmpeg, concatenated in order; the
        // 40-frame case reads 30720 bytes (40 × 768) per buffer.
        for (const QString& part : c.parts) {
            const std::vector<int16_t> pcm = ac3test::expectedPcm(part);
            ASSERT_GT(pcm.size(), 48000u);
            expected.insert(expected.end(), pcm.begin(), pcm.end());
        }
        EXPECT_EQ(audio.pcm.size(), expected.size());
        EXPECT_EQ(ac3test::firstDifference(audio.pcm, expected), -1);
    }
}

// uridecodebin sits in a bare pipeline; the pad-added handler links each of the first two new pads
// to a queue and a collecting sink, and any later pad is left unlinked.
TEST_F(Ac3Pipeline, TwoStreamsInOnePipelineDecodeSideBySide) {
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* source = gst_element_factory_make("uridecodebin", nullptr);
    ASSERT_NE(source, nullptr);
    AddedElements added;
    added.watch(pipeline);
    g_object_set(source, "uri", uriOf(s_media->twoStreams).toUtf8().constData(), nullptr);
    gst_bin_add(GST_BIN(pipeline), source);
    std::vector<std::unique_ptr<Collector>> collectors;
    for (int i = 0; i < 2; ++i)
        collectors.push_back(std::make_unique<Collector>());
    struct Linking {
        GstElement* pipeline;
        std::vector<std::unique_ptr<Collector>>* collectors;
        std::mutex mutex;
        size_t used = 0; // guarded by mutex
    } linking{pipeline, &collectors, {}, 0};
    g_signal_connect(source, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer p) {
                         auto* l = static_cast<Linking*>(p);
                         // pad-added can fire from streaming threads, so taking a collector slot
                         // is done under the mutex.
                         std::lock_guard lock(l->mutex);
                         if (l->used >= l->collectors->size())
                             return;
                         GstElement* queue = gst_element_factory_make("queue", nullptr);
                         GstElement* sink = collectingSink((*l->collectors)[l->used++].get());
                         gst_bin_add_many(GST_BIN(l->pipeline), queue, sink, nullptr);
                         gst_element_link(queue, sink);
                         // The new elements reach the pipeline's state before the pad is linked,
                         // sink first, so data never arrives at a stopped queue or a queue never
                         // pushes into a stopped sink.
                         gst_element_sync_state_with_parent(sink);
                         gst_element_sync_state_with_parent(queue);
                         GstPad* sinkPad = gst_element_get_static_pad(queue, "sink");
                         gst_pad_link(pad, sinkPad);
                         gst_object_unref(sinkPad);
                     }),
                     &linking);
    EXPECT_EQ(playToEnd(pipeline), "");
    EXPECT_EQ(added.count("dorvane"), 2u);
    EXPECT_EQ(elementsNow(pipeline, "dorvane"), 2);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);

    // Which pad carries which stream is the demultiplexer's choice: each stream once.
    const std::vector<int16_t> expected[2] = {ac3test::expectedPcm(s_media->twoStreams, 0),
                                              ac3test::expectedPcm(s_media->twoStreams, 1)};
    // The two streams must differ, or matching could not tell them apart.
    ASSERT_NE(expected[0], expected[1]);
    int matched[2] = {0, 0};
    // firstDifference gives -1 only for full equality, so each stream must match exactly one
    // collector, in content and length.
    for (const auto& collector : collectors) {
        for (int k = 0; k < 2; ++k)
            matched[k] += ac3test::firstDifference(collector->pcm, expected[k]) == -1;
    }
    EXPECT_EQ(matched[0], 1);
    EXPECT_EQ(matched[1], 1);
}

// With the engine folder set to an empty directory, dorvane is tried, fails to bind and is
// removed, and playbin falls back to another decoder that still plays the file.
TEST_F(Ac3Pipeline, WithoutTheEngineAnotherDecoderPlays) {
    QTemporaryDir empty;
    const QByteArray oldDir = qgetenv("TUVO_ENGINE_DIR");
    qputenv("TUVO_ENGINE_DIR", empty.path().toLocal8Bit());
    Collector audio;
    AddedElements added;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    added.watch(playbin);
    g_object_set(playbin, "uri", uriOf(s_media->stereo).toUtf8().constData(), "audio-sink",
                 collectingSink(&audio), nullptr);
    // Inside a module the message box goes to the standard error stream.
    testing::internal::CaptureStderr();
    const std::string error = playToEnd(playbin);
    const std::string messages = testing::internal::GetCapturedStderr();
    // Restored right after playing, before any expectation is checked.
    qputenv("TUVO_ENGINE_DIR", oldDir);
    EXPECT_EQ(error, "");
    EXPECT_GE(added.count("dorvane"), 1u) << "the decoder was not even tried";
    // Tried at least once, yet none left in playbin: the failed instances were taken out again.
    EXPECT_EQ(elementsNow(playbin, "dorvane"), 0);
    EXPECT_NE(messages.find("ERROR: Load library dorvane.dll fail..."), std::string::npos)
        << messages;
    EXPECT_FALSE(audio.pcm.empty());
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
}

} // namespace
