// The keyboard dispatcher, which the remote control also drives, the window-size commands
// and the TV switch that rebuilds the video window at another screen resolution.
#include "CommandRules.h"
#include "Commands.h"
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

using commands::Command;

// The key-name box of each command, in dispatch order.
struct KeyRow {
    Command command;
    // A pointer to a member, so each row reads its box from whatever frmOptions is current when a
    // key arrives.
    QLineEdit* TfrmOptions::*box;
};
// Order matters: when one key is bound to several commands, they run in this order.
const KeyRow kKeyRows[] = {
    {Command::Play, &TfrmOptions::edtKeyPlay},
    {Command::Stop, &TfrmOptions::edtKeyStop},
    {Command::Next, &TfrmOptions::edtKeyNext},
    {Command::Prev, &TfrmOptions::edtKeyPrev},
    {Command::Forward, &TfrmOptions::edtKeyForward},
    {Command::Rewind, &TfrmOptions::edtKeyRewind},
    {Command::Step, &TfrmOptions::edtKeyStep},
    {Command::OSD, &TfrmOptions::edtKeyOSD},
    {Command::VolUp, &TfrmOptions::edtKeyVolUp},
    {Command::VolDown, &TfrmOptions::edtKeyVolDown},
    {Command::Mute, &TfrmOptions::edtKeyMute},
    {Command::Zoom, &TfrmOptions::edtKeyZoom},
    {Command::Exit, &TfrmOptions::edtKeyExit},
    {Command::Sub, &TfrmOptions::edtKeySub},
    {Command::Up, &TfrmOptions::edtKeyUp},
    {Command::Down, &TfrmOptions::edtKeyDown},
    {Command::Left, &TfrmOptions::edtKeyLeft},
    {Command::Right, &TfrmOptions::edtKeyRight},
    {Command::Select, &TfrmOptions::edtKeySelect},
    {Command::Menu, &TfrmOptions::edtKeyMenu},
    {Command::DVDMenu, &TfrmOptions::edtKeyDVDMenu},
    {Command::Mode, &TfrmOptions::edtKeyMode},
    {Command::Chapter, &TfrmOptions::edtKeyChapter},
    {Command::Time, &TfrmOptions::edtKeyTime},
    {Command::TVon, &TfrmOptions::edtKeyTVon},
    {Command::TVoff, &TfrmOptions::edtKeyTVoff},
};
// There must be exactly one row per command; adding a command without a row stops the build.
static_assert(std::size(kKeyRows) == commands::CommandCount);

} // namespace

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    FormKeyDown(event->key(), event->modifiers());
    // The event is still passed on after the dispatcher has run.
    QWidget::keyPressEvent(event); // the dispatcher never consumes a key
}

void TfrmMain::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    if (!frmOptions || !frmVideo)
        return;
    // The key is converted once. Each row's box text is then converted with KeyTextToCode and
    // compared by KeyMatches. Every matching row runs, so a key bound to both Play and Stop runs
    // both.
    const int code = KeyCodeOfEvent(key, shift);
    for (const KeyRow& row : kKeyRows) {
        // Checked on every row, because a command run earlier in the loop may have started an exit
        // or removed the video window.
        if (m_closing || !frmVideo)
            return; // an exit ran; nothing is left to drive
        if (KeyMatches(KeyTextToCode((frmOptions->*row.box)->text()), code))
            RunCommand(row.command);
    }
}

void TfrmMain::RunCommand(commands::Command command) {
    // The same guard covers callers other than the key loop, such as the remotes and the media
    // controls.
    if (m_closing || !frmVideo)
        return;
    switch (command) {
    case Command::Play:
        // Play is a toggle: it pauses while playing and plays in any other state.
        if (frmVideo->FPlayState == psPlay)
            btnPauseClick();
        else
            btnPlayClick();
        break;
    case Command::Stop:
        btnStopClick();
        break;
    case Command::Next:
        btnNextClick();
        break;
    case Command::Prev:
        btnPrevClick();
        break;
    case Command::Forward:
        CycleForward();
        break;
    case Command::Rewind:
        CycleReverse();
        break;
    case Command::Step:
        btnStepClick();
        break;
    case Command::OSD:
        btnOSDClick();
        break;
    case Command::VolUp:
        frmVideo->VolumeUp();
        break;
    case Command::VolDown:
        frmVideo->VolumeDown();
        break;
    case Command::Mute:
        // The pressed state is flipped first so that btnMuteClick sees the button as a click would
        // have left it.
        btnMute->setDown(!btnMute->isDown());
        btnMuteClick(btnMute);
        break;
    case Command::Zoom:
        btnZoomClick();
        break;
    case Command::Exit:
        btnExitClick();
        break;
    case Command::Sub:
        frmVideo->ToggleSubtitleMenu();
        break;
    case Command::Up:
        frmVideo->NavigateUp();
        break;
    case Command::Down:
        frmVideo->NavigateDown();
        break;
    case Command::Left:
        frmVideo->NavigateLeft();
        break;
    case Command::Right:
        frmVideo->NavigateRight();
        break;
    case Command::Select:
        frmVideo->NavigateSelect();
        break;
    case Command::Menu:
        btnMenuClick();
        break;
    case Command::DVDMenu:
        btnMMenuClick();
        break;
    case Command::Mode:
        btnSwitchClick();
        break;
    case Command::Chapter:
        btnChapterClick();
        break;
    case Command::Time:
        btnTimeClick();
        break;
    case Command::TVon:
        TvOn();
        break;
    case Command::TVoff:
        TvOff();
        break;
    }
}

void TfrmMain::CycleForward() {
    // The next speed is derived from the current play state and rate; CycleReverse does the same
    // through CycleReverseSpeed.
    frmVideo->PlayForward(commands::CycleForwardSpeed(frmVideo->FPlayState, frmVideo->FRate));
}

void TfrmMain::CycleReverse() {
    frmVideo->PlayReverse(commands::CycleReverseSpeed(frmVideo->FPlayState, frmVideo->FRate));
}

// No media-timer tick may read the video window while it changes size.
void TfrmMain::runSizeCommand(int command) {
    MediaTimer->stop();
    // SetWindowMode is called only when the mode actually changes, so a size command that is
    // already at its limit does nothing.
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

// Remembers the play state and position, closes the medium, discards the video window, changes the
// display, builds a new window and then reopens the last file in its old state and position.
// Afterwards the window mode is 3 when the TV is on and 0 when it is off.
void TfrmMain::switchDisplay(bool tvOn) {
    const int state = frmVideo->FPlayState;
    // Only a medium that was neither stopped nor closed is reopened afterwards.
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
    // Events are detached and the transport controls cleared before the deferred delete, so
    // nothing the old window does later reaches the panel.
    old->DetachEvents();
    old->FTransportControls.clear();
    old->hide();
    old->deleteLater();
    // frmVideo stays null until CreateVideoWindow, so the guards in FormKeyDown and RunCommand see
    // no window in the meantime.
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
    // If opening the file left no video window, nothing more can be restored.
    if (!frmVideo)
        return;
    // Only play and pause are restored; after any other state the medium stays as OpenMediaFile
    // left it. The saved position is applied in every case.
    if (state == psPlay)
        frmVideo->Play();
    else if (state == psPause)
        frmVideo->Pause();
    frmVideo->SeekTo(position);
}
