// The transport controls of the main window: opening media, the buttons, the File/DVD switch
// and what the video window reports back.
#include "CDPlay.h"
#include "MainForm.h"
#include "PlaylistMain.h"
#include "ShellGlobals.h"
#include "TransportRules.h"
#include "VideoForm.h"
#include "engine/graph/VideoSurface.h"
#include "fcUtil.h"
#include "fcVideoLoader.h"
#include "fcVideoOption.h"
#include "platform/Paths.h"
#include "platform/ShowMessage.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMoveEvent>
#include <QStorageInfo>
#include <QUrl>

// Connects the skin buttons and the progress bar to their handlers and handles every way of
// opening media: the open dialog, a path from the playlist or the media controls, and a DVD found
// on a drive. OpenMediaFile checks the path, prepares the part table and subtitles in the video
// options, leaves DVD mode if needed and opens the first part. openDvdVolume and the DVD branch of
// btnPlayClick enter DVD mode and finish through playOpenedDvd. setDvdMode keeps the File/DVD
// label, the open button and drop acceptance in step with FIsDvd, and UpdateTransportState redraws
// the buttons when the play state changes. odgOpen, DvdSearchRoots and OpenHelpPage are function
// members set in connectTransport, so their callers check them before calling.
Q_DECLARE_LOGGING_CATEGORY(lcShell)

namespace {
void selectSubtitle(int index) {
    frmVideo->SelectFileSubtitle(index);
}

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

// Cuts after whichever backslash, slash or colon is furthest right; with none of them the whole
// path is returned. For /media/dvd/VIDEO_TS.IFO the cut is at 10, and VIDEO_TS.IFO is kept.
QString fileNamePart(const QString& path) {
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('\\')),
                 std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char(':'))));
    return path.mid(cut + 1);
}
} // namespace

void TfrmMain::connectTransport() {
    const auto on = [this](ui::SkinButton* button, void (TfrmMain::*handler)()) {
        connect(button, &ui::SkinButton::clicked, this, handler);
    };
    on(btnOpen, &TfrmMain::btnOpenClick);
    on(btnSwitch, &TfrmMain::btnSwitchClick);
    on(btnCD, &TfrmMain::btnCDClick);
    on(btnPlayList, &TfrmMain::btnPlayListClick);
    on(btnPlay, &TfrmMain::btnPlayClick);
    on(VsButton1, &TfrmMain::btnPlayClick);
    on(btnStop, &TfrmMain::btnStopClick);
    on(btnPause, &TfrmMain::btnPauseClick);
    on(btnEnd, &TfrmMain::btnStepClick);
    on(btnPrev, &TfrmMain::btnPrevClick);
    on(btnNext, &TfrmMain::btnNextClick);
    on(btnPlus, &TfrmMain::btnPlusClick);
    on(btnMinus, &TfrmMain::btnMinusClick);
    on(btnRepeat, &TfrmMain::btnRepeatClick);
    on(btnTime, &TfrmMain::btnTimeClick);
    on(btnOSD, &TfrmMain::btnOSDClick);
    on(btnMenu, &TfrmMain::btnMenuClick);
    on(btnMMenu, &TfrmMain::btnMMenuClick);
    on(btnChapter, &TfrmMain::btnChapterClick);
    on(btnSub, &TfrmMain::btnSubClick);
    on(btnVastleggen, &TfrmMain::btnVastleggenClick);
    on(btnZoom, &TfrmMain::btnZoomClick);
    on(btnHelp, &TfrmMain::btnHelpClick);
    on(btnExpand, &TfrmMain::btnExpandClick);
    on(spShowWindow, &TfrmMain::spShowWindowClick);
    for (ui::SkinButton* b : {btnMute, btnSpeaker})
        connect(b, &ui::SkinButton::clicked, this, [this, b] { btnMuteClick(b); });
    // Each button stores its signed speed, which SpeedButtonClick reads back: a negative speed
    // plays reverse.
    const std::pair<ui::SkinButton*, int> speeds[] = {
        {btnFastRew, -2},    {btnFastForw, 2}, {btnReverse2, -2},  {btnReverse10, -10},
        {btnReverse30, -30}, {btnForward2, 2}, {btnForward10, 10}, {btnForward30, 30},
        {spOne, 1},          {spTwo, 2},       {spThree, 3},       {spFour, 4},
        {spFive, 5},         {spSix, 6},       {spSeven, 7},       {spEight, 8}};
    for (const auto& [button, value] : speeds) {
        button->setValue(value);
        connect(button, &ui::SkinButton::clicked, this,
                [this, b = button] { SpeedButtonClick(b); });
    }
    // A press starts a drag and seeks at once, moves seek only during a drag, and release ends the
    // drag. x is in the bar's pixels.
    connect(sdrMedia, &ui::SkinSlider::mousePressed, this, [this](int x, Qt::MouseButton) {
        SeekDragging = true;
        SeekFromBar(x);
    });
    connect(sdrMedia, &ui::SkinSlider::mouseMovedTo, this, [this](int x) {
        if (SeekDragging)
            SeekFromBar(x);
    });
    connect(sdrMedia, &ui::SkinSlider::mouseReleased, this, [](int) { SeekDragging = false; });

    odgOpen = [this](QString& path, int& filterIndex) { return runOpenDialog(path, filterIndex); };
    // Mounted, ready volumes come first, then every /dev/sr* device in name order.
    DvdSearchRoots = [] {
        QStringList roots;
        for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
            if (volume.isValid() && volume.isReady())
                roots << volume.rootPath();
        }
        // Then the optical drives, for a disc that is in a drive but not mounted.
        const QDir dev(QStringLiteral("/dev"));
        for (const QString& name : dev.entryList({QStringLiteral("sr*")}, QDir::System, QDir::Name))
            roots << dev.filePath(name);
        return roots;
    };
    OpenHelpPage = [](const QUrl& page) { QDesktopServices::openUrl(page); };
}

