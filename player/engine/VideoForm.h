#pragma once
// The video window: owner of the playback graphs and of the play-state machine. It reports
// to the main window only through the event members below; an unset event is skipped.
// Everything here runs on the GUI thread.
#include "engine/graph/PlaybackGraph.h"

#include <QLibrary>
#include <QLoggingCategory>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcEngine)

namespace ui {
class VideoSurface;
}
class QPainter;
class TfcVideoMenu;

// Play state byte. 7 and 8 are the slow speeds below normal.
enum TPlayState : std::uint8_t {
    psStop = 0,
    psPause = 1,
    psPlay = 2,
    psForward = 3,
    psReverse = 4,
    psClose = 5,
    psStep = 6,
    psSlowForward = 7,
    psSlowReverse = 8,
};

QString GetPlayStateName(int state);

// Volume step 0..14 -> hundredths of a decibel.
constexpr std::array<int, 15> VolumeTable = {-10000, -4096, -2048, -1024, -512, -256, -128, -64,
                                             -32,    -16,   -8,    -4,    -2,   -1,   0};

// Frame <-> time through the frame rate; fps 0 gives 0 both ways.
qint64 FrameToTime(double frame, double fps); // -> 100-ns units
std::uint32_t TimeToFrame(qint64 time100ns, double fps);
ui::DvdTimeCode TimeToDvdTimeCode(qint64 time100ns);

// The graphs a video window plays through. The default is the GStreamer set; tests hand in
// scripted ones.
struct TEngineGraphs {
    std::unique_ptr<ui::IFilterGraph> file;
    std::unique_ptr<ui::IDvdGraph> dvd;
    std::unique_ptr<ui::IMediaDetector> detector; // null: no detector on this system
    static TEngineGraphs gstreamer();
};

class TfrmVideo : public QWidget {
    Q_OBJECT
public:
    explicit TfrmVideo(QWidget* owner = nullptr);
    TfrmVideo(QWidget* owner, TEngineGraphs graphs);
    ~TfrmVideo() override;

