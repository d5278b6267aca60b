// The keyboard dispatcher, which the remote control also drives, the window-size commands
// and the TV switch that rebuilds the video window at another screen resolution.
#include "CommandRules.h"
#include "MainForm.h"
#include "OptionForm.h"
#include "ShellGlobals.h"
#include "VideoForm.h"
#include "fcUtil.h"
#include "fcVideoOption.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace {

struct KeyRow {
    QLineEdit* TfrmOptions::*box; // the key-name box of the command
    void (*run)(TfrmMain&);
};

// In the order the bindings are tested; every matching row runs.
const KeyRow kKeyRows[] = {
    {&TfrmOptions::edtKeyPlay,
     [](TfrmMain& m) {
         if (frmVideo->FPlayState == psPlay)
             m.btnPauseClick();
         else
             m.btnPlayClick();
     }},
    {&TfrmOptions::edtKeyStop, [](TfrmMain& m) { m.btnStopClick(); }},
    {&TfrmOptions::edtKeyNext, [](TfrmMain& m) { m.btnNextClick(); }},
    {&TfrmOptions::edtKeyPrev, [](TfrmMain& m) { m.btnPrevClick(); }},
    {&TfrmOptions::edtKeyForward, [](TfrmMain& m) { m.CycleForward(); }},
    {&TfrmOptions::edtKeyRewind, [](TfrmMain& m) { m.CycleReverse(); }},
    {&TfrmOptions::edtKeyStep, [](TfrmMain& m) { m.btnStepClick(); }},
    {&TfrmOptions::edtKeyOSD, [](TfrmMain& m) { m.btnOSDClick(); }},
    {&TfrmOptions::edtKeyVolUp, [](TfrmMain&) { frmVideo->VolumeUp(); }},
    {&TfrmOptions::edtKeyVolDown, [](TfrmMain&) { frmVideo->VolumeDown(); }},
    {&TfrmOptions::edtKeyMute,
     [](TfrmMain& m) {
         m.btnMute->setDown(!m.btnMute->isDown());
         m.btnMuteClick(m.btnMute);
     }},
    {&TfrmOptions::edtKeyZoom, [](TfrmMain& m) { m.btnZoomClick(); }},
    {&TfrmOptions::edtKeyExit, [](TfrmMain& m) { m.btnExitClick(); }},
    {&TfrmOptions::edtKeySub, [](TfrmMain&) { frmVideo->ToggleSubtitleMenu(); }},
    {&TfrmOptions::edtKeyUp, [](TfrmMain&) { frmVideo->NavigateUp(); }},
    {&TfrmOptions::edtKeyDown, [](TfrmMain&) { frmVideo->NavigateDown(); }},
    {&TfrmOptions::edtKeyLeft, [](TfrmMain&) { frmVideo->NavigateLeft(); }},
    {&TfrmOptions::edtKeyRight, [](TfrmMain&) { frmVideo->NavigateRight(); }},
    {&TfrmOptions::edtKeySelect, [](TfrmMain&) { frmVideo->NavigateSelect(); }},
    {&TfrmOptions::edtKeyMenu, [](TfrmMain& m) { m.btnMenuClick(); }},
    {&TfrmOptions::edtKeyDVDMenu, [](TfrmMain& m) { m.btnMMenuClick(); }},
    {&TfrmOptions::edtKeyMode, [](TfrmMain& m) { m.btnSwitchClick(); }},
    {&TfrmOptions::edtKeyChapter, [](TfrmMain& m) { m.btnChapterClick(); }},
    {&TfrmOptions::edtKeyTime, [](TfrmMain& m) { m.btnTimeClick(); }},
    {&TfrmOptions::edtKeyTVon, [](TfrmMain& m) { m.TvOn(); }},
    {&TfrmOptions::edtKeyTVoff, [](TfrmMain& m) { m.TvOff(); }},
};
static_assert(std::size(kKeyRows) == 26);

} // namespace

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    FormKeyDown(event->key(), event->modifiers());
    QWidget::keyPressEvent(event); // the dispatcher never consumes a key
}

void TfrmMain::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    if (!frmOptions || !frmVideo)
        return;
    const int code = KeyCodeOfEvent(key, shift);
    for (const KeyRow& row : kKeyRows) {
        if (m_closing || !frmVideo)
            return; // an exit ran; nothing is left to drive
        if (KeyMatches(KeyTextToCode((frmOptions->*row.box)->text()), code))
            row.run(*this);
    }
}

void TfrmMain::CycleForward() {
    frmVideo->PlayForward(commands::CycleForwardSpeed(frmVideo->FPlayState, frmVideo->FRate));
}

void TfrmMain::CycleReverse() {
    frmVideo->PlayReverse(commands::CycleReverseSpeed(frmVideo->FPlayState, frmVideo->FRate));
}

// No media-timer tick may read the video window while it changes size.
void TfrmMain::runSizeCommand(int command) {
    MediaTimer->stop();
    const int mode =
        commands::NextWindowMode(commands::SizeCommand(command), frmVideo->FWindowMode);
    if (mode != frmVideo->FWindowMode)
        frmVideo->SetWindowMode(mode);
    MediaTimer->start();
}

void TfrmMain::btnZoomClick() {
    btnZoom->setDown(false);
    runSizeCommand(int(commands::SizeCommand::Zoom));
}

void TfrmMain::Up1Click() {
    runSizeCommand(int(commands::SizeCommand::Up));
}

void TfrmMain::Down1Click() {
    runSizeCommand(int(commands::SizeCommand::Down));
}

void TfrmMain::TvOn() {
    switchDisplay(true);
}

void TfrmMain::TvOff() {
    switchDisplay(false);
}

void TfrmMain::switchDisplay(bool tvOn) {
    const int state = frmVideo->FPlayState;
    const bool open = state != psStop && state != psClose;
    qint64 position = 0;
    if (open) {
        position = frmVideo->GetPosition();
        frmVideo->Stop();
        frmVideo->Close();
    }
    MediaTimer->stop();

    // The old window goes after the current event; its destruction stops and closes it, with
    // nothing reported to this window any more.
    TfrmVideo* old = frmVideo;
    old->DetachEvents();
    old->FTransportControls.clear();
    old->hide();
    old->deleteLater();
    frmVideo = nullptr;

    const TfcVideoOption& o = *fcVideoOption;
    if (tvOn)
        ChangeDisplay(o.FullScreenMode, o.TvOut); // a failed mode change is logged there
    else
        RestoreDisplay(o.TvOut);

    CreateVideoWindow();
    frmVideo->SetWindowMode(tvOn ? 3 : 0);
    MediaTimer->start();

    if (!open || LastOpenedPath.trimmed().isEmpty())
        return;
    OpenMediaFile(LastOpenedPath);
    if (!frmVideo)
        return;
    if (state == psPlay)
        frmVideo->Play();
    else if (state == psPause)
        frmVideo->Pause();
    frmVideo->SeekTo(position);
}
