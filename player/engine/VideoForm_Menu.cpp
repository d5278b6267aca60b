// The video window's side of the on-screen menu: showing it, moving in it with the keys and
// the remote control, the mouse, and the commands its entries run.
#include "VideoForm.h"
#include "engine/graph/VideoSurface.h"
#include "fcVideoLoader.h"
#include "fcVideoMenu.h"
#include "fcVideoOption.h"
#include "settings/store/ColorRef.h"

void TfrmVideo::CreateMenu() {
    // The menu is built once here, and the toggle, navigation and fill methods below use FMenu
    // without a check, so this must run before them.
    FMenu = std::make_unique<TfcVideoMenu>();
    // Choosing an entry, by key or by mouse, arrives here and is run by ExecuteMenuCommand.
    FMenu->OnSelect = [this](const QString& command, const QString& caption) {
        ExecuteMenuCommand(command, caption);
    };
    // Closing from inside the menu clears the mode directly rather than through SetMenuMode, so
    // the window is not auto-hidden on this path.
    FMenu->OnClose = [this] {
        FMenuMode = 0;
        RefreshOverlay();
    };
    // The colours and font are read from the options on every paint, so a changed option shows at
    // the next repaint; without options the last look is kept.
    OnDrawMenu = [this](QPainter& canvas, double scale, const QRect& area) {
        if (const TfcVideoOption* o = fcVideoOption) {
            FMenu->Look.BackColor = colorFromColorRef(o->MenuBackColor);
            FMenu->Look.Color = colorFromColorRef(o->MenuColor);
            FMenu->Look.SelectedColor = colorFromColorRef(o->MenuSelectedColor);
            FMenu->Look.FontName = o->MenuFontName;
        }
        FMenu->Draw(canvas, scale, area);
    };
}

// Modes used in this file are 0 closed, 1 main menu (also a disc's subtitle page), 2 chapter page
// and 3 file subtitle page. Opening a page shows both the window and the video surface; closing
// hides the window only when playback is stopped or closed and AutoHideVideo is set.
void TfrmVideo::SetMenuMode(int mode) {
    FMenuMode = std::uint8_t(mode);
    if (mode != 0) {
        show();
        FDSVideoWindow->show();
    } else if ((FPlayState == psStop || FPlayState == psClose) && fcVideoOption &&
               fcVideoOption->AutoHideVideo) {
        hide();
    }
    RefreshOverlay();
}

// The main page opens only when ShowMain succeeds. From mode 2 or 3 this switches to mode 1; only
// from mode 1 does it close.
void TfrmVideo::ToggleMenu() {
    if (FMenu->ShowMain())
        SetMenuMode(FMenuMode == 1 ? 0 : 1);
}

void TfrmVideo::ToggleChapterMenu() {
    int mode = 0;
    // When the chapter page is already open, && stops before ShowChapterPage and mode stays 0, so
    // the call closes the menu. Otherwise the page is switched first, and the menu opens only on a
    // disc or when chapters or parts exist; without them the call closes the menu as well.
    if (FMenuMode != 2 && FMenu->ShowChapterPage()) {
        const TfcVideoOption* o = fcVideoOption;
        if (FIsDvd || (o && (o->ChapterCount > 0 || o->PartCount > 0)))
            mode = 2;
    }
    SetMenuMode(mode);
}

void TfrmVideo::ToggleSubtitleMenu() {
    // A disc's subtitle page opens in mode 1, so on a disc this key never closes the menu.
    if (FIsDvd) {
        if (FMenu->ShowSubtitlePage())
            SetMenuMode(1);
        return;
    }
    const int files = fcVideoOption ? int(fcVideoOption->SubtitleFiles.size()) : 0;
    // With fewer than two subtitle files no page is shown and the key toggles directly: a shown
    // subtitle gets -1, and otherwise a single file is selected; with no files it only repaints.
    if (files < 2) {
        if (FSubtitleShown)
            SelectFileSubtitle(-1);
        else if (files == 1)
            SelectFileSubtitle(0);
        RefreshOverlay();
        return;
    }
    // With two or more files, a press while mode 3 is open closes the page; otherwise mode 3 opens
    // if ShowSubtitlePage succeeds.
    SetMenuMode(FMenuMode != 3 && FMenu->ShowSubtitlePage() ? 3 : 0);
}

