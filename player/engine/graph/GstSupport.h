#pragma once
// Small pieces shared by the GStreamer graph components.
#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <functional>
#include <gst/gst.h>

Q_DECLARE_LOGGING_CATEGORY(lcGraph)

namespace ui {

void ensureGstInit();

// An element from a gst-launch description, named name. A description of several elements
// becomes a bin with a ghost sink pad. Null when it cannot be made; else a floating ref.
GstElement* sinkFromDescription(const QByteArray& description, const char* name);

// The program's audio sink (TUVO_AUDIO_SINK or the system's) for a playbin, with a volume of
// its own: one that has none is put behind a volume element in a bin. playbin then leaves the
// volume to the sink; the volume element it adds otherwise outlives the pipeline, with its two
// pads. Null when no sink can be made; else a floating ref.
GstElement* audioSinkWithVolume();

// The description in the environment variable, empty when unset or blank.
QByteArray sinkDescriptionFromEnv(const char* variable);

class VideoSurface;
// Gives a playbin its sinks: the picture to surface (when there is one, else to
// TUVO_VIDEO_SINK when set, else playbin's own choice) and the sound to audioSinkWithVolume().
void setPlaybinSinks(GstElement* playbin, VideoSurface* surface);

// Runs the GUI event loop (user input held back) until done() holds or timeoutMs passed;
// GStreamer bus watches are served meanwhile. Returns done().
bool pumpUntil(const std::function<bool()>& done, int timeoutMs);

// A local path as a file URI; URIs pass unchanged.
QByteArray uriFromPath(const QString& path);

// Asks the pipeline for a state without waiting; false when there is no pipeline or the
// change failed at once.
bool requestState(GstElement* pipeline, GstState state);

// The bus messages every playback graph answers alike: end of stream reports completion, the
// end of an asynchronous state change clears asyncPending, an error is logged under graphName
// and marks the graph failed. Runs on the GUI thread (bus watch).
void handleGraphBusMessage(GstMessage* message, const char* graphName,
                           const std::function<void()>& onGraphComplete, bool& asyncPending,
                           bool& failed);

} // namespace ui
