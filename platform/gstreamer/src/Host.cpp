/*
 * Exposes each filter of a filter module as a GStreamer element type. registerModule registers one
 * GObject type per filter registration and keeps its pads, properties and URI schemes in class
 * data. Each instance gets an ElementHost that creates the filter and binds pin i to pad i. It
 * then translates between the two models: platform buffers, events, queries and state changes
 * become pin calls, and output-pin deliveries become pushed buffers. A filter built from settings
 * is created again at each NULL to READY step after a change. A message the filter shows while
 * being created is kept and used in the error of the next start.
 */
#include "gsthost/Host.h"

#include "filters/AsyncReader.h"
#include "filters/DroppedFrames.h"
#include "filters/Pins.h"
#include "gsthost/Caps.h"
#include "platform/ShowMessage.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <map>
#include <string>

using namespace filters;

// One category per module: this library is linked into each module as its own copy.
GST_DEBUG_CATEGORY_STATIC(tuvo_host_debug);
// Makes the GST_ERROR, GST_WARNING and GST_INFO macros that name no category log into this
// module's own category.
#define GST_CAT_DEFAULT tuvo_host_debug

namespace gsthost {
namespace {

// REFERENCE_TIME counts 100 ns units and GstClockTime counts nanoseconds, so one second is
// 10,000,000 of the first and 1,000,000,000 of the second.
constexpr GstClockTime kNsPer100ns = 100;
// Set only while a filter exists and cleared before it is destroyed; hostedFilter reads it from
// outside the host.
const char* const kFilterKey = "tuvo-filter"; // object data: BaseFilter*
const char* const kModuleKey = "tuvo-module"; // object data: const ModuleRegistration*
// createElementByClassId scans every element factory's metadata for this key to find an element by
// class id.
const char* const kClsidKey = "tuvo-clsid";   // element class metadata
// object data: gchar*, the first message a filter showed while it was being created
const char* const kCreateMessageKey = "tuvo-create-message";

// One per registered pin. The template name comes from padTemplateName and the direction from the
// pin's output flag.
struct PadInfo {
    std::string templateName;
    GstPadDirection direction;
};

// Allocated once per element type in registerModule and never freed. elementClassInit stores it in
// the class, and entry i of pads matches pin i of the registration and pad template i.
struct ClassData {
    const ModuleRegistration* module;
    const FilterRegistration* filter;
    std::vector<PadInfo> pads;           // in the filter's pin order
    // The pointers point into the registration's own strings, so they stay valid as long as the
    // registration does; the trailing null ends the list for get_protocols.
    std::vector<const gchar*> protocols; // the filter's URI schemes, null-terminated
};

class ElementHost;

// Instance layout of every hosted element type; the GstElement comes first so GObject casts work.
// host is made in elementInit and deleted in elementFinalize, and stays null if its constructor
// threw.
struct TuvoElement {
    GstElement parent;
    ElementHost* host;
};

// Class layout; data points at the ClassData that registerModule passed as class_data.
struct TuvoElementClass {
    GstElementClass parent;
    const ClassData* data;
};

// Used to chain change_state and finalize to GstElement's own implementation.
GstElementClass* parentClassOf(GstElement* element) {
    return GST_ELEMENT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(element)));
}

// The reinterpret_cast holds only for instances of types registered by registerModule.
const ClassData* classDataOf(gpointer instance) {
    return reinterpret_cast<TuvoElementClass*>(G_OBJECT_GET_CLASS(instance))->data;
}

// Returns null for an element whose ElementHost could not be constructed, and also while its
// constructor is still running.
ElementHost* hostOf(GstObject* element) {
    return reinterpret_cast<TuvoElement*>(element)->host;
}

// A message a filter shows (platform::ShowMessage) while the host calls into it. Streaming on,
// it becomes an element warning; while the filter is being created, when the element has no
// bus yet, it is kept for the error that the first state change posts.
bool hostCreating(ElementHost* host);

// Only the first message of a creation attempt is stored: once the key is set, later ones are
// dropped until createFilter clears it. g_object_set_data_full frees the copy with g_free when it
// is replaced or the element goes.
void postFilterMessage(void* context, const QString& text, const QString& caption) {
    auto* element = static_cast<GstElement*>(context);
    const QByteArray utf8 = text.trimmed().toUtf8();
    // A null host counts as creating. This covers createFilter when it is called from the
    // ElementHost constructor, before elementInit has stored the host.
    if (hostCreating(hostOf(GST_OBJECT(element)))) {
        if (!g_object_get_data(G_OBJECT(element), kCreateMessageKey))
            g_object_set_data_full(G_OBJECT(element), kCreateMessageKey, g_strdup(utf8.constData()),
                                   g_free);
        return;
    }
    // A warning and not an error, so the message does not stop the pipeline.
    GST_ELEMENT_WARNING(element, LIBRARY, FAILED, ("%s", utf8.constData()),
                        ("%s", caption.toUtf8().constData()));
}

// Runs `body` and turns any exception into an element error, so none reaches the platform.
// Messages the filter shows meanwhile go to the element's bus.
template <class R, class F> R guarded(GstElement* element, R failed, F&& body) {
    // For the scope of the call, platform::ShowMessage goes to postFilterMessage with the element
    // as context; without an element a null handler is routed.
    const platform::ScopedMessageRoute route(
        {element ? &postFilterMessage : nullptr, static_cast<void*>(element)});
    try {
        // R must be constructible from body's result; `failed` is returned only after a caught
        // exception.
        return body();
    } catch (const std::exception& e) {
        if (element)
            GST_ELEMENT_ERROR(element, LIBRARY, FAILED, ("Internal filter error."),
                              ("exception: %s", e.what()));
        else
            GST_ERROR("exception: %s", e.what());
    } catch (...) {
        if (element)
            GST_ELEMENT_ERROR(element, LIBRARY, FAILED, ("Internal filter error."),
                              ("unknown exception"));
        else
            GST_ERROR("unknown exception");
    }
    return failed;
}

// An input sample over a platform buffer, mapped for reading until its last Release.
class BufferSample final : public MediaSample {
public:
    // The wrapper always takes the buffer: when mapping fails, deleting the sample runs the
    // destructor, which unrefs it, and an empty RefPtr is returned.
    static RefPtr<MediaSample> wrap(GstBuffer* buffer) {
        auto* sample = new BufferSample(buffer);
        if (!sample->m_mapped) {
            delete sample;
            return {};
        }
        return RefPtr<MediaSample>(sample);
    }

private:
    // The sample points at the mapped bytes and copies nothing; the mapping lives until the sample
    // is destroyed.
    explicit BufferSample(GstBuffer* buffer) : MediaSample(nullptr, 0), m_buffer(buffer) {
        m_mapped = gst_buffer_map(buffer, &m_map, GST_MAP_READ);
        if (!m_mapped)
            return;
        setBuffer(m_map.data, long(m_map.size));
        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        const GstClockTime duration = GST_BUFFER_DURATION(buffer);
        if (GST_CLOCK_TIME_IS_VALID(pts)) {
            // Times are cut to 100 ns units. A PTS of 40,000,000 ns with a duration of 20,000,000
            // ns gives start 400,000 and stop 600,000; without a duration only the start is set,
            // and without a PTS no time is set.
            const REFERENCE_TIME start = REFERENCE_TIME(pts / kNsPer100ns);
            const REFERENCE_TIME stop = REFERENCE_TIME(
                (pts + (GST_CLOCK_TIME_IS_VALID(duration) ? duration : 0)) / kNsPer100ns);
            SetTime(&start, GST_CLOCK_TIME_IS_VALID(duration) ? &stop : nullptr);
        }
        // DISCONT becomes the discontinuity flag, and a buffer without DELTA_UNIT counts as a sync
        // point.
        SetDiscontinuity(GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT));
        SetSyncPoint(!GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT));
    }
    // Runs at the last Release, so the filter may keep the sample past Receive; the unmap comes
    // before the unref because the map refers to the buffer.
    ~BufferSample() override {
        if (m_mapped)
            gst_buffer_unmap(m_buffer, &m_map);
        gst_buffer_unref(m_buffer);
    }
    GstBuffer* m_buffer; // owned
    GstMapInfo m_map{};
    bool m_mapped = false;
};

