/*
 * Sets up GStreamer once and provides small helpers for the playback graphs. It registers the
 * program's module folder, builds sinks from gst-launch descriptions, and wraps the default audio
 * sink so it has a volume. It also runs a bounded wait that keeps serving the GUI event loop,
 * turns paths into URIs, and handles the bus messages shared by all graphs. sinkFromDescription
 * calls ensureGstInit itself, so a description can name elements from the module folder.
 * setPlaybinSinks joins the surface or environment video sink with audioSinkWithVolume.
 */
#include "GstSupport.h"

#include "VideoSurface.h"
#include "fcUtil.h"
#include "platform/DynamicLibrary.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <gst/audio/streamvolume.h>

Q_LOGGING_CATEGORY(lcGraph, "tuvo.ui.graph")

namespace ui {

void ensureGstInit() {
    // If something else initialized GStreamer first, this returns here and the module folder is
    // never scanned. Otherwise the scan happens at most once per process.
    if (gst_is_initialized())
        return;
    gst_init(nullptr, nullptr);
    // The program's own modules take part in every graph, without any environment variable:
    // the folder is added to the registry before the first graph is built.
    const QString modules = platform::moduleDir();
    if (!modules.isEmpty() && QFileInfo(modules).isDir()) {
        // The scan returns false when the registry did not change, which is no failure; that is
        // why it logs at debug level only.
        if (!gst_registry_scan_path(gst_registry_get(), QFile::encodeName(modules).constData()))
            qCDebug(lcGraph) << "modules in" << modules << "were registered already";
    } else {
        // A missing folder only warns; GStreamer goes on with its usual registry.
        qCWarning(lcGraph) << "no module folder at" << modules;
    }
}

QByteArray sinkDescriptionFromEnv(const char* variable) {
    return qgetenv(variable).trimmed();
}

GstElement* sinkFromDescription(const QByteArray& description, const char* name) {
    ensureGstInit();
    GError* error = nullptr;
    GstElement* element = nullptr;
    // A description with '!' links several elements, so it becomes a bin whose unlinked pads are
    // ghosted (TRUE). A single element such as autovideosink is parsed straight into that element.
    if (description.contains('!'))
        element = gst_parse_bin_from_description(description.constData(), TRUE, &error);
    else
        element = gst_parse_launch(description.constData(), &error);
    // GStreamer may set an error for a recoverable problem and still return an element. The
    // message is logged and the element kept; null comes back only when nothing was built.
    if (error) {
        qCWarning(lcGraph) << "sink" << description << ":" << error->message;
        g_error_free(error);
    }
    if (element && name)
        gst_object_set_name(GST_OBJECT(element), name);
    return element;
}

void setPlaybinSinks(GstElement* playbin, VideoSurface* surface) {
    // A surface takes precedence over TUVO_VIDEO_SINK; with neither, video-sink is left for
    // playbin to choose.
    if (surface)
        g_object_set(playbin, "video-sink", surface->createSink(), nullptr);
    else if (const QByteArray custom = sinkDescriptionFromEnv("TUVO_VIDEO_SINK"); !custom.isEmpty())
        g_object_set(playbin, "video-sink", sinkFromDescription(custom, "Video Renderer"),
                     nullptr);
    if (GstElement* audio = audioSinkWithVolume())
        g_object_set(playbin, "audio-sink", audio, nullptr);
}

GstElement* audioSinkWithVolume() {
    GstElement* sink = createDefaultAudioSink();
    // A sink that already implements the stream-volume interface is handed over unchanged, so
    // playbin drives its volume directly.
    if (!sink || GST_IS_STREAM_VOLUME(sink))
        return sink;
    if (GST_IS_BIN(sink)) {
        if (GstElement* volume = gst_bin_get_by_interface(GST_BIN(sink), GST_TYPE_STREAM_VOLUME)) {
            // gst_bin_get_by_interface returns a new reference; only whether a volume exists
            // matters, so it is dropped at once.
            gst_object_unref(volume);
            return sink;
        }
    }
    GstElement* volume = gst_element_factory_make("volume", nullptr);
    if (!volume)
        return sink;
    GstElement* bin = gst_bin_new("Audio Renderer");
    // The bin takes over the floating references of both elements. Ghosting the volume's sink pad
    // lets the bin link like a single sink.
    gst_bin_add_many(GST_BIN(bin), volume, sink, nullptr);
    gst_element_link(volume, sink);
    GstPad* pad = gst_element_get_static_pad(volume, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
    gst_object_unref(pad);
    return bin;
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // Each pass runs a fresh event loop for at most about 5 ms, so done() is tested about every 5
    // ms. With timeoutMs 100, that is roughly 20 passes.
    while (!done() && !deadline.hasExpired()) {
        QEventLoop loop;
        // Wakes the loop now and then to look at done() and the deadline.
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        // A loop refuses to run (-1) once the application was told to exit; waiting on would
        // only spin until the deadline.
        if (loop.exec(QEventLoop::ExcludeUserInputEvents) < 0)
            break;
    }
    // Tested once more, so a condition met in the last pass still counts. The result is false
    // after a timeout or an application exit.
    return done();
}

QByteArray uriFromPath(const QString& path) {
    // A valid URI passes unchanged only when no file of that name exists. Anything else is made
    // absolute and encoded as a file URI, so a relative path resolves against the working folder.
    if (gst_uri_is_valid(path.toUtf8().constData()) && !QFileInfo::exists(path))
        return path.toUtf8();
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
}

bool requestState(GstElement* pipeline, GstState state) {
    // Asynchronous and no-preroll results count as success; only an immediate
    // GST_STATE_CHANGE_FAILURE gives false.
    return pipeline && gst_element_set_state(pipeline, state) != GST_STATE_CHANGE_FAILURE;
}

void handleGraphBusMessage(GstMessage* message, const char* graphName,
                           const std::function<void()>& onGraphComplete, bool& asyncPending,
                           bool& failed) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        if (onGraphComplete)
            onGraphComplete();
        break;
    case GST_MESSAGE_ASYNC_DONE:
        asyncPending = false;
        break;
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        qCWarning(lcGraph) << graphName << (error ? error->message : "error")
                           << (debug ? debug : "");
        g_clear_error(&error);
        g_free(debug);
        failed = true;
        // An error also clears asyncPending, so a wait on it ends now instead of running to its
        // timeout.
        asyncPending = false;
        break;
    }
    default:
        break;
    }
}

} // namespace ui
