#pragma once
// The file-playback graph over playbin3. Positions and durations are 100-ns units in the
// media-time format; the frame format converts through the negotiated video frame rate.
// End of stream arrives through a bus watch on the GUI thread (Qt runs the GLib main loop).
// playbin3 rather than playbin: playbin deadlocks switching to a queued program stream.
#include "PlaybackGraph.h"

#include <QByteArray>
#include <atomic>
#include <gst/gst.h>
#include <mutex>

namespace ui {

class FilterGraph : public IFilterGraph {
public:
    FilterGraph();
    ~FilterGraph() override;

    bool isActive() const override { return m_pipeline != nullptr; }
    void activate() override;
    void clear() override;
    void release() override;
    void attachSurface(VideoSurface* surface) override { m_surface = surface; }

    bool renderFile(const QString& path) override;
    bool basicVideo(int& width, int& height, int& bitRate) const override;
    bool hasFilter(const QString& name) const override;

    bool run() override;
    bool pause() override;
    bool stop() override;

    bool setTimeFormat(TimeFormat format) override;
    bool duration(qint64& value) const override;
    bool currentPosition(qint64& value) const override;
    bool setPosition(qint64 value) override;
    bool setRate(double rate) override;

    bool hasBasicAudio() const override { return m_pipeline != nullptr; }
    void setVolume(int hundredthsOfDb) override;

    void addSampleGrabber() override { m_grabber = true; }
    QImage grabFrame() const override;
    void queueNext(const QString& path) override;

    GstElement* pipeline() const { return m_pipeline; }
    GstElement* pipelineElement() const override { return m_pipeline; }
    // Waits (serving the event loop) until a pending state change or seek has settled.
    bool waitSettled(int timeoutMs);
    enum class Preroll { Done, Failed, Stalled }; // Stalled: no error, no end, nothing at all
    // Points the graph at uri with fresh sinks and waits for it to preroll in PAUSED.
    Preroll prerollUri(const QByteArray& uri, int timeoutMs);

private:
    qint64 inTimeFormat(gint64 ns) const;
    static gboolean onBusMessage(GstBus* bus, GstMessage* message, gpointer data);
    static void onAboutToFinish(GstElement* playbin, gpointer data); // a streaming thread
    static gboolean onJoinTick(gpointer data);
    void dropQueue();
    GstCaps* videoCaps() const;    // caps reaching the video renderer; null before any
    double videoFrameRate() const; // 0 when no video caps carry one
    bool seek(double rate, qint64 position100ns);

    GstElement* m_pipeline = nullptr;
    guint m_busWatch = 0;
    VideoSurface* m_surface = nullptr;
    TimeFormat m_format = TimeFormat::MediaTime;
    double m_rate = 1.0;
    bool m_grabber = false;
    bool m_asyncPending = false;
    qint64 m_pendingPosition = -1; // target of the seek in flight, 100-ns units
    bool m_atStart = false;        // prerolled by renderFile, neither run nor moved since
    bool m_failed = false;
    std::mutex m_queueLock;               // guards m_queuedUri against the streaming thread
    QByteArray m_queuedUri;               // handed to playbin when the current file runs out
    std::atomic<bool> m_switching{false}; // handed over; the next stream start is the join
    guint m_joinTimer = 0;                // waits after the join for the new file's video caps
    int m_joinTicks = 0;
};

} // namespace ui