// Copies the sample's actual data length into a new buffer, so the filter's sample can go back to
// its allocator at once. Start 400,000 becomes PTS 40,000,000 ns. VFW_S_NO_STOP_TIME sets the PTS
// only, and a stop before the start leaves the duration unset. Returns null when allocation fails.
GstBuffer* bufferFromSample(MediaSample* sample) {
    uint8_t* data = nullptr;
    sample->GetPointer(&data);
    const long length = sample->GetActualDataLength();
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size_t(length), nullptr);
    if (!buffer)
        return nullptr;
    gst_buffer_fill(buffer, 0, data, size_t(length));
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const HRESULT times = sample->GetTime(&start, &stop);
    if (times == S_OK || times == VFW_S_NO_STOP_TIME)
        GST_BUFFER_PTS(buffer) = GstClockTime(start) * kNsPer100ns;
    if (times == S_OK && stop >= start)
        GST_BUFFER_DURATION(buffer) = GstClockTime(stop - start) * kNsPer100ns;
    if (sample->IsDiscontinuity() == S_OK)
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    // The inverse of BufferSample: not a sync point means DELTA_UNIT.
    if (sample->IsSyncPoint() != S_OK)
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    return buffer;
}

// Maps a downstream push result to the value Receive hands back to the filter. chain maps
// VFW_E_NOT_CONNECTED back to GST_FLOW_NOT_NEGOTIATED.
HRESULT resultOfFlow(GstFlowReturn flow) {
    switch (flow) {
    case GST_FLOW_OK:
        return S_OK;
    case GST_FLOW_FLUSHING:
    case GST_FLOW_EOS:
        return S_FALSE; // stop sending, without error
    case GST_FLOW_NOT_NEGOTIATED:
        return VFW_E_NOT_CONNECTED;
    default:
        return E_FAIL;
    }
}

// Stands for the element downstream of an output pad: the hosted output pin connects to it and
// delivers into it. Deliveries copy into new platform buffers, so the filter's few allocator
// samples come back at once however long downstream keeps its buffers.
class PadReceiverPin final : public InputPin {
public:
    // Has no owning filter and shares the hosted filter's state lock, which bindPad passes in.
    PadReceiverPin(CritSec* lock, GstPad* pad)
        : InputPin(nullptr, lock, "downstream"), m_pad(pad) {}

    // Accepts only types that convert to fixed caps the downstream peer accepts, so the output pin
    // settles on one concrete format.
    HRESULT CheckMediaType(const MediaType& type) override {
        GstCaps* caps = mediaTypeToCaps(type);
        if (!caps)
            return S_FALSE;
        const bool ok = gst_caps_is_fixed(caps) && gst_pad_peer_query_accept_caps(m_pad, caps);
        gst_caps_unref(caps);
        return ok ? S_OK : S_FALSE;
    }

    // The stream-start event must precede caps on a pad, so it is sent first when none is sticky
    // yet.
    HRESULT CompleteConnect(BasePin*) override {
        GstCaps* caps = mediaTypeToCaps(m_mt);
        if (!caps)
            return VFW_E_TYPE_NOT_ACCEPTED;
        ensureStreamStart();
        const bool ok = gst_pad_push_event(m_pad, gst_event_new_caps(caps));
        gst_caps_unref(caps);
        return ok ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // Returns S_FALSE while InputPin's flushing flag is set, so the filter stops delivering
    // without treating it as an error.
    HRESULT Receive(MediaSample* sample) override {
        if (!sample)
            return E_POINTER;
        if (m_flushing)
            return S_FALSE;
        // A filter that changes its output type in the stream says so on the sample.
        MediaType changed;
        // Only a sample that carries a type different from the current one sends new caps.
        // SetMediaType records it, so later samples compare against the new type.
        if (sample->GetMediaType(&changed) == S_OK && !(changed == m_mt)) {
            GstCaps* caps = mediaTypeToCaps(changed);
            const bool ok = caps && gst_pad_push_event(m_pad, gst_event_new_caps(caps));
            if (caps)
                gst_caps_unref(caps);
            if (!ok)
                return VFW_E_NOT_CONNECTED;
            SetMediaType(changed);
        }
        GstBuffer* buffer = bufferFromSample(sample);
        if (!buffer)
            return E_OUTOFMEMORY;
        // A buffer may not be pushed before a segment; when upstream gave none, a default TIME
        // segment is sent.
        ensureSegment();
        const GstFlowReturn flow = gst_pad_push(m_pad, buffer);
        // Each non-OK result replaces the stored one; chain collects it through takeLastFlow after
        // Receive returns.
        if (flow != GST_FLOW_OK)
            m_lastFlow = flow;
        return resultOfFlow(flow);
    }

    // EOS also needs a segment before it, even when no buffer was ever pushed.
    HRESULT EndOfStream() override {
        ensureSegment();
        return gst_pad_push_event(m_pad, gst_event_new_eos()) ? S_OK : E_FAIL;
    }
    // The pin's flushing state is set first so Receive refuses samples before downstream starts
    // flushing.
    HRESULT BeginFlush() override {
        InputPin::BeginFlush();
        gst_pad_push_event(m_pad, gst_event_new_flush_start());
        return S_OK;
    }
    // flush-stop with TRUE resets running time downstream; it goes out before the pin leaves its
    // flushing state.
    HRESULT EndFlush() override {
        gst_pad_push_event(m_pad, gst_event_new_flush_stop(TRUE));
        return InputPin::EndFlush();
    }
    // A rate of 0 becomes 1.0, and MAX_TIME becomes an open stop. Start 10,000,000 gives a segment
    // starting at 1,000,000,000 ns, with time and position equal to that start.
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        InputPin::NewSegment(start, stop, rate);
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        segment.rate = rate == 0.0 ? 1.0 : rate;
        segment.start = GstClockTime(start) * kNsPer100ns;
        segment.time = segment.start;
        segment.position = segment.start;
        segment.stop = stop == MAX_TIME ? GST_CLOCK_TIME_NONE : GstClockTime(stop) * kNsPer100ns;
        return gst_pad_push_event(m_pad, gst_event_new_segment(&segment)) ? S_OK : E_FAIL;
    }

    // The first failing downstream result since the last call (GST_FLOW_OK when none).
    GstFlowReturn takeLastFlow() { return m_lastFlow.exchange(GST_FLOW_OK); }

private:
    // Does nothing when a stream-start is already sticky or the pad has no parent. The id is built
    // from the pad and its element, and the parent reference is dropped at once.
    void ensureStreamStart() {
        GstEvent* sticky = gst_pad_get_sticky_event(m_pad, GST_EVENT_STREAM_START, 0);
        if (sticky) {
            gst_event_unref(sticky);
            return;
        }
        GstElement* element = gst_pad_get_parent_element(m_pad);
        if (!element)
            return;
        gchar* id = gst_pad_create_stream_id(m_pad, element, nullptr);
        gst_object_unref(element);
        gst_pad_push_event(m_pad, gst_event_new_stream_start(id));
        g_free(id);
    }
    // A default TIME segment starts at 0 and is open-ended.
    void ensureSegment() {
        GstEvent* sticky = gst_pad_get_sticky_event(m_pad, GST_EVENT_SEGMENT, 0);
        if (sticky) {
            gst_event_unref(sticky);
            return;
        }
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_pad_push_event(m_pad, gst_event_new_segment(&segment));
    }