    // --- events (set by the main window) ----------------------------------------------
    std::function<void(int oldState, int newState)> OnPlayStateChange;
    std::function<void(int windowMode)> OnWindowModeChange;
    std::function<void(int volumeStep)> OnVolumeChange;
    std::function<void(int key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void(const QString& command, const QString& caption)> OnMenuCommand;
    std::function<void(int chapter)> OnChapterChange;
    std::function<void(int subtitleIndex)> OnSubtitleChange; // -1 = off
    // Setting abort stops LoadMedia; playback then stays closed.
    std::function<void(int& part, bool& wrapped, bool& abort)> OnBeforeLoadMedia;
    std::function<void(bool success)> OnMediaOpened;
    // Unsets every event above: the window reports to nobody from then on.
    void DetachEvents();

    // --- playback fields ------------------------------------------------------------------
    bool FIsDvd = false;
    std::uint8_t FPlayState = psClose;
    std::uint8_t FPrevState = psClose;
    double FRate = 1.0;  // speed factor; negative while reverse is emulated
    int FRepeatMode = 1; // 1 "Play once", 0 "Repeat all"
    QString FFilePath;   // DVD mode: empty = the default drive
    QString FFileName;   // bare file name of FFilePath
    QString FDisplayName;
    bool FHasVideo = false;
    int FVideoWidth = 0; // native picture size, pixels
    int FVideoHeight = 0;
    int FBitRate = 0;           // bits per second
    double FFrameRate = 0.0;    // frames per second
    double FLength = 0.0;       // seconds, as the media detector reports it
    qint64 FDuration = 0;       // 100-ns units
    qint64 FPosition = 0;       // 100-ns units
    int FFrameOffset = 0;       // frames of the parts before the current one
    std::uint8_t FTimeMode = 0; // 0 clock, 1 total, 2 elapsed, 3 remaining
    QString FTimeText;
    int FVolume = 0; // step 0..14
    bool FMuted = false;
    bool FSavedMute = false;   // mute that held when fast play began
    std::uint8_t FOsdMode = 2; // 2 off, 3 status and time, 4 full panel, 5 transient
    std::uint8_t FPrevOsdMode = 2; // mode the transient status returns to
    QRect FProgressRect;       // clickable progress bar of the full panel, surface coordinates
    std::uint8_t FMenuMode = 0; // on-screen menu shown; 0 none
    int FOsdCountdown = 0;     // seconds the transient status stays
    int FWindowMode = 0;       // size mode 0..7; 3 full screen
    int FPrevWindowMode = 0;   // mode before the last SetWindowMode
    QPointer<QWidget> FMainWindow; // the window this one docks above
    bool FDocking = false;     // placing itself above the main window
    bool FInMove = false;      // being placed, or moving the main window
    bool FMouseDown = false;   // left button held on the video surface
    bool FDragging = false;    // the press became a window drag
    int FPressX = 0;           // surface coordinates of the press
    int FPressY = 0;
    int FZoom = 0;             // 0..100
    int FAspectX = 0;          // custom aspect from a descriptor; 0 = keep the picture's
    int FAspectY = 0;

    // --- seeking fields -------------------------------------------------------------------
    double FSeekPosMs = 0.0; // emulated position, ms
    qint64 FSeekTarget = 0;  // 100-ns units
    bool FSeeking = false;   // a SeekTimer tick is repositioning the graph
    double FPositionMs = 0.0;
    std::uint32_t FCurrentFrame = 0;

    // --- DVD fields -----------------------------------------------------------------------
    int FChapter = 1;
    int FDvdTitle = 0;
    int FDvdSubpicture = -1; // subpicture stream selected last
    // Languages (QLocale::Language) of the title's language subpicture streams, packed from
    // index 0, -1 for the rest.
    std::array<int, 32> FDvdLanguages = filledLanguages();
    ui::DvdRenderStatus FDvdRenderStatus;

    // --- subtitle fields (kept by the subtitle code) --------------------------------------
    bool FSubtitlesLoaded = false;
    bool FSubtitleShown = false;
    int FShownSubtitle = -1;          // index into SubtitleFiles; -1 = off
    std::uint32_t FSubtitleStart = 0; // frame range of the entry found last
    std::uint32_t FSubtitleStop = 0;  // inclusive
    QStringList FSubtitleLines;

    QTimer* SeekTimer = nullptr;  // 1000 ms; runs in Forward and Reverse only
    QTimer* VideoTimer = nullptr; // 1000 ms
    std::unique_ptr<QLibrary> FCdLibrary;

    // --- session --------------------------------------------------------------------------
    void SetFileName(const QString& path);
    bool OpenMedia();
    void Play();
    void Pause();
    void Stop();
    void Close();
    void SetPlayState(std::uint8_t state);
    // Part numbers count from 1. wrapped becomes true when the request ran past the last part.
    void LoadMedia(unsigned& part, bool& wrapped);
    void SetRepeatMode(int mode);
    void SetVolume(int step);
    void VolumeUp() { SetVolume(FVolume + 1); }
    void VolumeDown() { SetVolume(FVolume - 1); }
    void SetMute(bool on);
    bool IsMuted() const { return FMuted; }
    QString GetTimeText() const { return FTimeText; }
    void LoadCdLibrary();
    void FFilterGraphGraphComplete();
    // The next part, queued in the file graph, has taken over from the one that ended.
    void FFilterGraphNextStarted();
    void VideoTimerTimer();

    // --- seeking, rates and stepping ------------------------------------------------------
    qint64 GetPosition();
    double GetPositionMs();
    std::uint32_t GetCurrentFrame();
    void SeekTo(qint64 position);
    void SeekToFrame(std::uint32_t frame);
    void PlayForward(double speed);
    void PlayReverse(double speed);
    void PlaySlow();
    void PlaySlowForward(double speed);
    void PlaySlowReverse(double speed);
    void SeekTimerTimer();
    // Slow reverse on files: steps the held picture back by |FRate| x the timer interval.
    void SlowReverseTimerTimer();

    // --- DVD events -----------------------------------------------------------------------
    void FDVDGraphDVDTitleChange(int title);
    void FDVDGraphDVDChapterStart(int chapter);
    void FDVDGraphDVDCurrentHMSFTime(const ui::DvdTimeCode& time);

    // --- DVD menus, bookmarks and capture (VideoForm_Dvd.cpp) ------------------------------
    void ShowDvdMenu();
    void SaveBookmark();
    // Returns once playback has reached the saved position, or when it could not.
    void RestoreBookmark();
    // The current picture to Grab.bmp in the state folder, then OnFrameCaptured.
    void CaptureFrame();
    std::function<void(const QString& bitmapPath)> OnFrameCaptured;
    static QString BookmarkPath(); // bookmark.bmk in the data folder
    static QString GrabPath();     // Grab.bmp in the state folder

    // --- window ---------------------------------------------------------------------------
    void SetWindowMode(int mode);
    void RestorePrevWindowMode() { SetWindowMode(FPrevWindowMode); }
    void DockToMainWindow();
    void SetZoom(int zoom);
    void ZoomIn() { SetZoom(FZoom + 1); }
    void ZoomOut() { SetZoom(FZoom - 1); }
    // Aspect mode of the picture: 0 keep, 1 fit to screen, 2 crop, 3 letterbox, 4 custom x:y.
    void SetAspectMode(int mode, int customX = 0, int customY = 0);
    void FDSVideoWindowMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void FDSVideoWindowMouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void FDSVideoWindowMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);

