// The video window on a DVD: the navigator's events, the on-screen menu's chapter and subtitle
// pages per title, the disc menu under the mouse, bookmarks; and the frame capture.
#include "DvdBookmark.h"
#include "VideoForm.h"
#include "engine/graph/VideoSurface.h"
#include "fcUtil.h"
#include "fcVideoMenu.h"
#include "platform/Paths.h"

#include <QDir>
#include <QImage>
#include <QLocale>
#include <cmath>

namespace {

// Chapter items of the on-screen menu's chapter page, at most.
constexpr int MaxMenuChapters = 100;
// How long a restored bookmark may take to reach its picture.
constexpr int RestoreTimeoutMs = 15000;

} // namespace

// The bookmark file sits in the platform data folder, and both SaveBookmark and RestoreBookmark
// reach it only through this path.
QString TfrmVideo::BookmarkPath() {
    return QDir(platform::dataDir()).filePath(QStringLiteral("bookmark.bmk"));
}

// The capture always goes to this one file name, so each CaptureFrame writes over the previous
// grab.
QString TfrmVideo::GrabPath() {
    return QDir(platform::stateDir()).filePath(QStringLiteral("Grab.bmp"));
}

// Handles the navigator's title change. It refreshes the frame rate, the picture size, the
// subtitle language table, the on-screen menu's pages and the title length. In file mode the event
// is ignored. When titleInfo fails, only FDvdTitle changes and every other field keeps the
// previous title's values.
void TfrmVideo::FDVDGraphDVDTitleChange(int title) {
    if (!FIsDvd)
        return;
    FDvdTitle = title;
    ui::DvdTitleInfo info;
    if (!m_graphs.dvd->titleInfo(title, info))
        return;
    // Two fields make a frame, so a field rate of 50 gives an FFrameRate of 25.
    FFrameRate = info.fieldRate / 2;
    FVideoHeight = info.height;
    FVideoWidth = info.width;
    // A disc that starts in a menu sizes the window from the menu's picture too.
    if (FWindowMode == 0 && FVideoWidth > 0 && FVideoHeight > 0) {
        resize(FVideoWidth, FVideoHeight);
        DockToMainWindow();
    }

    // The table is cleared first so that a title with fewer streams keeps none of the previous
    // title's languages.
    FDvdLanguages.fill(-1);
    int packed = 0;
    // Empty codes and codes QLocale does not know are skipped, so the slots after a skipped code
    // shift down. With "en", "", "de", German lands in slot 1. Codes beyond 32 recognised ones are
    // dropped.
    for (const QString& code : info.subpictureLanguages) {
        const QLocale::Language language = QLocale::codeToLanguage(code);
        if (!code.isEmpty() && language != QLocale::AnyLanguage &&
            packed < int(FDvdLanguages.size()))
            FDvdLanguages[packed++] = int(language);
    }

    // The menu is rebuilt for each title. Chapter items get captions 1..N and commands
    // "Chapters<i>", capped at MaxMenuChapters, so a 120-chapter title lists only 100.
    FMenu->Reset();
    for (int i = 1; i <= info.chapters && i <= MaxMenuChapters; ++i)
        FMenu->AddChapterItem(QString::number(i), QStringLiteral("Chapters%1").arg(i));
    // The loop stops at the first -1, which ends the packed list. Command "S<k>" carries the
    // packed slot, and the caption is the language name cut to 32 characters.
    for (int k = 0; k < int(FDvdLanguages.size()) && FDvdLanguages[k] != -1; ++k) {
        const QString name =
            QLocale::languageToString(QLocale::Language(FDvdLanguages[k])).left(32);
        FMenu->AddSubtitleItem(QStringLiteral("S%1").arg(k), name);
    }

    // The length comes from the title's total time with frames dropped. For 1:30:15 this gives
    // 5415 s, FLength 5415.0 and FDuration 54150000000.
    const qint64 s = qint64(info.total.hours) * 3600 + info.total.minutes * 60 + info.total.seconds;
    FLength = double(s);
    FDuration = s * 10'000'000;
}

// Stores the chapter and reports it to the main window. Unlike the title and time events, this one
// has no DVD-mode check.
void TfrmVideo::FDVDGraphDVDChapterStart(int chapter) {
    FChapter = chapter;
    if (OnChapterChange)
        OnChapterChange(chapter);
}