    GstPad* m_pad; // not owned; the element's pad
    // Written by Receive on the thread that delivers and read by chain through takeLastFlow.
    std::atomic<GstFlowReturn> m_lastFlow{GST_FLOW_OK};
};

// The dropped-frame counter of a platform element that offers one as a read-only numeric
// property ("dropped-frames", or "drop" as videorate names it).
class PropertyDroppedFrames final : public IAMDroppedFrames {
public:
    // Checks "dropped-frames" first, then "drop". Both must be readable, "drop" must also be
    // read-only, and the value type must be one of the four integer types. Returns a string
    // literal, or null when the element has no such counter.
    static const char* counterOf(GstElement* element) {
        for (const char* name : {"dropped-frames", "drop"}) {
            GParamSpec* param = g_object_class_find_property(G_OBJECT_GET_CLASS(element), name);
            if (!param || !(param->flags & G_PARAM_READABLE))
                continue;
            if (std::strcmp(name, "drop") == 0 && (param->flags & G_PARAM_WRITABLE))
                continue;
            const GType type = G_PARAM_SPEC_VALUE_TYPE(param);
            if (type == G_TYPE_UINT64 || type == G_TYPE_INT64 || type == G_TYPE_UINT ||
                type == G_TYPE_INT)
                return name;
        }
        return nullptr;
    }
    // Holds its own reference to the element, released in the destructor, so the element stays
    // valid while the adapter lives.
    PropertyDroppedFrames(GstElement* element, const char* property)
        : m_element(GST_ELEMENT(gst_object_ref(element))), m_property(property) {}
    ~PropertyDroppedFrames() override { gst_object_unref(m_element); }

    // Reads the property in its declared type and converts it to int64 with g_value_transform
    // before narrowing to long, which covers all four integer types counterOf accepts.
    HRESULT GetNumDropped(long* dropped) override {
        if (!dropped)
            return E_POINTER;
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_INT64);
        GValue raw = G_VALUE_INIT;
        GParamSpec* param = g_object_class_find_property(G_OBJECT_GET_CLASS(m_element), m_property);
        g_value_init(&raw, G_PARAM_SPEC_VALUE_TYPE(param));
        g_object_get_property(G_OBJECT(m_element), m_property, &raw);
        g_value_transform(&raw, &value);
        *dropped = long(g_value_get_int64(&value));
        g_value_unset(&raw);
        g_value_unset(&value);
        return S_OK;
    }
    // The element exposes only the dropped count, so the not-dropped count is reported as 0.
    HRESULT GetNumNotDropped(long* notDropped) override {
        if (!notDropped)
            return E_POINTER;
        *notDropped = 0;
        return S_OK;
    }
    // No per-frame list is kept; the copied count is 0.
    HRESULT GetDroppedInfo(long, long*, long* copied) override {
        if (copied)
            *copied = 0;
        return S_OK;
    }

private:
    GstElement* m_element; // a reference of ours
    // A string literal returned by counterOf, so it has static lifetime.
    const char* m_property;
};

// Binds a sink pad to its input pin; header is refreshed on every caps event.
struct SinkLink {
    GstPad* pad;
    InputPin* pin;
    std::vector<uint8_t> header; // put in front of every buffer (missingSampleHeader)
};

// Binds a source pad to its output pin. Exactly one of reader and receiver is set: reader for pull
// sources, receiver for every other output.
struct SrcLink {
    GstPad* pad;
    OutputPin* pin;
    AsyncReaderPin* reader; // set for a pull source pin
    std::unique_ptr<PadReceiverPin> receiver;
    uint64_t pushOffset = 0; // bytes; the reader's position in push mode
};

