/*
 * A widget that paints frames pulled from an appsink in its own sink bin, scaled into a rectangle
 * from the picture geometry. It also hides the cursor after an idle time. The streaming thread
 * stores each sample in the shared FrameSlot and queues a repaint. paintEvent, currentImage and
 * frameSize read the slot under its lock on the GUI thread. Every signal connection holds its own
 * shared_ptr to the slot, so the slot lives as long as either the widget or the sink. Mouse events
 * reach the onMouse callbacks in widget coordinates; toPicture maps such a point into frame
 * pixels.
 */
#include "VideoSurface.h"

#include "GstSupport.h"
#include "VideoGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <mutex>

namespace ui {

// Shared between the surface (GUI thread) and the appsink's streaming thread. The surface
// clears owner under the lock before it dies, so a late frame never reaches a dead widget.
struct VideoSurface::FrameSlot {
    std::mutex lock;
    VideoSurface* owner = nullptr;
    // The newest frame, as an owned reference. Each delivery replaces it, and clearFrame or the
    // destructor releases it.
    GstSample* sample = nullptr;
    quint64 serial = 0; // counts frames delivered
};

VideoSurface::VideoSurface(QWidget* parent)
    : QWidget(parent), m_slot(std::make_shared<FrameSlot>()) {
    // owner is set before any sink exists, so the very first delivery can already queue a repaint.
    m_slot->owner = this;
    // paintEvent fills the whole rectangle black first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    // Tracking lets moves without a pressed button reveal the cursor and reach onMouseMove.
    setMouseTracking(true);
    m_cursorTimer = new QTimer(this);
    m_cursorTimer->setSingleShot(true);
    connect(m_cursorTimer, &QTimer::timeout, this, [this] {
        setCursor(Qt::BlankCursor);
        m_cursorHidden = true;
    });
    m_cursorTimer->start(m_idleCursorMs);
}

VideoSurface::~VideoSurface() {
    // Under the lock, a delivery in progress either finishes before owner is cleared or sees null
    // afterwards.
    std::lock_guard guard(m_slot->lock);
    m_slot->owner = nullptr;
    if (m_slot->sample)
        gst_sample_unref(m_slot->sample);
    m_slot->sample = nullptr;
}

GstElement* VideoSurface::createSink() {
    ensureGstInit();
    const QByteArray custom = sinkDescriptionFromEnv("TUVO_VIDEO_SINK");
    // An environment description replaces the surface's own bin. No frame signals are connected
    // then, so nothing is painted here.
    if (!custom.isEmpty())
        return sinkFromDescription(custom, "Video Renderer");

    GstElement* bin = gst_bin_new("Video Renderer");
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", "surface sink");
    if (!convert || !sink) {
        qCWarning(lcGraph) << "video surface: videoconvert or appsink missing";
        // ref_sink followed by unref frees the still-floating empty bin.
        gst_object_unref(gst_object_ref_sink(bin));
        return nullptr;
    }
    // BGRx is QImage::Format_RGB32 in memory on little-endian machines.
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
    // At most two queued buffers with dropping, so a slow GUI loses old frames instead of stalling
    // the pipeline. sync keeps frames on the clock; emit-signals enables new-sample and
    // new-preroll.
    g_object_set(sink, "caps", caps, "max-buffers", 2u, "drop", TRUE, "sync", TRUE, "emit-signals",
                 TRUE, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(bin), convert, sink, nullptr);
    gst_element_link(convert, sink);
    GstPad* pad = gst_element_get_static_pad(convert, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
    gst_object_unref(pad);

    // A paused graph shows the frame it prerolled on, so a seek while paused (and the slow
    // reverse that is made of such seeks) reaches the surface too.
    for (const bool preroll : {false, true}) {
        // Each connection gets its own heap shared_ptr. The destroy notify deletes it when the
        // handler goes away with the sink.
        auto* keep = new std::shared_ptr<FrameSlot>(m_slot);
        g_signal_connect_data(
            sink, preroll ? "new-preroll" : "new-sample",
            preroll ? G_CALLBACK(&VideoSurface::onNewPreroll)
                    : G_CALLBACK(&VideoSurface::onNewSample),
            keep,
            [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<FrameSlot>*>(data); },
            GConnectFlags(0));
    }
    return bin;
}

// Streaming thread.
GstFlowReturn VideoSurface::onNewSample(GstElement* sink, gpointer data) {
    deliver(**static_cast<std::shared_ptr<FrameSlot>*>(data),
            gst_app_sink_pull_sample(GST_APP_SINK(sink)));
    return GST_FLOW_OK;
}

GstFlowReturn VideoSurface::onNewPreroll(GstElement* sink, gpointer data) {
    deliver(**static_cast<std::shared_ptr<FrameSlot>*>(data),
            gst_app_sink_pull_preroll(GST_APP_SINK(sink)));
    return GST_FLOW_OK;
}

void VideoSurface::deliver(FrameSlot& slot, GstSample* sample) {
    if (!sample)
        return;
    std::lock_guard guard(slot.lock);
    // The previous frame is released whether or not it was ever painted; only the newest is kept.
    if (slot.sample)
        gst_sample_unref(slot.sample);
    slot.sample = sample;
    // serial lets paintEvent tell a new frame from a repaint of the same one.
    ++slot.serial;
    if (slot.owner)
        QMetaObject::invokeMethod(slot.owner, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

namespace {

// False without a sample or with caps that describe no video.
bool sampleInfo(GstSample* sample, GstVideoInfo& info) {
    return sample && gst_video_info_from_caps(&info, gst_sample_get_caps(sample));
}

} // namespace

void VideoSurface::setHandCursor(bool on) {
    m_hand = on;
    // While the cursor is hidden, only m_hand is recorded; showCursorAgain applies it when the
    // cursor returns.
    if (m_cursorHidden)
        return;
    if (on)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

QPoint VideoSurface::toPicture(QPoint widgetPoint) const {
    const QSize frame = frameSize();
    const QRect picture = pictureRect();
    if (frame.isEmpty() || picture.isEmpty())
        return widgetPoint;
    // Maps from the drawn rectangle into frameSize units, which include the pixel aspect. For a
    // frame 720 wide drawn 1440 wide at x=100, widget x 820 gives (820-100)*720/1440 = 360. Points
    // outside the picture give values below 0 or past the frame. qint64 keeps the product out of
    // int overflow.
    return {int((widgetPoint.x() - picture.x()) * qint64(frame.width()) / picture.width()),
            int((widgetPoint.y() - picture.y()) * qint64(frame.height()) / picture.height())};
}

QImage VideoSurface::currentImage() const {
    std::lock_guard guard(m_slot->lock);
    GstVideoInfo info;
    if (!sampleInfo(m_slot->sample, info))
        return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, gst_sample_get_buffer(m_slot->sample), GST_MAP_READ))
        return {};
    const QImage image(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), info.width,
                       info.height, GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
    // copy() detaches the pixels from the mapped buffer, which is unmapped next, so the returned
    // image stays valid.
    QImage copy = image.copy();
    gst_video_frame_unmap(&frame);
    return copy;
}

QSize VideoSurface::frameSize() const {
    std::lock_guard guard(m_slot->lock);
    GstVideoInfo info;
    if (!sampleInfo(m_slot->sample, info))
        return {};
    // Pixel aspect folded in, so the picture keeps the shape the stream asks for.
    const int width =
        info.par_d > 0 ? int(qint64(info.width) * info.par_n / info.par_d) : info.width;
    return {width, info.height};
}

QRect VideoSurface::pictureRect() const {
    const QSize frame = frameSize();
    // Without a frame the rectangle is empty; toPicture then hands points back unchanged.
    if (frame.isEmpty())
        return {};
    return geometry::PictureRect(rect(), frame, m_aspectMode, m_customX, m_customY, m_zoom);
}

void VideoSurface::setAspectMode(int mode, int customX, int customY) {
    m_aspectMode = mode;
    m_customX = customX;
    m_customY = customY;
    update();
}

void VideoSurface::setZoom(int zoom) {
    // Clamped to 0..100; an unchanged value skips the repaint.
    zoom = qBound(0, zoom, 100);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    update();
}

void VideoSurface::setIdleCursorTime(int ms) {
    m_idleCursorMs = ms;
    // Shows the cursor at once and restarts the countdown with the new time.
    showCursorAgain();
}

void VideoSurface::showCursorAgain() {
    if (m_cursorHidden) {
        if (m_hand)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
        m_cursorHidden = false;
    }
    // Each call restarts the idle countdown; a time of 0 or less stops it, so the cursor stays
    // shown.
    if (m_idleCursorMs > 0)
        m_cursorTimer->start(m_idleCursorMs);
    else
        m_cursorTimer->stop();
}

void VideoSurface::mousePressEvent(QMouseEvent* event) {
    showCursorAgain();
    if (onMouseDown)
        onMouseDown(event->button(), event->modifiers(), int(event->position().x()),
                    int(event->position().y()));
}

void VideoSurface::mouseMoveEvent(QMouseEvent* event) {
    showCursorAgain();
    if (onMouseMove)
        onMouseMove(event->modifiers(), int(event->position().x()), int(event->position().y()));
}

void VideoSurface::mouseReleaseEvent(QMouseEvent* event) {
    if (onMouseUp)
        onMouseUp(event->button(), event->modifiers(), int(event->position().x()),
                  int(event->position().y()));
}

void VideoSurface::clearFrame() {
    {
        std::lock_guard guard(m_slot->lock);
        // Only the sample is dropped; serial keeps counting, so the next delivery still counts as
        // a new frame.
        if (m_slot->sample)
            gst_sample_unref(m_slot->sample);
        m_slot->sample = nullptr;
    }
    update();
}

void VideoSurface::paintEvent(QPaintEvent*) {
    GstSample* sample = nullptr;
    quint64 serial = 0;
    {
        std::lock_guard guard(m_slot->lock);
        // A reference is taken and the lock released before mapping and drawing. The streaming
        // thread can then replace the slot's sample without freeing the one being painted.
        if (m_slot->sample)
            sample = gst_sample_ref(m_slot->sample);
        serial = m_slot->serial;
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    QRect picture;
    if (sample) {
        GstVideoInfo info;
        GstVideoFrame frame;
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
            gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
            const QImage image(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                               info.width, info.height, GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0),
                               QImage::Format_RGB32);
            // pictureRect locks the slot again through frameSize, which needs the non-recursive
            // mutex released above.
            picture = pictureRect();
            painter.drawImage(picture, image);
            gst_video_frame_unmap(&frame);
            // m_paintedFrames counts distinct frames shown; repainting the same serial does not
            // add to it.
            if (serial != m_lastPaintedSerial) {
                m_lastPaintedSerial = serial;
                ++m_paintedFrames;
            }
        }
        gst_sample_unref(sample);
    }
    // The overlay is drawn last, over the whole widget and its black bars, even when there is no
    // frame.
    if (onOverlay)
        onOverlay(painter, rect());
}

} // namespace ui
