#pragma once
// The widget the video is drawn on. Frames come from an appsink in the graph (a bounded,
// dropping queue of two), are painted with QPainter into the picture rectangle, and then the
// overlay callback draws on top with the same painter.
#include <QRect>
#include <QWidget>
#include <functional>
#include <gst/gst.h>
#include <memory>

namespace ui {

class VideoSurface : public QWidget {
    Q_OBJECT
public:
    explicit VideoSurface(QWidget* parent = nullptr);
    ~VideoSurface() override;

    // A new video sink for a graph, named "Video Renderer": the gst-launch description in
    // $TUVO_VIDEO_SINK when set, else a sink feeding this surface. Floating reference.
    GstElement* createSink();

    // Where the picture goes inside the widget: the largest rectangle of the frame's aspect,
    // centred. Empty before the first frame.
    QRect pictureRect() const;
    QSize frameSize() const;
    // Frames painted since creation; a frame painted twice counts once.
    quint64 paintedFrames() const { return m_paintedFrames; }
    void clearFrame();

    std::function<void(QPainter& painter, const QRect& picture)> onOverlay;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct FrameSlot;
    static GstFlowReturn onNewSample(GstElement* sink, gpointer data);
    static GstFlowReturn onNewPreroll(GstElement* sink, gpointer data);
    static void deliver(FrameSlot& slot, GstSample* sample); // takes the sample

    std::shared_ptr<FrameSlot> m_slot;
    quint64 m_paintedFrames = 0;
    quint64 m_lastPaintedSerial = 0;
};

} // namespace ui