class ElementHost final : public GraphSite {
public:
    // The module key lets createPropertyPage find the module from the element; every setting
    // starts at its registered default.
    explicit ElementHost(GstElement* element) : m_element(element) {
        const ClassData* data = classDataOf(element);
        g_object_set_data(G_OBJECT(element), kModuleKey,
                          const_cast<ModuleRegistration*>(data->module));
        for (const FilterSetting& setting : data->filter->settings)
            m_settings[setting.name] = setting.defaultValue;
        // The pads exist whether or not the filter does, so that a pipeline links and its
        // first state change reports why the element cannot work.
        for (const PadInfo& info : data->pads) {
            // Each pad comes from the class template of the same name, created in
            // elementClassInit.
            GstPad* pad = gst_pad_new_from_template(
                gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(element),
                                                   info.templateName.c_str()),
                info.templateName.c_str());
            m_pads.push_back(pad);
            gst_element_add_pad(element, pad);
        }
        // A filter made from settings waits for them: until the first start, or until a URI
        // (which carries them all) arrives.
        if (data->filter->settingsFactory)
            m_settingsChanged = true;
        else
            createFilter();
    }

    // True only while createFilter is inside the factory call; postFilterMessage uses it to keep
    // messages instead of posting them.
    bool creating() const { return m_creating; }

    // Settings change only while the element is stopped; the filter is made again at start.
    bool setSetting(const std::string& name, const std::string& value) {
        // Any state above NULL refuses the change and returns false, which uriSet reports as
        // GST_URI_ERROR_BAD_STATE.
        if (GST_STATE(m_element) > GST_STATE_NULL) {
            GST_WARNING_OBJECT(m_element, "setting \"%s\" changes only in the NULL state",
                               name.c_str());
            return false;
        }
        m_settings[name] = value;
        m_settingsChanged = true;
        // A URI source is linked to its parser and asked how it schedules before it starts;
        // its filter (and so its pads' functions) must exist by then.
        if (name == "uri") {
            // A URI recreates the filter at once; other settings wait for the NULL to READY step
            // in changeState.
            dropFilter();
            createFilter();
        }
        return true;
    }
    // An unknown name gives an empty string.
    std::string setting(const std::string& name) const {
        const auto it = m_settings.find(name);
        return it == m_settings.end() ? std::string() : it->second;
    }

    ~ElementHost() { dropFilter(); }

    BaseFilter* filter() const { return m_filter.get(); }
    HRESULT createResult() const { return m_createResult; }

    // hr starts as E_FAIL, so a factory that throws or returns null without setting hr reports
    // E_FAIL. The stored creation message is cleared so only this attempt's first message is kept.
    void createFilter() {
        const ClassData* data = classDataOf(m_element);
        HRESULT hr = E_FAIL;
        m_creating = true;
        g_object_set_data(G_OBJECT(m_element), kCreateMessageKey, nullptr);
        m_filter = guarded<std::unique_ptr<BaseFilter>>(m_element, nullptr, [&] {
            const FilterRegistration& reg = *data->filter;
            if (reg.settingsFactory)
                return reg.settingsFactory(m_settings, &hr);
            return reg.factory ? reg.factory(&hr) : nullptr;
        });
        m_creating = false;
        m_settingsChanged = false;
        // m_createResult keeps the failure code for the error posted at the next NULL to READY
        // step.
        m_createResult = m_filter ? S_OK : hr;
        if (!m_filter) {
            GST_WARNING_OBJECT(m_element, "filter \"%s\" not created: 0x%08x",
                               data->filter->name.c_str(), unsigned(hr));
            return;
        }
        // The filter key is set only after success, so hostedFilter sees null for an element whose
        // filter failed.
        g_object_set_data(G_OBJECT(m_element), kFilterKey, m_filter.get());
        m_filter->SetGraphSite(this);
        const int pins = m_filter->GetPinCount();
        // Binds the first min(pin count, pad count) pins; pins past the registered pads get no
        // pad, and pads past the pins keep the default pad functions.
        for (int i = 0; i < pins && i < int(data->pads.size()); ++i)
            bindPad(i, data->pads[size_t(i)], m_pads[size_t(i)]);
    }

    // Output pins refer to the receivers; the connections go down before either goes.
    void dropFilter() {
        // Output pins are disconnected first because they refer to receivers that m_srcs owns and
        // clear() destroys.
        for (SrcLink& link : m_srcs)
            link.pin->Disconnect();
        for (SinkLink& link : m_sinks)
            link.pin->Disconnect();
        m_srcs.clear();
        m_sinks.clear();
        // The key is cleared before the reset, so hostedFilter never hands out a filter that is
        // being destroyed.
        g_object_set_data(G_OBJECT(m_element), kFilterKey, nullptr);
        m_filter.reset();
    }

    // Sets m_errorPosted so chain does not post a second, generic error for the same failure.
    void ReportError(HRESULT hr, const std::string& text) override {
        m_errorPosted = true;
        GST_ELEMENT_ERROR(m_element, STREAM, WRONG_TYPE, ("%s", text.c_str()),
                          ("result 0x%08x", unsigned(hr)));
    }

    // An input counts as fed when its pad is linked; a pin this host did not bind gives false.
    bool HasUpstream(const BasePin* input) override {
        for (const SinkLink& link : m_sinks)
            if (link.pin == input)
                return gst_pad_is_linked(link.pad);
        return false;
    }

    // The graph is the top-level bin the element sits in.
    HRESULT FindFilterInterface(const BaseFilter* asking, const IID& iid, void** object) override {
        // Walks up to the outermost ancestor and searches every element inside it recursively,
        // skipping this element. The first S_OK wins, and E_NOINTERFACE is returned when the top
        // is not a bin or nothing answers.
        if (!object)
            return E_POINTER;
        *object = nullptr;
        GstObject* top = GST_OBJECT(gst_object_ref(m_element));
        // gst_object_get_parent returns a new reference, so each step drops the previous one.
        while (GstObject* parent = gst_object_get_parent(top)) {
            gst_object_unref(top);
            top = parent;
        }
        HRESULT result = E_NOINTERFACE;
        if (GST_IS_BIN(top)) {
            GstIterator* it = gst_bin_iterate_recurse(GST_BIN(top));
            GValue item = G_VALUE_INIT;
            bool done = false;
            while (!done && result != S_OK) {
                switch (gst_iterator_next(it, &item)) {
                case GST_ITERATOR_OK: {
                    auto* other = GST_ELEMENT(g_value_get_object(&item));
                    if (other != m_element)
                        result = interfaceOf(other, asking, iid, object);
                    g_value_reset(&item);
                    break;
                }
                // The bin changed during iteration; resync starts the walk over.
                case GST_ITERATOR_RESYNC:
                    gst_iterator_resync(it);
                    break;
                default:
                    done = true;
                    break;
                }
            }
            g_value_unset(&item);
            gst_iterator_free(it);
        }
        gst_object_unref(top);
        return result;
    }

    // The platform buffer becomes a sample for the bound input pin. Receive may deliver to outputs
    // synchronously, so after it returns the receivers are checked: any downstream failure takes
    // precedence over the filter's own result.
    GstFlowReturn chain(GstPad* pad, GstBuffer* buffer) {
        SinkLink* link = sinkOf(pad);
        if (!link->header.empty())
            buffer = withHeader(buffer, link->header);
        // When the caps need a header, the buffer passed here is the joined copy from withHeader.
        RefPtr<MediaSample> sample = BufferSample::wrap(buffer); // takes the buffer
        if (!sample) {
            GST_ELEMENT_ERROR(m_element, RESOURCE, READ, (nullptr), ("cannot map input buffer"));
            return GST_FLOW_ERROR;
        }
        const HRESULT hr = link->pin->Receive(sample.get());
        // Drops this reference; the buffer is unmapped and unreffed when the filter releases its
        // own references too.
        sample.reset();
        // For example, downstream EOS makes chain return GST_FLOW_EOS even when Receive reported
        // S_OK.
        for (SrcLink& src : m_srcs) {
            if (src.receiver) {
                const GstFlowReturn downstream = src.receiver->takeLastFlow();
                if (downstream != GST_FLOW_OK)
                    return downstream;
            }
        }
        if (hr == S_OK)
            return GST_FLOW_OK;
        // S_FALSE means the sample was declined without error; it becomes FLUSHING only while the
        // pin flushes.
        if (hr == S_FALSE)
            return link->pin->IsFlushing() ? GST_FLOW_FLUSHING : GST_FLOW_OK;
        if (hr == VFW_E_WRONG_STATE)
            return GST_FLOW_FLUSHING;
        if (hr == VFW_E_NOT_CONNECTED)
            return GST_FLOW_NOT_NEGOTIATED;
        if (m_errorPosted)
            return GST_FLOW_ERROR; // the filter has said why
        GST_ELEMENT_ERROR(m_element, STREAM, FAILED, ("The filter could not process the data."),
                          ("%s: Receive returned 0x%08x", link->pin->Name().c_str(), unsigned(hr)));
        return GST_FLOW_ERROR;
    }

    // Caps and segment events are consumed here. EOS and flush events go to the input pin and are
    // pushed only to outputs that are not yet connected. A connected output reaches downstream
    // through its PadReceiverPin, whose EndOfStream, BeginFlush and EndFlush push the same events.
    gboolean sinkEvent(GstPad* pad, GstEvent* event) {
        SinkLink* link = sinkOf(pad);
        switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_CAPS: {
            GstCaps* caps = nullptr;
            gst_event_parse_caps(event, &caps);
            const bool ok = setInputCaps(link, caps);
            gst_event_unref(event);
            return ok;
        }
        case GST_EVENT_SEGMENT: {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            REFERENCE_TIME start = 0;
            REFERENCE_TIME stop = MAX_TIME;
            // A segment in any format other than TIME becomes 0 to MAX_TIME. A TIME start of
            // 2,000,000,000 ns becomes 20,000,000.
            if (segment->format == GST_FORMAT_TIME) {
                start = REFERENCE_TIME(segment->start / kNsPer100ns);
                if (GST_CLOCK_TIME_IS_VALID(segment->stop))
                    stop = REFERENCE_TIME(segment->stop / kNsPer100ns);
            }
            link->pin->NewSegment(start, stop, segment->rate);
            gst_event_unref(event);
            return TRUE;
        }
        case GST_EVENT_EOS:
            link->pin->EndOfStream();
            forwardToUnconnectedOutputs(event);
            return TRUE;
        case GST_EVENT_FLUSH_START:
            link->pin->BeginFlush();
            forwardToUnconnectedOutputs(event);
            return TRUE;
        case GST_EVENT_FLUSH_STOP:
            link->pin->EndFlush();
            forwardToUnconnectedOutputs(event);
            return TRUE;
        default:
            // Other events get GStreamer's default handling for the sink pad.
            return gst_pad_event_default(pad, GST_OBJECT(m_element), event);
        }
    }

    // Accept-caps asks QueryAccept once the pin is connected, so a running pin can judge a type
    // change, and CheckMediaType before that.
    gboolean sinkQuery(GstPad* pad, GstQuery* query) {
        SinkLink* link = sinkOf(pad);
        switch (GST_QUERY_TYPE(query)) {
        case GST_QUERY_ACCEPT_CAPS: {
            GstCaps* caps = nullptr;
            gst_query_parse_accept_caps(query, &caps);
            MediaType mt;
            const bool ok = capsToMediaType(caps, &mt) &&
                            (link->pin->IsConnected() ? link->pin->QueryAccept(mt)
                                                      : link->pin->CheckMediaType(mt)) == S_OK;
            gst_query_set_accept_caps_result(query, ok);
            return TRUE;
        }
        case GST_QUERY_CAPS:
            return answerCapsQuery(pad, query, nullptr);
        case GST_QUERY_ALLOCATION:
            // Refusing the allocation query leaves upstream to use its own buffers; chain copies
            // nothing beyond a possible header.
            return FALSE; // the filter brings its own samples
        default:
            return gst_pad_query_default(pad, GST_OBJECT(m_element), query);
        }
    }

    // Caps come from the current type while connected and from the template otherwise. Scheduling
    // and duration are answered only for pull sources; every other query gets default handling.
    gboolean srcQuery(GstPad* pad, GstQuery* query) {
        SrcLink* link = srcOf(pad);
        switch (GST_QUERY_TYPE(query)) {
        case GST_QUERY_CAPS:
            return answerCapsQuery(pad, query, link->pin->IsConnected() ? link->pin : nullptr);
        case GST_QUERY_SCHEDULING:
            if (!link->reader)
                break;
            // Seekable, with a minimum size of 1, no maximum and no alignment; pull is listed
            // before push as the preferred mode.
            gst_query_set_scheduling(query, GST_SCHEDULING_FLAG_SEEKABLE, 1, -1, 0);
            gst_query_add_scheduling_mode(query, GST_PAD_MODE_PULL);
            gst_query_add_scheduling_mode(query, GST_PAD_MODE_PUSH);
            return TRUE;
        case GST_QUERY_DURATION: {
            if (!link->reader)
                break;
            GstFormat format;
            gst_query_parse_duration(query, &format, nullptr);
            int64_t total = 0;
            int64_t available = 0;
            // Only byte durations are answered, using the reader's total length.
            if (format != GST_FORMAT_BYTES || FAILED(link->reader->Length(&total, &available)))
                return FALSE;
            gst_query_set_duration(query, GST_FORMAT_BYTES, total);
            return TRUE;
        }
        default:
            break;
        }
        return gst_pad_query_default(pad, GST_OBJECT(m_element), query);
    }

    // Reads at most the requested length, or the size of a buffer the caller supplied. For
    // example, with a total of 10,000, offset 8192 and length 4096, a reader returning 1808 bytes
    // gives a 1808-byte buffer with offsets 8192 to 10,000. An offset at or past the total gives
    // EOS.
    GstFlowReturn getRange(GstPad* pad, guint64 offset, guint length, GstBuffer** out) {
        SrcLink* link = srcOf(pad);
        int64_t total = 0;
        int64_t available = 0;
        if (FAILED(link->reader->Length(&total, &available)))
            return GST_FLOW_ERROR;
        if (offset >= uint64_t(total))
            return GST_FLOW_EOS;
        // A buffer the caller supplied belongs to the caller, so only a buffer allocated here is
        // unreffed on failure.
        const bool ours = *out == nullptr;
        GstBuffer* buffer = ours ? gst_buffer_new_allocate(nullptr, length, nullptr) : *out;
        GstMapInfo map;
        if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
            if (ours && buffer)
                gst_buffer_unref(buffer);
            return GST_FLOW_ERROR;
        }
        long read = 0;
        const HRESULT hr = link->reader->SyncRead(
            int64_t(offset), long(std::min<gsize>(length, map.size)), map.data, &read);
        gst_buffer_unmap(buffer, &map);
        // A successful read of zero bytes ends the stream rather than failing it.
        if (FAILED(hr) || read <= 0) {
            if (ours)
                gst_buffer_unref(buffer);
            return FAILED(hr) ? GST_FLOW_ERROR : GST_FLOW_EOS;
        }
        gst_buffer_set_size(buffer, gssize(read));
        GST_BUFFER_OFFSET(buffer) = offset;
        GST_BUFFER_OFFSET_END(buffer) = offset + uint64_t(read);
        *out = buffer;
        return GST_FLOW_OK;
    }

    // Push mode of a pull source: reads the stream from the start in blocks.
    void pushLoop(GstPad* pad) {
        SrcLink* link = srcOf(pad);
        if (link->pushOffset == 0 && !link->pin->IsConnected()) {
            gchar* id = gst_pad_create_stream_id(pad, m_element, nullptr);
            gst_pad_push_event(pad, gst_event_new_stream_start(id));
            g_free(id);
            MediaType mt;
            link->pin->GetMediaType(0, &mt);
            if (GstCaps* caps = mediaTypeToCaps(mt)) {
                gst_pad_push_event(pad, gst_event_new_caps(caps));
                gst_caps_unref(caps);
            }
            GstSegment segment;
            gst_segment_init(&segment, GST_FORMAT_BYTES);
            gst_pad_push_event(pad, gst_event_new_segment(&segment));
        }
        constexpr guint kBlock = 4096;
        GstBuffer* buffer = nullptr;
        GstFlowReturn flow = getRange(pad, link->pushOffset, kBlock, &buffer);
        if (flow == GST_FLOW_OK) {
            // Advances by the size actually read, not by kBlock, so a short final block still
            // lands on the total.
            link->pushOffset += gst_buffer_get_size(buffer);
            flow = gst_pad_push(pad, buffer);
        }
        if (flow == GST_FLOW_OK)
            return;
        // Any non-OK result pauses the task. EOS sends an EOS event; NOT_LINKED and error flows
        // post a flow error; FLUSHING only pauses.
        gst_pad_pause_task(pad);
        if (flow == GST_FLOW_EOS)
            gst_pad_push_event(pad, gst_event_new_eos());
        else if (flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS)
            GST_ELEMENT_FLOW_ERROR(m_element, flow);
    }

    // Push unless the peer already activated the pad in pull mode: elements change state
    // downstream first, so a sink that pulls (a parser, typefind) has done so by now. Asking
    // the peer here would ask downstream, the wrong direction for a scheduling query.
    gboolean activateSrc(GstPad* pad) {
        return gst_pad_activate_mode(pad, GST_PAD_MODE_PUSH, TRUE);
    }

    // Pull mode needs no setup: each getRange call reads at its own offset. Push activation
    // restarts at offset 0 and starts the task; deactivation stops it.
    gboolean activateSrcMode(GstPad* pad, GstPadMode mode, gboolean active) {
        SrcLink* link = srcOf(pad);
        if (mode == GST_PAD_MODE_PULL)
            return TRUE;
        if (active) {
            link->pushOffset = 0;
            return gst_pad_start_task(
                pad,
                [](gpointer p) {
                    // The task callback takes a reference to the pad's parent for the iteration
                    // and does nothing once the pad has no parent.
                    GstPad* self = GST_PAD(p);
                    GstObject* parent = gst_pad_get_parent(self);
                    if (!parent)
                        return;
                    ElementHost* host = hostOf(parent);
                    guarded<int>(GST_ELEMENT(parent), 0, [&] {
                        host->pushLoop(self);
                        return 0;
                    });
                    gst_object_unref(parent);
                },
                pad, nullptr);
        }
        return gst_pad_stop_task(pad);
    }

    // The filter is recreated at NULL to READY when it was built from settings that changed, or
    // when none exists. Pause and Stop run before the parent class changes the pads' activation,
    // Run runs after it, and PAUSED to READY disconnects every pin.
    GstStateChangeReturn changeState(GstStateChange transition) {
        if (transition == GST_STATE_CHANGE_NULL_TO_READY &&
            classDataOf(m_element)->filter->settingsFactory && (!m_filter || m_settingsChanged)) {
            dropFilter();
            createFilter();
        }
        if (transition == GST_STATE_CHANGE_NULL_TO_READY && !m_filter) {
            const auto* shown = static_cast<const gchar*>(
                g_object_get_data(G_OBJECT(m_element), kCreateMessageKey));
            // Uses the first message the filter showed while being created, or a generic text when
            // none was shown.
            GST_ELEMENT_ERROR(m_element, LIBRARY, INIT,
                              ("%s", shown ? shown : "The filter could not be created."),
                              ("filter \"%s\" not created: result 0x%08x",
                               classDataOf(m_element)->filter->name.c_str(),
                               unsigned(m_createResult)));
            return GST_STATE_CHANGE_FAILURE;
        }
        // Each run starts without a reported error, so chain posts its generic error again when
        // needed.
        if (transition == GST_STATE_CHANGE_READY_TO_PAUSED)
            m_errorPosted = false;
        if (m_filter) {
            HRESULT hr = S_OK;
            if (transition == GST_STATE_CHANGE_READY_TO_PAUSED ||
                transition == GST_STATE_CHANGE_PLAYING_TO_PAUSED)
                hr = m_filter->Pause();
            else if (transition == GST_STATE_CHANGE_PAUSED_TO_READY)
                hr = m_filter->Stop();
            if (FAILED(hr)) {
                GST_ELEMENT_ERROR(m_element, CORE, STATE_CHANGE, (nullptr),
                                  ("state change refused by the filter: 0x%08x", unsigned(hr)));
                return GST_STATE_CHANGE_FAILURE;
            }
        }
        // The parent class activates or deactivates the pads and sets the state.
        const GstStateChangeReturn result =
            parentClassOf(m_element)->change_state(m_element, transition);
        if (result == GST_STATE_CHANGE_FAILURE || !m_filter)
            return result;
        if (transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING) {
            // Run starts at stream time 0.
            if (FAILED(m_filter->Run(0)))
                return GST_STATE_CHANGE_FAILURE;
        } else if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
            // The next start negotiates afresh.
            for (SinkLink& link : m_sinks)
                link.pin->Disconnect();
            for (SrcLink& link : m_srcs)
                link.pin->Disconnect();
        }
        return result;
    }