    // --- on-screen display ----------------------------------------------------------------
    void SetOsdMode(int mode);
    // Redraws the picture with the display over it, unless the mouse is held on the surface
    // or a seek tick is repositioning the graph.
    void RefreshOverlay();
    // Draws the display, the menu hook and the subtitles; area is the video area.
    void FDSVideoWindowOverlayUpdate(QPainter& canvas, const QRect& area);
    // The on-screen menu draws itself here while FMenuMode is set (canvas, scale, area).
    std::function<void(QPainter& canvas, double scale, const QRect& area)> OnDrawMenu;
    // A text of the last display drawn and the box its glyphs cover, in canvas coordinates.
    // With debug lines of this category on, every drawing lists them ("osd text x y w h text").
    struct DrawnText {
        QString text;
        QRect ink;
    };
    const QList<DrawnText>& drawnTexts() const { return m_drawnTexts; }
    // Chapters of the open medium: the DVD navigator's, else the descriptor's chapter frames.
    void PrevChapter();
    void NextChapter();
    // The DVD graph is made ready without opening anything (the open dialog's DVD filters).
    void ActivateDvdGraph() { FDvdGraphActive = true; }
    bool FDvdGraphActive = false;
    // Releases every playback resource (the graphs); the window stays usable.
    void DisconnectGraphs();

    // --- on-screen menu (VideoForm_Menu.cpp) ----------------------------------------------
    std::unique_ptr<TfcVideoMenu> FMenu; // lives as long as the window
    void CreateMenu();                   // by the constructor
    void SetMenuMode(int mode);          // FMenuMode: 0 hidden, 1 main, 2 chapters, 3 subtitles
    void ToggleMenu();
    void ToggleChapterMenu();
    void ToggleSubtitleMenu();
    void NavigateUp();
    void NavigateDown();
    void NavigateLeft();
    void NavigateRight();
    void NavigateSelect();
    void ExecuteMenuCommand(const QString& command, const QString& caption);
    // A left click at surface coordinates while the menu is shown; true when it hit an entry.
    bool MenuMouseClick(int x, int y);
    // index into SubtitleFiles (files) or subtitle stream; -1 switches subtitles off.
    void SelectSubtitle(int index);
    void SelectFileSubtitle(int index);
    // Resets the menu and fills its chapter page (the chapters, else the parts) and its
    // subtitle page from the option store's tables of the medium just prepared.
    void FillMenuPages();
    // Chapter number from 1: the DVD title's, else the descriptor's chapter frame.
    void PlayChapter(int chapter);

    // The main window's transport controls: shown by Play, hidden by Stop.
    QList<QPointer<QWidget>> FTransportControls;

    ui::IFilterGraph& FFilterGraph() const { return *m_graphs.file; }
    ui::IDvdGraph& FDVDGraph() const { return *m_graphs.dvd; }
    ui::VideoSurface* FDSVideoWindow = nullptr;
    // Ticks in slow reverse, each stepping the picture back by one step of the speed.
    QTimer* SlowReverseTimer = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    static std::array<int, 32> filledLanguages() {
        std::array<int, 32> languages;
        languages.fill(-1);
        return languages;
    }
    bool graphActive() const;
    // The disc menu under the mouse (x, y in surface coordinates); false when no DVD plays or
    // the on-screen menu is up.
    bool dvdMenuMouse(int x, int y, bool click);
    // A navigation key while the on-screen menu is hidden: the disc menu's button (on a DVD)
    // or nothing. False when the on-screen menu takes the key.
    bool navigateDisc(ui::DvdRelativeButton which, bool activate);
    bool hasNextPart() const; // the open medium has a part after the current one
    bool openDvd();
    bool openFile();
    // Reads what the file graph now plays into the fields; probe allows the frame-rate
    // estimate that repositions the graph.
    void describeFile(bool probe);
    void showOpened();
    // The part after the current one goes to the file graph's queue, so the join has no gap.
    void queueNextPart();
    // LoadMedia; joinedPath is the file the graph has already gone on into, empty for none.
    void loadPart(unsigned& part, bool& wrapped, const QString& joinedPath);
    void estimateFrameRate(bool probe);
    void applyVolume(int step);
    void setTransportVisible(bool visible);
    void resumeState(std::uint8_t state, double rate);
    void resizeVideo(int width, int height);
    void updateScreenSaverInhibit();
    void navigateBar(int step);
    quint32 m_inhibitCookie = 0;
    QList<DrawnText> m_drawnTexts;
    QString m_queuedPath; // file of the part queued in the file graph; empty for none

    TEngineGraphs m_graphs;
};

extern TfrmVideo* frmVideo;

// The sample grabber of the last file played, for frame capture; null before the first play.
extern ui::IFilterGraph* SampleGrabberGraph;
