#include "VideoForm.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QFileInfo>

#include "fcUtil.h"
#include "fcVideoOption.h"

TfrmVideo* frmVideo = nullptr;

QString GetPlayStateName(int state) {
    switch (state) {
    case psStop: return QStringLiteral("Stop");
    case psPause: return QStringLiteral("Pause");
    case psPlay: return QStringLiteral("Play");
    case psForward: return QStringLiteral("Forward");
    case psReverse: return QStringLiteral("Reverse");
    case psClose: return QStringLiteral("Close");
    case psStep: return QStringLiteral("Step");
    case psSlowForward: return QStringLiteral("Slow");
    case psSlowReverse: return QStringLiteral("Slow reverse");
    }
    return QString();
}

TfrmVideo::TfrmVideo(QWidget* owner) : QWidget(owner, Qt::Window) {
    setWindowTitle(QStringLiteral("Video"));
    setMinimumSize(160, 120);
    resize(640, 480);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);
    if (fcVideoOption) {
        FVolume = fcVideoOption->VolumeStep;
        FMuted = fcVideoOption->Muted;
    }
}

TfrmVideo::~TfrmVideo() {
    Close();
    if (frmVideo == this)
        frmVideo = nullptr;
}

void TfrmVideo::SetFileName(const QString& path) {
    FFilePath = path;
    FFileName = QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
}

void TfrmVideo::SetPlayState(std::uint8_t state) {
    WriteLog(QStringLiteral("fcVideo::SetPlayState (entered)-%1").arg(GetPlayStateName(state)));
    FPrevState = FPlayState;
    FPlayState = state;
    if (OnPlayStateChange)
        OnPlayStateChange(FPrevState, FPlayState);
}

void TfrmVideo::SetWindowMode(int mode) {
    FPrevWindowMode = FWindowMode;
    FWindowMode = mode;
    if (mode == 3)
        showFullScreen();
    else if (isFullScreen())
        showNormal();
    if (OnWindowModeChange)
        OnWindowModeChange(mode);
}

void TfrmVideo::SetVolume(int step) {
    FVolume = qBound(0, step, 14);
    if (fcVideoOption)
        fcVideoOption->VolumeStep = FVolume;
    if (OnVolumeChange)
        OnVolumeChange(FVolume);
}

void TfrmVideo::SetMute(bool on) {
    FMuted = on;
    if (fcVideoOption)
        fcVideoOption->Muted = on;
    if (OnVolumeChange)
        OnVolumeChange(FVolume);
}

void TfrmVideo::Stop() {
    WriteLog(QStringLiteral("Stop entered"));
    if (FPlayState != psClose && FPlayState != psStop)
        SetPlayState(psStop);
}

void TfrmVideo::Close() {
    WriteLog(QStringLiteral("Close entered"));
    if (FPlayState != psClose)
        SetPlayState(psClose);
}

void TfrmVideo::DisconnectGraphs() {
    FDuration = 0;
    FPosition = 0;
    FHasVideo = false;
}

void TfrmVideo::keyPressEvent(QKeyEvent* event) {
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