private:
    // Sink pads get chain, event and query functions; source pads get a query function plus
    // getrange and activation when the pin is a pull reader. The cast follows the registered
    // direction, so pin i must be an input exactly when registered pin i is.
    void bindPad(int index, const PadInfo& info, GstPad* pad) {
        BasePin* pin = m_filter->GetPin(index);
        if (!pin)
            return;
        if (info.direction == GST_PAD_SINK) {
            auto* input = static_cast<InputPin*>(pin);
            m_sinks.push_back({pad, input, {}});
            // The callbacks are captureless lambdas that convert to plain function pointers. Each
            // one goes through guarded, so exceptions such as sinkOf's logic_error become element
            // errors.
            gst_pad_set_chain_function(pad, [](GstPad* p, GstObject* parent, GstBuffer* b) {
                return guarded(GST_ELEMENT(parent), GST_FLOW_ERROR,
                               [&] { return hostOf(parent)->chain(p, b); });
            });
            gst_pad_set_event_function(pad, [](GstPad* p, GstObject* parent, GstEvent* e) {
                return guarded<gboolean>(GST_ELEMENT(parent), FALSE,
                                         [&] { return hostOf(parent)->sinkEvent(p, e); });
            });
            gst_pad_set_query_function(pad, [](GstPad* p, GstObject* parent, GstQuery* q) {
                return guarded<gboolean>(GST_ELEMENT(parent), FALSE,
                                         [&] { return hostOf(parent)->sinkQuery(p, q); });
            });
        } else {
            auto* output = static_cast<OutputPin*>(pin);
            // A reader pin is detected by dynamic_cast; every other output gets a receiver sharing
            // the filter's state lock.
            SrcLink link{pad, output, dynamic_cast<AsyncReaderPin*>(output), nullptr};
            if (!link.reader)
                link.receiver = std::make_unique<PadReceiverPin>(m_filter->StateLock(), pad);
            // Moving the link into the vector keeps the receiver's address, since a unique_ptr
            // holds it, so a pin already connected to it is unaffected when the vector grows.
            m_srcs.push_back(std::move(link));
            gst_pad_set_query_function(pad, [](GstPad* p, GstObject* parent, GstQuery* q) {
                return guarded<gboolean>(GST_ELEMENT(parent), FALSE,
                                         [&] { return hostOf(parent)->srcQuery(p, q); });
            });
            // Non-reader source pads keep the default activation and are driven by deliveries from
            // the filter.
            if (m_srcs.back().reader) {
                gst_pad_set_getrange_function(pad, [](GstPad* p, GstObject* parent, guint64 offset,
                                                      guint length, GstBuffer** out) {
                    return guarded(GST_ELEMENT(parent), GST_FLOW_ERROR, [&] {
                        return hostOf(parent)->getRange(p, offset, length, out);
                    });
                });
                gst_pad_set_activate_function(pad, [](GstPad* p, GstObject* parent) {
                    return guarded<gboolean>(GST_ELEMENT(parent), FALSE,
                                             [&] { return hostOf(parent)->activateSrc(p); });
                });
                gst_pad_set_activatemode_function(
                    pad, [](GstPad* p, GstObject* parent, GstPadMode mode, gboolean active) {
                        return guarded<gboolean>(GST_ELEMENT(parent), FALSE, [&] {
                            return hostOf(parent)->activateSrcMode(p, mode, active);
                        });
                    });
            }
        }
    }

    // A copy of `buffer` with `header` in front, its times and flags kept; takes `buffer`.
    static GstBuffer* withHeader(GstBuffer* buffer, const std::vector<uint8_t>& header) {
        // A 4-byte header and a 100-byte buffer give a 104-byte buffer, with the header at bytes 0
        // to 3. Copying METADATA keeps timestamps, offsets and flags.
        const gsize size = gst_buffer_get_size(buffer);
        GstBuffer* joined = gst_buffer_new_allocate(nullptr, header.size() + size, nullptr);
        gst_buffer_copy_into(joined, buffer, GST_BUFFER_COPY_METADATA, 0, gsize(-1));
        GstMapInfo map;
        if (gst_buffer_map(joined, &map, GST_MAP_WRITE)) {
            std::memcpy(map.data, header.data(), header.size());
            gst_buffer_extract(buffer, 0, map.data + header.size(), size);
            gst_buffer_unmap(joined, &map);
        }
        gst_buffer_unref(buffer);
        return joined;
    }

    // Converts caps to a media type and refreshes the header. An unchanged type keeps the
    // connection; a different one disconnects and reconnects with no upstream pin. Then each
    // output without a connection is connected to its receiver; a failure there is only logged,
    // and the next caps event tries again.
    bool setInputCaps(SinkLink* link, GstCaps* caps) {
        MediaType mt;
        if (!capsToMediaType(caps, &mt)) {
            GST_WARNING_OBJECT(link->pad, "no media type for caps %" GST_PTR_FORMAT, caps);
            return false;
        }
        link->header = missingSampleHeader(caps);
        if (link->pin->IsConnected()) {
            if (link->pin->CurrentMediaType() == mt)
                return true;
            link->pin->Disconnect();
        }
        const HRESULT hr = link->pin->ReceiveConnection(nullptr, mt);
        if (FAILED(hr)) {
            GST_INFO_OBJECT(link->pad, "type refused: 0x%08x", unsigned(hr));
            return false;
        }
        for (SrcLink& src : m_srcs) {
            if (!src.receiver || src.pin->IsConnected())
                continue;
            const HRESULT out = src.pin->Connect(src.receiver.get());
            if (FAILED(out))
                GST_INFO_OBJECT(src.pad, "output not connected yet: 0x%08x", unsigned(out));
        }
        return true;
    }

    // Takes ownership of the event: each push gets its own reference, and the caller's is dropped
    // at the end.
    void forwardToUnconnectedOutputs(GstEvent* event) {
        for (SrcLink& src : m_srcs) {
            if (src.receiver && !src.pin->IsConnected())
                gst_pad_push_event(src.pad, gst_event_ref(event));
        }
        gst_event_unref(event);
    }

    // The connected pin's current type is used when it converts to caps, and the pad template
    // otherwise. With a filter caps in the query, the result is their intersection in the filter's
    // order.
    gboolean answerCapsQuery(GstPad* pad, GstQuery* query, BasePin* connected) {
        GstCaps* filter = nullptr;
        gst_query_parse_caps(query, &filter);
        GstCaps* caps = connected ? mediaTypeToCaps(connected->CurrentMediaType()) : nullptr;
        if (!caps)
            caps = gst_pad_get_pad_template_caps(pad);
        if (filter) {
            GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
            gst_caps_unref(caps);
            caps = both;
        }
        gst_query_set_caps_result(query, caps);
        gst_caps_unref(caps);
        return TRUE;
    }

    // Throws for a pad this host did not bind; the guarded wrapper turns that into an element
    // error.
    SinkLink* sinkOf(GstPad* pad) {
        for (SinkLink& link : m_sinks)
            if (link.pad == pad)
                return &link;
        throw std::logic_error("unknown sink pad");
    }
    SrcLink* srcOf(GstPad* pad) {
        for (SrcLink& link : m_srcs)
            if (link.pad == pad)
                return &link;
        throw std::logic_error("unknown source pad");
    }

    // A hosted filter is asked directly, except the filter asking. Any other element can answer
    // only IID_IAMDroppedFrames, through a property adapter that is made once per element and
    // reused on later lookups.
    HRESULT interfaceOf(GstElement* other, const BaseFilter* asking, const IID& iid,
                        void** object) {
        if (BaseFilter* filter = hostedFilter(other))
            return filter == asking ? E_NOINTERFACE : filter->QueryInterface(iid, object);
        if (iid != IID_IAMDroppedFrames)
            return E_NOINTERFACE;
        const char* property = PropertyDroppedFrames::counterOf(other);
        if (!property)
            return E_NOINTERFACE;
        // Keyed by the element pointer, which stays valid because the adapter holds a reference to
        // the element.
        auto& adapter = m_droppedFrames[other];
        if (!adapter)
            adapter = std::make_unique<PropertyDroppedFrames>(other, property);
        *object = static_cast<IAMDroppedFrames*>(adapter.get());
        return S_OK;
    }

    GstElement* m_element; // the owner
    // Outlive the filter, which may keep a pointer to one until it is destroyed.
    std::map<GstElement*, std::unique_ptr<PropertyDroppedFrames>> m_droppedFrames;
    std::unique_ptr<BaseFilter> m_filter;
    // Not referenced by the host; the element owns the pads it added.
    std::vector<GstPad*> m_pads; // in the filter's pin order; owned by the element
    FilterSettings m_settings;   // the element's properties; the filter was made from them
    // Set by setSetting and, for a filter built from settings, by the constructor; createFilter
    // clears it, and changeState checks it at NULL to READY.
    bool m_settingsChanged = false;
    bool m_creating = false; // messages shown now explain a failed creation
    HRESULT m_createResult = S_OK;
    // Set by ReportError, read by chain and reset at READY to PAUSED.
    std::atomic<bool> m_errorPosted{false}; // the filter reported an error in this run
    std::vector<SinkLink> m_sinks;
    std::vector<SrcLink> m_srcs;
};

