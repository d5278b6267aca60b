// The desktop's media controls on the session bus and the kernel's input-device remotes: both
// drive the player through RunCommand, as keys and the serial remote do.
#include "ID3v2.h"
#include "MainForm.h"
#include "MprisService.h"
#include "OptionForm.h"
#include "ShellGlobals.h"
#include "VideoForm.h"
#include "fcUtil.h"
#include "fcVideoOption.h"
#include "ui/InputRemote.h"

#include <QCheckBox>
#include <QTimer>

namespace {

using commands::Command;

// Adapts the main window to the desktop media controls' player interface, and feeds keys from
// input-device remotes into the same command path. MainFormPlayer answers state queries by reading
// the video window and the video options, and turns control requests into RunCommand calls or
// button handlers. startMediaControls creates the adapter and the bus service, keeps the service
// only if registration succeeds, then ties the input-remote checkbox to ApplyInputRemoteSettings.
// NotifyMediaControls pushes a refresh from the play-state and timer paths, except while the
// window is closing.
bool isOpen(int state) {
    return state != psStop && state != psClose;
}

// The main window as the media controls see it.
class MainFormPlayer : public mpris::PlayerControl {
public:
    explicit MainFormPlayer(TfrmMain& main) : m_main(main) {}

    // Without a video window or options, the default-built state goes out. While nothing is open,
    // only the play state, rate, volume and the can-flags are filled.
    mpris::PlayerState state() const override {
        mpris::PlayerState s;
        const TfrmVideo* v = frmVideo;
        if (!v || !fcVideoOption)
            return s;
        const TfcVideoOption& o = *fcVideoOption;
        s.playState = v->FPlayState;
        s.rate = v->FRate;
        s.volumeStep = v->FVolume;
        const bool open = isOpen(v->FPlayState);
        // Play stays offered when stopped, as long as a previously opened path is remembered in
        // non-blank form.
        s.canPlay = open || !m_main.LastOpenedPath.trimmed().isEmpty();
        s.canGoNext = open;
        s.canGoPrev = open;
        // Seeking needs a known length, so a duration of zero or less turns it off.
        s.canSeek = open && v->FDuration > 0;
        if (!open)
            return s;
        // Positions and durations are in 100 ns units, and dividing by 10 gives microseconds:
        // 25,000,000 becomes 2,500,000 us, that is 2.5 s.
        s.positionUs = frmVideo->GetPosition() / 10;
        s.track.path = v->FFilePath;
        // Single-part media report part 0. With several parts, the current part number goes out.
        s.track.part = o.PartCount > 1 ? int(o.CurrentPart) : 0;
        s.track.descriptorTitle = o.IsDescriptor ? o.MovieTitle : QString();
        s.track.lengthUs = v->FDuration / 10;
        // This runs on every query, but the tag and picture are read again only when the path
        // differs from the last one.
        refreshFileFacts(s.track.path);
        s.track.tagTitle = m_tagTitle;
        s.track.artPath = m_artPath;
        return s;
    }

    void playPause() override { m_main.RunCommand(Command::Play); }
    // Skipped while already playing, because otherwise play would do exactly what playPause does.
    void play() override {
        if (frmVideo && frmVideo->FPlayState != psPlay)
            m_main.RunCommand(Command::Play);
    }
    void pause() override {
        if (!frmVideo)
            return;
        // A normal play is paused through the same Play command that playPause uses. Stopped or
        // already paused media is left alone.
        if (frmVideo->FPlayState == psPlay)
            m_main.RunCommand(Command::Play);
        else if (isOpen(frmVideo->FPlayState) && frmVideo->FPlayState != psPause)
            m_main.btnPauseClick(); // fast or slow play: the Play command would play on
    }
    void stop() override { m_main.RunCommand(Command::Stop); }
    void next() override { m_main.RunCommand(Command::Next); }
    void previous() override { m_main.RunCommand(Command::Prev); }
    void seekTo(qint64 positionUs) override {
        if (frmVideo)
            frmVideo->SeekTo(positionUs * 10);
    }
    void setVolumeStep(int step) override {
        if (frmVideo)
            frmVideo->SetVolume(step);
    }
    // Rates above 1 become fast forward at that rate. Any other rate returns to normal play unless
    // it already plays, so no slow or reverse rate is set from here.
    void setRate(double rate) override {
        if (!frmVideo || !isOpen(frmVideo->FPlayState))
            return;
        if (rate > 1.0)
            frmVideo->PlayForward(rate);
        else if (frmVideo->FPlayState != psPlay)
            m_main.btnPlayClick();
    }
    void openUri(const QString& path) override { m_main.OpenMediaFile(path); }
    // The tray click handler runs first, then the window is brought up and given focus.
    void raise() override {
        m_main.tiMainClick();
        m_main.raise();
        m_main.activateWindow();
    }
    void quit() override {
        // After the bus has its answer: the exit ends the main loop.
        QTimer::singleShot(0, &m_main, [this] { m_main.RequestExit(); });
    }

private:
    // The tag title and the picture of a file are looked up once per file.
    void refreshFileFacts(const QString& path) const {
        // m_factsPath starts empty, so the first non-empty path triggers a read. The mutable
        // fields let the const state() keep this cache.
        if (path == m_factsPath)
            return;
        m_factsPath = path;
        TID3v2 tag;
        // A file without a readable tag gives an empty title.
        m_tagTitle = tag.ReadTag(path) ? tag.title() : QString();
        m_artPath = mpris::ArtOf(path);
    }

