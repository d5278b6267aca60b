/*
 * Runs the video window: it owns a file graph, a DVD graph and a media detector, opens the current
 * part named by fcVideoOption, and drives play, pause, stop, seeks and speeds on whichever graph
 * FIsDvd selects. Every state change goes through SetPlayState, which starts or stops SeekTimer
 * and SlowReverseTimer, mutes during fast play and reports to OnPlayStateChange. Speeds the graph
 * does not play itself are emulated by those timers seeking on FSeekPosMs. A multi-part movie
 * advances through loadPart, either on end of stream or when the graph has moved into the file
 * queued by queueNextPart. VideoTimer refreshes the time text every second.
 */
#include "VideoForm.h"

#include <QGuiApplication>
#include <QScreen>

#include "fcUtil.h"
#include "fcVideoLoader.h"
#include "fcVideoMenu.h"
#include "fcVideoOption.h"
#include "platform/ShowMessage.h"
#include "engine/graph/DvdGraph.h"
#include "engine/graph/FilterGraph.h"
#include "engine/graph/MediaDetector.h"
#include "engine/graph/VideoSurface.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QTime>
#include <cmath>
#include <utility>

Q_LOGGING_CATEGORY(lcEngine, "tuvo.engine", QtInfoMsg) // debug lines on request

TfrmVideo* frmVideo = nullptr;
// Set by Play to the file graph once a sample grabber is in it; Close, DisconnectGraphs and the
// destructor clear it only while it still points at this window's graph.
ui::IFilterGraph* SampleGrabberGraph = nullptr;

namespace {

// Window size used when the medium has no picture and the window is not auto-hidden.
constexpr int AudioOnlyWidth = 450;
constexpr int AudioOnlyHeight = 300;
// The third frame-rate estimate looks this far into the medium (1000 s in 100-ns units);
// the graph stops at the end of a shorter one.
constexpr qint64 FrameProbePosition = 10'000'000'000;
// Slow reverse steps the paused picture back this often.
constexpr int SlowReverseStepMs = 200;

// Forward and reverse are the fast states: SetPlayState mutes and runs SeekTimer only in them.
bool isFast(int state) {
    return state == psForward || state == psReverse;
}

} // namespace

// An unknown state gives an empty name.
QString GetPlayStateName(int state) {
    switch (state) {
    case psStop:
        return QStringLiteral("Stop");
    case psPause:
        return QStringLiteral("Pause");
    case psPlay:
        return QStringLiteral("Play");
    case psForward:
        return QStringLiteral("Forward");
    case psReverse:
        return QStringLiteral("Reverse");
    case psClose:
        return QStringLiteral("Close");
    case psStep:
        return QStringLiteral("Step");
    case psSlowForward:
        return QStringLiteral("Slow");
    case psSlowReverse:
        return QStringLiteral("Slow reverse");
    }
    return QString();
}

// Frame count to 100-ns units, truncated: 50 frames at 25 fps give 50 x 400000 = 20,000,000 (2 s).
// A zero rate gives 0.
qint64 FrameToTime(double frame, double fps) {
    if (fps == 0)
        return 0;
    return qint64(std::trunc(frame * (10'000'000.0 / fps)));
}

std::uint32_t TimeToFrame(qint64 time100ns, double fps) {
    if (fps == 0)
        return 0;
    // Whole seconds and the millisecond remainder are converted and rounded separately: 2.5 s at
    // 25 fps gives 50 + nearbyint(12.5) = 50 + 12 = 62. A zero rate or a non-positive result gives
    // frame 0.
    const qint64 s = time100ns / 10'000'000;
    const qint64 ms = time100ns / 10'000;
    // nearbyint rounds halves to even under the default rounding mode.
    const double frame =
        std::nearbyint(double(s) * fps) + std::nearbyint(fps / 1000.0 * double(ms - 1000 * s));
    return frame <= 0 ? 0u : std::uint32_t(frame);
}

