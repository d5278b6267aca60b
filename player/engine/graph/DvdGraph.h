#pragma once
// The DVD graph: playbin over the DVD navigator source (dvd:// URIs). Title and chapter are
// read from the navigator source as soon as its stream starts a new segment or describes its
// streams anew, and every half second besides, and reported when they change; the time once
// per second while time-code events are on. Every command and state change runs on
// a GStreamer worker thread and is not waited for: a navigator on a still frame may hold it.
// Commands the navigator cannot take where it is (chapters while a menu shows, a chapter past
// the title's last) are refused.
#include "PlaybackGraph.h"

#include <QSize>
#include <QTimer>
#include <gst/gst.h>
#include <gst/video/navigation.h>
#include <memory>

namespace ui {

struct NavCommand;
class NavCommandQueue;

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

    qint32 selectRelativeButton(DvdRelativeButton which) override;
    qint32 activateButton() override;
    qint32 selectAtPosition(QPoint picturePoint) override;
    qint32 activateAtPosition(QPoint picturePoint) override;
    qint32 selectSubpictureStream(int index) override;
    qint32 setSubpictureState(bool on) override;
    bool getState(DvdPlaybackState& state) const override;
    bool setState(const DvdPlaybackState& state, int timeoutMs) override;

    bool hasBasicAudio() const override { return m_pipeline != nullptr; }
    void setVolume(int hundredthsOfDb) override;

    GstElement* pipeline() const { return m_pipeline; }
    // The picture's position in the title, nanoseconds; -1 when unknown.
    gint64 positionNs() const;

    struct StreamInfo;

private:
    static gboolean onBusMessage(GstBus* bus, GstMessage* message, gpointer data);
    bool build(const QString& path);
    void poll();
    // format: a GstFormat number, kept as int (see NavigatorFormats.h).
    bool sourceQuery(int format, bool duration, gint64& value) const;
    // Hands the command to the pipeline's worker; the GUI thread does not wait for it.
    void post(const NavCommand& command);
    // A time seek at rate; position in nanoseconds, -1 changes only the rate. False when
    // refused: a menu shows.
    bool seekTime(double rate, gint64 position);
    // title 0 stays in the title that plays.
    qint32 playChapter(int title, int chapter);
    qint32 navigate(GstNavigationCommand command);
    int shownChapter() const;
    QSize nativeSize() const; // the stream's picture size; empty before it is negotiated
    QPoint toNavigator(QPoint picturePoint) const;
    void postSubpicture();

    GstElement* m_pipeline = nullptr;
    std::shared_ptr<NavCommandQueue> m_commands; // of m_pipeline
    std::shared_ptr<StreamInfo> m_stream;        // of m_pipeline
    guint m_busWatch = 0;
    VideoSurface* m_surface = nullptr;
    std::unique_ptr<QTimer> m_poll;
    bool m_timeEvents = false;
    bool m_asyncPending = false;
    bool m_failed = false;
    int m_title = -1;     // -1 until the first report; 0 while a menu shows
    int m_chapter = 0;    // the chapter of the picture shown
    QSize m_reportedSize; // picture size when the title was last reported
    qint64 m_lastSecond = -1;
    double m_rate = 1.0;
    bool m_overButton = false; // the navigator's last word on the mouse
    int m_subpicture = -1;
    bool m_subpictureOn = false;
};

} // namespace ui
