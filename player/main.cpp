// Program entry: the main window first, then the playlist, CD player and grabber windows.
#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "CDPlay.h"
#include "Grab.h"
#include "MainForm.h"
#include "PlaylistMain.h"
#include "ShellGlobals.h"
#include "platform/ShowMessage.h"

namespace {

platform::MessageResult showBox(const QString& text, const QString& caption,
                                platform::MessageButtons buttons) {
    using B = QMessageBox::StandardButton;
    QMessageBox::StandardButtons set = B::Ok;
    switch (buttons) {
    case platform::MessageButtons::Ok: set = B::Ok; break;
    case platform::MessageButtons::OkCancel: set = B::Ok | B::Cancel; break;
    case platform::MessageButtons::YesNo: set = B::Yes | B::No; break;
    case platform::MessageButtons::AbortRetryIgnore: set = B::Abort | B::Retry | B::Ignore; break;
    }
    switch (QMessageBox::warning(nullptr, caption, text, set)) {
    case B::Cancel: return platform::MessageResult::Cancel;
    case B::Yes: return platform::MessageResult::Yes;
    case B::No: return platform::MessageResult::No;
    case B::Abort: return platform::MessageResult::Abort;
    case B::Retry: return platform::MessageResult::Retry;
    case B::Ignore: return platform::MessageResult::Ignore;
    default: return platform::MessageResult::Ok;
    }
}

// SIGTERM (session end, kill), SIGINT and SIGHUP end the program the normal way, so the
// settings are stored. The handler only writes a byte; the GUI thread does the rest.
int g_signalPipe[2] = {-1, -1};
// Set once a termination signal was handled. A signal that arrives while the command-line
// medium is still opening (before the main loop runs) would be lost by exit() alone.
bool g_terminationRequested = false;

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

void installTerminationHandlers(QObject* parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        g_terminationRequested = true;
        // Nobody is there to answer a message box any more.
        platform::setMessagePresenter({});
        if (frmMain)
            frmMain->RequestExit();
        else
            QCoreApplication::exit(0);
        // During start-up the main loop has not begun and main() skips it; a box waiting for
        // its answer meanwhile would hold the program, so it is closed unanswered.
        if (!MainLoopRunning) {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        }
    });
    struct sigaction sa = {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

// Answered before the application starts, so that both work without a display.
constexpr char kUsage[] =
    "Usage: Tuvo_DVD [OPTION] [PATH]\n"
    "A media and DVD player. Opens and plays PATH: a media file, a movie descriptor (.mvd), a\n"
    "list (.m3u, .lst, .tpl), or a DVD (its VIDEO_TS folder, the folder holding it,\n"
    "VIDEO_TS.IFO, or an .iso image). When the player already runs, PATH is handed to it\n"
    "and this start ends.\n"
    "\n"
    "Options:\n"
    "  -h, --help       print this help and exit\n"
    "      --version    print the version and exit\n"
    "\n"
    "The options of Qt applications (-platform NAME, -display DISPLAY, ...) are accepted too.\n"
    "\n"
    "Environment:\n"
    "  TUVO_AUDIO_SINK  GStreamer description of the audio output (default autoaudiosink)\n"
    "  TUVO_SHARE_DIR   folder of the skins, help and demo movie\n"
    "  TUVO_ENGINE_DIR  folder of the engines\n"
    "  TUVO_MODULE_DIR  folder of the GStreamer modules\n"
    "  TUVO_CD_DEVICE   the audio-CD drive (default the first /dev/sr*)\n"
    "\n"
    "Files: settings in $XDG_CONFIG_HOME/TuvoDVD.ini, the log in\n"
    "$XDG_STATE_HOME/Tuvo_DVD/Tuvo_DVD.log. See the manual page Tuvo_DVD(1).\n";

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Tuvo_DVD %s\n", TUVO_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    QApplication::setApplicationDisplayName(QString::fromLatin1(ApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral(TUVO_VERSION));
    // Ties the windows to the installed desktop entry (its icon and name in docks and docks'
    // window lists).
    QApplication::setDesktopFileName(QStringLiteral(TUVO_APP_ID));
    // The main window hides to the notification area; hidden windows must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Tests and headless runs set TUVO_NO_MESSAGE_BOXES: texts then go to stderr.
    if (qEnvironmentVariableIsEmpty("TUVO_NO_MESSAGE_BOXES"))
        platform::setMessagePresenter(showBox);

    installTerminationHandlers(&app);

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();

    frmMain = new TfrmMain;
    if (!frmMain->FormCreate(arguments)) {
        delete frmMain; // another instance runs and got the path
        return 0;
    }
    PlayList1 = new TPlayList1;
    PlayList1->LoadSession(); // the list the user had when the program last ended
    CDPlay = new TCDPlay;
    Grab1 = new TGrab1;
    if (!frmMain->tiMain->isVisible() && !frmMain->isVisible())
        frmMain->show();

    // A session that ends asks for its data first: the settings are written then, whatever
    // the session manager does with the program afterwards.
    QObject::connect(
        &app, &QGuiApplication::commitDataRequest, frmMain,
        [](QSessionManager&) {
            if (frmMain)
                frmMain->SaveSettingsNow();
        },
        Qt::DirectConnection);

    MainLoopRunning = true;
    const int rc = g_terminationRequested ? 0 : QApplication::exec();
    MainLoopRunning = false;

    if (frmMain)
        frmMain->RequestExit(); // the main loop may also have ended on a termination signal
    delete frmMain;             // the settings are written by now
    delete Grab1;
    delete CDPlay;
    PlayList1->SaveSession();
    delete PlayList1;
    return rc;
}
