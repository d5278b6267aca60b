#pragma once
// The video window: owner of the playback graphs and of the play-state machine. It reports
// to the main window only through the event members below; an unset event is skipped.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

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

class TfrmVideo : public QWidget {
    Q_OBJECT
public:
    explicit TfrmVideo(QWidget* owner = nullptr);
    ~TfrmVideo() override;

    // --- events (set by the main window) ----------------------------------------------
    std::function<void(int oldState, int newState)> OnPlayStateChange;
    std::function<void(int windowMode)> OnWindowModeChange;
    std::function<void(int volumeStep)> OnVolumeChange;
    std::function<void(int key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void(const QString& command, const QString& caption)> OnMenuCommand;
    std::function<void(int chapter)> OnChapterChange;
    std::function<void(int subtitleIndex)> OnSubtitleChange; // -1 = off
    std::function<void(int& part, bool& wrapped)> OnBeforeLoadMedia;
    std::function<void(bool success)> OnMediaOpened;

    // --- playback fields ------------------------------------------------------------------
    bool FIsDvd = false;
    std::uint8_t FPlayState = psClose;
    std::uint8_t FPrevState = psClose;
    double FRate = 1.0;          // speed factor; negative while reverse is emulated
    int FRepeatMode = 1;         // 1 "Play once", 0 "Repeat all"
    QString FFilePath;
    QString FFileName;           // bare file name of FFilePath
    QString FDisplayName;
    bool FHasVideo = false;
    int FVideoWidth = 0;         // native picture size, pixels
    int FVideoHeight = 0;
    double FFrameRate = 0.0;     // frames per second
    qint64 FDuration = 0;        // 100-ns units
    qint64 FPosition = 0;        // 100-ns units
    int FFrameOffset = 0;        // frames of the parts before the current one
    std::uint8_t FTimeMode = 0;  // 0 clock, 1 total, 2 elapsed, 3 remaining
    int FVolume = 0;             // step 0..14
    bool FMuted = false;
    std::uint8_t FOsdMode = 2;   // 2 off, 3 status and time, 4 full panel, 5 transient
    int FWindowMode = 0;         // 0 normal size; 3 full screen
    int FPrevWindowMode = 0;     // mode before the last SetWindowMode

    // --- operations ---------------------------------------------------------------------
    void SetFileName(const QString& path);
    void SetPlayState(std::uint8_t state);
    void SetWindowMode(int mode);
    void RestorePrevWindowMode() { SetWindowMode(FPrevWindowMode); }
    void SetVolume(int step);
    void SetMute(bool on);
    bool IsMuted() const { return FMuted; }
    void SetOsdMode(int mode) { FOsdMode = static_cast<std::uint8_t>(mode); }
    void SetRepeatMode(int mode) { FRepeatMode = mode; }
    void Stop();
    void Close();
    // Releases every playback resource (the graphs); the window stays usable.
    void DisconnectGraphs();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

extern TfrmVideo* frmVideo;