// Splits a 100-ns time into hours, minutes and whole seconds, each truncated: 37,230,000,000 is
// 3,723,000 ms, so 1 h, 2 min, 3 s; frames is set to 1 in every code.
ui::DvdTimeCode TimeToDvdTimeCode(qint64 time100ns) {
    const double ms = double(time100ns) / 10'000.0;
    ui::DvdTimeCode code;
    code.hours = int(std::trunc(ms / 3'600'000.0));
    code.minutes = int(std::trunc((ms - code.hours * 3'600'000.0) / 60'000.0));
    code.seconds =
        int(std::trunc((ms - code.hours * 3'600'000.0 - code.minutes * 60'000.0) / 1000.0));
    code.frames = 1;
    return code;
}

// The default set of graphs; the second constructor takes any other set, and the detector may be
// null since openFile and loadPart check it.
TEngineGraphs TEngineGraphs::gstreamer() {
    TEngineGraphs graphs;
    graphs.file = std::make_unique<ui::FilterGraph>();
    graphs.dvd = std::make_unique<ui::DvdGraph>();
    graphs.detector = std::make_unique<ui::MediaDetector>();
    return graphs;
}

TfrmVideo::TfrmVideo(QWidget* owner) : TfrmVideo(owner, TEngineGraphs::gstreamer()) {}

TfrmVideo::TfrmVideo(QWidget* owner, TEngineGraphs graphs)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), m_graphs(std::move(graphs)) {
    setWindowTitle(QStringLiteral("Video"));
    setMinimumSize(180, 150);
    // Default size 444 x 331, centred on the primary screen when there is one.
    resize(444, 331);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(444 / 2, 331 / 2));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);
    // Volume step and mute come from the saved options when they exist; otherwise FVolume and
    // FMuted keep their defaults.
    if (fcVideoOption) {
        FVolume = fcVideoOption->VolumeStep;
        FMuted = fcVideoOption->Muted;
    }

    FMainWindow = owner;
    // The surface fills the window (resizeEvent keeps it so) and stays hidden until a medium with
    // a picture opens; its paint and mouse callbacks are forwarded to this window.
    FDSVideoWindow = new ui::VideoSurface(this);
    FDSVideoWindow->setGeometry(rect());
    FDSVideoWindow->hide();
    FDSVideoWindow->onOverlay = [this](QPainter& canvas, const QRect& area) {
        FDSVideoWindowOverlayUpdate(canvas, area);
    };
    FDSVideoWindow->onMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        FDSVideoWindowMouseDown(b, s, x, y);
    };
    FDSVideoWindow->onMouseMove = [this](Qt::KeyboardModifiers s, int x, int y) {
        FDSVideoWindowMouseMove(s, x, y);
    };
    FDSVideoWindow->onMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        FDSVideoWindowMouseUp(b, s, x, y);
    };

    SeekTimer = new QTimer(this);
    SeekTimer->setInterval(1000);
    connect(SeekTimer, &QTimer::timeout, this, &TfrmVideo::SeekTimerTimer);
    VideoTimer = new QTimer(this);
    VideoTimer->setInterval(1000);
    connect(VideoTimer, &QTimer::timeout, this, &TfrmVideo::VideoTimerTimer);
    // VideoTimer runs from construction on, so the clock in the time text updates even without a
    // medium.
    VideoTimer->start();
    SlowReverseTimer = new QTimer(this);
    SlowReverseTimer->setInterval(SlowReverseStepMs);
    connect(SlowReverseTimer, &QTimer::timeout, this, &TfrmVideo::SlowReverseTimerTimer);

    // End of stream is handled after the bus callback has returned, so the graph that sent it
    // can be torn down by the part change.
    m_graphs.file->onGraphComplete = [this] {
        // With this as the context object, the queued call is dropped if the window has been
        // destroyed by then.
        QTimer::singleShot(0, this, [this] { FFilterGraphGraphComplete(); });
    };
    m_graphs.file->onNextStarted = [this] {
        QTimer::singleShot(0, this, [this] { FFilterGraphNextStarted(); });
    };
    // The DVD graph shares the file graph's end handler, so the end of a disc also leads to
    // FFilterGraphGraphComplete and the next part.
    m_graphs.dvd->onGraphComplete = m_graphs.file->onGraphComplete;
    CreateMenu();
    m_graphs.dvd->onTitleChange = [this](int title) { FDVDGraphDVDTitleChange(title); };
    m_graphs.dvd->onChapterStart = [this](int chapter) { FDVDGraphDVDChapterStart(chapter); };
    m_graphs.dvd->onCurrentTime = [this](const ui::DvdTimeCode& t) {
        FDVDGraphDVDCurrentHMSFTime(t);
    };
    m_graphs.dvd->onMouseOver = [this](bool over) { FDSVideoWindow->setHandCursor(over); };
}

TfrmVideo::~TfrmVideo() {
    // Stop then Close move the state to psClose and release the graphs while the callbacks can
    // still run; the globals are cleared only if they still point here.
    Stop();
    Close();
    if (SampleGrabberGraph == m_graphs.file.get())
        SampleGrabberGraph = nullptr;
    m_graphs.file->release();
    m_graphs.dvd->release();
    if (frmVideo == this)
        frmVideo = nullptr;
}

// Empties every outward callback, so no later event reaches the listener.
void TfrmVideo::DetachEvents() {
    OnPlayStateChange = {};
    OnWindowModeChange = {};
    OnVolumeChange = {};
    OnKeyDown = {};
    OnMenuCommand = {};
    OnChapterChange = {};
    OnSubtitleChange = {};
    OnBeforeLoadMedia = {};
    OnMediaOpened = {};
    OnFrameCaptured = {};
}

bool TfrmVideo::graphActive() const {
    // Only the graph selected by FIsDvd is asked; the state of the other one is ignored.
    return FIsDvd ? m_graphs.dvd->isActive() : m_graphs.file->isActive();
}

void TfrmVideo::SetFileName(const QString& path) {
    FFilePath = path;
    // Backslashes become slashes so QFileInfo finds the name in Windows-style paths too:
    // C:\Movies\a.mpg gives a.mpg.
    FFileName = QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
}

void TfrmVideo::SetPlayState(std::uint8_t state) {
    // FPrevState keeps the state being left; SeekTo reads it right after Pause to decide whether
    // to play again.
    FPrevState = FPlayState;
    FPlayState = state;
    if (isFast(state)) {
        // Mute is saved only when coming from a non-fast state, so going from forward to reverse
        // keeps the original mute for the return.
        if (!isFast(FPrevState))
            FSavedMute = FMuted;
        // The timer may have switched itself off in a speed the graph plays by itself (2 and
        // below), so every entry of a fast state starts it again.
        if (!SeekTimer->isActive())
            SeekTimer->start();
        SetMute(true);
    } else {
        // Leaving fast play stops SeekTimer and restores the saved mute; a change between two
        // non-fast states leaves mute alone.
        SeekTimer->stop();
        if (isFast(FPrevState))
            SetMute(FSavedMute);
    }
    // Slow reverse of files is driven by SlowReverseTimer; every other state, and DVD, stops it.
    if (state == psSlowReverse && !FIsDvd)
        SlowReverseTimer->start();
    else
        SlowReverseTimer->stop();
    WriteLog(QStringLiteral("fcVideo::SetPlayState (entered)-%1").arg(GetPlayStateName(state)));
    if (OnPlayStateChange)
        OnPlayStateChange(FPrevState, FPlayState);
    // OSD mode 2 is passed on as 5 on every state change; other modes are passed unchanged.
    SetOsdMode(FOsdMode == 2 ? 5 : FOsdMode);
    updateScreenSaverInhibit();
}

