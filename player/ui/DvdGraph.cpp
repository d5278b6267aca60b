#include "DvdGraph.h"

#include "GstSupport.h"
#include "VideoSurface.h"
#include "fcUtil.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <gst/audio/streamvolume.h>
#include <gst/video/navigation.h>
#include <gst/video/video.h>

namespace ui {

namespace {

constexpr int PrerollTimeoutMs = 15000;

GstFormat titleFormat() {
    return gst_format_get_by_nick("title");
}
GstFormat chapterFormat() {
    return gst_format_get_by_nick("chapter");
}

// The navigator takes the folder that holds VIDEO_TS, the VIDEO_TS folder or a device.
QByteArray dvdUri(const QString& path) {
    if (path.trimmed().isEmpty())
        return "dvd://";
    QString location = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo info(location);
    if (info.isFile() && info.suffix().compare(QLatin1String("ifo"), Qt::CaseInsensitive) == 0)
        location = info.absolutePath();
    else if (info.exists())
        location = info.absoluteFilePath();
    return "dvd://" + location.toUtf8();
}

struct SeekRequest {
    double rate;
    GstFormat format;
    gint64 position;
};

void runSeek(GstElement* pipeline, gpointer data) {
    const auto* seek = static_cast<SeekRequest*>(data);
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH);
    if (!gst_element_seek(pipeline, seek->rate, seek->format, flags,
                          seek->position < 0 ? GST_SEEK_TYPE_NONE : GST_SEEK_TYPE_SET,
                          qMax<gint64>(0, seek->position), GST_SEEK_TYPE_NONE, 0))
        qCInfo(lcGraph) << "dvd graph: seek refused, rate" << seek->rate;
}

void runRootMenu(GstElement* pipeline, gpointer) {
    gst_element_send_event(pipeline,
                           gst_navigation_event_new_command(GST_NAVIGATION_COMMAND_DVD_ROOT_MENU));
}

// Teardowns still running on workers; a graph being destroyed waits for them (bounded), so
// none outlives the program's own objects.
std::atomic<int> g_teardowns{0};

void teardown(GstElement* pipeline, gpointer) {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    --g_teardowns;
}

} // namespace

DvdGraph::DvdGraph() {
    ensureGstInit();
    m_poll = std::make_unique<QTimer>();
    m_poll->setInterval(500);
    QObject::connect(m_poll.get(), &QTimer::timeout, [this] { poll(); });
}