bool TfrmMain::runOpenDialog(QString& path, int& filterIndex) {
    const QStringList filters = transport::OpenDialogFilters();
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    dialog.setDirectory(odgOpenInitialDir);
    // Cancelling or an empty selection returns false and leaves both out parameters unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = dialog.selectedFiles().first();
    filterIndex = transport::OpenDialogFilterIndex(dialog.selectedNameFilter());
    return true;
}

TPlayList1* TfrmMain::playlist() const {
    // The playlist callbacks are installed on first use and never replaced. They go through the
    // globals frmMain and frmVideo, which are checked for null at call time.
    if (PlayList1 && !PlayList1->OnOpenFile)
        PlayList1->OnOpenFile = [](const QString& path) {
            if (frmMain)
                frmMain->OpenMediaFile(path);
        };
    if (PlayList1 && !PlayList1->OnPreparePlay)
        PlayList1->OnPreparePlay = [](bool dvdMask) {
            if (!frmMain || !frmVideo)
                return;
            if (dvdMask)
                frmVideo->ActivateDvdGraph();
            else
                frmMain->updateBookmarkItems();
        };
    return PlayList1;
}

QString TfrmMain::mediaPathRefusal(const QString& path) {
    // Only a plain file passes; a special file falls through to the general refusal.
    switch (MediaPathKindOf(path)) {
    case TMediaPathKind::File:
        return {};
    case TMediaPathKind::Missing:
        return QStringLiteral("Media not found!");
    case TMediaPathKind::Folder:
        return QStringLiteral("This is a folder, not a media file!");
    case TMediaPathKind::Special:
        break;
    }
    return QStringLiteral("This is not a media file!");
}

void TfrmMain::refuseMedium(const QString& text) {
    // The video is stopped and closed before the message, and the window accepts dropped files
    // again.
    frmVideo->Stop();
    frmVideo->Close();
    WriteLog(QStringLiteral("OpenMediaFile: %1").arg(text));
    platform::ShowMessage(text);
    setAcceptDroppedFiles(true);
}