// ---- Opening ----------------------------------------------------------------------------

bool TfrmVideo::OpenMedia() {
    // Close comes first, and FHasVideo is cleared so openDvd or describeFile decides it afresh.
    Close();
    FHasVideo = false;
    const bool ok = FIsDvd ? openDvd() : openFile();
    if (!ok)
        return false;
    showOpened();
    return true;
}

void TfrmVideo::showOpened() {
    // With a picture the window takes the video size, shows the surface and docks; audio-only
    // either hides the window (AutoHideVideo) or shows it at 450 x 300.
    if (FHasVideo) {
        if (FVideoWidth > 0 && FVideoHeight > 0)
            resize(FVideoWidth, FVideoHeight);
        show();
        FDSVideoWindow->show();
        DockToMainWindow();
    } else if (fcVideoOption && fcVideoOption->AutoHideVideo) {
        hide();
    } else {
        resize(AudioOnlyWidth, AudioOnlyHeight);
        show();
        DockToMainWindow();
    }
    if (OnMediaOpened)
        OnMediaOpened(true);
}

bool TfrmVideo::openDvd() {
    ui::IDvdGraph& dvd = *m_graphs.dvd;
    // The DVD graph is released and rebuilt on every open; the disc state is reset to chapter 1,
    // title 0, no subpicture (-1), every language entry -1 and normal rate.
    dvd.release();
    dvd.attachSurface(FDSVideoWindow);
    dvd.renderDvdVideoVolume(FFilePath, FDvdRenderStatus);
    dvd.setTimeCodeEvents(true);
    FHasVideo = true;
    SetVolume(FVolume);
    FSubtitleStart = FSubtitleStop = 0;
    FSubtitleLines.clear();
    FChapter = 1;
    FDvdTitle = 0;
    FDvdSubpicture = -1;
    FDvdLanguages.fill(-1);
    FRate = 1.0;
    return true;
}

bool TfrmVideo::openFile() {
    // The detector and the graph open the file on this thread: a pipe would hold it until a
    // writer came, and a folder or device is no medium.
    if (const TMediaPathKind kind = MediaPathKindOf(FFilePath);
        kind == TMediaPathKind::Folder || kind == TMediaPathKind::Special) {
        WriteLog(QStringLiteral("OpenMedia: not a media file %1").arg(FFilePath));
        return false;
    }
    // The detector fills FFrameRate and FLength (seconds) when there is one; describeFile and
    // estimateFrameRate fall back on them.
    if (m_graphs.detector)
        m_graphs.detector->detect(FFilePath, FFrameRate, FLength);

    ui::IFilterGraph& graph = *m_graphs.file;
    // The graph is activated only if needed, then cleared and given the surface before rendering.
    if (!graph.isActive())
        graph.activate();
    graph.clear();
    graph.attachSurface(FDSVideoWindow);
    if (!graph.renderFile(FFilePath)) {
        WriteLog(QStringLiteral("OpenMedia: cannot render %1").arg(FFilePath));
        // No half-built graph stays behind: Play would otherwise run an empty one.
        graph.release();
        return false;
    }
    // probe true lets estimateFrameRate seek into the file for a rate.
    describeFile(true);
    return true;
}

void TfrmVideo::describeFile(bool probe) {
    ui::IFilterGraph& graph = *m_graphs.file;
    int width = 0, height = 0, bitRate = 0;
    // Size and bit rate are taken only when the graph reports basic video; FHasVideo further needs
    // a filter named Video Renderer.
    if (graph.basicVideo(width, height, bitRate)) {
        FVideoWidth = width;
        FVideoHeight = height;
        FBitRate = bitRate;
        FHasVideo = graph.hasFilter(QStringLiteral("Video Renderer"));
    }
    if (!FHasVideo)
        FDSVideoWindow->hide();

    qint64 duration = 0;
    // The duration is read in media time (100 ns); failure leaves 0, and an FLength of 90.5 s then
    // gives 905,000,000.
    FDuration =
        graph.setTimeFormat(ui::TimeFormat::MediaTime) && graph.duration(duration) ? duration : 0;
    // Some parsers learn the length only while playing; the detector's length stands in.
    if (FDuration <= 0 && FLength > 0)
        FDuration = qint64(FLength * 10'000'000.0);
    estimateFrameRate(probe);
    // estimateFrameRate may leave the frame format set, so media time is set again for later
    // position calls.
    graph.setTimeFormat(ui::TimeFormat::MediaTime);

    SetVolume(FVolume);
    FSubtitleStart = FSubtitleStop = 0;
    FSubtitleLines.clear();
    // FFrameOffset sums the frames of parts 1 .. CurrentPart - 1, never past MaxTableEntries: in
    // part 3 it is Parts[1] plus Parts[2], placing this part within the whole movie's frame count.
    FFrameOffset = 0;
    if (fcVideoOption) {
        for (unsigned i = 1; i < fcVideoOption->CurrentPart && i <= unsigned(MaxTableEntries); ++i)
            FFrameOffset += fcVideoOption->Parts[i].PartFrames;
    }
    FRate = 1.0;

    if (fcVideoOption) {
        // Only 16:9, 4:3 and 2.35:1 (with comma or point) set the aspect; another text leaves
        // FAspectX/Y as they were (hideEvent resets them to 0), and SetAspectMode(4, ...) runs
        // only with an aspect set.
        const QString aspect = fcVideoOption->AspectRatioText.trimmed();
        if (aspect == QLatin1String("16:9"))
            FAspectX = 16, FAspectY = 9;
        else if (aspect == QLatin1String("4:3"))
            FAspectX = 4, FAspectY = 3;
        else if (aspect == QLatin1String("2,35:1") || aspect == QLatin1String("2.35:1"))
            FAspectX = 235, FAspectY = 100;
        if (FAspectX > 0)
            SetAspectMode(4, FAspectX, FAspectY);
    }
    queueNextPart();
}