// The position has whole-second resolution, and the frame is derived from it through FFrameRate.
// For 0:01:40 at 25 fps this gives frame 2500 and FPosition 1000000000.
void TfrmVideo::FDVDGraphDVDCurrentHMSFTime(const ui::DvdTimeCode& time) {
    if (!FIsDvd)
        return;
    const qint64 s = qint64(time.hours) * 3600 + time.minutes * 60 + time.seconds;
    FCurrentFrame = std::uint32_t(std::trunc(double(s) * FFrameRate));
    FPosition = s * 10'000'000;
}

// Does nothing in file mode or while the DVD graph is inactive. Otherwise it sets the play state
// to play before asking the navigator for the root menu.
void TfrmVideo::ShowDvdMenu() {
    if (!FIsDvd || !m_graphs.dvd->isActive())
        return;
    SetPlayState(psPlay);
    m_graphs.dvd->showRootMenu();
}

// Moves highlight a disc menu button and clicks activate one, after mapping surface coordinates
// into the picture's. It returns true whenever the position was passed on, whether or not a button
// lay there. FDSVideoWindowMouseUp then skips the progress bar.
bool TfrmVideo::dvdMenuMouse(int x, int y, bool click) {
    if (!FIsDvd || FMenuMode != 0 || !m_graphs.dvd->isActive())
        return false;
    const QPoint picture = FDSVideoWindow->toPicture(QPoint(x, y));
    if (click)
        m_graphs.dvd->activateAtPosition(picture);
    else
        m_graphs.dvd->selectAtPosition(picture);
    return true;
}

// Nothing is written unless the navigator reports a state with a title of 1 or more. Write
// failures are only logged.
void TfrmVideo::SaveBookmark() {
    ui::DvdPlaybackState state;
    if (!FIsDvd || !m_graphs.dvd->isActive() || !m_graphs.dvd->getState(state) || state.title < 1)
        return;
    // RestoreBookmark copies these same seven fields back, so both lists must change together.
    bookmark::DvdBookmark mark;
    mark.title = state.title;
    mark.chapter = state.chapter;
    mark.time100ns = state.time100ns;
    mark.audioStream = state.audioStream;
    mark.subpictureStream = state.subpictureStream;
    mark.subpictureOn = state.subpictureOn;
    mark.angle = state.angle;
    QString error;
    if (!bookmark::writeFile(BookmarkPath(), mark, &error))
        WriteLog(QStringLiteral("SaveBookmark: %1").arg(error));
}

// The navigator gets up to RestoreTimeoutMs (15 s) to reach the saved state. A missing or
// unreadable file, or a timeout, ends only in a log line.
void TfrmVideo::RestoreBookmark() {
    if (!FIsDvd || !m_graphs.dvd->isActive())
        return;
    QString error;
    const auto mark = bookmark::readFile(BookmarkPath(), &error);
    if (!mark) {
        WriteLog(QStringLiteral("RestoreBookmark: %1").arg(error));
        return;
    }
    ui::DvdPlaybackState state;
    state.title = mark->title;
    state.chapter = mark->chapter;
    state.time100ns = mark->time100ns;
    state.audioStream = mark->audioStream;
    state.subpictureStream = mark->subpictureStream;
    state.subpictureOn = mark->subpictureOn;
    state.angle = mark->angle;
    if (!m_graphs.dvd->setState(state, RestoreTimeoutMs))
        WriteLog(QStringLiteral("RestoreBookmark: title %1 at %2 s not reached")
                     .arg(state.title)
                     .arg(double(state.time100ns) / 1e7));
}

void TfrmVideo::CaptureFrame() {
    // A file's picture comes from its sample grabber; a DVD's from the picture shown.
    QImage frame;
    if (!FIsDvd && SampleGrabberGraph && SampleGrabberGraph->isActive())
        frame = SampleGrabberGraph->grabFrame();
    else if (FIsDvd)
        frame = FDSVideoWindow->currentImage();
    // In file mode without an active grabber, or when the grab yields nothing, the frame stays
    // null and nothing is written.
    if (frame.isNull()) {
        WriteLog(QStringLiteral("CaptureFrame: no picture to capture"));
        return;
    }
    const QString path = GrabPath();
    // The state folder may not exist yet on the first capture, and the save would fail without it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A 24-bit bitmap: rows bottom-up, each padded to four bytes.
    if (!frame.convertToFormat(QImage::Format_RGB888).save(path, "BMP")) {
        WriteLog(QStringLiteral("CaptureFrame: cannot write %1").arg(path));
        return;
    }
    // The callback fires only after a successful save, with the path just written.
    if (OnFrameCaptured)
        OnFrameCaptured(path);
}