void TfrmMain::OpenMediaFile(const QString& path) {
    qCInfo(lcShell).noquote() << "open:" << path;
    // Kept even when the path cannot be prepared: it is the last path given.
    LastOpenedPath = path;
    // A DVD-Video folder or image bypasses the file checks and goes to openDvdVolume.
    if (const QString volume = transport::DvdVolumeOf(path); !volume.isEmpty()) {
        if (frmVideo)
            frmVideo->hide();
        openDvdVolume(volume);
        return;
    }
    // A path that names no file is refused before anything changes: the medium open before
    // plays on. An empty path is no request (nothing was opened yet) and stays silent.
    if (!path.trimmed().isEmpty()) {
        if (const QString refusal = mediaPathRefusal(path); !refusal.isEmpty()) {
            WriteLog(QStringLiteral("OpenMediaFile: %1 %2").arg(refusal, path));
            platform::ShowMessage(refusal);
            return;
        }
    }
    if (frmVideo)
        frmVideo->hide();
    TfcVideoOption& o = *fcVideoOption;
    // PrepareMedia fills the part table and the subtitle list in the options. If it fails, nothing
    // else happens here.
    if (!PrepareMedia(o, path))
        return;
    if (frmVideo->FIsDvd) {
        // A file is no DVD: the player leaves DVD mode for it, closing the DVD graph while
        // the mode still names it, as a DVD path leaves File mode.
        frmVideo->Stop();
        frmVideo->Close();
        setDvdMode(false);
    }

    try {
        // Each subtitle file is loaded in turn by pointing SubtitleIndex at it. A conversion error
        // abandons the open and shows its message.
        for (int i = 0; i < o.SubtitleFiles.size(); ++i) {
            o.SubtitleIndex = i;
            const bool loaded = LoadSubtitle(o);
            frmVideo->FSubtitlesLoaded = loaded;
            btnSub->setVisible(loaded);
            if (o.RememberSubtitle && loaded)
                selectSubtitle(SubtitleIndexOf(o, o.RememberedSubtitle));
        }
    } catch (const EConvertError& e) {
        WriteLog(QStringLiteral("OpenMediaFile: %1").arg(QString::fromUtf8(e.what())));
        platform::ShowMessage(QString::fromUtf8(e.what()));
        return;
    }
    frmVideo->FillMenuPages();

    setAcceptDroppedFiles(false);
    // With no part, the refusal text says why: the descriptor, the list or the file itself.
    if (o.PartCount < 1) {
        lblMediaName->setText(QStringLiteral("No File"));
        const bool list = IsListFileName(path);
        refuseMedium(o.IsDescriptor ? QStringLiteral("The descriptor names no media file!")
                     : list         ? QStringLiteral("The list names no media file!")
                                    : QStringLiteral("The file can't be read!"));
        frmVideo->FTimeMode = 0;
        return;
    }
    o.TotalFrames = 0;
    // Parts are numbered from 1 and counted only up to MaxTableEntries, and TotalFrames is the sum
    // of their frames.
    for (int i = 1; i <= o.PartCount && i <= MaxTableEntries; ++i)
        o.TotalFrames += o.Parts[i].PartFrames;
    // A descriptor starts at its StartPart clamped into the parts: 0 gives part 1, and 5 with 3
    // parts gives part 3.
    o.CurrentPart = o.IsDescriptor ? unsigned(qBound(1, o.StartPart, o.PartCount)) : 1u;
    placePartMarkers();

    const TMedia& part = o.Parts[o.CurrentPart];
    // The chosen part's own path is checked too, because a descriptor or list can name a file that
    // is not there.
    if (const QString refusal = mediaPathRefusal(part.PartPath); !refusal.isEmpty()) {
        refuseMedium(refusal);
        return;
    }
    // With OverrideGraphFile set, the part is opened through its graph file source.
    frmVideo->SetFileName(o.OverrideGraphFile ? GraphFileSource(part.PartPath) : part.PartPath);
    frmVideo->FDisplayName = part.PartName;
    if (frmVideo->OpenMedia()) {
        frmVideo->Play();
    } else {
        platform::ShowMessage(QStringLiteral("This stream can't be played on this system!"));
        setAcceptDroppedFiles(true);
    }
}