void TfrmVideo::queueNextPart() {
    // The queue is cleared first, so DVD, missing options or an inactive graph leave nothing
    // queued.
    m_queuedPath.clear();
    if (FIsDvd || !fcVideoOption || !m_graphs.file->isActive())
        return;
    const TfcVideoOption& o = *fcVideoOption;
    // Past the last part, repeat mode 1 gives 0 (nothing queued) and other modes wrap to 1: with 3
    // parts and part 3 playing, next is 1 unless the mode is 1. A one-part movie gives next ==
    // CurrentPart, which is not queued.
    unsigned next = o.CurrentPart + 1;
    if (next > unsigned(qMax(0, o.PartCount)))
        next = FRepeatMode == 1 ? 0 : 1; // "Play once" stops after the last part
    // The queue only saves the pause; the part change itself still runs in LoadMedia, which
    // falls back to opening the part when the main window picks another file for it.
    if (next >= 1 && next != o.CurrentPart && next <= unsigned(MaxTableEntries))
        m_queuedPath = o.Parts[next].PartPath;
    // An empty path is handed on as well, so the graph drops any file queued earlier.
    m_graphs.file->queueNext(m_queuedPath);
}

void TfrmVideo::SetRepeatMode(int mode) {
    // The queue depends on the repeat mode, so it is rebuilt at once.
    FRepeatMode = mode;
    queueNextPart();
}

void TfrmVideo::estimateFrameRate(bool probe) {
    ui::IFilterGraph& graph = *m_graphs.file;
    // Second estimate: the duration in frames over the duration in seconds; 2250 frames over
    // 900,000,000 (90 s) give 25 fps. Runs only while the rate is below 1.
    if (FFrameRate < 1) {
        qint64 frames = 0;
        if (!graph.setTimeFormat(ui::TimeFormat::Frame) || !graph.duration(frames))
            frames = 0;
        if (frames > 0 && FDuration > 0)
            FFrameRate = double(frames) / (double(FDuration) / 10'000'000.0);
    }
    if (FFrameRate < 1 && probe) {
        // Third estimate: frames counted up to a point far into the medium (the graph stops
        // at its end) over the time of that point. The picture goes back to the start.
        graph.setTimeFormat(ui::TimeFormat::MediaTime);
        qint64 reached = 0;
        qint64 frames = 0;
        if (graph.setPosition(FrameProbePosition) && graph.currentPosition(reached) &&
            graph.setTimeFormat(ui::TimeFormat::Frame) && graph.currentPosition(frames) &&
            frames > 0 && reached > 0)
            FFrameRate = double(frames) / (double(reached) / 10'000'000.0);
        graph.setTimeFormat(ui::TimeFormat::MediaTime);
        graph.setPosition(0);
    }
}

// ---- Transport --------------------------------------------------------------------------

void TfrmVideo::setTransportVisible(bool visible) {
    // QPointer skips controls already destroyed.
    for (const QPointer<QWidget>& control : FTransportControls) {
        if (control)
            control->setVisible(visible);
    }
}

void TfrmVideo::Play() {
    // Every Play resets the rate to 1.
    FRate = 1.0;
    if (FPlayState == psStop || FPlayState == psClose) {
        if (!graphActive()) {
            if (!OpenMedia())
                return;
        } else if (FIsDvd) {
            m_graphs.dvd->setPosition(0);
        } else {
            // A graph that has just prerolled sits at its start already; seeking there again
            // would open with the gap many program streams carry before their first frame.
            qint64 at = -1;
            if (!m_graphs.file->currentPosition(at) || at != 0)
                m_graphs.file->setPosition(0);
        }
    }
    if (FIsDvd && m_graphs.dvd->isActive()) {
        m_graphs.dvd->playForwards(1.0);
        m_graphs.dvd->run();
    } else if (!FIsDvd && m_graphs.file->isActive()) {
        // A sample grabber is added and published through SampleGrabberGraph on each Play; the
        // rate is set back to 1 after run, since fast modes may have changed it.
        m_graphs.file->addSampleGrabber();
        SampleGrabberGraph = m_graphs.file.get();
        m_graphs.file->run();
        m_graphs.file->setRate(1.0);
    }
    // SetPlayState stops SeekTimer and SlowReverseTimer and restores the mute that fast play
    // changed.
    SetPlayState(psPlay);
    setTransportVisible(true);
}