DvdGraph::~DvdGraph() {
    release();
    for (int waited = 0; g_teardowns > 0 && waited < 3000; waited += 10)
        g_usleep(10'000);
}

void DvdGraph::release() {
    m_poll->stop();
    if (!m_pipeline)
        return;
    if (m_busWatch)
        g_source_remove(m_busWatch);
    m_busWatch = 0;
    // The navigator may sit on a still frame; tearing down on a worker keeps the GUI free.
    // The worker holds its own reference to the pipeline until it is done.
    ++g_teardowns;
    gst_element_call_async(m_pipeline, &teardown, nullptr, nullptr);
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
    m_title = m_chapter = 0;
    m_lastSecond = -1;
}

bool DvdGraph::build(const QString& path) {
    release();
    m_pipeline = gst_element_factory_make("playbin", "DVD Graph");
    if (!m_pipeline) {
        qCWarning(lcGraph) << "playbin is missing";
        return false;
    }
    gst_object_ref_sink(m_pipeline);
    GstBus* bus = gst_element_get_bus(m_pipeline);
    m_busWatch = gst_bus_add_watch(bus, &DvdGraph::onBusMessage, this);
    gst_object_unref(bus);

    const QByteArray uri = dvdUri(path);
    g_object_set(m_pipeline, "uri", uri.constData(), nullptr);
    if (m_surface)
        g_object_set(m_pipeline, "video-sink", m_surface->createSink(), nullptr);
    else if (const QByteArray custom = sinkDescriptionFromEnv("TUVO_VIDEO_SINK"); !custom.isEmpty())
        g_object_set(m_pipeline, "video-sink", sinkFromDescription(custom, "Video Renderer"),
                     nullptr);
    if (GstElement* audio = createDefaultAudioSink())
        g_object_set(m_pipeline, "audio-sink", audio, nullptr);

    m_failed = false;
    m_asyncPending = true;
    m_rate = 1.0;
    const GstStateChangeReturn ret = gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    if (ret != GST_STATE_CHANGE_ASYNC)
        m_asyncPending = false;
    if (ret == GST_STATE_CHANGE_FAILURE)
        m_failed = true;
    else
        pumpUntil([this] { return !m_asyncPending; }, PrerollTimeoutMs);
    if (m_failed || m_asyncPending) {
        qCWarning(lcGraph) << "dvd graph: no DVD-Video volume at" << uri;
        return false;
    }
    m_poll->start();
    return true;
}

void DvdGraph::renderDvdVideoVolume(const QString& path, DvdRenderStatus& status) {
    status = DvdRenderStatus();
    if (!build(path)) {
        status.bDvdVolUnknown = true;
        // The graph stays so the caller can point it at another folder.
        if (!m_pipeline)
            return;
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
    }
}

bool DvdGraph::setDvdDirectory(const QString& path) {
    return build(path);
}

gboolean DvdGraph::onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<DvdGraph*>(data);
    handleGraphBusMessage(message, "dvd graph:", self->onGraphComplete, self->m_asyncPending,
                          self->m_failed);
    return TRUE;
}

GstPad* DvdGraph::sourcePad() const {
    if (!m_pipeline)
        return nullptr;
    GstElement* bin = nullptr;
    g_object_get(m_pipeline, "source", &bin, nullptr);
    if (!bin)
        return nullptr;
    GstPad* pad = nullptr;
    if (GST_IS_BIN(bin)) {
        GstIterator* it = gst_bin_iterate_recurse(GST_BIN(bin));
        GValue item = G_VALUE_INIT;
        while (!pad && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto* element = GST_ELEMENT(g_value_get_object(&item));
            // The navigator bin makes its source without a factory; it is known by its type.
            if (g_str_equal(G_OBJECT_TYPE_NAME(element), "resinDvdSrc"))
                pad = gst_element_get_static_pad(element, "src");
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
    }
    gst_object_unref(bin);
    return pad;
}

bool DvdGraph::sourceQuery(GstFormat format, bool duration, gint64& value) const {
    GstPad* pad = sourcePad();
    if (!pad)
        return false;
    const bool ok = duration ? gst_pad_query_duration(pad, format, &value)
                             : gst_pad_query_position(pad, format, &value);
    gst_object_unref(pad);
    return ok;
}

void DvdGraph::poll() {
    if (!m_pipeline)
        return;
    gint64 value = 0;
    if (sourceQuery(titleFormat(), false, value) && int(value) != m_title) {
        m_title = int(value);
        if (onTitleChange)
            onTitleChange(m_title);
    }
    if (sourceQuery(chapterFormat(), false, value) && int(value) != m_chapter) {
        m_chapter = int(value);
        if (onChapterStart)
            onChapterStart(m_chapter);
    }
    gint64 ns = 0;
    if (m_timeEvents && gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &ns) && ns >= 0) {
        const qint64 second = ns / GST_SECOND;
        if (second != m_lastSecond) {
            m_lastSecond = second;
            DvdTimeCode time;
            time.hours = int(second / 3600);
            time.minutes = int(second / 60 % 60);
            time.seconds = int(second % 60);
            if (onCurrentTime)
                onCurrentTime(time);
        }
    }
}

bool DvdGraph::run() {
    return requestState(m_pipeline, GST_STATE_PLAYING);
}

bool DvdGraph::pause() {
    return requestState(m_pipeline, GST_STATE_PAUSED);
}

bool DvdGraph::stop() {
    return pause();
}