// A DVD-Video folder or image given as a path plays in DVD mode, whatever mode was on.
void TfrmMain::openDvdVolume(const QString& path) {
    TfrmVideo& v = *frmVideo;
    const bool fromFileMode = !v.FIsDvd;
    if (fromFileMode) {
        // The file graph must close while the mode still names it.
        v.Stop();
        v.Close();
        setDvdMode(true);
    }
    // The DVD is the medium now: no part table of a file opened before stays behind.
    fcVideoOption->ClearMedium();
    v.SetFileName(path);
    v.FDisplayName = QFileInfo(path).fileName();
    // A volume that the graph cannot identify counts as a failed open.
    if (v.OpenMedia() && !v.FDvdRenderStatus.bDvdVolUnknown) {
        playOpenedDvd();
        return;
    }
    v.Close();
    // Nothing of the volume plays: the player goes back to the mode it was in.
    if (fromFileMode)
        setDvdMode(false);
    platform::ShowMessage(QStringLiteral("This stream can't be played on this system!"));
}

void TfrmMain::playOpenedDvd() {
    TfrmVideo& v = *frmVideo;
    // The disc's graph is active only now: Play asked before it was opened.
    updateBookmarkItems();
    v.show();
    v.Play();
    // The video window is sized to the disc's video frame, and the counter switches to time mode
    // 2.
    v.resize(v.FVideoWidth, v.FVideoHeight);
    lblMediaName->setText(v.FDisplayName);
    v.FTimeMode = 2;
    setAcceptDroppedFiles(false);
}

void TfrmMain::placePartMarkers() {
    const TfcVideoOption& o = *fcVideoOption;
    // Only the first three parts feed the marker placement, which also decides whether each of the
    // two markers shows.
    const std::array<std::int64_t, 3> frames = {o.Parts[1].PartFrames, o.Parts[2].PartFrames,
                                                o.Parts[3].PartFrames};
    const transport::PartMarkers m = transport::PlacePartMarkers(
        sdrMedia->x(), sdrMedia->y(), sdrMedia->width(), imgPosition1->width(),
        imgPosition1->height(), o.PartCount, frames);
    imgPosition1->move(m.x1, m.y);
    imgPosition1->setVisible(m.show1);
    imgPosition2->move(m.x2, m.y);
    imgPosition2->setVisible(m.show2);
}

void TfrmMain::updateBookmarkItems() {
    // Active: made ready by the open dialog, or holding an opened disc.
    if (frmVideo->FDvdGraphActive || frmVideo->FDVDGraph().isActive())
        SaveBookmarkEnabled = true;
    else if (frmVideo->FFilterGraph().isActive())
        SaveBookmarkEnabled = false;
}

void TfrmMain::btnPlayClick() {
    updateBookmarkItems();
    TfrmVideo& v = *frmVideo;
    // Idle means stopped or closed; in any other state the button only resumes play.
    const bool idle = v.FPlayState == psStop || v.FPlayState == psClose;
    if (v.FIsDvd) {
        if (!idle) {
            v.Play();
            return;
        }
        // The search skips drives without a disc. The open dialog is the fallback when no IFO is
        // found.
        QString path = transport::FindDvdIfo(
            DvdSearchRoots ? DvdSearchRoots() : QStringList(),
            [](const QString& device) { return DriveDiscStatus(device) == TDriveDisc::Disc; });
        if (path.isEmpty()) {
            int filter = 0;
            if (odgOpen && odgOpen(path, filter)) {
                // A DVD filter activates the DVD graph, and any other choice records its folder;
                // either way the chosen path is opened below.
                if (filter == transport::ofDvdObjects || filter == transport::ofIfo)
                    v.ActivateDvdGraph();
                else
                    odgOpenInitialDir = folderOf(path);
            } else {
                path.clear();
            }
        }
        if (path.trimmed().isEmpty())
            return;
        // The graph is opened first without a name. Only when it cannot identify the volume is the
        // found path given as the DVD directory.
        v.SetFileName(QString());
        v.FDisplayName = fileNamePart(path);
        if (!v.OpenMedia())
            return;
        bool ok = true;
        if (v.FDvdRenderStatus.bDvdVolUnknown) {
            v.SetFileName(path);
            ok = v.FDVDGraph().setDvdDirectory(path);
        }
        if (ok)
            playOpenedDvd();
        return;
    }

    if (!idle) {
        if (v.FHasVideo)
            v.show();
        v.Play();
        return;
    }
    QString path;
    int filter = 0;
    if (!odgOpen || !odgOpen(path, filter)) {
        // A cancelled dialog releases the Play button.
        btnPlay->setDown(false);
        return;
    }
    if (filter == transport::ofDvdObjects || filter == transport::ofIfo) {
        v.ActivateDvdGraph();
    } else if (filter == transport::ofCdTracks) {
        if (CDPlay)
            CDPlay->show();
        v.hide();
        hide();
    } else {
        odgOpenInitialDir = folderOf(path);
        OpenMediaFile(path);
    }
}