void TfrmVideo::Pause() {
    if (!graphActive())
        return;
    // The state changes before the graph pauses, so the timers stop first and FPrevState records
    // the state paused from.
    SetPlayState(psPause);
    if (FIsDvd)
        m_graphs.dvd->pause();
    else
        m_graphs.file->pause();
}

void TfrmVideo::Stop() {
    WriteLog(QStringLiteral("Stop entered"));
    if (graphActive()) {
        SetPlayState(psStop);
        if (FIsDvd)
            m_graphs.dvd->stop();
        else
            m_graphs.file->stop();
        setTransportVisible(false);
    }
    // The time text goes back to the clock even when no graph is active.
    FTimeMode = 0;
}

void TfrmVideo::Close() {
    WriteLog(QStringLiteral("Close entered"));
    if (graphActive()) {
        // psClose is reported before both graphs are released and the last frame is cleared.
        SetPlayState(psClose);
        m_graphs.dvd->release();
        if (SampleGrabberGraph == m_graphs.file.get())
            SampleGrabberGraph = nullptr;
        m_graphs.file->clear();
        m_graphs.file->release();
        FDSVideoWindow->clearFrame();
    }
    FTimeMode = 0;
}

// Releases the graphs and zeroes duration, position and the picture flag without changing the play
// state or calling any callback.
void TfrmVideo::DisconnectGraphs() {
    if (SampleGrabberGraph == m_graphs.file.get())
        SampleGrabberGraph = nullptr;
    m_graphs.file->release();
    m_graphs.dvd->release();
    FDuration = 0;
    FPosition = 0;
    FHasVideo = false;
}

void TfrmVideo::resumeState(std::uint8_t state, double rate) {
    // Reapplies, after Play, the state saved before a part change: pause, step, forward and
    // reverse are restored, forward and reverse at the saved rate; any other state stays playing.
    switch (state) {
    case psPause:
        Pause();
        break;
    case psStep:
        PlaySlow();
        break;
    case psForward:
        PlayForward(rate);
        break;
    case psReverse:
        PlayReverse(rate);
        break;
    default:
        break;
    }
}

// part is in and out, the part loaded after any change; wrapped tells whether the count went back
// to part 1.
void TfrmVideo::LoadMedia(unsigned& part, bool& wrapped) {
    loadPart(part, wrapped, QString());
}

void TfrmVideo::loadPart(unsigned& part, bool& wrapped, const QString& joinedPath) {
    WriteLog(QStringLiteral("LoadMedia entered"));
    const bool joined = !joinedPath.isEmpty();
    wrapped = false;
    // State and rate are read before any Stop or Close changes them, so resumeState can bring them
    // back.
    const std::uint8_t state = FPlayState;
    const double rate = FRate;
    if (!fcVideoOption)
        return;
    TfcVideoOption& o = *fcVideoOption;
    const unsigned count = unsigned(qMax(0, o.PartCount));
    // Asking for the part already open does nothing.
    if (part == o.CurrentPart && part >= 1 && part <= count)
        return;
    // Past the last part in repeat mode 1 the movie stops at part 1 instead of playing on.
    if (part > count && FRepeatMode == 1) {
        part = 1;
        wrapped = true;
        // The graph went on into a file queued before "Play once" was chosen: back to the
        // last part, stopped, as if it had ended.
        if (joined)
            OpenMedia();
        Stop();
        // A movie that has ended stands at its start again, as the main window's playlist
        // advance expects of a stopped medium (the graph itself would stay at its end).
        if (!FIsDvd && m_graphs.file->isActive())
            m_graphs.file->setPosition(0);
        return;
    }
    // Otherwise part 0 is raised to 1 and a part past the end wraps to 1 with wrapped set.
    if (part < 1)
        part = 1;
    if (part > count) {
        part = 1;
        wrapped = true;
    }
    // A joined part keeps its graph playing: closing it would bring the pause back.
    if (!joined)
        Close();
    // The new part and a subtitle cursor of 0 are stored before OnBeforeLoadMedia, which may
    // change the part (never below 1) or abort.
    o.CurrentPart = part;
    o.SubtitleCursor = 0;
    if (OnBeforeLoadMedia) {
        int requested = int(part);
        bool abort = false;
        OnBeforeLoadMedia(requested, wrapped, abort);
        part = unsigned(qMax(1, requested));
        if (abort) {
            if (joined)
                Close();
            return;
        }
    }
    // When FFilePath is the file the graph already moved into, the graph is kept: the detector and
    // describeFile run without the probe, which would seek, and the window is shown again.
    if (joined && FFilePath == joinedPath) {
        if (m_graphs.detector)
            m_graphs.detector->detect(FFilePath, FFrameRate, FLength);
        FHasVideo = false;
        describeFile(false);
        showOpened();
    } else {
        // Otherwise the part is opened from scratch; a failed open ends here without Play.
        Stop();
        Close();
        if (!OpenMedia())
            return;
    }
    // Play then resumeState bring the saved state back on the new part.
    Play();
    resumeState(state, rate);
}

void TfrmVideo::FFilterGraphGraphComplete() {
    WriteLog(QStringLiteral("FFilterGraphGraphComplete entered"));
    // End of stream asks for the next part; loadPart wraps or stops past the last one by the
    // repeat mode.
    unsigned part = (fcVideoOption ? fcVideoOption->CurrentPart : 0) + 1;
    bool wrapped = true;
    LoadMedia(part, wrapped);
}

