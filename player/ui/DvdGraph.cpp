#include "DvdGraph.h"

#include "GstSupport.h"
#include "VideoSurface.h"
#include "fcUtil.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <deque>
#include <gst/audio/streamvolume.h>
#include <gst/video/navigation.h>
#include <gst/video/video.h>
#include <mutex>

namespace ui {

namespace {

constexpr int PrerollTimeoutMs = 15000;

// The navigator's "title" and "chapter" formats are registered at run time and get numbers
// past the enumerators of GstFormat, which a GstFormat object may not hold in C++ (the
// sanitizer reports every load of one). They are kept as plain numbers and become a GstFormat
// only as the argument of a GStreamer call.
using NavFormat = int;
NavFormat titleFormat() {
    return gst_format_get_by_nick("title");
}
NavFormat chapterFormat() {
    return gst_format_get_by_nick("chapter");
}

// The navigator takes the folder that holds VIDEO_TS, the VIDEO_TS folder, a disc image or a
// device.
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

// The navigator source's own pad, which answers title and chapter queries; null when the
// pipeline has no navigator (yet). Any thread.
GstPad* navigatorPad(GstElement* pipeline) {
    GstElement* bin = nullptr;
    g_object_get(pipeline, "source", &bin, nullptr);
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

bool navigatorQuery(GstElement* pipeline, NavFormat format, bool duration, gint64& value) {
    GstPad* pad = pipeline ? navigatorPad(pipeline) : nullptr;
    if (!pad)
        return false;
    const bool ok = duration ? gst_pad_query_duration(pad, GstFormat(format), &value)
                             : gst_pad_query_position(pad, GstFormat(format), &value);
    gst_object_unref(pad);
    return ok;
}

// The navigator answers title 0 while a menu (of the disc or of a title set) shows. A chapter
// seek there leaves the navigator spinning with its stream lock held: memory runs away and
// every later seek or state change waits for good.
bool playsATitle(GstElement* pipeline) {
    gint64 title = 0;
    return navigatorQuery(pipeline, titleFormat(), false, title) && title > 0;
}

// Whether the navigator takes a seek to chapter: a title plays and, unless another title is
// asked for at the same time (sameTitle false), has that chapter. The navigator refuses a
// seek past the last chapter only after it has flushed: the picture then starts over on a
// stream that has lost its segment.
bool takesChapter(GstElement* pipeline, int chapter, bool sameTitle) {
    if (chapter < 1 || !playsATitle(pipeline))
        return false;
    gint64 chapters = 0;
    return !sameTitle || !navigatorQuery(pipeline, chapterFormat(), true, chapters) ||
           chapters <= 0 || chapter <= chapters;
}

void seek(GstElement* pipeline, double rate, NavFormat format, gint64 position) {
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH);
    if (!gst_element_seek(pipeline, rate, GstFormat(format), flags,
                          position < 0 ? GST_SEEK_TYPE_NONE : GST_SEEK_TYPE_SET,
                          qMax<gint64>(0, position), GST_SEEK_TYPE_NONE, 0))
        qCInfo(lcGraph) << "dvd graph: seek refused, rate" << rate << "format"
                        << gst_format_get_name(GstFormat(format));
}

// Teardowns still to run on workers; a graph being destroyed waits for them (bounded), so
// none outlives the program's own objects.
std::atomic<int> g_teardowns{0};

} // namespace

struct NavCommand {
    enum Kind { State, Seek, Chapter, RootMenu, Teardown };
    Kind kind = State;
    GstState state = GST_STATE_PAUSED;
    double rate = 1.0;
    gint64 position = -1; // Seek: nanoseconds; -1 changes only the rate
    int title = 0;        // Chapter: 0 stays in the current title
    int chapter = 0;
};

// The commands for one pipeline, run in order by one worker at a time. A command of a kind
// that is still waiting takes that one's place, so presses faster than the navigator follows
// (a still frame holds it) never pile up. A teardown drops whatever waits and closes the queue.
class NavCommandQueue : public std::enable_shared_from_this<NavCommandQueue> {
public:
    void post(GstElement* pipeline, NavCommand command) {
        const std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        if (command.kind == NavCommand::Teardown) {
            m_waiting.clear();
            m_closed = true;
        }
        const auto same = std::find_if(m_waiting.begin(), m_waiting.end(),
                                       [&](const NavCommand& c) { return c.kind == command.kind; });
        if (same != m_waiting.end()) {
            // A rate change keeps the position of the seek it replaces.
            if (command.kind == NavCommand::Seek && command.position < 0)
                command.position = same->position;
            m_waiting.erase(same);
        }
        m_waiting.push_back(command);
        if (m_running)
            return;
        m_running = true;
        gst_element_call_async(
            pipeline, &NavCommandQueue::drain,
            new std::shared_ptr<NavCommandQueue>(shared_from_this()),
            [](gpointer data) { delete static_cast<std::shared_ptr<NavCommandQueue>*>(data); });
    }

private:
    // Worker thread.
    static void drain(GstElement* pipeline, gpointer data) {
        NavCommandQueue& queue = **static_cast<std::shared_ptr<NavCommandQueue>*>(data);
        for (;;) {
            NavCommand command;
            {
                const std::lock_guard lock(queue.m_mutex);
                if (queue.m_waiting.empty()) {
                    queue.m_running = false;
                    return;
                }
                command = queue.m_waiting.front();
                queue.m_waiting.pop_front();
            }
            run(pipeline, command);
        }
    }