    TfrmMain& m_main;
    mutable QString m_factsPath;
    mutable QString m_tagTitle;
    mutable QString m_artPath;
};

} // namespace

void TfrmMain::startMediaControls() {
    // The adapter is owned by the window. The service gets the window as its parent and is deleted
    // at once if registration on the session bus fails, leaving MprisService1 as it was.
    m_mprisPlayer = std::make_unique<MainFormPlayer>(*this);
    auto* service = new mpris::MprisService(*m_mprisPlayer, this);
    if (service->registerOn(QDBusConnection::sessionBus())) {
        MprisService1 = service;
        qCInfo(lcShell).noquote() << "media controls on the session bus as" << mpris::ServiceName;
    } else {
        qCInfo(lcShell).noquote() << "no media controls:" << service->errorString();
        delete service;
    }
    // The input remote follows the checkbox live, and the direct call applies the box's current
    // state at start-up.
    connect(frmOptions->chbInputRemote, &QCheckBox::toggled, this,
            &TfrmMain::ApplyInputRemoteSettings);
    ApplyInputRemoteSettings();
}

void TfrmMain::NotifyMediaControls() {
    // Nothing is refreshed during closing or when no service was registered.
    if (MprisService1 && !m_closing)
        MprisService1->refresh();
}

void TfrmMain::ApplyInputRemoteSettings() {
    // An unchecked box, a missing options dialog or closing each tear the remote down; deleting a
    // null pointer does nothing.
    const bool wanted = frmOptions && frmOptions->chbInputRemote->isChecked() && !m_closing;
    if (!wanted) {
        delete InputRemote1;
        InputRemote1 = nullptr;
        return;
    }
    // If it is already running, a further toggle to on keeps the existing listener.
    if (InputRemote1)
        return;
    InputRemote1 = new ui::InputRemote(this);
    connect(InputRemote1, &ui::InputRemote::keyPressed, this,
            [this](int code, const QString&) { InputRemoteKeyPress(code); });
    // A failed start is only logged. The object stays, so turning the box on again does nothing
    // until it has been turned off once.
    if (!InputRemote1->start())
        qCInfo(lcShell).noquote() << "input remotes: no hot-plug," << InputRemote1->errorString();
}

void TfrmMain::InputRemoteKeyPress(int code) {
    if (m_closing || !frmOptions)
        return;
    WriteLog(QStringLiteral("InputKey %1").arg(commands::InputKeyName(code)));
    // While the options dialog learns a key, the code is handed to it and no command runs.
    if (frmOptions->LearningInputKey()) {
        frmOptions->TakeInputKey(code);
        return;
    }
    const QList<Command> run = commands::CommandsOfInputKey(frmOptions->inputKeyMap(), code);
    for (Command command : run) {
        // m_closing is checked before each command because an earlier one in the same run may have
        // started the exit.
        if (m_closing)
            return; // an exit ran; nothing is left to drive
        if (command == Command::Exit)
            RemoteExit();
        else
            RunCommand(command);
    }
    // After a non-empty run without Exit, a visible tray icon is clicked so the hidden player
    // comes back. An unmapped key does nothing more.
    if (run.isEmpty() || run.contains(Command::Exit))
        return;
    if (!m_closing && tiMain->isVisible())
        tiMainClick();
}