void TfrmVideo::FFilterGraphNextStarted() {
    WriteLog(QStringLiteral("FFilterGraphNextStarted entered"));
    // The queued path is taken and cleared at once, so a repeated signal finds it empty and
    // returns.
    const QString joined = std::exchange(m_queuedPath, QString());
    if (joined.isEmpty())
        return;
    unsigned part = (fcVideoOption ? fcVideoOption->CurrentPart : 0) + 1;
    bool wrapped = true;
    loadPart(part, wrapped, joined);
}

void TfrmVideo::VideoTimerTimer() {
    const QString clock =
        QTime::currentTime().toString(QLocale::system().timeFormat(QLocale::LongFormat));
    // Time modes: 0 clock, 1 total, 2 elapsed, 3 remaining. Stopped or closed always shows the
    // clock.
    if (FPlayState == psStop || FPlayState == psClose) {
        FTimeText = clock;
    } else if (fcVideoOption && fcVideoOption->TotalFrames != 0) {
        // With TotalFrames the times cover the whole movie: an FFrameOffset of 2500 at 25 fps adds
        // 100 s to the elapsed time and takes it from the remaining time.
        const qint64 offset = FrameToTime(FFrameOffset, FFrameRate);
        const qint64 total = FrameToTime(fcVideoOption->TotalFrames, FFrameRate);
        switch (FTimeMode) {
        case 1:
            FTimeText = FormatTime100ns(total);
            break;
        case 2:
            FTimeText = FormatTime100ns(offset + GetPosition());
            break;
        case 3:
            FTimeText = FormatTime100ns(total - offset - GetPosition());
            break;
        default:
            FTimeText = clock;
            break;
        }
    } else {
        switch (FTimeMode) {
        case 1:
            FTimeText = FormatTime100ns(FDuration);
            break;
        case 2:
            FTimeText = FormatTime100ns(GetPosition());
            break;
        case 3:
            FTimeText = FormatTime100ns(FDuration - GetPosition());
            break;
        default:
            FTimeText = clock;
            break;
        }
    }
    // The OSD countdown drops by one per tick, once a second, down to 0.
    if (FOsdCountdown > 0)
        --FOsdCountdown;
}

// ---- Volume -----------------------------------------------------------------------------

// Volume and mute act on the graph of the current mode, DVD included.
void TfrmVideo::applyVolume(int step) {
    // step must lie in 0..14, the range SetVolume bounds FVolume to, since it indexes VolumeTable.
    if (FIsDvd) {
        if (m_graphs.dvd->hasBasicAudio())
            m_graphs.dvd->setVolume(VolumeTable[step]);
    } else if (m_graphs.file->hasBasicAudio()) {
        m_graphs.file->setVolume(VolumeTable[step]);
    }
}

void TfrmVideo::SetVolume(int step) {
    // Out-of-range steps are clamped: 20 becomes 14, -3 becomes 0. While muted the step is only
    // stored, and applied when mute ends.
    FVolume = qBound(0, step, 14);
    if (!FMuted)
        applyVolume(FVolume);
    if (OnVolumeChange)
        OnVolumeChange(FVolume);
    if (fcVideoOption)
        fcVideoOption->VolumeStep = FVolume;
}

void TfrmVideo::SetMute(bool on) {
    FMuted = on;
    // Muting applies step 0 but keeps FVolume, so unmuting restores the level; OnVolumeChange
    // receives the unchanged step.
    applyVolume(on ? 0 : FVolume);
    if (OnVolumeChange)
        OnVolumeChange(FVolume);
    if (fcVideoOption)
        fcVideoOption->Muted = on;
}

void TfrmVideo::LoadCdLibrary() {
    // Loaded on request and never called; the handle lives as long as the window.
    if (!FCdLibrary) {
        FCdLibrary = std::make_unique<QLibrary>(QStringLiteral("wmpcd.dll"));
        // A failed load is logged and the object kept, so later calls do not try again.
        if (!FCdLibrary->load())
            WriteLog(QStringLiteral("LoadCdLibrary: %1").arg(FCdLibrary->errorString()));
    }
}

// ---- Positions --------------------------------------------------------------------------

qint64 TfrmVideo::GetPosition() {
    // For files the position is read fresh, 0 without an active graph; for DVD the last stored
    // FPosition is returned.
    if (!FIsDvd) {
        FPosition = 0;
        qint64 position = 0;
        if (m_graphs.file->isActive() && m_graphs.file->currentPosition(position))
            FPosition = position;
    }
    return FPosition;
}