    static void run(GstElement* pipeline, const NavCommand& command) {
        switch (command.kind) {
        case NavCommand::State:
            if (gst_element_set_state(pipeline, command.state) == GST_STATE_CHANGE_FAILURE)
                qCInfo(lcGraph) << "dvd graph: state change failed";
            break;
        case NavCommand::Seek:
            seek(pipeline, command.rate, GST_FORMAT_TIME, command.position);
            break;
        case NavCommand::Chapter:
            // Asked again here: the title may have ended into a menu since the press.
            if (!takesChapter(pipeline, command.chapter, command.title == 0)) {
                qCInfo(lcGraph) << "dvd graph: chapter" << command.chapter << "refused";
                break;
            }
            if (command.title > 0)
                seek(pipeline, 1.0, titleFormat(), command.title);
            seek(pipeline, 1.0, chapterFormat(), command.chapter);
            break;
        case NavCommand::RootMenu:
            gst_element_send_event(
                pipeline, gst_navigation_event_new_command(GST_NAVIGATION_COMMAND_DVD_ROOT_MENU));
            break;
        case NavCommand::Teardown:
            gst_element_set_state(pipeline, GST_STATE_NULL);
            --g_teardowns;
            break;
        }
    }

    std::mutex m_mutex;
    std::deque<NavCommand> m_waiting;
    bool m_running = false; // a worker drains the queue
    bool m_closed = false;
};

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
    // The navigator may sit on a still frame; tearing down on the worker keeps the GUI free.
    // The worker holds its own reference to the pipeline until it is done.
    ++g_teardowns;
    post({NavCommand::Teardown});
    m_commands.reset();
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
    m_commands = std::make_shared<NavCommandQueue>();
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
        // The graph stays so the caller can point it at another folder. A preroll that timed
        // out may still hold the pipeline: it is stopped on the worker.
        post({NavCommand::State, GST_STATE_NULL});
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

bool DvdGraph::sourceQuery(int format, bool duration, gint64& value) const {
    return navigatorQuery(m_pipeline, format, duration, value);
}

void DvdGraph::post(const NavCommand& command) {
    if (m_pipeline && m_commands)
        m_commands->post(m_pipeline, command);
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
    // In a menu the navigator answers the menu's number as the chapter.
    if (m_title > 0 && sourceQuery(chapterFormat(), false, value) && int(value) != m_chapter) {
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
    post({NavCommand::State, GST_STATE_PLAYING});
    return m_pipeline != nullptr;
}

bool DvdGraph::pause() {
    post({NavCommand::State, GST_STATE_PAUSED});
    return m_pipeline != nullptr;
}

bool DvdGraph::stop() {
    return pause();
}

void DvdGraph::seekTime(double rate, gint64 position) {
    m_rate = rate;
    NavCommand command{NavCommand::Seek};
    command.rate = rate;
    command.position = position;
    post(command);
}

bool DvdGraph::setPosition(qint64 value100ns) {
    if (!m_pipeline)
        return false;
    seekTime(m_rate, value100ns * 100);
    return true;
}

// A rate change keeps the position: the seek only sets the rate (no position type).
qint32 DvdGraph::playForwards(double speed) {
    if (!m_pipeline || speed <= 0)
        return E_FAIL;
    seekTime(speed, -1);
    return S_OK;
}

qint32 DvdGraph::playBackwards(double speed) {
    if (!m_pipeline || speed <= 0)
        return E_FAIL;
    seekTime(-speed, -1);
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
    seekTime(m_rate, target);
    return S_OK;
}

qint32 DvdGraph::playChapter(int title, int chapter) {
    if (!m_pipeline || !takesChapter(m_pipeline, chapter, title == 0))
        return E_FAIL;
    NavCommand command{NavCommand::Chapter};
    command.title = title;
    command.chapter = chapter;
    post(command);
    return S_OK;
}

qint32 DvdGraph::playChapterInTitle(int title, int chapter) {
    return playChapter(title > 0 && title != m_title ? title : 0, chapter);
}

qint32 DvdGraph::playNextChapter() {
    return playChapter(0, m_chapter + 1);
}

qint32 DvdGraph::playPrevChapter() {
    return playChapter(0, qMax(1, m_chapter - 1));
}

qint32 DvdGraph::showRootMenu() {
    if (!m_pipeline)
        return E_FAIL;
    post({NavCommand::RootMenu});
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