// Without the on-screen menu the arrows and select drive the disc menu's buttons; on a file
// they do nothing then.
bool TfrmVideo::navigateDisc(ui::DvdRelativeButton which, bool activate) {
    // true means the key was consumed here; false hands it to the on-screen menu.
    if (FMenuMode != 0)
        return false;
    if (FIsDvd && m_graphs.dvd->isActive()) {
        if (activate)
            m_graphs.dvd->activateButton();
        else
            m_graphs.dvd->selectRelativeButton(which);
    }
    return true;
}

void TfrmVideo::NavigateUp() {
    if (navigateDisc(ui::DvdRelativeButton::Upper, false))
        return;
    FMenu->MoveUp();
    RefreshOverlay();
}

void TfrmVideo::NavigateDown() {
    if (navigateDisc(ui::DvdRelativeButton::Lower, false))
        return;
    FMenu->MoveDown();
    RefreshOverlay();
}

// Left and right move the volume or zoom bar the menu's selection is on, by one step.
void TfrmVideo::navigateBar(int step) {
    if (FMenuMode == 0)
        return;
    // The menu gets FVolume or FZoom read back after the setter, not the sum, so it shows the
    // value the setter kept.
    if (FMenu->CurrentCommand == QLatin1String("VBAR")) {
        SetVolume(FVolume + step);
        FMenu->VolumeValue = FVolume;
    } else if (FMenu->CurrentCommand == QLatin1String("ZBAR")) {
        SetZoom(FZoom + step);
        FMenu->ZoomValue = FZoom;
    }
    RefreshOverlay();
}

void TfrmVideo::NavigateLeft() {
    if (!navigateDisc(ui::DvdRelativeButton::Left, false))
        navigateBar(-1);
}

void TfrmVideo::NavigateRight() {
    if (!navigateDisc(ui::DvdRelativeButton::Right, false))
        navigateBar(+1);
}

void TfrmVideo::NavigateSelect() {
    // When activating, the direction argument is ignored; only the activate flag matters.
    if (navigateDisc(ui::DvdRelativeButton::Upper, true))
        return;
    FMenu->Choose();
    RefreshOverlay();
}

bool TfrmVideo::MenuMouseClick(int x, int y) {
    if (FMenuMode == 0)
        return false;
    // Item rectangles are tested in order, and the first one holding the point is selected and
    // chosen as with the keys. A click outside every item returns false so the caller can handle
    // it.
    for (int i = 0; i < FMenu->ItemCount(); ++i) {
        if (FMenu->ItemRect(i).contains(x, y)) {
            FMenu->SelectIndex(i);
            FMenu->Choose();
            RefreshOverlay();
            return true;
        }
    }
    return false;
}

void TfrmVideo::ExecuteMenuCommand(const QString& command, const QString& caption) {
    // The commands are tested one after another rather than as one chain, so any command, matched
    // or not, still reaches OnMenuCommand at the end. OSD cycles 2, 3, 4 and back to 2; any other
    // mode is passed back unchanged, which still restarts the countdown in SetOsdMode.
    if (command == QLatin1String("OSD"))
        SetOsdMode(FOsdMode == 2 ? 3 : FOsdMode == 3 ? 4 : FOsdMode == 4 ? 2 : FOsdMode);
    if (command == QLatin1String("MUTE"))
        SetMute(!FMuted);
    // AR1 and AR2 pass aspect mode 4 with a 16:9 or 4:3 shape; AR0 passes mode 0.
    if (command == QLatin1String("AR0"))
        SetAspectMode(0);
    else if (command == QLatin1String("AR1"))
        SetAspectMode(4, 16, 9);
    else if (command == QLatin1String("AR2"))
        SetAspectMode(4, 4, 3);
    // FS leaves window mode 3 for the mode before it, or else enters mode 3.
    if (command == QLatin1String("FS")) {
        if (FWindowMode == 3)
            RestorePrevWindowMode();
        else
            SetWindowMode(3);
    }
    // A command starting with S carries a subtitle index after the letter, so S2 selects index 2;
    // when the rest is not a number, -1 is passed.
    if (command.startsWith(QLatin1Char('S'))) {
        bool ok = false;
        const int index = command.mid(1).toInt(&ok);
        SelectSubtitle(ok ? index : -1);
    }
    // A plain non-negative number is a chapter or part entry, numbered from 1 by FillMenuPages.
    // Chapters win over parts. After a chapter the command still reaches OnMenuCommand, but
    // loading a part returns before it.
    bool isNumber = false;
    const int number = command.toInt(&isNumber);
    if (isNumber && number >= 0) {
        const TfcVideoOption* o = fcVideoOption;
        if (FIsDvd || (o && o->ChapterCount > 0)) {
            PlayChapter(number);
        } else if (o && o->PartCount > 0) {
            unsigned part = unsigned(number);
            bool wrapped = false;
            LoadMedia(part, wrapped);
            return;
        }
    }
    if (OnMenuCommand)
        OnMenuCommand(command, caption);
}

