#pragma once
// The CD audio player window. Created third at start-up; shown when the user opens CD tracks.
// Its device is opened before the first command; closing the window stops it and brings the
// main window back.
#include "engine/graph/CdAudioDevice.h"

#include <QWidget>

class QLabel;
class QLCDNumber;
class QProgressBar;
class QTimer;
class QToolButton;

class TCDPlay : public QWidget {
    Q_OBJECT
public:
    enum class NavigatorButton { Play, Pause, Stop, Previous, Next, Eject };

    explicit TCDPlay(QWidget* parent = nullptr);
    ~TCDPlay() override;

    void VrNavigatorButtonClick(NavigatorButton button);
    void MediaPlayerNotify();
    void UpdateDiscInfo();
    void ClearDiscInfo();

    CdAudioDevice* MediaPlayer;
    QToolButton* VrNavigator[6] = {}; // in NavigatorButton order
    QLabel* VrLabel1 = nullptr;       // mode text
    QLabel* VrLabel2 = nullptr;       // title
    QLCDNumber* VrNumTotalTracks = nullptr;
    QLCDNumber* VrClockDiskTime = nullptr; // minutes and seconds of the disc
    QLCDNumber* VrCurTrack = nullptr;
    QLCDNumber* VrClockCurTrackTime = nullptr;
    QLCDNumber* VrClockTotalTrackTime = nullptr;
    QProgressBar* VrGauge = nullptr;
    QLabel* VrImageLed = nullptr; // speaker symbol, lit while playing
    bool SpeakerLit() const { return m_speakerLit; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateTrackClocks(); // the running clocks and gauge, every half second while shown
    void setSpeaker(bool lit);

    QTimer* m_clockTimer;
    bool m_speakerLit = false;
};

// "NOT READY", "STOPPED", ... for the MCI modes 0..6; empty outside.
QString CdModeText(int mode);

extern TCDPlay* CDPlay;
