#include "FilterGraph.h"

#include "GstSupport.h"
#include "VideoSurface.h"
#include "fcUtil.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <cmath>
#include <gst/audio/streamvolume.h>
#include <gst/video/video.h>

namespace ui {

namespace {
constexpr int PrerollTimeoutMs = 15000;
// A first preroll not done by then is taken as stalled and tried once more on a new graph.
constexpr int FirstPrerollTimeoutMs = 5000;
// A new stream's caps follow its start; the join is reported once they are there, or after
// this many 10 ms ticks for a file without video.
constexpr int JoinCapsTicks = 50;
} // namespace

FilterGraph::FilterGraph() {
    ensureGstInit();
}

FilterGraph::~FilterGraph() {
    release();
}

void FilterGraph::activate() {
    if (m_pipeline)
        return;
    m_pipeline = gst_element_factory_make("playbin3", "Filter Graph");
    if (!m_pipeline) {
        qCWarning(lcGraph) << "playbin3 is missing";
        return;
    }
    gst_object_ref_sink(m_pipeline);
    g_signal_connect(m_pipeline, "about-to-finish", G_CALLBACK(&FilterGraph::onAboutToFinish),
                     this);
    GstBus* bus = gst_element_get_bus(m_pipeline);
    m_busWatch = gst_bus_add_watch(bus, &FilterGraph::onBusMessage, this);
    gst_object_unref(bus);
    m_format = TimeFormat::MediaTime;
    m_rate = 1.0;
}

void FilterGraph::clear() {
    if (!m_pipeline)
        return;
    // Dropping to NULL unlinks everything the last render built; playbin rebuilds on render.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    dropQueue();
    m_asyncPending = false;
    m_atStart = false;
    m_failed = false;
    m_grabber = false;
    m_rate = 1.0;
    m_format = TimeFormat::MediaTime;
}

void FilterGraph::release() {
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    dropQueue();
    m_atStart = false;
    g_signal_handlers_disconnect_by_data(m_pipeline, this);
    if (m_busWatch)
        g_source_remove(m_busWatch);
    m_busWatch = 0;
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
    m_asyncPending = false;
}

// A file that is not there is not queued: the current one then ends, and the part change
// that follows can look for it.
void FilterGraph::queueNext(const QString& path) {
    const QByteArray uri = QFileInfo(path).isFile() ? uriFromPath(path) : QByteArray();
    const std::lock_guard lock(m_queueLock);
    m_queuedUri = uri;
}

void FilterGraph::dropQueue() {
    if (m_joinTimer)
        g_source_remove(m_joinTimer);
    m_joinTimer = 0;
    const std::lock_guard lock(m_queueLock);
    m_queuedUri.clear();
    m_switching = false;
}

gboolean FilterGraph::onJoinTick(gpointer data) {
    auto* self = static_cast<FilterGraph*>(data);
    GstCaps* caps = self->videoCaps();
    if (caps)
        gst_caps_unref(caps);
    else if (++self->m_joinTicks < JoinCapsTicks)
        return TRUE;
    self->m_joinTimer = 0;
    if (self->onNextStarted)
        self->onNextStarted();
    return FALSE;
}

// playbin asks for the next file while the current one still plays out from its queues; a uri
// set here is joined on without a gap. Set later, the current file just ends.
void FilterGraph::onAboutToFinish(GstElement* playbin, gpointer data) {
    auto* self = static_cast<FilterGraph*>(data);
    const std::lock_guard lock(self->m_queueLock);
    if (self->m_queuedUri.isEmpty())
        return;
    g_object_set(playbin, "uri", self->m_queuedUri.constData(), nullptr);
    self->m_queuedUri.clear();
    self->m_switching = true;
}

gboolean FilterGraph::onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<FilterGraph*>(data);
    // The sinks report a stream start once the queued file's data reaches them: the join.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STREAM_START &&
        self->m_switching.exchange(false)) {
        self->m_rate = 1.0;
        self->m_pendingPosition = -1;
        self->m_joinTicks = 0;
        if (!self->m_joinTimer)
            self->m_joinTimer = g_timeout_add(10, &FilterGraph::onJoinTick, self);
        return TRUE;
    }
    handleGraphBusMessage(message, "file graph:", self->onGraphComplete, self->m_asyncPending,
                          self->m_failed);
    return TRUE;
}

bool FilterGraph::waitSettled(int timeoutMs) {
    if (!m_pipeline)
        return false;
    pumpUntil([this] { return !m_asyncPending; }, timeoutMs);
    return !m_asyncPending && !m_failed;
}

