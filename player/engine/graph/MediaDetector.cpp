/*
 * Reads a file's length and the first video stream's frame rate through an asynchronous
 * GstDiscoverer. The discoverer's signals write into a stack Outcome while detect polls it through
 * pumpUntil. The handlers are disconnected before Outcome goes out of scope.
 */
#include "MediaDetector.h"

#include "GstSupport.h"

#include <gst/pbutils/pbutils.h>

namespace ui {

namespace {

// Written by the signal handlers on the GUI thread's main context. info holds an owned reference
// that detect releases.
struct Outcome {
    bool finished = false;
    GstDiscovererInfo* info = nullptr;
};

void onDiscovered(GstDiscoverer*, GstDiscovererInfo* info, GError*, gpointer data) {
    auto* outcome = static_cast<Outcome*>(data);
    // Only the first result is kept and referenced, since one URI is queued.
    if (!outcome->info)
        outcome->info = GST_DISCOVERER_INFO(g_object_ref(info));
}

void onFinished(GstDiscoverer*, gpointer data) {
    static_cast<Outcome*>(data)->finished = true;
}

} // namespace

bool MediaDetector::detect(const QString& path, double& frameRate, double& lengthSeconds) {
    ensureGstInit();
    GError* error = nullptr;
    // The discoverer's own per-file timeout in nanoseconds; 10000 ms becomes 10 s.
    GstDiscoverer* discoverer = gst_discoverer_new(GstClockTime(m_timeoutMs) * GST_MSECOND, &error);
    if (!discoverer) {
        qCWarning(lcGraph) << "no media detector:" << (error ? error->message : "");
        g_clear_error(&error);
        return false;
    }
    // Asynchronous mode: the result arrives through the GUI thread's main context while the
    // event loop runs, so the GUI thread never sits in a blocking discover call.
    Outcome outcome;
    g_signal_connect(discoverer, "discovered", G_CALLBACK(onDiscovered), &outcome);
    g_signal_connect(discoverer, "finished", G_CALLBACK(onFinished), &outcome);
    gst_discoverer_start(discoverer);
    const QByteArray uri = uriFromPath(path);
    bool ok = gst_discoverer_discover_uri_async(discoverer, uri.constData());
    if (ok)
        pumpUntil([&] { return outcome.finished; }, m_timeoutMs + 1000);
    gst_discoverer_stop(discoverer);
    // Disconnecting ensures no signal after this point writes into the stack Outcome.
    g_signal_handlers_disconnect_by_data(discoverer, &outcome);
    g_object_unref(discoverer);

    // A failed, timed-out or missing result leaves both outputs untouched.
    ok = false;
    if (GstDiscovererInfo* info = outcome.info) {
        if (gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
            ok = true;
            lengthSeconds = double(gst_discoverer_info_get_duration(info)) / GST_SECOND;
            double fps = 0;
            GList* videos = gst_discoverer_info_get_video_streams(info);
            if (videos) {
                auto* video = GST_DISCOVERER_VIDEO_INFO(videos->data);
                const guint denom = gst_discoverer_video_info_get_framerate_denom(video);
                // For example, 30000/1001 gives about 29.97. A zero denominator, or no video
                // stream at all, reports 0.
                if (denom > 0)
                    fps = double(gst_discoverer_video_info_get_framerate_num(video)) / denom;
            }
            gst_discoverer_stream_info_list_free(videos);
            frameRate = fps;
        }
        g_object_unref(info);
    }
    return ok;
}

} // namespace ui