// Also true when no host exists yet, so messages shown during the constructor's createFilter are
// kept.
bool hostCreating(ElementHost* host) {
    return !host || host->creating();
}

// ---- GObject plumbing ----

// Property ids are 1 + the index of the filter's setting.
const FilterSetting* settingOf(GObject* object, guint id) {
    const auto& settings = classDataOf(object)->filter->settings;
    return id >= 1 && id <= settings.size() ? &settings[id - 1] : nullptr;
}

// The module's integer settings follow the text settings: ids from 1 + their count.
const IntProperty* propertyOf(GObject* object, guint id) {
    // With three text settings and two integer properties, ids 4 and 5 map to properties 0 and 1.
    const FilterRegistration& reg = *classDataOf(object)->filter;
    const size_t first = reg.settings.size() + 1;
    return id >= first && id < first + reg.properties.size() ? &reg.properties[id - first]
                                                            : nullptr;
}

// Integer properties go to the registration's set callback and bypass the host. String settings go
// through setSetting under the object lock, and a null string is stored as empty. An unknown id,
// or an element without a host, only warns.
void elementSetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    if (const IntProperty* p = propertyOf(object, id); p && p->set) {
        p->set(g_value_get_int(value));
        return;
    }
    const FilterSetting* setting = settingOf(object, id);
    ElementHost* host = hostOf(GST_OBJECT(object));
    if (!setting || !host) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    const gchar* text = g_value_get_string(value);
    GST_OBJECT_LOCK(object);
    host->setSetting(setting->name, text ? text : "");
    GST_OBJECT_UNLOCK(object);
}