bool FilterGraph::renderFile(const QString& path) {
    if (!m_pipeline)
        return false;
    const QByteArray uri = uriFromPath(path);
    Preroll result = prerollUri(uri, FirstPrerollTimeoutMs);
    if (result == Preroll::Stalled) {
        // playbin3 now and then stalls in its first preroll with nothing moving at all; a new
        // graph on the same file goes through. Any other failure is final.
        qCWarning(lcGraph) << "preroll stalled; building the graph again for" << path;
        release();
        activate();
        result = m_pipeline ? prerollUri(uri, PrerollTimeoutMs) : Preroll::Failed;
    }
    if (result != Preroll::Done) {
        qCWarning(lcGraph) << "cannot render" << path;
        return false;
    }
    if (GraphHasFilter(GST_BIN(m_pipeline), QStringLiteral("InterVideo Audio Decoder")))
        RouteAudioToWaveOut(GST_BIN(m_pipeline));
    m_atStart = true;
    return true;
}

FilterGraph::Preroll FilterGraph::prerollUri(const QByteArray& uri, int timeoutMs) {
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    dropQueue();
    g_object_set(m_pipeline, "uri", uri.constData(), nullptr);
    setPlaybinSinks(m_pipeline, m_surface);
    // No subtitles from the graph: the player draws its own.
    gint flags = 0;
    g_object_get(m_pipeline, "flags", &flags, nullptr);
    g_object_set(m_pipeline, "flags", flags & ~0x4, nullptr);

    m_failed = false;
    m_asyncPending = true;
    m_pendingPosition = -1;
    m_rate = 1.0;
    m_format = TimeFormat::MediaTime;
    const GstStateChangeReturn ret = gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    if (ret == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        return Preroll::Failed;
    }
    if (ret != GST_STATE_CHANGE_ASYNC)
        m_asyncPending = false;
    QElapsedTimer waited;
    waited.start();
    if (waitSettled(timeoutMs))
        return Preroll::Done;
    // A wait cut short (the program is ending) is no stall, and is not tried again.
    const bool stalled = m_asyncPending && !m_failed && waited.elapsed() >= timeoutMs;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    return stalled ? Preroll::Stalled : Preroll::Failed;
}

bool FilterGraph::hasFilter(const QString& name) const {
    return m_pipeline && GraphHasFilter(GST_BIN(m_pipeline), name);
}

namespace {

// The sink pad of the video renderer playbin3 plays into; null when it has none.
GstPad* videoSinkPad(GstElement* pipeline) {
    GstElement* sink = nullptr;
    g_object_get(pipeline, "video-sink", &sink, nullptr);
    if (!sink)
        return nullptr;
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_object_unref(sink);
    return pad;
}

} // namespace

GstCaps* FilterGraph::videoCaps() const {
    GstPad* pad = m_pipeline ? videoSinkPad(m_pipeline) : nullptr;
    if (!pad)
        return nullptr;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    gst_object_unref(pad);
    return caps;
}

bool FilterGraph::basicVideo(int& width, int& height, int& bitRate) const {
    GstCaps* caps = videoCaps();
    if (!caps)
        return false;
    GstVideoInfo info;
    const bool ok = gst_video_info_from_caps(&info, caps);
    gst_caps_unref(caps);
    if (!ok)
        return false;
    width = info.width;
    height = info.height;
    bitRate = 0;
    GstPad* pad = videoSinkPad(m_pipeline);
    GstEvent* event = pad ? gst_pad_get_sticky_event(pad, GST_EVENT_TAG, 0) : nullptr;
    if (event) {
        GstTagList* tags = nullptr;
        gst_event_parse_tag(event, &tags);
        guint rate = 0;
        if (tags && (gst_tag_list_get_uint(tags, GST_TAG_BITRATE, &rate) ||
                     gst_tag_list_get_uint(tags, GST_TAG_NOMINAL_BITRATE, &rate)))
            bitRate = int(rate);
        gst_event_unref(event);
    }
    if (pad)
        gst_object_unref(pad);
    return true;
}

bool FilterGraph::run() {
    m_atStart = false;
    return requestState(m_pipeline, GST_STATE_PLAYING);
}

bool FilterGraph::pause() {
    return requestState(m_pipeline, GST_STATE_PAUSED);
}

// A stopped file graph stays prerolled, so the picture and the position survive.
bool FilterGraph::stop() {
    return pause();
}

