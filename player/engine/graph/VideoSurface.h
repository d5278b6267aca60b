#pragma once
// The widget the video is drawn on. Frames come from an appsink in the graph (a bounded,
// dropping queue of two), are painted with QPainter into the picture rectangle, and then the
// overlay callback draws on top with the same painter.
#include <QImage>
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

    // Where the picture goes inside the widget for the aspect mode and zoom (it may overflow
    // the widget when cropped or zoomed). Empty before the first frame.
    QRect pictureRect() const;
    // Aspect modes 0 keep aspect, 1 fit to screen, 2 crop, 3 letterbox, 4 custom x:y.
    void setAspectMode(int mode, int customX = 0, int customY = 0);
    int aspectMode() const { return m_aspectMode; }
    int customX() const { return m_customX; }
    int customY() const { return m_customY; }
    void setZoom(int zoom); // 0..100 per cent added to the picture size
    int zoom() const { return m_zoom; }
    // The pointer is hidden after this many ms without movement over the surface; 0 never.
    void setIdleCursorTime(int ms);
    int idleCursorTime() const { return m_idleCursorMs; }
    bool cursorHidden() const { return m_cursorHidden; }
    QSize frameSize() const;
    // A point of the widget in the picture's own pixels (the decoded frame's); the point may
    // lie outside the frame. The point itself before the first frame.
    QPoint toPicture(QPoint widgetPoint) const;
    // The frame shown last, a copy; null before the first frame.
    QImage currentImage() const;
    // The hand cursor while the pointer is over something that takes a click.
    void setHandCursor(bool on);
    // Frames painted since creation; a frame painted twice counts once.
    quint64 paintedFrames() const { return m_paintedFrames; }
    void clearFrame();

    // Draws over the picture; area is the whole surface, which the display lays out in.
    std::function<void(QPainter& painter, const QRect& area)> onOverlay;
    // Mouse on the surface, in surface coordinates.
    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>
        onMouseDown;
    std::function<void(Qt::KeyboardModifiers shift, int x, int y)> onMouseMove;
    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>
        onMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct FrameSlot;
    static GstFlowReturn onNewSample(GstElement* sink, gpointer data);
    static GstFlowReturn onNewPreroll(GstElement* sink, gpointer data);
    static void deliver(FrameSlot& slot, GstSample* sample); // takes the sample

    std::shared_ptr<FrameSlot> m_slot;
    quint64 m_paintedFrames = 0;
    quint64 m_lastPaintedSerial = 0;
    int m_aspectMode = 0;
    int m_customX = 0;
    int m_customY = 0;
    int m_zoom = 0;
    int m_idleCursorMs = 3000;
    bool m_cursorHidden = false;
    bool m_hand = false;
    class QTimer* m_cursorTimer = nullptr;
    void showCursorAgain();
};

} // namespace ui
