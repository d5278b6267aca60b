/*
 * Builds and runs the main control window: skin buttons, a tray icon, a serial remote whose bytes
 * are framed into packets, and a 200 ms media timer. FormCreate is the start-up sequence. It
 * either hands its path to an already running instance and returns false, or it resets the remote
 * globals, creates the options dialog with its callbacks, opens the serial port if enabled,
 * creates the video window and starts the timer. The video window reports back through callbacks
 * set in CreateVideoWindow, which drive the transport buttons, volume bar, labels and the grabber
 * window. Multi-part media pass through PrepareNextPart before each part is loaded.
 */
#include "MainForm.h"
#include "MprisService.h"

#include "Grab.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMoveEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include "FormStorage.h"
#include "OptionForm.h"
#include "PlaylistMain.h"
#include "ShellGlobals.h"
#include "VideoForm.h"
#include "fcUtil.h"
#include "fcVideoLoader.h"
#include "fcVideoOption.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/ShowMessage.h"
#include "platform/SingleInstance.h"
#include "ui/ComPort.h"
#include "ui/PacketFramer.h"
#include "engine/graph/VideoSurface.h"

Q_LOGGING_CATEGORY(lcShell, "tuvo.shell")

TfrmMain* frmMain = nullptr;

// Remote and transport state shared across the shell; FormCreate resets these at every start.
bool SeekDragging = false;
bool LearningRemoteKey = false;
commands::RemoteLockout RemoteLock;
QString LastRemoteCode;
bool ExitRequested = false;
bool MainLoopRunning = false;

// Frameless, because the skin draws its own controls. Serial data flows from the port to the
// framer and then to cpDataPacket.
TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setWindowTitle(QString::fromLatin1(ApplicationTitle));
    setWindowIcon(ui::applicationIcon());
    createControls();

    MediaTimer = new QTimer(this);
    MediaTimer->setInterval(200);
    connect(MediaTimer, &QTimer::timeout, this, &TfrmMain::MediaTimerTimer);

    tiMain = new QSystemTrayIcon(ui::applicationIcon(), this);
    tiMain->setToolTip(QString::fromLatin1(ApplicationTitle));
    connect(tiMain, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason) {
        tiMainClick();
    });

    cpMain = new ui::ComPort(this);
    cpData = new ui::PacketFramer(this);
    connect(cpMain, &ui::ComPort::dataReceived, cpData, &ui::PacketFramer::feed);
    connect(cpData, &ui::PacketFramer::packet, this, &TfrmMain::cpDataPacket);

    connect(btnMin, &ui::SkinButton::clicked, this, &TfrmMain::btnMinClick);
    connect(btnExit, &ui::SkinButton::clicked, this, &TfrmMain::btnExitClick);
    connect(btnOption, &ui::SkinButton::clicked, this, &TfrmMain::btnOptionClick);
    connectTransport();
    createPopupMenu();
}

TfrmMain::~TfrmMain() {
    // A window destroyed without a close (an aborted start) still stores its settings, while
    // its controls exist.
    if (!m_closing && frmOptions)
        FormClose();
    delete frmVideo;   // the video window stops and closes its medium when destroyed
    delete frmOptions; // writes nothing once the settings were saved at close
    // Clears the global only if it still points at this window.
    if (frmMain == this)
        frmMain = nullptr;
}