double TfrmVideo::GetPositionMs() {
    FPositionMs = 0;
    qint64 position = 0;
    // Integer division truncates to whole milliseconds before the conversion: 12,345,678 gives
    // 1234.
    if (!FIsDvd && m_graphs.file->isActive() && m_graphs.file->currentPosition(position))
        FPositionMs = double(position / 10'000);
    return FPositionMs;
}

std::uint32_t TfrmVideo::GetCurrentFrame() {
    FCurrentFrame = 0;
    qint64 position = 0;
    if (!FIsDvd && m_graphs.file->isActive() && m_graphs.file->currentPosition(position))
        FCurrentFrame = TimeToFrame(position, FFrameRate);
    return FCurrentFrame;
}

void TfrmVideo::SeekTo(qint64 position) {
    FPosition = position;
    // DVD seeks play at the time code; only E_INVALIDARG is shown, as its hexadecimal value.
    if (FIsDvd) {
        if (!m_graphs.dvd->isActive())
            return;
        m_graphs.dvd->setTimeCodeEvents(true);
        const qint32 result = m_graphs.dvd->playAtTime(TimeToDvdTimeCode(position));
        if (result == ui::E_INVALIDARG)
            platform::ShowMessage(
                QStringLiteral("SeekResult=%1").arg(QString::number(quint32(result), 16)));
        return;
    }
    if (!m_graphs.file->isActive())
        return;
    // After Pause, FPrevState holds the state before the seek: play, fast and step states resume
    // through Play at rate 1, while pause, the slow states and stop stay paused.
    Pause();
    m_graphs.file->setPosition(position);
    if (FPrevState == psPlay || isFast(FPrevState) || FPrevState == psStep)
        Play();
}

void TfrmVideo::SeekToFrame(std::uint32_t frame) {
    // State and rate are saved first, as LoadMedia and the restore below change them.
    const std::uint8_t state = FPlayState;
    const double rate = FRate;
    if (FIsDvd) {
        // For DVD only the frame number is stored; nothing seeks.
        FCurrentFrame = frame;
        return;
    }
    if (!m_graphs.file->isActive())
        return;
    if (fcVideoOption && fcVideoOption->TotalFrames != 0) {
        // GetMediaFromFrame picks the part holding the global frame, and LoadMedia does nothing
        // when it is the current one. The frame is then made local: offset 2500 and frame 3000
        // give 500, at 25 fps position 20,000,000.
        unsigned part = unsigned(qMax(0, fcVideoOption->GetMediaFromFrame(frame)));
        bool wrapped = false;
        LoadMedia(part, wrapped);
        const std::uint32_t local = frame - std::uint32_t(qMax(0, FFrameOffset));
        m_graphs.file->setPosition(FrameToTime(local, FFrameRate));
        FCurrentFrame = local;
    } else {
        m_graphs.file->setPosition(FrameToTime(frame, FFrameRate));
        FCurrentFrame = frame;
    }
    // The saved state is put back; any state not listed, stop included, ends in Play.
    switch (state) {
    case psPause:
        Pause();
        break;
    case psForward:
        PlayForward(rate);
        break;
    case psReverse:
        PlayReverse(rate);
        break;
    case psStep:
        PlaySlow();
        break;
    case psSlowForward:
        PlaySlowForward(rate);
        break;
    case psSlowReverse:
        PlaySlowReverse(rate);
        break;
    default:
        Play();
        break;
    }
}

// ---- Speeds -----------------------------------------------------------------------------

void TfrmVideo::PlayForward(double speed) {
    speed = std::fabs(speed);
    if (FIsDvd && m_graphs.dvd->isActive()) {
        FRate = speed;
        m_graphs.dvd->playForwards(speed);
    } else if (!FIsDvd && m_graphs.file->isActive()) {
        FRate = speed;
        // Above 2 the graph plays at normal rate and SeekTimer jumps ahead once a second.
        if (speed > 2) {
            m_graphs.file->setRate(1.0);
            FSeekPosMs = GetPositionMs();
            // FSeekPosMs starts at the current position, and SeekTimerTimer moves it on from
            // there.
            FSeekTarget = 0;
        } else {
            // Speeds up to 2 are set on the graph; SeekTimer stops itself at its next tick through
            // its rate check.
            m_graphs.file->setRate(speed);
        }
    }
    SetPlayState(psForward);
}

void TfrmVideo::PlayReverse(double speed) {
    speed = std::fabs(speed);
    if (FIsDvd && m_graphs.dvd->isActive()) {
        FRate = speed;
        m_graphs.dvd->playBackwards(speed);
    } else if (!FIsDvd && m_graphs.file->isActive()) {
        // Program streams refuse negative rates; reverse is always emulated by SeekTimer.
        FRate = -speed;
        m_graphs.file->setRate(1.0);
        FSeekPosMs = GetPositionMs();
        FSeekTarget = 0;
    }
    SetPlayState(psReverse);
}

// The step state plays at half speed; SetPlayState keeps SeekTimer stopped in it.
void TfrmVideo::PlaySlow() {
    if (!FIsDvd && m_graphs.file->isActive()) {
        FRate = 0.5;
        m_graphs.file->setRate(0.5);
        FSeekPosMs = GetPositionMs();
        FSeekTarget = 0;
    } else if (FIsDvd && m_graphs.dvd->isActive()) {
        FRate = 0.5;
        m_graphs.dvd->playForwards(0.5);
    }
    SetPlayState(psStep);
}

void TfrmVideo::PlaySlowForward(double speed) {
    speed = std::fabs(speed);
    if (FIsDvd && m_graphs.dvd->isActive()) {
        FRate = speed;
        m_graphs.dvd->playForwards(speed);
    } else if (!FIsDvd && m_graphs.file->isActive()) {
        FRate = speed;
        m_graphs.file->setRate(speed);
    }
    SetPlayState(psSlowForward);
}

// Files: the graph holds still (paused at rate 1) and SlowReverseTimer moves the picture back
// by |speed| x its interval on every tick, so the picture runs backwards at |speed| times
// real time. DVD: the navigator plays backwards at that speed where the disc allows it.
void TfrmVideo::PlaySlowReverse(double speed) {
    speed = std::fabs(speed);
    FRate = speed;
    if (FIsDvd && m_graphs.dvd->isActive()) {
        m_graphs.dvd->playBackwards(speed);
    } else if (!FIsDvd && m_graphs.file->isActive()) {
        m_graphs.file->setRate(1.0);
        FSeekPosMs = GetPositionMs();
        FSeekTarget = 0;
        m_graphs.file->pause();
    }
    SetPlayState(psSlowReverse);
}

void TfrmVideo::SlowReverseTimerTimer() {
    // The timer stops itself once the state, the mode or the graph no longer fits.
    if (FIsDvd || FPlayState != psSlowReverse || !m_graphs.file->isActive()) {
        SlowReverseTimer->stop();
        return;
    }
    FSeeking = true;
    // Each tick moves back FRate x 200 ms: at speed 0.5 that is 100 ms per 200 ms tick.
    FSeekPosMs -= FRate * SlowReverseStepMs;
    FSeekTarget = qint64(std::trunc(FSeekPosMs * 10'000));
    if (FSeekTarget < 0) {
        const unsigned current = fcVideoOption ? fcVideoOption->CurrentPart : 0;
        // Before the start of part 1, or without options, the picture goes to 0 and normal play.
        if (current <= 1) {
            FSeekTarget = 0;
            m_graphs.file->setPosition(0);
            Play();
        } else {
            // Otherwise the part before is loaded; its Play stops this timer, so PlaySlowReverse
            // starts it again at the saved rate, 1 s before that part's end.
            const double rate = FRate;
            unsigned part = current - 1;
            bool wrapped = true;
            LoadMedia(part, wrapped);
            PlaySlowReverse(rate);
            FSeekPosMs = std::trunc(double(FDuration) / 10'000 - 1000);
            FSeekTarget = qint64(std::trunc(FSeekPosMs * 10'000));
            m_graphs.file->setPosition(FSeekTarget);
        }
    } else {
        m_graphs.file->setPosition(FSeekTarget);
    }
    FSeeking = false;
}

void TfrmVideo::SeekTimerTimer() {
    WriteLog(QStringLiteral("SeekTimerTimer entered"));
    // Stops when not fast, when the rate is one the graph plays itself (0 to 2), at or past the
    // end, or without an active file graph.
    if (FIsDvd || !isFast(FPlayState) || !(FRate > 2 || FRate < 0) || FSeekTarget >= FDuration ||
        !m_graphs.file->isActive()) {
        SeekTimer->stop();
        return;
    }
    FSeeking = true;
    // Each second moves FSeekPosMs by FRate x 1000 ms: at 8, from 10,000 to 18,000 ms; at -4, back
    // 4000 ms.
    FSeekPosMs += FRate * 1000;
    FSeekTarget = qint64(std::trunc(FSeekPosMs * 10'000));
    if (FSeekTarget < 0) {
        const unsigned current = fcVideoOption ? fcVideoOption->CurrentPart : 0;
        // Reverse past the start of part 1 ends in normal play at 0.
        if (current <= 1) {
            SeekTimer->stop();
            FSeekTarget = 0;
            m_graphs.file->setPosition(0);
            Play();
        } else {
            unsigned part = current - 1;
            bool wrapped = true;
            LoadMedia(part, wrapped);
            // Reverse goes on |rate| + 2 s before the end of the part before.
            FSeekPosMs = std::trunc(double(FDuration) / 10'000 + (FRate - 2) * 1000);
            // With FRate -4 the target is the end less 6000 ms; LoadMedia's resumeState has
            // already restarted reverse at that rate.
            FSeekTarget = qint64(std::trunc(FSeekPosMs * 10'000));
            m_graphs.file->setPosition(FSeekTarget);
        }
    } else if (FSeekTarget >= FDuration && hasNextPart()) {
        // Fast play runs on into the next part as reverse runs back into the one before: by
        // a part change, never by a seek to the very end of a file whose graph may have
        // handed the next part over already (such a graph does not always come back).
        unsigned part = fcVideoOption->CurrentPart + 1;
        bool wrapped = false;
        LoadMedia(part, wrapped);
    } else {
        // Clamped to the end; the next tick then finds FSeekTarget >= FDuration and stops the
        // timer.
        if (FSeekTarget > FDuration)
            FSeekTarget = FDuration;
        m_graphs.file->setPosition(FSeekTarget);
    }
    FSeeking = false;
}

// True only for parts 1 .. PartCount - 1, so the last part has no next.
bool TfrmVideo::hasNextPart() const {
    return fcVideoOption && fcVideoOption->CurrentPart >= 1 &&
           fcVideoOption->CurrentPart < unsigned(qMax(0, fcVideoOption->PartCount));
}

// ---- Window -----------------------------------------------------------------------------

void TfrmVideo::keyPressEvent(QKeyEvent* event) {
    // OnKeyDown, when set, takes every key and the base class sees none.
    if (OnKeyDown)
        OnKeyDown(event->key(), event->modifiers());
    else
        QWidget::keyPressEvent(event);
}

void TfrmVideo::closeEvent(QCloseEvent* event) {
    // Closing the video window only hides it; the main window owns its life.
    event->ignore();
    hide();
}

void TfrmVideo::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The surface shows only for media with a picture; the window docks to the main window on
    // every show.
    if (FHasVideo)
        FDSVideoWindow->show();
    DockToMainWindow();
}

void TfrmVideo::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    FDSVideoWindow->hide();
    FAspectX = FAspectY = 0; // back to keeping the picture's own aspect
    SetAspectMode(0);
}

void TfrmVideo::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The surface always covers the whole window.
    FDSVideoWindow->setGeometry(rect());
}
