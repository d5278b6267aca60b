// The 200 ms media timer: the progress bar, the counter, the subtitles and the playlist's
// automatic advance; and seeking with the progress bar.
#include "MainForm.h"
#include "PlaylistMain.h"
#include "ShellGlobals.h"
#include "TransportRules.h"
#include "VideoForm.h"
#include "fcUtil.h"
#include "fcVideoLoader.h"
#include "fcVideoOption.h"

#include <QCheckBox>
#include <QTimer>

// Runs each media timer tick. It carries out a pending exit, refreshes the media controls, and
// updates the progress bar, counter, subtitles and overlay from the video window's state; when
// stopped, it advances a looping playlist. SeekFromBar turns an x position on the bar into a seek,
// by frame or by time, through transport::SeekFromBar, and runs on presses and drags on the bar.
void TfrmMain::MediaTimerTimer() {
    // A pending remote exit closes the window, and the rest of the tick still runs.
    if (ExitRequested) {
        ExitRequested = false;
        close();
    }
    if (!frmVideo)
        return;
    NotifyMediaControls(); // position and rate move without an event of their own
    TfrmVideo& v = *frmVideo;
    TfcVideoOption& o = *fcVideoOption;

    if (v.FPlayState == psStop) {
        TPlayList1* list = playlist();
        // Only a stop at position 0, with loop on and a focused entry past the first, moves on to
        // the next file.
        if (v.GetPosition() == 0 && list && list->ChkLoop->isChecked() &&
            list->FocusedIndex() > 0) {
            sdrMedia->setPosition(0);
            lblRepeat->setText(QStringLiteral("Playlist"));
            list->PlayNextFile(true);
        }
        return;
    }
    if (v.FPlayState == psClose) {
        sdrMedia->setMinimum(0);
        sdrMedia->setMaximum(0);
        sdrMedia->setPosition(0);
        imgCounter->setText(v.GetTimeText());
        if (v.FMenuMode == 1)
            v.RefreshOverlay();
        return;
    }

    const qint64 d = v.FDuration;
    if (d > 0) {
        // Parts are numbered from 1, and the current part is clamped into 1..MaxTableEntries
        // before indexing, so a part of 0 reads part 1.
        const unsigned part = qBound(1u, o.CurrentPart, unsigned(MaxTableEntries));
        const transport::BarState bar =
            transport::BarFromPosition(v.GetPosition(), d, o.TotalFrames, o.Parts[part].PartFrames,
                                       v.FFrameOffset, sdrMedia->width());
        sdrMedia->setMinimum(0);
        sdrMedia->setMaximum(bar.maximum);
        sdrMedia->setPosition(bar.position);
        imgCounter->setText(v.GetTimeText());
        if (!v.FIsDvd && v.FSubtitlesLoaded && v.FSubtitleShown) {
            // The subtitle is looked up at the absolute frame: the part's frame offset plus the
            // current frame.
            FindSubtitle(o, v.FSubtitleStart, v.FSubtitleStop, v.FSubtitleLines, v.FFrameRate,
                         double(v.FFrameOffset) + v.GetCurrentFrame());
        }
    } else {
        sdrMedia->setMinimum(0);
        sdrMedia->setMaximum(0);
        sdrMedia->setPosition(0);
        imgCounter->setText(FormatTime100ns(d));
    }
    v.RefreshOverlay();
}

void TfrmMain::SeekFromBar(int x) {
    const transport::BarSeek seek = transport::SeekFromBar(
        x, sdrMedia->width(), frmVideo->FDuration, fcVideoOption->TotalFrames);
    if (seek.none)
        return;
    // When the helper reports frames, the value is a frame number; otherwise it is a time for
    // SeekTo.
    if (seek.byFrame)
        frmVideo->SeekToFrame(std::uint32_t(seek.value));
    else
        frmVideo->SeekTo(seek.value);
}
