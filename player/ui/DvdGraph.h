#pragma once
// The DVD graph: playbin over the DVD navigator source (dvd:// URIs). Title, chapter and time
// are read from the navigator source every half second and reported when they change; the
// time once per second while time-code events are on. Every command that can meet a menu on
// a still frame runs on a GStreamer worker thread and is not waited for.
#include "PlaybackGraph.h"

#include <QTimer>
#include <gst/gst.h>
#include <memory>

namespace ui {

class DvdGraph : public IDvdGraph {
public:
    DvdGraph();
    ~DvdGraph() override;

    bool isActive() const override { return m_pipeline != nullptr; }
    void release() override;
    void attachSurface(VideoSurface* surface) override { m_surface = surface; }

    void renderDvdVideoVolume(const QString& path, DvdRenderStatus& status) override;
    bool setDvdDirectory(const QString& path) override;
    void setTimeCodeEvents(bool on) override { m_timeEvents = on; }

    bool run() override;
    bool pause() override;
    bool stop() override;
    bool setPosition(qint64 value100ns) override;

    qint32 playForwards(double speed) override;
    qint32 playBackwards(double speed) override;
    qint32 playAtTime(const DvdTimeCode& time) override;
    qint32 playChapterInTitle(int title, int chapter) override;
    qint32 playNextChapter() override;
    qint32 playPrevChapter() override;
    qint32 showRootMenu() override;
    bool titleInfo(int title, DvdTitleInfo& info) const override;

    bool hasBasicAudio() const override { return m_pipeline != nullptr; }
    void setVolume(int hundredthsOfDb) override;

    GstElement* pipeline() const { return m_pipeline; }

private:
    static gboolean onBusMessage(GstBus* bus, GstMessage* message, gpointer data);
    bool build(const QString& path);
    void poll();
    // The navigator source's own pad, which answers title and chapter queries.
    GstPad* sourcePad() const;
    bool sourceQuery(GstFormat format, bool duration, gint64& value) const;
    // Runs a seek on a worker thread; the GUI thread does not wait for it.
    void seekAsync(double rate, GstFormat format, gint64 position);

    GstElement* m_pipeline = nullptr;
    guint m_busWatch = 0;
    VideoSurface* m_surface = nullptr;
    std::unique_ptr<QTimer> m_poll;
    bool m_timeEvents = false;
    bool m_asyncPending = false;
    bool m_failed = false;
    int m_title = 0;
    int m_chapter = 0;
    qint64 m_lastSecond = -1;
    double m_rate = 1.0;
};

} // namespace ui