bool FilterGraph::setTimeFormat(TimeFormat format) {
    if (!m_pipeline)
        return false;
    if (format == TimeFormat::Frame && videoFrameRate() <= 0)
        return false;
    m_format = format;
    return true;
}

double FilterGraph::videoFrameRate() const {
    GstCaps* caps = videoCaps();
    if (!caps)
        return 0;
    GstVideoInfo info;
    double fps = 0;
    if (gst_video_info_from_caps(&info, caps) && info.fps_d > 0)
        fps = double(info.fps_n) / info.fps_d;
    gst_caps_unref(caps);
    return fps;
}

// Nanoseconds in the graph's time format: frames, or 100 ns units.
qint64 FilterGraph::inTimeFormat(gint64 ns) const {
    return m_format == TimeFormat::Frame
               ? qint64(std::llround(double(ns) / GST_SECOND * videoFrameRate()))
               : ns / 100;
}

bool FilterGraph::duration(qint64& value) const {
    gint64 ns = 0;
    if (!m_pipeline || !gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &ns) || ns < 0)
        return false;
    value = inTimeFormat(ns);
    return true;
}

bool FilterGraph::currentPosition(qint64& value) const {
    if (m_pipeline && m_asyncPending && m_pendingPosition >= 0) {
        value = m_format == TimeFormat::Frame
                    ? qint64(std::llround(double(m_pendingPosition) / 1e7 * videoFrameRate()))
                    : m_pendingPosition;
        return true;
    }
    gint64 ns = 0;
    if (!m_pipeline || !gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &ns) || ns < 0)
        return false;
    value = inTimeFormat(ns);
    return true;
}

bool FilterGraph::seek(double rate, qint64 position100ns) {
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    const bool ok = gst_element_seek(m_pipeline, rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                                     position100ns * 100, GST_SEEK_TYPE_NONE, 0);
    if (ok) {
        m_atStart = false;
        m_rate = rate;
        GstState state = GST_STATE_NULL;
        gst_element_get_state(m_pipeline, &state, nullptr, 0);
        // A flushing seek prerolls again; waitSettled() waits for that. Until then the
        // position reads back as the target, not as the frame shown before the seek.
        m_asyncPending = state >= GST_STATE_PAUSED;
        m_pendingPosition = position100ns;
    }
    return ok;
}

bool FilterGraph::setPosition(qint64 value) {
    if (!m_pipeline)
        return false;
    qint64 position = value;
    if (m_format == TimeFormat::Frame) {
        const double fps = videoFrameRate();
        if (fps <= 0)
            return false;
        position = qint64(double(value) / fps * 10'000'000.0);
    }
    // A graph just prerolled holds its first frame, which many program streams place after a
    // lead-in. Seeking back to 0 would play that lead-in, and would leave the seek settling
    // while the graph starts to run, where an early pause then meets it.
    if (m_atStart && position <= 0)
        return true;
    gint64 ns = 0;
    if (gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &ns) && ns > 0)
        position = qMin(position, qint64(ns / 100));
    return seek(m_rate, qMax<qint64>(0, position));
}

bool FilterGraph::setRate(double rate) {
    if (!m_pipeline || rate <= 0)
        return false;
    if (rate == m_rate)
        return true;
    // While a seek settles the pipeline still answers the old position; the rate change must
    // not undo the seek.
    if (m_asyncPending && m_pendingPosition >= 0)
        return seek(rate, m_pendingPosition);
    gint64 ns = 0;
    if (!gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &ns))
        ns = 0;
    return seek(rate, ns / 100);
}

void FilterGraph::setVolume(int hundredthsOfDb) {
    if (!m_pipeline)
        return;
    gst_stream_volume_set_volume(GST_STREAM_VOLUME(m_pipeline), GST_STREAM_VOLUME_FORMAT_DB,
                                 hundredthsOfDb / 100.0);
}

QImage FilterGraph::grabFrame() const {
    if (!m_pipeline || !m_grabber)
        return {};
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=RGB,pixel-aspect-ratio=1/1");
    GstSample* sample = nullptr;
    g_signal_emit_by_name(m_pipeline, "convert-sample", caps, &sample);
    gst_caps_unref(caps);
    if (!sample)
        return {};
    QImage result;
    GstVideoInfo info;
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        result = QImage(map.data, info.width, info.height,
                        int(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0)), QImage::Format_RGB888)
                     .copy();
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return result;
}

} // namespace ui