// On a disc, a negative index or an inactive disc graph leaves the subpicture as it is; a valid
// index is remembered, selected and switched on. Files go to SelectFileSubtitle, which receives -1
// as well.
void TfrmVideo::SelectSubtitle(int index) {
    if (FIsDvd) {
        if (index < 0 || !m_graphs.dvd->isActive())
            return;
        FDvdSubpicture = index;
        m_graphs.dvd->selectSubpictureStream(index);
        m_graphs.dvd->setSubpictureState(true);
        return;
    }
    SelectFileSubtitle(index);
}

void TfrmVideo::SelectFileSubtitle(int index) {
    if (!fcVideoOption)
        return;
    // The six subtitle fields are copied into a TSubtitleState, changed by the free function and
    // copied back. The leading :: is needed because inside the class the member SelectSubtitle
    // would hide the free function.
    TSubtitleState s;
    s.FSubtitlesLoaded = FSubtitlesLoaded;
    s.FSubtitleShown = FSubtitleShown;
    s.FShownSubtitle = FShownSubtitle;
    s.FSubtitleStart = FSubtitleStart;
    s.FSubtitleStop = FSubtitleStop;
    s.FSubtitleLines = FSubtitleLines;
    ::SelectSubtitle(*fcVideoOption, s, index, OnSubtitleChange);
    FSubtitlesLoaded = s.FSubtitlesLoaded;
    FSubtitleShown = s.FSubtitleShown;
    FShownSubtitle = s.FShownSubtitle;
    FSubtitleStart = s.FSubtitleStart;
    FSubtitleStop = s.FSubtitleStop;
    FSubtitleLines = s.FSubtitleLines;
}

void TfrmVideo::PlayChapter(int chapter) {
    if (FIsDvd) {
        m_graphs.dvd->playChapterInTitle(FDvdTitle, chapter);
        return;
    }
    const TfcVideoOption* o = fcVideoOption;
    // File chapters are numbered from 1, and anything outside 1..ChapterCount or beyond the table
    // is ignored. A negative frame is clamped to 0 before the unsigned cast. On a disc the number
    // goes unchecked to the disc graph for the current title.
    if (!o || chapter < 1 || chapter > o->ChapterCount || chapter > MaxTableEntries)
        return;
    SeekToFrame(std::uint32_t(std::max(0, o->Chapters[chapter].ChapterFrame)));
}

void TfrmVideo::FillMenuPages() {
    // The menu is reset first so a refill does not append to the old entries; without options it
    // is left empty.
    FMenu->Reset();
    const TfcVideoOption* o = fcVideoOption;
    if (!o)
        return;
    for (int i = 0; i < o->SubtitleFiles.size(); ++i) {
        // value(i) gives an empty caption when there are fewer captions than files.
        const QString caption = o->SubtitleCaptions.value(i);
        // The command is the three-letter language code the main window selects by.
        FMenu->AddSubtitleItem(caption.left(3), caption);
    }
    // Chapters fill the chapter page when there are any, and parts are listed only otherwise.
    // Commands are the numbers 1, 2, 3 and so on, which ExecuteMenuCommand turns back into
    // PlayChapter or LoadMedia. An entry without a name is shown as Chapter N or Part N.
    if (o->ChapterCount > 0) {
        for (int i = 1; i <= o->ChapterCount && i <= MaxTableEntries; ++i) {
            const QString name = o->Chapters[i].ChapterName;
            FMenu->AddChapterItem(QString::number(i),
                                  name.isEmpty() ? QStringLiteral("Chapter %1").arg(i) : name);
        }
        return;
    }
    for (int i = 1; i <= o->PartCount && i <= MaxTableEntries; ++i) {
        const QString name = o->Parts[i].PartName;
        FMenu->AddChapterItem(QString::number(i),
                              name.isEmpty() ? QStringLiteral("Part %1").arg(i) : name);
    }
}
