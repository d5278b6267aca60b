#include "DvdGraph.h"

#include "GstSupport.h"
#include "NavigatorFormats.h"
#include "VideoSurface.h"
#include "fcUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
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
// A picture this close before a chapter's start counts as in it: the first picture of a
// chapter may be stamped a little before the cell's start.
constexpr gint64 ChapterSlackNs = GST_SECOND / 10;
// How long a button command waits for a menu's buttons to appear before it is dropped.
constexpr int ButtonWaitMs = 3000;
// How long the worker waits after the graph starts playing for a menu's buttons, to hand on a
// highlight the navigator kept back (see handOnHighlight).
constexpr int HighlightWaitMs = 1000;
// The navigator changes domain while it takes a menu command; a little longer covers a worker
// that was preempted.
constexpr int MenuWaitMs = 300;
// Key presses or clicks that may wait for the navigator at a time; more are dropped.
constexpr int MaxWaitingPresses = 4;

// Formats are ints here, never GstFormat: see NavigatorFormats.h.
int titleFormat() {
    return tuvo_format_by_nick("title");
}
int chapterFormat() {
    return tuvo_format_by_nick("chapter");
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

// The navigator source element itself; null as navigatorPad. Any thread.
GstElement* navigatorElement(GstElement* pipeline) {
    GstPad* pad = navigatorPad(pipeline);
    if (!pad)
        return nullptr;
    GstElement* element = gst_pad_get_parent_element(pad);
    gst_object_unref(pad);
    return element;
}

// An upstream event handed to the navigator's own pad: it acts on it at once, with no element
// between that could translate the coordinates of a mouse event.
bool sendToNavigator(GstElement* pipeline, GstEvent* event) {
    GstPad* pad = navigatorPad(pipeline);
    if (!pad) {
        gst_event_unref(event);
        return false;
    }
    const bool ok = gst_pad_send_event(pad, event);
    gst_object_unref(pad);
    return ok;
}

// Whether the navigator shows menu buttons it can act on now. Right after a menu starts it
// has not read the buttons yet and drops a press.
bool offersButtons(GstElement* pipeline) {
    GstPad* pad = navigatorPad(pipeline);
    if (!pad)
        return false;
    GstQuery* query = gst_navigation_query_new_commands();
    bool activate = false;
    guint count = 0;
    if (gst_pad_query(pad, query) && gst_navigation_query_parse_commands_length(query, &count)) {
        for (guint i = 0; i < count && !activate; ++i) {
            GstNavigationCommand command = GST_NAVIGATION_COMMAND_INVALID;
            activate = gst_navigation_query_parse_commands_nth(query, i, &command) &&
                       command == GST_NAVIGATION_COMMAND_ACTIVATE;
        }
    }
    gst_query_unref(query);
    gst_object_unref(pad);
    return activate;
}

// Waits on a worker, bounded, for the menu's buttons.
bool awaitButtons(GstElement* pipeline) {
    for (int waited = 0; waited < ButtonWaitMs; waited += 20) {
        if (offersButtons(pipeline))
            return true;
        g_usleep(20'000);
    }
    return false;
}

bool navigatorQuery(GstElement* pipeline, int format, bool duration, gint64& value) {
    GstPad* pad = pipeline ? navigatorPad(pipeline) : nullptr;
    if (!pad)
        return false;
    const bool ok = duration ? tuvo_pad_query_duration(pad, format, &value)
                             : tuvo_pad_query_position(pad, format, &value);
    gst_object_unref(pad);
    return ok;
}

// Waits on a worker, bounded, for the navigator to leave the title for a menu.
bool reachesMenu(GstElement* pipeline) {
    for (int waited = 0; waited < MenuWaitMs; waited += 20) {
        gint64 title = 0;
        if (navigatorQuery(pipeline, titleFormat(), false, title) && title == 0)
            return true;
        g_usleep(20'000);
    }
    return false;
}

// The navigator answers title 0 while a menu (of the disc or of a title set) shows. A chapter
// seek there leaves the navigator spinning with its stream lock held: memory runs away and
// every later seek or state change waits for good. A time seek there is refused only after
// the graph was flushed: on a still picture the sinks never preroll again, the graph never
// reaches playing, and the menu's buttons (taken up on the running clock) never come.
bool playsATitle(GstElement* pipeline) {
    gint64 title = 0;
    return navigatorQuery(pipeline, titleFormat(), false, title) && title > 0;
}

// The navigator sets a menu's first highlight when it takes up the menu's button packet on the
// running clock. When that falls into the moment it starts the menu's still picture, it keeps
// the highlight back for its next navigation event, and the still holds it there: the menu
// shows no highlighted button until the user moves. Any navigation event hands a kept highlight
// on; a key without a meaning changes nothing else. Worker thread; waits a moment, bounded, for
// the buttons when a menu shows.
void handOnHighlight(GstElement* pipeline) {
    if (playsATitle(pipeline))
        return;
    for (int waited = 0; !offersButtons(pipeline); waited += 20) {
        if (waited >= HighlightWaitMs)
            return;
        g_usleep(20'000);
    }
    sendToNavigator(pipeline, gst_navigation_event_new_key_press("tuvo-highlight",
                                                                 GST_NAVIGATION_MODIFIER_NONE));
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

void seek(GstElement* pipeline, double rate, int format, gint64 position) {
    if (!tuvo_element_seek(pipeline, rate, format, position))
        qCInfo(lcGraph) << "dvd graph: seek refused, rate" << rate << "format"
                        << tuvo_format_name(format);
}

// Teardowns still to run on workers; a graph being destroyed waits for them (bounded), so
// none outlives the program's own objects.
std::atomic<int> g_teardowns{0};

} // namespace

struct NavCommand {
    enum Kind {
        State,
        Seek,
        Chapter,
        RootMenu,
        Navigate,
        MouseMove,
        MouseClick,
        Subpicture,
        Restore,
        Teardown
    };
    Kind kind = State;
    GstState state = GST_STATE_PAUSED;
    double rate = 1.0;
    gint64 position = -1; // Seek: nanoseconds; -1 changes only the rate
    int title = 0;        // Chapter: 0 stays in the current title
    int chapter = 0;
    GstNavigationCommand navigation = GST_NAVIGATION_COMMAND_INVALID;
    QPoint point{};         // MouseMove, MouseClick: picture pixels
    int physicalStream = 0; // Subpicture: the stream's number in the program stream
    int logicalStream = 0;
    bool on = false;
    DvdPlaybackState saved{}; // Restore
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
        // Button presses and clicks each count; only a backlog beyond a few is dropped.
        const bool counts =
            command.kind == NavCommand::Navigate || command.kind == NavCommand::MouseClick;
        const auto same = std::find_if(m_waiting.begin(), m_waiting.end(),
                                       [&](const NavCommand& c) { return c.kind == command.kind; });
        if (counts && std::count_if(m_waiting.begin(), m_waiting.end(), [&](const NavCommand& c) {
                          return c.kind == command.kind;
                      }) >= MaxWaitingPresses)
            return;
        if (!counts && same != m_waiting.end()) {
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
            if (gst_element_set_state(pipeline, command.state) == GST_STATE_CHANGE_FAILURE) {
                qCInfo(lcGraph) << "dvd graph: state change failed";
                break;
            }
            if (command.state == GST_STATE_PLAYING)
                handOnHighlight(pipeline);
            break;
        case NavCommand::Seek:
            // Asked again here: the title may have ended into a menu since the press.
            if (!playsATitle(pipeline)) {
                qCInfo(lcGraph) << "dvd graph: time seek refused on a menu";
                break;
            }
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
            // A title set without a root menu of its own leaves the navigator in the title;
            // the disc's title menu is the menu the user then expects.
            sendToNavigator(pipeline,
                            gst_navigation_event_new_command(GST_NAVIGATION_COMMAND_DVD_ROOT_MENU));
            if (!reachesMenu(pipeline))
                sendToNavigator(pipeline, gst_navigation_event_new_command(
                                              GST_NAVIGATION_COMMAND_DVD_TITLE_MENU));
            handOnHighlight(pipeline);
            break;
        case NavCommand::Navigate:
            if (!awaitButtons(pipeline)) {
                qCInfo(lcGraph) << "dvd graph: no menu buttons for a button command";
                break;
            }
            sendToNavigator(pipeline, gst_navigation_event_new_command(command.navigation));
            break;
        case NavCommand::MouseMove:
            sendToNavigator(
                pipeline, gst_navigation_event_new_mouse_move(command.point.x(), command.point.y(),
                                                              GST_NAVIGATION_MODIFIER_NONE));
            break;
        case NavCommand::MouseClick:
            if (!awaitButtons(pipeline))
                break;
            sendToNavigator(pipeline, gst_navigation_event_new_mouse_button_release(
                                          1, command.point.x(), command.point.y(),
                                          GST_NAVIGATION_MODIFIER_NONE));
            break;
        case NavCommand::Subpicture:
            selectSubpicture(pipeline, command);
            break;
        case NavCommand::Restore:
            restore(pipeline, command.saved);
            break;
        case NavCommand::Teardown:
            gst_element_set_state(pipeline, GST_STATE_NULL);
            --g_teardowns;
            break;
        }
    }

    // The demuxer routes the chosen subpicture stream to the picture; forced-only off shows
    // every subpicture of it, not only the ones the disc forces on.
    static void selectSubpicture(GstElement* pipeline, const NavCommand& command) {
        GstElement* navigator = navigatorElement(pipeline);
        if (!navigator)
            return;
        GstStructure* s = gst_structure_new(
            "application/x-gst-dvd", "event", G_TYPE_STRING, "dvd-set-subpicture-track",
            "logical-id", G_TYPE_INT, command.logicalStream, "physical-id", G_TYPE_INT,
            command.physicalStream, "forced-only", G_TYPE_BOOLEAN, gboolean(!command.on), nullptr);
        // The source puts the event into its own stream, in order with the data.
        gst_element_send_event(navigator, gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM, s));
        gst_object_unref(navigator);
    }

    // Title first, then the time in it once the navigator has changed to the title.
    static void restore(GstElement* pipeline, const DvdPlaybackState& state) {
        gint64 title = 0;
        if (!navigatorQuery(pipeline, titleFormat(), false, title) || title != state.title) {
            seek(pipeline, 1.0, titleFormat(), state.title);
            for (int waited = 0; waited < 5000; waited += 20) {
                if (navigatorQuery(pipeline, titleFormat(), false, title) && title == state.title)
                    break;
                g_usleep(20'000);
            }
        }
        if (title == state.title)
            seek(pipeline, 1.0, GST_FORMAT_TIME, state.time100ns * 100);
    }

    std::mutex m_mutex;
    std::deque<NavCommand> m_waiting;
    bool m_running = false; // a worker drains the queue
    bool m_closed = false;
};

// What the navigator's own stream says about the title: filled on the streaming thread, read
// on the GUI thread.
struct DvdGraph::StreamInfo {
    std::mutex lock;
    QStringList languages;           // per subpicture stream, "" for a stream without language
    QList<int> physical;             // per subpicture stream, its number in the program stream
    int title = -1;                  // of chapterStarts
    QMap<int, gint64> chapterStarts; // chapter -> its start in the title, ns
    std::atomic<bool> changePosted{false};
};

namespace {

constexpr const char* NavigatorChanged = "tuvo-dvd-navigator-changed";

// Streaming thread. Every new segment (a title, chapter or cell) and every stream description
// of the navigator has the GUI thread look at title and chapter at once.
GstPadProbeReturn watchNavigatorEvents(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto& stream = **static_cast<std::shared_ptr<DvdGraph::StreamInfo>*>(data);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    const GstStructure* s = gst_event_get_structure(event);
    if (GST_EVENT_TYPE(event) == GST_EVENT_CUSTOM_DOWNSTREAM && s &&
        g_strcmp0(gst_structure_get_string(s, "event"), "dvd-lang-codes") == 0) {
        QStringList languages;
        QList<int> physical;
        for (int i = 0;; ++i) {
            int id = 0;
            const QByteArray key = "subpicture-" + QByteArray::number(i);
            if (!gst_structure_get_int(s, key + "-stream", &id))
                break;
            const char* language = gst_structure_get_string(s, key + "-language");
            // Streams without a language are named "MENU" by the navigator.
            languages << (language && g_strcmp0(language, "MENU") != 0
                              ? QString::fromLatin1(language)
                              : QString());
            physical << id;
        }
        const std::lock_guard guard(stream.lock);
        stream.languages = languages;
        stream.physical = physical;
    }
    // The navigator pushes a segment at each cell it starts reading, with the cell's start in
    // the title as the segment's time, and does so without holding its own lock: it answers
    // the queries here.
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        gint64 title = 0;
        gint64 chapter = 0;
        if (segment && tuvo_pad_query_position(pad, titleFormat(), &title) &&
            tuvo_pad_query_position(pad, chapterFormat(), &chapter)) {
            const std::lock_guard guard(stream.lock);
            if (title != stream.title) {
                stream.title = int(title);
                stream.chapterStarts.clear();
            }
            if (title > 0 && chapter > 0 && GST_CLOCK_TIME_IS_VALID(segment->time) &&
                !stream.chapterStarts.contains(int(chapter)))
                stream.chapterStarts.insert(int(chapter), gint64(segment->time));
        }
    }
    if ((GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT ||
         GST_EVENT_TYPE(event) == GST_EVENT_CUSTOM_DOWNSTREAM) &&
        !stream.changePosted.exchange(true)) {
        GstElement* navigator = gst_pad_get_parent_element(pad);
        if (navigator) {
            gst_element_post_message(
                navigator, gst_message_new_application(GST_OBJECT(navigator),
                                                       gst_structure_new_empty(NavigatorChanged)));
            gst_object_unref(navigator);
        }
    }
    return GST_PAD_PROBE_OK;
}

// The navigator bin makes its source while the graph prerolls; the watch goes on its pad then.
void onElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data) {
    if (!g_str_equal(G_OBJECT_TYPE_NAME(element), "resinDvdSrc"))
        return;
    GstPad* pad = gst_element_get_static_pad(element, "src");
    if (!pad)
        return;
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &watchNavigatorEvents,
        new std::shared_ptr<DvdGraph::StreamInfo>(
            *static_cast<std::shared_ptr<DvdGraph::StreamInfo>*>(data)),
        [](gpointer d) { delete static_cast<std::shared_ptr<DvdGraph::StreamInfo>*>(d); });
    gst_object_unref(pad);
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
    // The navigator may sit on a still frame; tearing down on the worker keeps the GUI free.
    // The worker holds its own reference to the pipeline until it is done.
    ++g_teardowns;
    post({NavCommand::Teardown});
    m_commands.reset();
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
    m_title = -1;
    m_chapter = 0;
    m_reportedSize = {};
    m_lastSecond = -1;
    m_overButton = false;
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
    m_stream = std::make_shared<StreamInfo>();
    m_subpicture = -1;
    m_subpictureOn = false;
    g_signal_connect_data(
        m_pipeline, "deep-element-added", G_CALLBACK(&onElementAdded),
        new std::shared_ptr<StreamInfo>(m_stream),
        [](gpointer d, GClosure*) { delete static_cast<std::shared_ptr<StreamInfo>*>(d); },
        GConnectFlags(0));
    GstBus* bus = gst_element_get_bus(m_pipeline);
    m_busWatch = gst_bus_add_watch(bus, &DvdGraph::onBusMessage, this);
    gst_object_unref(bus);

    const QByteArray uri = dvdUri(path);
    g_object_set(m_pipeline, "uri", uri.constData(), nullptr);
    setPlaybinSinks(m_pipeline, m_surface);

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
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_APPLICATION &&
        gst_message_has_name(message, NavigatorChanged)) {
        if (self->m_stream)
            self->m_stream->changePosted = false;
        self->poll();
        return TRUE;
    }
    gboolean over = FALSE;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT &&
        gst_navigation_message_get_type(message) == GST_NAVIGATION_MESSAGE_MOUSE_OVER &&
        gst_navigation_message_parse_mouse_over(message, &over)) {
        self->m_overButton = over;
        if (self->onMouseOver)
            self->onMouseOver(over);
        return TRUE;
    }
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
    // The picture's size is known only once the graph has negotiated it, which may be after the
    // title was first seen: the title is reported again then.
    const QSize size = nativeSize();
    if (sourceQuery(titleFormat(), false, value) &&
        (int(value) != m_title || (size.isValid() && size != m_reportedSize))) {
        m_reportedSize = size;
        m_title = int(value);
        m_chapter = 0; // the new title's first chapter is reported even when it has the same number
        if (onTitleChange)
            onTitleChange(m_title);
    }
    // In a menu the navigator answers the menu's number as the chapter.
    if (m_title > 0) {
        const int shown = shownChapter();
        if (shown > 0 && shown != m_chapter) {
            m_chapter = shown;
            if (onChapterStart)
                onChapterStart(m_chapter);
        }
    }
    gint64 ns = 0;
    if (m_timeEvents && (ns = positionNs()) >= 0) {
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

// The navigator reads seconds ahead of the picture (the queues behind it fill up), so the
// chapter it answers is the one being read, not the one shown. The chapter shown is the last
// one whose start, as the navigator's stream told it, is at or before the picture.
int DvdGraph::shownChapter() const {
    gint64 reading = 0;
    if (!sourceQuery(chapterFormat(), false, reading) || reading < 1)
        return 0;
    const gint64 picture = positionNs();
    const std::lock_guard guard(m_stream->lock);
    if (picture < 0 || m_stream->title != m_title || m_stream->chapterStarts.isEmpty())
        return int(reading);
    int shown = 0;
    gint64 latest = -1;
    for (auto it = m_stream->chapterStarts.cbegin(); it != m_stream->chapterStarts.cend(); ++it) {
        if (it.value() <= picture + ChapterSlackNs && it.value() >= latest) {
            latest = it.value();
            shown = it.key();
        }
    }
    return shown > 0 ? shown : int(reading);
}

// The picture's position. The pipeline's own answer may come from the audio sink, and an AC-3
// decoder may stamp its output on a time base of its own (seconds ahead of the picture).
gint64 DvdGraph::positionNs() const {
    gint64 ns = -1;
    GstElement* sink = nullptr;
    g_object_get(m_pipeline, "video-sink", &sink, nullptr);
    if (sink) {
        if (!gst_element_query_position(sink, GST_FORMAT_TIME, &ns))
            ns = -1;
        gst_object_unref(sink);
    }
    if (ns < 0 && !gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &ns))
        ns = -1;
    return ns;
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

bool DvdGraph::seekTime(double rate, gint64 position) {
    // A flushing seek that changes nothing still flushes: on a menu it drops the button
    // packets the navigator is waiting to show, and the menu stops taking presses.
    if (position < 0 && rate == m_rate)
        return true;
    if (!playsATitle(m_pipeline))
        return false;
    m_rate = rate;
    NavCommand command{NavCommand::Seek};
    command.rate = rate;
    command.position = position;
    post(command);
    return true;
}

bool DvdGraph::setPosition(qint64 value100ns) {
    return m_pipeline && seekTime(m_rate, value100ns * 100);
}

// A rate change keeps the position: the seek only sets the rate (no position type).
qint32 DvdGraph::playForwards(double speed) {
    if (!m_pipeline || speed <= 0)
        return E_FAIL;
    return seekTime(speed, -1) ? S_OK : E_FAIL;
}

qint32 DvdGraph::playBackwards(double speed) {
    if (!m_pipeline || speed <= 0)
        return E_FAIL;
    return seekTime(-speed, -1) ? S_OK : E_FAIL;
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
    return seekTime(m_rate, target) ? S_OK : E_FAIL;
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

QSize DvdGraph::nativeSize() const {
    DvdTitleInfo info;
    if (!m_pipeline || !titleInfo(0, info) || info.width <= 0 || info.height <= 0)
        return {};
    return {info.width, info.height};
}

// The surface may show the picture scaled to square pixels; the navigator's buttons are in
// the stream's own pixels.
QPoint DvdGraph::toNavigator(QPoint picturePoint) const {
    const QSize native = nativeSize();
    const QSize shown = m_surface ? m_surface->frameSize() : QSize();
    if (native.isEmpty() || shown.isEmpty())
        return picturePoint;
    return {int(picturePoint.x() * qint64(native.width()) / shown.width()),
            int(picturePoint.y() * qint64(native.height()) / shown.height())};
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
    // In a menu the navigator answers the menu's count.
    if (m_title > 0 && sourceQuery(chapterFormat(), true, chapters))
        info.chapters = int(chapters);
    if (m_stream) {
        const std::lock_guard guard(m_stream->lock);
        info.subpictureLanguages = m_stream->languages;
    }
    gint64 ns = 0;
    if (gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &ns) && ns > 0) {
        const qint64 s = ns / GST_SECOND;
        info.total = {int(s / 3600), int(s / 60 % 60), int(s % 60), 0};
    }
    return true;
}

qint32 DvdGraph::navigate(GstNavigationCommand command) {
    if (!m_pipeline)
        return E_FAIL;
    NavCommand c{NavCommand::Navigate};
    c.navigation = command;
    post(c);
    return S_OK;
}

qint32 DvdGraph::selectRelativeButton(DvdRelativeButton which) {
    switch (which) {
    case DvdRelativeButton::Upper:
        return navigate(GST_NAVIGATION_COMMAND_UP);
    case DvdRelativeButton::Lower:
        return navigate(GST_NAVIGATION_COMMAND_DOWN);
    case DvdRelativeButton::Left:
        return navigate(GST_NAVIGATION_COMMAND_LEFT);
    case DvdRelativeButton::Right:
        return navigate(GST_NAVIGATION_COMMAND_RIGHT);
    }
    return E_INVALIDARG;
}

qint32 DvdGraph::activateButton() {
    return navigate(GST_NAVIGATION_COMMAND_ACTIVATE);
}

// Whether the point was over a button is known only from the navigator's answer, which comes
// later (onMouseOver); the result is the one it gave for the point before.
qint32 DvdGraph::selectAtPosition(QPoint picturePoint) {
    if (!m_pipeline)
        return E_FAIL;
    NavCommand c{NavCommand::MouseMove};
    c.point = toNavigator(picturePoint);
    post(c);
    return m_overButton ? S_OK : E_FAIL;
}

qint32 DvdGraph::activateAtPosition(QPoint picturePoint) {
    if (!m_pipeline)
        return E_FAIL;
    NavCommand c{NavCommand::MouseClick};
    c.point = toNavigator(picturePoint);
    post(c);
    return S_OK;
}

qint32 DvdGraph::selectSubpictureStream(int index) {
    if (!m_pipeline || index < 0)
        return E_INVALIDARG;
    {
        const std::lock_guard guard(m_stream->lock);
        if (index >= m_stream->physical.size())
            return E_INVALIDARG;
    }
    m_subpicture = index;
    postSubpicture();
    return S_OK;
}

qint32 DvdGraph::setSubpictureState(bool on) {
    if (!m_pipeline)
        return E_FAIL;
    m_subpictureOn = on;
    postSubpicture();
    return S_OK;
}

void DvdGraph::postSubpicture() {
    if (m_subpicture < 0)
        return;
    NavCommand c{NavCommand::Subpicture};
    c.logicalStream = m_subpicture;
    {
        const std::lock_guard guard(m_stream->lock);
        c.physicalStream = m_stream->physical.value(m_subpicture, m_subpicture);
    }
    c.on = m_subpictureOn;
    post(c);
}

bool DvdGraph::getState(DvdPlaybackState& state) const {
    if (!m_pipeline)
        return false;
    gint64 title = 0;
    if (!sourceQuery(titleFormat(), false, title))
        return false;
    state = {};
    state.title = int(title);
    if (title > 0)
        state.chapter = shownChapter();
    state.time100ns = qMax<gint64>(0, positionNs()) / 100;
    state.subpictureStream = m_subpicture;
    state.subpictureOn = m_subpictureOn;
    return true;
}

bool DvdGraph::setState(const DvdPlaybackState& state, int timeoutMs) {
    if (!m_pipeline || state.title < 1)
        return false;
    NavCommand c{NavCommand::Restore};
    c.saved = state;
    post(c);
    const gint64 target = state.time100ns * 100;
    const bool reached = pumpUntil(
        [&] {
            gint64 title = 0;
            const gint64 ns = positionNs();
            return m_pipeline && sourceQuery(titleFormat(), false, title) && title == state.title &&
                   ns >= 0 && std::llabs(ns - target) < GST_SECOND;
        },
        timeoutMs);
    if (reached && state.subpictureStream >= 0) {
        m_subpicture = state.subpictureStream;
        m_subpictureOn = state.subpictureOn;
        postSubpicture();
    }
    poll();
    return reached;
}

void DvdGraph::setVolume(int hundredthsOfDb) {
    if (!m_pipeline)
        return;
    gst_stream_volume_set_volume(GST_STREAM_VOLUME(m_pipeline), GST_STREAM_VOLUME_FORMAT_DB,
                                 hundredthsOfDb / 100.0);
}

} // namespace ui