bool TfrmMain::FormCreate(const QStringList& arguments) {
    // Shown again by the first transport state change that needs them.
    for (ui::SkinButton* b :
         {btnStop, btnPause, btnEnd, btnPrev, btnFastRew, btnFastForw, btnNext, btnChapter, btnOSD,
          btnTime, btnCamera, btnSpeaker, btnVastleggen, btnZoom, btnMMenu, btnPlus, btnRepeat,
          btnSub, btnGrab, btnMinus, btnMute, spTitle})
        b->hide();

    bool windowFound = false;
    // True means another instance runs and its window was found, so the path is handed over
    // instead of starting.
    if (CheckSingleInstance(InstanceAtomName, 31, windowFound)) {
        // Without a path the running instance is only brought forward: an empty hand-over.
        // The running instance works in a folder of its own: a relative path is made
        // absolute here, against this start's folder.
        QString path = arguments.isEmpty() ? QString() : arguments.first();
        if (!path.trimmed().isEmpty() && QDir::isRelativePath(path) &&
            !path.contains(QLatin1String("://")))
            path = QDir::current().absoluteFilePath(path);
        if (windowFound)
            m_instance->sendHandover(path);
        return false;
    }

    // From here on this is the single instance, and later starts reach it through this channel.
    connect(m_instance.get(), &platform::InstanceChannel::messageReceived, this,
            [this](int message, const QString& path) {
                bool handled = false;
                HandleAppMessage(message, path, handled);
            });

    LogEnabled = true;
    // Writes that a killed run left half done (its temporary files) go before anything is read.
    for (const QString& file : {platform::iniFilePath(), platform::registryFilePath()})
        platform::removeStaleTemporaryFiles(file);

    setAttribute(Qt::WA_OpaquePaintEvent, false); // Qt widgets are double-buffered already
    SeekDragging = false;
    LearningRemoteKey = false;
    // The lock-out starts unlocked, with both times at zero.
    RemoteLock = {};
    LastRemoteCode.clear();
    ExitRequested = false;

    // The dialog reaches the packet framer and the log only through these callbacks; setting a new
    // packet size also re-applies the remote settings.
    frmOptions = new TfrmOptions(this);
    frmOptions->packetSize = [this] { return cpData->packetSize(); };
    frmOptions->setPacketSize = [this](int size) {
        cpData->setPacketSize(size);
        ApplyRemoteSettings();
    };
    frmOptions->comSettingsConfirmed = [this] { ApplyRemoteSettings(); };
    frmOptions->reportError = [](const QString& text) { WriteLog(text); };
    frmOptions->reportSaveFailure = [this](const QString& error) {
        reportSettingsSaveFailure(error);
    };

    connectRemoteLearning();
    connectDiscEvents();
    frmOptions->ApplyStoredSkin();
    // The serial remote opens only when enabled; a failure is logged and shown, but start-up
    // continues.
    if (frmOptions->chbRemoteControl->isChecked()) {
        cpMain->setSettings(frmOptions->comSettings());
        if (!cpMain->open()) {
            qCWarning(lcShell) << "remote port" << cpMain->deviceName() << cpMain->errorString();
            platform::ShowMessage(QStringLiteral("Can not open COM port"));
        }
    }

    CreateVideoWindow();
    startMediaControls();
    // Enabled only after the video window exists, because a drop opens a medium in it.
    setAcceptDroppedFiles(true);
    WriteLog(QStringLiteral("--------------------------------"));
    MediaTimer->start();

    if (arguments.isEmpty()) {
        if (fcVideoOption->StartMinimized)
            btnMinClick();
    } else {
        OpenMediaFile(arguments.first()); // further parameters are ignored
    }
    return true;
}

bool TfrmMain::CheckSingleInstance(char* name, int capacity, bool& windowFound) {
    windowFound = false;
    const QByteArray atom =
        platform::InstanceChannel::atomName(QString::fromLatin1(ApplicationTitle)).toUtf8();
    qstrncpy(name, atom.constData(), static_cast<size_t>(capacity) + 1);
    m_instance = std::make_unique<platform::InstanceChannel>(QString::fromLatin1(ApplicationTitle));
    if (!m_instance->anotherInstanceRuns())
        return false; // a stale name was taken over, or there was none
    windowFound = true;
    return true;
}

void TfrmMain::HandleAppMessage(int message, const QString& atomText, bool& handled) {
    // Only hand-over messages are handled; for any other message, handled is left untouched.
    if (message != platform::WM_HANDOVER)
        return;
    qCInfo(lcShell).noquote() << "hand-over:" << atomText;
    // An empty hand-over only brings this window forward.
    if (!atomText.trimmed().isEmpty())
        OpenMediaFile(atomText);
    tiMainClick();
    raise();
    activateWindow();
    handled = true;
}

void TfrmMain::CreateVideoWindow() {
    frmVideo = new TfrmVideo(this);
    // Every callback points back into this window; the destructor deletes frmVideo before this
    // window is gone.
    frmVideo->OnPlayStateChange = [this](int o, int n) { UpdateTransportState(o, n); };
    frmVideo->OnWindowModeChange = [this](int mode) { SyncFullScreenCheck(mode); };
    frmVideo->OnVolumeChange = [this](int step) { ShowVolume(step); };
    frmVideo->OnKeyDown = [this](int key, Qt::KeyboardModifiers s) { FormKeyDown(key, s); };
    frmVideo->OnFrameCaptured = [](const QString&) {
        if (!Grab1)
            return;
        Grab1->show();
        Grab1->raise();
        Grab1->activateWindow();
        Grab1->FormActivate(); // a window manager may not activate it; the picture is new
    };
    frmVideo->OnMenuCommand = [this](const QString& command, const QString&) {
        SelectSubtitleByCode(command);
    };
    frmVideo->OnChapterChange = [this](int chapter) { ChapterChanged(chapter); };
    frmVideo->OnSubtitleChange = [this](int index) { ShowSubtitleCode(index); };
    // Runs before each part loads; it sets abort to stop the load.
    frmVideo->OnBeforeLoadMedia = [this](int& part, bool&, bool& abort) {
        PrepareNextPart(part, abort);
    };
    for (ui::SkinButton* b :
         {btnStop, btnPause, btnEnd, btnPrev, btnFastRew, btnFastForw, btnNext, btnChapter, btnOSD,
          btnTime, btnCamera, btnSpeaker, btnVastleggen, btnZoom, btnMMenu, btnPlus, btnRepeat,
          btnSub, btnGrab, btnMinus, btnMute, spTitle})
        frmVideo->FTransportControls << b;
    frmVideo->OnMediaOpened = [this](bool success) { ShowMediaName(success); };
    attachPopupMenu(frmVideo->FDSVideoWindow);
    ShowVolume(frmVideo->FVolume); // the bar shows the volume the first medium will play at
    // Still created, then hidden when the option asks for it.
    if (fcVideoOption->AutoHideVideo)
        frmVideo->hide();
}