// Mirrors elementSetProperty: integers come from the get callback, and text settings come from the
// host under the object lock.
void elementGetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    if (const IntProperty* p = propertyOf(object, id); p && p->get) {
        g_value_set_int(value, p->get());
        return;
    }
    const FilterSetting* setting = settingOf(object, id);
    ElementHost* host = hostOf(GST_OBJECT(object));
    if (!setting || !host) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    GST_OBJECT_LOCK(object);
    g_value_set_string(value, host->setting(setting->name).c_str());
    GST_OBJECT_UNLOCK(object);
}

// Every hosted URI handler is a source.
GstURIType uriType(GType) {
    return GST_URI_SRC;
}

// Returns null while the class does not exist yet, since g_type_class_peek does not create it.
const gchar* const* uriProtocols(GType type) {
    auto* klass = static_cast<TuvoElementClass*>(g_type_class_peek(type));
    return klass ? klass->data->protocols.data() : nullptr;
}

// An unset or empty URI gives null; the caller frees the copy.
gchar* uriGet(GstURIHandler* handler) {
    ElementHost* host = hostOf(GST_OBJECT(handler));
    const std::string uri = host ? host->setting("uri") : std::string();
    return uri.empty() ? nullptr : g_strdup(uri.c_str());
}

// Fails with GST_URI_ERROR_BAD_STATE when there is no host or the element is not in NULL; setting
// the URI recreates the filter at once.
gboolean uriSet(GstURIHandler* handler, const gchar* uri, GError** error) {
    ElementHost* host = hostOf(GST_OBJECT(handler));
    if (!host || !host->setSetting("uri", uri ? uri : "")) {
        g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_STATE,
                    "the URI changes only in the NULL state");
        return FALSE;
    }
    return TRUE;
}

void uriHandlerInit(gpointer iface, gpointer) {
    auto* handler = static_cast<GstURIHandlerInterface*>(iface);
    handler->get_type = uriType;
    handler->get_protocols = uriProtocols;
    handler->get_uri = uriGet;
    handler->set_uri = uriSet;
}