void TfrmMain::btnOpenClick() {
    btnOpen->setDown(false);
    QString path;
    int filter = 0;
    if (!odgOpen || !odgOpen(path, filter))
        return;
    if (filter == transport::ofDvdObjects || filter == transport::ofIfo) {
        frmVideo->ActivateDvdGraph();
    } else if (filter == transport::ofCdTracks) {
        frmVideo->LoadCdLibrary();
    } else {
        odgOpenInitialDir = folderOf(path);
        OpenMediaFile(path);
    }
}

void TfrmMain::btnPauseClick() {
    frmVideo->Pause();
}

void TfrmMain::btnStopClick() {
    frmVideo->Stop();
    frmVideo->hide();
    frmVideo->Close();
}

void TfrmMain::btnStepClick() {
    frmVideo->PlaySlow();
}

void TfrmMain::btnPrevClick() {
    btnPrev->setDown(false);
    frmVideo->PrevChapter();
}

void TfrmMain::btnNextClick() {
    btnNext->setDown(false);
    TPlayList1* list = playlist();
    // With no playlist entry focused, Next moves by chapter; otherwise the playlist advances.
    if (!list || list->FocusedIndex() < 0)
        frmVideo->NextChapter();
    else
        list->PlayNextFile(true);
}

void TfrmMain::SpeedButtonClick(ui::SkinButton* sender) {
    sender->setDown(false);
    const int v = sender->value();
    if (v < 0)
        frmVideo->PlayReverse(v);
    else
        frmVideo->PlayForward(v);
}

void TfrmMain::btnMuteClick(ui::SkinButton* sender) {
    // Both mute buttons follow the latched state of btnMute.
    if (sender != btnMute)
        btnMute->setDown(!btnMute->isDown());
    frmVideo->SetMute(btnMute->isDown());
}

void TfrmMain::btnPlusClick() {
    btnPlus->setDown(false);
    frmVideo->VolumeUp();
}

void TfrmMain::btnMinusClick() {
    btnMinus->setDown(false);
    frmVideo->VolumeDown();
}

void TfrmMain::btnRepeatClick() {
    btnRepeat->setDown(false);
    const int old = frmVideo->FRepeatMode;
    frmVideo->SetRepeatMode(transport::NextRepeatMode(old));
    lblRepeat->setText(transport::RepeatCaption(old));
}

void TfrmMain::btnTimeClick() {
    btnTime->setDown(false);
    const bool open = frmVideo->FPlayState != psStop && frmVideo->FPlayState != psClose;
    frmVideo->FTimeMode = std::uint8_t(transport::NextTimeMode(frmVideo->FTimeMode, open));
}

void TfrmMain::btnOSDClick() {
    btnOSD->setDown(false);
    frmVideo->SetOsdMode(transport::NextOsdMode(frmVideo->FOsdMode));
    // The overlay is redrawn at once, so the new OSD mode shows without waiting for the timer.
    frmVideo->RefreshOverlay();
}

void TfrmMain::btnMenuClick() {
    btnMenu->setDown(false);
    frmVideo->ToggleMenu();
}

void TfrmMain::btnMMenuClick() {
    btnMMenu->setDown(false);
    frmVideo->ShowDvdMenu();
}

void TfrmMain::btnChapterClick() {
    btnChapter->setDown(false);
    frmVideo->ToggleChapterMenu();
}

void TfrmMain::btnSubClick() {
    btnSub->setDown(false);
    frmVideo->ToggleSubtitleMenu();
}

