/*
 * Helpers that search and rewire a GStreamer pipeline: finding elements by name and pads by
 * direction, visiting every element, and replacing the sink behind a named audio decoder. Every
 * search goes through takeFirstMatch, which frees the iterator and returns a new reference.
 * handOver then passes that reference to the caller or drops it, so callers own what they receive.
 * RouteAudioToWaveOut chains these steps: decoder, its output pad, the peer's element, removal of
 * that element from its bin, a new sink under a fixed name, then a direct or converted link.
 */
#include "fcUtil.h"

#include <QByteArray>

namespace {

// Longest element name compared; longer names are cut before trimming.
constexpr qsizetype kFilterNameChars = 128;

const char* const kAudioDecoderName = "InterVideo Audio Decoder";
const char* const kWaveOutName = "Default WaveOut Device";

// gst_element_get_name returns a copy that must be freed. Names are cut to 128 characters before
// trimming, so two names that agree in their first 128 characters compare equal.
QString elementName(GstElement* element) {
    gchar* raw = gst_element_get_name(element);
    const QString name = QString::fromUtf8(raw).left(kFilterNameChars).trimmed();
    g_free(raw);
    return name;
}

// Adds a converter chain between src and sink; the converters stay in bin on failure.
bool linkThroughConverters(GstBin* bin, GstPad* src, GstElement* sink) {
    // A converter that was made but not added is still floating; ref_sink followed by unref
    // destroys it.
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    if (!convert || !resample) {
        if (convert)
            gst_object_unref(gst_object_ref_sink(convert));
        if (resample)
            gst_object_unref(gst_object_ref_sink(resample));
        return false;
    }
    gst_bin_add_many(bin, convert, resample, nullptr);
    GstPad* convertSink = gst_element_get_static_pad(convert, "sink");
    const bool linked =
        gst_pad_link_maybe_ghosting_full(src, convertSink, GST_PAD_LINK_CHECK_DEFAULT) &&
        gst_element_link_many(convert, resample, sink, nullptr);
    gst_object_unref(convertSink);
    // Without this the converters stay in the NULL state inside a running graph and no data passes
    // them.
    gst_element_sync_state_with_parent(convert);
    gst_element_sync_state_with_parent(resample);
    return linked;
}

// First object of the iterator that match accepts, as a new reference, or null. Frees it.
// A resync (the list changed meanwhile) starts the walk over, like a fresh enumeration.
template <typename Match> gpointer takeFirstMatch(GstIterator* it, Match match) {
    GValue item = G_VALUE_INIT;
    gpointer found = nullptr;
    for (bool done = false; !done;) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK:
            if (match(g_value_get_object(&item))) {
                found = g_value_dup_object(&item);
                done = true;
            }
            g_value_reset(&item);
            break;
        case GST_ITERATOR_RESYNC:
            gst_iterator_resync(it);
            break;
        case GST_ITERATOR_ERROR:
        case GST_ITERATOR_DONE:
            done = true;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

// Gives the reference to *out when the caller wants it, else drops it.
bool handOver(gpointer found, gpointer* out) {
    if (!found)
        return false;
    if (out)
        *out = found;
    else
        gst_object_unref(found);
    return true;
}

} // namespace

bool FindFilterByName(GstBin* graph, const QString& name, GstElement** filter) {
    if (filter)
        *filter = nullptr;
    if (!graph)
        return false;
    const QString wanted = name.trimmed();
    // The recursive iterator also walks nested bins, and the first element in iteration order with
    // the trimmed name wins.
    gpointer found = takeFirstMatch(gst_bin_iterate_recurse(graph), [&](gpointer element) {
        return elementName(GST_ELEMENT(element)) == wanted;
    });
    return handOver(found, reinterpret_cast<gpointer*>(filter));
}

bool GraphHasFilter(GstBin* graph, const QString& name) {
    return FindFilterByName(graph, name, nullptr);
}

// visit returns false to stop the walk. takeFirstMatch then hands back a reference to that
// element, which is dropped here.
void ForEachFilter(GstBin* graph, const std::function<bool(GstElement*)>& visit) {
    gpointer stopped = takeFirstMatch(gst_bin_iterate_recurse(graph), [&](gpointer element) {
        return !visit(GST_ELEMENT(element));
    });
    if (stopped)
        gst_object_unref(stopped);
}

bool FindPinByDirection(GstElement* filter, int direction, GstPad** pin) {
    if (pin)
        *pin = nullptr;
    // Any direction other than PinInput or PinOutput yields false with *pin left null.
    if (!filter || (direction != PinInput && direction != PinOutput))
        return false;
    const GstPadDirection wanted = direction == PinInput ? GST_PAD_SINK : GST_PAD_SRC;
    gpointer found = takeFirstMatch(gst_element_iterate_pads(filter), [&](gpointer pad) {
        return GST_PAD_DIRECTION(GST_PAD(pad)) == wanted;
    });
    return handOver(found, reinterpret_cast<gpointer*>(pin));
}

// TUVO_AUDIO_SINK overrides autoaudiosink. A description containing "!" is built as a bin whose
// unlinked pads are ghosted. Anything else goes through parse_launch, where fatal-error mode makes
// a missing element an error. Any parse error returns null, even if a partial element was built.
GstElement* createDefaultAudioSink() {
    QByteArray description = qgetenv("TUVO_AUDIO_SINK").trimmed();
    if (description.isEmpty())
        return gst_element_factory_make("autoaudiosink", nullptr);

    GError* error = nullptr;
    GstElement* sink = nullptr;
    if (description.contains('!')) {
        sink = gst_parse_bin_from_description(description.constData(), TRUE, &error);
    } else {
        sink = gst_parse_launch_full(description.constData(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS,
                                     &error);
    }
    if (error) {
        g_error_free(error);
        if (sink)
            gst_object_unref(sink);
        return nullptr;
    }
    return sink;
}

bool RouteAudioToWaveOut(GstBin* graph) {
    GstElement* decoder = nullptr;
    GstPad* decoderOut = nullptr;
    GstPad* peer = nullptr;
    GstElement* oldSink = nullptr;
    GstElement* sink = nullptr;
    GstPad* sinkIn = nullptr;
    // Every early exit jumps to out with ok still false; the cleanup there releases exactly the
    // references taken so far.
    bool ok = false;

    if (!FindFilterByName(graph, QString::fromLatin1(kAudioDecoderName), &decoder))
        goto out;
    if (!FindPinByDirection(decoder, PinOutput, &decoderOut))
        goto out;

    peer = gst_pad_get_peer(decoderOut);
    if (!peer)
        goto out;
    oldSink = gst_pad_get_parent_element(peer);
    if (!oldSink)
        goto out;
    {
        GstObject* owner = gst_object_get_parent(GST_OBJECT(oldSink));
        if (!owner || !GST_IS_BIN(owner)) {
            if (owner)
                gst_object_unref(owner);
            goto out;
        }
        // The old sink is brought to NULL before removal so it is no longer running when it leaves
        // the bin.
        gst_element_set_state(oldSink, GST_STATE_NULL);
        const bool removed = gst_bin_remove(GST_BIN(owner), oldSink);
        gst_object_unref(owner);
        if (!removed)
            goto out;
    }

    sink = createDefaultAudioSink();
    if (!sink)
        goto out;
    // The graph takes the floating reference; ours keeps sink alive until the end.
    gst_object_ref_sink(sink);
    if (!gst_object_set_name(GST_OBJECT(sink), kWaveOutName) || !gst_bin_add(graph, sink))
        goto out;
    if (!FindPinByDirection(sink, PinInput, &sinkIn))
        goto out;

    // A direct link first; when the formats do not meet, convert as the graph builder would.
    ok = gst_pad_link_maybe_ghosting_full(decoderOut, sinkIn, GST_PAD_LINK_CHECK_DEFAULT) ||
         linkThroughConverters(graph, decoderOut, sink);
    // Called even when linking failed, so the new sink follows the graph's state either way.
    gst_element_sync_state_with_parent(sink);

out:
    if (sinkIn)
        gst_object_unref(sinkIn);
    if (sink)
        gst_object_unref(sink);
    if (oldSink)
        gst_object_unref(oldSink);
    if (peer)
        gst_object_unref(peer);
    if (decoderOut)
        gst_object_unref(decoderOut);
    if (decoder)
        gst_object_unref(decoder);
    return ok;
}