void TfrmMain::btnOptionClick() {
    btnOption->setDown(false);
    // Modal. Afterwards the idle cursor time is re-applied from AutoHideCursor: 3000 ms, or 0.
    frmOptions->exec();
    if (frmVideo)
        frmVideo->FDSVideoWindow->setIdleCursorTime(fcVideoOption->AutoHideCursor ? 3000 : 0);
}

void TfrmMain::setAcceptDroppedFiles(bool on) {
    m_acceptDrops = on;
    setAcceptDrops(on);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    // Accepts only drags that carry URLs, and only while drops are switched on.
    if (m_acceptDrops && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!m_acceptDrops || urls.isEmpty())
        return;
    event->acceptProposedAction();
    const QUrl& first = urls.first(); // only the first file of a drop is opened
    // Local files open by their path, and other URLs by their full text.
    OpenMediaFile(first.isLocalFile() ? first.toLocalFile() : first.toString());
}

void TfrmMain::ShowVolume(int step) {
    pgbVolume->setPosition(step);
    // The mute button shows as pressed while the video window reports muted.
    btnMute->setDown(frmVideo && frmVideo->IsMuted());
    NotifyMediaControls();
}

void TfrmMain::ChapterChanged(int) {}

void TfrmMain::ShowSubtitleCode(int) {
    // Shows the first three characters of the current subtitle; the index is not used.
    lblSubTitle->setText(fcVideoOption->CurrentSubtitle.left(3));
}

void TfrmMain::PrepareNextPart(int, bool& abort) {
    TfcVideoOption& o = *fcVideoOption;
    // Parts are numbered from 1; outside 1..100 the load goes ahead unchanged.
    if (o.CurrentPart < 1 || o.CurrentPart > 100)
        return;
    const TMedia& part = o.Parts[o.CurrentPart];
    const TMediaPathKind kind = MediaPathKindOf(part.PartPath);
    // A missing part of a plain file stops the load with a message. For a descriptor the disc is
    // searched, and if nothing is found the load goes ahead with the stored path.
    if (kind == TMediaPathKind::Missing) {
        if (!o.IsDescriptor) {
            platform::ShowMessage(QStringLiteral("Media not found!"));
            abort = true;
            return;
        }
        QString descriptor;
        if (FindDescriptorOnDisc(o, int(o.CurrentPart), descriptor)) {
            OpenMediaFile(descriptor);
            abort = true; // the descriptor's open has played the part already
            return;
        }
    } else if (kind != TMediaPathKind::File) {
        // A folder or a pipe listed as a part never reaches the graph (see MediaPathKindOf).
        platform::ShowMessage(mediaPathRefusal(part.PartPath));
        abort = true;
        return;
    }
    frmVideo->SetFileName(o.OverrideGraphFile ? GraphFileSource(part.PartPath) : part.PartPath);
    frmVideo->FDisplayName = part.PartName;
    int offset = 0;
    // The frame offset is the sum of the earlier parts' frames: parts of 1000 and 1500 frames give
    // part 3 an offset of 2500.
    for (unsigned i = 1; i < o.CurrentPart; ++i)
        offset += o.Parts[i].PartFrames;
    frmVideo->FFrameOffset = offset;
}

void TfrmMain::ShowMediaName(bool) {
    // A descriptor shows its movie title; other media show the part's display name.
    lblMediaName->setText(fcVideoOption->IsDescriptor ? fcVideoOption->MovieTitle
                                                      : frmVideo->FDisplayName);
    frmVideo->FTimeMode = 2;
    NotifyMediaControls();
}