void TfrmMain::btnVastleggenClick() {
    btnVastleggen->setDown(false);
    frmVideo->CaptureFrame();
}

void TfrmMain::btnHelpClick() {
    btnHelp->setDown(false);
    const QString page = QDir(platform::shareDir()).filePath(QStringLiteral("help/index.html"));
    if (OpenHelpPage)
        OpenHelpPage(QUrl::fromLocalFile(page));
}

void TfrmMain::btnExpandClick() {
    // The two skins swap which of btnExpand and spShowWindow is shown, so the visible one leads
    // back to the other skin.
    setSkinPicture(QStringLiteral("Interface_Sec.bmp"));
    spShowWindow->show();
    btnExpand->hide();
}

void TfrmMain::spShowWindowClick() {
    setSkinPicture(QStringLiteral("Interface_Main.bmp"));
    spShowWindow->hide();
    btnExpand->show();
}

void TfrmMain::btnPlayListClick() {
    btnPlayList->setDown(false);
    if (TPlayList1* list = playlist()) {
        list->show();
        list->raise();
    }
    // While playing, the transport display is redrawn for the same state.
    if (frmVideo && frmVideo->FPlayState == psPlay)
        UpdateTransportState(psPlay, psPlay);
}

void TfrmMain::btnSwitchClick() {
    btnSwitch->setDown(false);
    updateBookmarkItems();
    setDvdMode(!frmVideo->FIsDvd);
}

void TfrmMain::setDvdMode(bool on) {
    // Only the flag and the display change here; no graph is opened or closed.
    frmVideo->FIsDvd = on;
    lblMode->setText(on ? QStringLiteral("DVD") : QStringLiteral("File"));
    btnOpen->setVisible(!on);
    setAcceptDroppedFiles(!on);
}

// The transport display follows the play state.
void TfrmMain::UpdateTransportState(int, int newState) {
    if (!frmVideo)
        return;
    NotifyMediaControls();
    // All state buttons are first hidden or released; the new state then latches its own button
    // and shows its buttons.
    for (ui::SkinButton* b : {btnMMenu, btnOSD, btnSub, btnSwitch, btnTime})
        b->hide();
    for (ui::SkinButton* b : {btnPlay, btnPause, btnStop, btnPrev, btnNext})
        b->setDown(false);
    lblState->setText(GetPlayStateName(newState));
    if (newState == psPlay)
        btnPlay->setDown(true);
    else if (newState == psPause)
        btnPause->setDown(true);
    // A stopped or closed state resets the counter to time mode 0 and the OSD to mode 2, and
    // accepts dropped files again.
    if (newState == psStop || newState == psClose) {
        btnStop->setDown(true);
        btnSwitch->show();
        frmVideo->FTimeMode = 0;
        frmVideo->SetOsdMode(2);
        setAcceptDroppedFiles(true);
        return;
    }
    btnTime->show();
    btnMenu->show();
    btnOSD->show();
    // A DVD shows its menu, chapter and subtitle buttons. A file shows chapters and subtitles only
    // when it has any.
    if (frmVideo->FHasVideo) {
        if (frmVideo->FIsDvd) {
            btnMMenu->show();
            btnChapter->show();
            btnSub->show();
        } else {
            btnChapter->setVisible(fcVideoOption->ChapterCount > 0);
            btnSub->setVisible(!fcVideoOption->SubtitleFiles.isEmpty());
        }
    }
}

void TfrmMain::SelectSubtitleByCode(const QString& command) {
    // OFF turns subtitles off. The loop then compares the first three characters of each caption
    // with the code, and the last match is the one left selected.
    if (command == QLatin1String("OFF"))
        selectSubtitle(-1);
    const QStringList& captions = fcVideoOption->SubtitleCaptions;
    for (int i = 0; i < fcVideoOption->SubtitleFiles.size(); ++i) {
        if (command == captions.value(i).left(3))
            selectSubtitle(i);
    }
}

void TfrmMain::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // While the video window docks itself or drags this window along, it is not moved back.
    if (frmVideo && !frmVideo->FDocking && !frmVideo->FInMove && frmVideo->isVisible() &&
        isVisible())
        frmVideo->DockToMainWindow();
}
