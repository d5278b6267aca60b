// Discs: media inserted and removed switch the File/DVD mode, and "Eject CD" opens the drive.
#include "MainForm.h"
#include "OptionForm.h"
#include "ShellGlobals.h"
#include "VideoForm.h"
#include "platform/ShowMessage.h"
#include "ui/MediaChangeNotify.h"

#include <QDir>
#include <QEvent>
#include <QImage>

// Creates the media-change monitor and wires both its signals, installs the default eject-device
// lookup, and lets the options dialog put a skin picture on the panel. It dereferences frmOptions,
// so the options dialog must already exist when this runs.
void TfrmMain::connectDiscEvents() {
    SHChangeNotify1 = new ui::MediaChangeNotify(this);
    connect(SHChangeNotify1, &ui::MediaChangeNotify::mediaInserted, this,
            &TfrmMain::SHChangeNotify1MediaInserted);
    connect(SHChangeNotify1, &ui::MediaChangeNotify::mediaRemoved, this,
            &TfrmMain::SHChangeNotify1MediaRemoved);
    // The open medium's path is used only when a DVD is open and the path names a device under
    // /dev. Otherwise the first /dev/sr* entry in name order is used, so /dev/sr0 comes before
    // /dev/sr1. QDir::System is needed because device nodes are not regular files. When no drive
    // is found, the result is empty.
    EjectDevice = [] {
        if (frmVideo && frmVideo->FIsDvd && frmVideo->FFilePath.startsWith(QLatin1String("/dev/")))
            return frmVideo->FFilePath;
        const QDir dev(QStringLiteral("/dev"));
        const QStringList drives = dev.entryList({QStringLiteral("sr*")}, QDir::System, QDir::Name);
        return drives.isEmpty() ? QString() : dev.filePath(drives.first());
    };
    frmOptions->applySkin = [this](const QImage& picture) { applySkinPicture(picture); };
}

bool TfrmMain::event(QEvent* event) {
    // Every activation retries the registration; the event still goes on to QWidget so normal
    // activation handling is kept.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(event);
}

void TfrmMain::FormActivate() {
    // Returns quietly when there is no monitor or the registration succeeds. A failure is logged
    // every time it happens.
    if (!SHChangeNotify1 || SHChangeNotify1->registerNotify())
        return;
    qCWarning(lcShell).noquote() << "media-change monitor:" << SHChangeNotify1->errorString();
    // Activation comes often; the player runs on without disc events after saying so once.
    if (!std::exchange(m_notifyFailureShown, true))
        platform::ShowMessage(QStringLiteral("Could not register SHChangeNotify"));
}

void TfrmMain::SHChangeNotify1MediaInserted(const QString&) {
    updateBookmarkItems();
    // The File/DVD mode flips against the open medium's FIsDvd, and playback then starts. frmVideo
    // must exist here because it is read without a check.
    setDvdMode(!frmVideo->FIsDvd);
    btnPlayClick();
}

void TfrmMain::SHChangeNotify1MediaRemoved(const QString&) {
    setDvdMode(false);
}

void TfrmMain::btnCDClick() {
    // Releases the button's pressed look. The medium is stopped and closed before the door opens,
    // and a null lookup or empty device skips the eject.
    btnCD->setDown(false);
    frmVideo->Stop();
    frmVideo->Close();
    if (EjectDevice) {
        const QString device = EjectDevice();
        if (!device.isEmpty())
            ui::OpenDriveDoor(device); // a drive that refuses stays as it is, silently
    }
}

void TfrmMain::applySkinPicture(const QImage& picture) {
    pnlSkin->setCustomPicture(QPixmap::fromImage(picture));
    // Passing the panel's current picture name back through setSkinPicture resizes the window to
    // the new picture.
    setSkinPicture(pnlSkin->skinPicture());
}