// The host and its filter go before the parent finalizer runs, while the element and its pads are
// still intact.
void elementFinalize(GObject* object) {
    auto* self = reinterpret_cast<TuvoElement*>(object);
    delete self->host;
    self->host = nullptr;
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

// guarded turns an exception thrown during the change into an element error and a failed state
// change.
GstStateChangeReturn elementChangeState(GstElement* element, GstStateChange transition) {
    return guarded(element, GST_STATE_CHANGE_FAILURE,
                   [&] { return hostOf(GST_OBJECT(element))->changeState(transition); });
}

// Installs the string settings as property ids 1 to n and the integer properties from n + 1. It
// adds one ALWAYS pad template per registered pin, using the pin's platform caps string, else its
// types, else ANY caps. The class id goes into the factory metadata for createElementByClassId.
void elementClassInit(gpointer klass, gpointer classData) {
    auto* data = static_cast<const ClassData*>(classData);
    reinterpret_cast<TuvoElementClass*>(klass)->data = data;
    G_OBJECT_CLASS(klass)->finalize = elementFinalize;
    G_OBJECT_CLASS(klass)->set_property = elementSetProperty;
    G_OBJECT_CLASS(klass)->get_property = elementGetProperty;
    for (size_t i = 0; i < data->filter->settings.size(); ++i) {
        const FilterSetting& setting = data->filter->settings[i];
        // The registration outlives the class: its strings stay valid.
        g_object_class_install_property(
            G_OBJECT_CLASS(klass), guint(i + 1),
            g_param_spec_string(setting.name.c_str(), setting.name.c_str(), setting.blurb.c_str(),
                                setting.defaultValue.c_str(),
                                GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    }
    const auto& properties = data->filter->properties;
    const guint firstProperty = guint(data->filter->settings.size()) + 1;
    for (guint i = 0; i < properties.size(); ++i) {
        const IntProperty& p = properties[i];
        g_object_class_install_property(
            G_OBJECT_CLASS(klass), firstProperty + i,
            g_param_spec_int(p.name.c_str(), p.name.c_str(), p.blurb.c_str(), p.minimum, p.maximum,
                             p.defaultValue,
                             GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    }
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    element->change_state = elementChangeState;
    const FilterRegistration& reg = *data->filter;
    gst_element_class_set_metadata(
        element, reg.name.c_str(), reg.category.empty() ? "Filter" : reg.category.c_str(),
        reg.description.empty() ? reg.name.c_str() : reg.description.c_str(), "Tuvo_DVD");
    gst_element_class_add_metadata(element, kClsidKey, reg.clsid.toString().c_str());
    for (size_t i = 0; i < reg.pins.size(); ++i) {
        GstCaps* caps = reg.pins[i].platformCaps.empty()
                            ? pinTypesToCaps(reg.pins[i].types)
                            : gst_caps_from_string(reg.pins[i].platformCaps.c_str());
        if (!caps)
            caps = gst_caps_new_any();
        // The template takes its own reference to the caps, so the local one is dropped.
        gst_element_class_add_pad_template(
            element, gst_pad_template_new(data->pads[i].templateName.c_str(),
                                          data->pads[i].direction, GST_PAD_ALWAYS, caps));
        gst_caps_unref(caps);
    }
}

// An exception while constructing the host is logged and leaves host null; the element still
// exists but has no pads or filter.
void elementInit(GTypeInstance* instance, gpointer) {
    auto* self = reinterpret_cast<TuvoElement*>(instance);
    self->host = nullptr;
    try {
        self->host = new ElementHost(GST_ELEMENT(instance));
    } catch (...) {
        GST_ERROR_OBJECT(instance, "element host not created");
    }
}

// A pin that is alone in its direction becomes "src" or "sink". Otherwise the name is lower-cased
// ASCII letters and digits, with each run of other characters becoming one '_' and leading ones
// dropped: "Input #1" gives "input_1" and "Video Out" gives "video_out".
std::string padTemplateName(const RegPin& pin, const std::vector<RegPin>& all) {
    int sameDirection = 0;
    for (const RegPin& p : all)
        sameDirection += p.output == pin.output;
    if (sameDirection == 1)
        return pin.output ? "src" : "sink";
    std::string name;
    for (const char c : pin.name) {
        if (c >= 'A' && c <= 'Z')
            name += char(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    return name;
}

} // namespace

// Sets up the module's log category, runs onLoad, then registers one element per filter with a
// rank from its merit. A type name already known to GObject is reused instead of registered again.
// Returns FALSE if any element failed to register, or if an exception was caught.
gboolean registerModule(GstPlugin* plugin, const ModuleRegistration& module) {
    const std::string category = "tuvo-" + module.moduleName;
    GST_DEBUG_CATEGORY_INIT(tuvo_host_debug, category.c_str(), 0, "Tuvo_DVD filter module");
    return guarded<gboolean>(nullptr, FALSE, [&]() -> gboolean {
        if (module.onLoad)
            module.onLoad();
        bool all = true;
        for (const FilterRegistration& reg : module.filters) {
            const std::string elementName =
                reg.elementName.empty() ? defaultElementName(reg.name) : reg.elementName;
            // The element name prefixed with "TuvoElement_" is the GType name, so each element
            // name needs its own type.
            const std::string typeName = "TuvoElement_" + elementName;
            GType type = g_type_from_name(typeName.c_str());
            if (!type) {
                // Lives as long as the module: the element class refers to it.
                auto* data = new ClassData{&module, &reg, {}, {}};
                for (const RegPin& pin : reg.pins)
                    data->pads.push_back(
                        {padTemplateName(pin, reg.pins), pin.output ? GST_PAD_SRC : GST_PAD_SINK});
                for (const std::string& protocol : reg.uriProtocols)
                    data->protocols.push_back(protocol.c_str());
                data->protocols.push_back(nullptr);
                GTypeInfo info{};
                info.class_size = sizeof(TuvoElementClass);
                info.class_init = elementClassInit;
                info.class_data = data;
                info.instance_size = sizeof(TuvoElement);
                info.instance_init = elementInit;
                type = g_type_register_static(GST_TYPE_ELEMENT, typeName.c_str(), &info,
                                              GTypeFlags(0));
                // The URI handler interface is added only for filters that declare schemes.
                if (!reg.uriProtocols.empty()) {
                    const GInterfaceInfo uri{uriHandlerInit, nullptr, nullptr};
                    g_type_add_interface_static(type, GST_TYPE_URI_HANDLER, &uri);
                }
            }
            if (!gst_element_register(plugin, elementName.c_str(), meritToRank(reg.merit), type)) {
                GST_ERROR("element %s not registered", elementName.c_str());
                all = false;
            }
        }
        return all;
    });
}

// Walks every element factory in the registry and creates an element from the first whose class id
// metadata parses and equals clsid. Factories without the key, or whose text does not parse, are
// skipped. Returns null when none matches or creation fails.
GstElement* createElementByClassId(const CLSID& clsid, const char* name) {
    GList* factories = gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_ELEMENT_FACTORY);
    GstElement* element = nullptr;
    for (GList* it = factories; it && !element; it = it->next) {
        GstElementFactory* factory = GST_ELEMENT_FACTORY(it->data);
        const gchar* text = gst_element_factory_get_metadata(factory, kClsidKey);
        if (!text)
            continue;
        const auto id = Guid::parse(text);
        if (id && *id == clsid)
            element = gst_element_factory_create(factory, name);
    }
    gst_plugin_feature_list_free(factories);
    return element;
}

// Null for a null element, an element that does not host a filter, or one whose filter was not
// created.
BaseFilter* hostedFilter(GstElement* element) {
    return element ? static_cast<BaseFilter*>(g_object_get_data(G_OBJECT(element), kFilterKey))
                   : nullptr;
}

// The module comes from the object data set in ElementHost's constructor, so only hosted elements
// yield a page.
std::unique_ptr<PropertyPage> createPropertyPage(GstElement* element, const CLSID& clsid) {
    if (!element)
        return nullptr;
    const auto* module =
        static_cast<const ModuleRegistration*>(g_object_get_data(G_OBJECT(element), kModuleKey));
    const PageRegistration* page = module ? findPage(*module, clsid) : nullptr;
    return page && page->factory ? page->factory() : nullptr;
}

// The trace writes a line in pieces ("Dropped Frames = ", the count, "\n") and ends its own
// lines with CR LF; the log gets one record per line, without the line end.
void moduleDebugOutput(std::string_view text) {
    // Nothing is logged before registerModule has set up the category.
    if (!tuvo_host_debug)
        return;
    // Each thread keeps its own partial line, so pieces from different threads do not mix.
    thread_local std::string pending;
    pending.append(text);
    std::size_t start = 0;
    // With the pieces "Dropped Frames = ", "12" and "\r\n", the newline is found at index 20. The
    // CR before it is stripped, the 19-character record is logged, and 21 characters are erased,
    // leaving nothing pending.
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
        std::size_t stop = end;
        while (stop > start && pending[stop - 1] == '\r')
            --stop;
        GST_CAT_INFO(tuvo_host_debug, "%.*s", int(stop - start), pending.data() + start);
    }
    pending.erase(0, start);
}

} // namespace gsthost