void DvdGraph::seekAsync(double rate, GstFormat format, gint64 position) {
    if (!m_pipeline)
        return;
    m_rate = rate;
    gst_element_call_async(m_pipeline, &runSeek, new SeekRequest{rate, format, position},
                           [](gpointer data) { delete static_cast<SeekRequest*>(data); });
}

bool DvdGraph::setPosition(qint64 value100ns) {
    if (!m_pipeline)
        return false;
    seekAsync(m_rate, GST_FORMAT_TIME, value100ns * 100);
    return true;
}

// A rate change keeps the position: the seek only sets the rate (no position type).
qint32 DvdGraph::playForwards(double speed) {
    if (!m_pipeline || speed <= 0)
        return E_FAIL;
    seekAsync(speed, GST_FORMAT_TIME, -1);
    return S_OK;
}

qint32 DvdGraph::playBackwards(double speed) {
    if (!m_pipeline || speed <= 0)
        return E_FAIL;
    seekAsync(-speed, GST_FORMAT_TIME, -1);
    return S_OK;
}

qint32 DvdGraph::playAtTime(const DvdTimeCode& time) {
    if (!m_pipeline)
        return E_FAIL;
    const gint64 target =
        (gint64(time.hours) * 3600 + time.minutes * 60 + time.seconds) * GST_SECOND;
    gint64 total = 0;
    if (time.minutes > 59 || time.seconds > 59 ||
        (gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &total) && total > 0 &&
         target >= total))
        return E_INVALIDARG;
    seekAsync(m_rate, GST_FORMAT_TIME, target);
    return S_OK;
}

qint32 DvdGraph::playChapterInTitle(int title, int chapter) {
    if (!m_pipeline || chapter < 1)
        return E_FAIL;
    if (title > 0 && title != m_title)
        seekAsync(1.0, titleFormat(), title);
    seekAsync(1.0, chapterFormat(), chapter);
    return S_OK;
}

qint32 DvdGraph::playNextChapter() {
    if (!m_pipeline)
        return E_FAIL;
    seekAsync(1.0, chapterFormat(), m_chapter + 1);
    return S_OK;
}

qint32 DvdGraph::playPrevChapter() {
    if (!m_pipeline)
        return E_FAIL;
    seekAsync(1.0, chapterFormat(), qMax(1, m_chapter - 1));
    return S_OK;
}

qint32 DvdGraph::showRootMenu() {
    if (!m_pipeline)
        return E_FAIL;
    gst_element_call_async(m_pipeline, &runRootMenu, nullptr, nullptr);
    return S_OK;
}

bool DvdGraph::titleInfo(int, DvdTitleInfo& info) const {
    if (!m_pipeline)
        return false;
    GstPad* pad = nullptr;
    g_signal_emit_by_name(m_pipeline, "get-video-pad", 0, &pad);
    if (pad) {
        if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
            GstVideoInfo video;
            if (gst_video_info_from_caps(&video, caps)) {
                info.width = video.width;
                info.height = video.height;
                if (video.fps_d > 0)
                    info.fieldRate = 2.0 * video.fps_n / video.fps_d;
            }
            gst_caps_unref(caps);
        }
        gst_object_unref(pad);
    }
    gint64 chapters = 0;
    if (sourceQuery(chapterFormat(), true, chapters))
        info.chapters = int(chapters);
    gint64 ns = 0;
    if (gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &ns) && ns > 0) {
        const qint64 s = ns / GST_SECOND;
        info.total = {int(s / 3600), int(s / 60 % 60), int(s % 60), 0};
    }
    return true;
}

void DvdGraph::setVolume(int hundredthsOfDb) {
    if (!m_pipeline)
        return;
    gst_stream_volume_set_volume(GST_STREAM_VOLUME(m_pipeline), GST_STREAM_VOLUME_FORMAT_DB,
                                 hundredthsOfDb / 100.0);
}

} // namespace ui
