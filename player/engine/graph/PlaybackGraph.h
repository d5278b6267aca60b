#pragma once
// What the video window needs of its playback graphs. The GStreamer graphs (FilterGraph,
// DvdGraph, MediaDetector) implement these; the engine's tests put scripted graphs behind
// the same interfaces. Everything is called on the GUI thread, and every callback is
// delivered there.
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

typedef struct _GstElement GstElement;

namespace ui {

class VideoSurface;

// Result codes the engine tests for.
constexpr qint32 S_OK = 0;
constexpr qint32 E_FAIL = qint32(0x80004005u);
constexpr qint32 E_INVALIDARG = qint32(0x80070057u);

enum class TimeFormat { MediaTime, Frame }; // MediaTime counts 100-ns units

// The file-playback graph. "Active" means the graph exists; every operation on an inactive
// graph fails without effect.
class IFilterGraph {
public:
    virtual ~IFilterGraph() = default;

    virtual bool isActive() const = 0;
    virtual void activate() = 0;
    // Removes every filter; the graph stays active.
    virtual void clear() = 0;
    virtual void release() = 0;
    virtual void attachSurface(VideoSurface* surface) = 0;

    // Builds the graph for a file and prerolls it; false when it cannot be played.
    virtual bool renderFile(const QString& path) = 0;
    // False when the graph has no video to describe (no basic-video interface).
    virtual bool basicVideo(int& width, int& height, int& bitRate) const = 0;
    virtual bool hasFilter(const QString& name) const = 0;
    // The graph's own pipeline, for walking and looking up its elements; null when the graph
    // is not built on one.
    virtual GstElement* pipelineElement() const { return nullptr; }

    virtual bool run() = 0;
    virtual bool pause() = 0;
    virtual bool stop() = 0; // keeps the graph built and the position

    // Positions and durations are in the current time format.
    virtual bool setTimeFormat(TimeFormat format) = 0;
    virtual bool duration(qint64& value) const = 0;
    virtual bool currentPosition(qint64& value) const = 0;
    // Absolute current position; the stop position stays untouched.
    virtual bool setPosition(qint64 value) = 0;
    virtual bool setRate(double rate) = 0;

    virtual bool hasBasicAudio() const = 0;
    virtual void setVolume(int hundredthsOfDb) = 0; // -10000 silence .. 0 full

    // The sample grabber keeps the last decoded frame as 24-bit RGB.
    virtual void addSampleGrabber() = 0;
    virtual QImage grabFrame() const = 0;

    // The file that follows the rendered one without a pause: when the current file runs out
    // the graph goes straight on into it and reports onNextStarted instead of completing.
    // An empty path queues nothing; rendering, clearing or releasing drops the queue.
    virtual void queueNext(const QString& path) = 0;

    std::function<void()> onGraphComplete; // end of stream
    // The queued file has taken over; positions and the duration are now the new file's.
    std::function<void()> onNextStarted;
};

// Outcome of rendering a DVD volume.
struct DvdRenderStatus {
    bool bDvdVolInvalid = false;
    bool bDvdVolUnknown = false; // no DVD-Video volume found where it was looked for
    bool bNoLine21In = true;
    bool bNoLine21Out = true;
    int iNumStreamsFailed = 0;
};

struct DvdTimeCode {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
};

struct DvdTitleInfo {
    double fieldRate = 50.0; // Hz: 50 PAL, 60 NTSC
    int width = 0;
    int height = 0;
    int chapters = 0;
    DvdTimeCode total;
    // One entry per subpicture stream of the title in stream order: its two-letter ISO 639
    // language code, empty for a stream that is not of the language type.
    QStringList subpictureLanguages;
};

enum class DvdRelativeButton { Upper, Lower, Left, Right };

// Where the navigator plays: enough to come back to the same picture later.
struct DvdPlaybackState {
    int title = 0; // 0: a menu
    int chapter = 0;
    qint64 time100ns = 0; // in the title
    int audioStream = 0;
    int subpictureStream = -1; // -1: none selected
    bool subpictureOn = false;
    int angle = 1;
};

// The DVD graph. Navigator commands never wait for the navigator: a command that meets a
// menu on a still frame must not stall the GUI thread.
class IDvdGraph {
public:
    virtual ~IDvdGraph() = default;

    virtual bool isActive() const = 0;
    virtual void release() = 0;
    virtual void attachSurface(VideoSurface* surface) = 0;

    // path: a device, a folder holding VIDEO_TS, the VIDEO_TS folder, an .ifo file in it or a
    // disc image; empty for the default drive. Creates the graph.
    virtual void renderDvdVideoVolume(const QString& path, DvdRenderStatus& status) = 0;
    virtual bool setDvdDirectory(const QString& path) = 0;
    virtual void setTimeCodeEvents(bool on) = 0;

    virtual bool run() = 0;
    virtual bool pause() = 0;
    virtual bool stop() = 0;
    virtual bool setPosition(qint64 value100ns) = 0;

    virtual qint32 playForwards(double speed) = 0;
    virtual qint32 playBackwards(double speed) = 0;
    virtual qint32 playAtTime(const DvdTimeCode& time) = 0;
    virtual qint32 playChapterInTitle(int title, int chapter) = 0;
    virtual qint32 playNextChapter() = 0;
    virtual qint32 playPrevChapter() = 0;
    virtual qint32 showRootMenu() = 0;
    virtual bool titleInfo(int title, DvdTitleInfo& info) const = 0;

    // Disc menu buttons. Points are in the picture's own pixels (the decoded frame's), not the
    // window's. Whether a button is under the point comes back through onMouseOver.
    virtual qint32 selectRelativeButton(DvdRelativeButton which) = 0;
    virtual qint32 activateButton() = 0;
    virtual qint32 selectAtPosition(QPoint picturePoint) = 0;
    virtual qint32 activateAtPosition(QPoint picturePoint) = 0;
    // index: the title's subpicture stream from 0.
    virtual qint32 selectSubpictureStream(int index) = 0;
    virtual qint32 setSubpictureState(bool on) = 0;

    virtual bool getState(DvdPlaybackState& state) const = 0;
    // Returns once the navigator plays at the state's title, chapter and time, or false when
    // it did not get there within timeoutMs. Serves the event loop while it waits.
    virtual bool setState(const DvdPlaybackState& state, int timeoutMs) = 0;

    virtual bool hasBasicAudio() const = 0;
    virtual void setVolume(int hundredthsOfDb) = 0;

    std::function<void()> onGraphComplete;
    std::function<void(int title)> onTitleChange;
    std::function<void(int chapter)> onChapterStart;
    std::function<void(const DvdTimeCode& time)> onCurrentTime; // about once a second
    // The mouse went onto a disc menu button (true) or off it (false).
    std::function<void(bool overButton)> onMouseOver;
};

// Frame rate and length of a file's first stream that has them.
class IMediaDetector {
public:
    virtual ~IMediaDetector() = default;
    // False when the file cannot be examined; the outputs are then untouched.
    virtual bool detect(const QString& path, double& frameRate, double& lengthSeconds) = 0;
};

} // namespace ui
