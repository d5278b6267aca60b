#pragma once
// The main window: a borderless skinned control panel. Control names, hints and initial
// states are the program's own; the handlers are named after control and event.
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <memory>

#include "Commands.h"
#include "ui/SkinControls.h"

class QAction;
class QActionGroup;
class QMenu;
class QImage;
class QTimer;
class TfrmVideo;
class TfrmOptions;
class FormStorage;
namespace platform { class InstanceChannel; }
namespace ui { class ComPort; class InputRemote; class MediaChangeNotify; class PacketFramer; }
namespace mpris { class MprisService; class PlayerControl; }

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Runs the creation sequence. Returns false when another instance took over, in which
    // case the application must end without showing anything.
    bool FormCreate(const QStringList& arguments);

    // --- skinned controls (owned by the panel) -----------------------------------------
    ui::SkinPanel* pnlSkin = nullptr; // the panel background; draws the skin picture

    ui::SkinButton* btnOpen = nullptr;
    ui::SkinButton* btnSwitch = nullptr;
    ui::SkinButton* btnPlayList = nullptr;
    ui::SkinButton* btnPlay = nullptr;
    ui::SkinButton* VsButton1 = nullptr;
    ui::SkinButton* btnStop = nullptr;
    ui::SkinButton* btnPause = nullptr;
    ui::SkinButton* btnEnd = nullptr;
    ui::SkinButton* btnPrev = nullptr;
    ui::SkinButton* btnNext = nullptr;
    ui::SkinButton* btnFastRew = nullptr;
    ui::SkinButton* btnFastForw = nullptr;
    ui::SkinButton* btnReverse2 = nullptr;
    ui::SkinButton* btnReverse10 = nullptr;
    ui::SkinButton* btnReverse30 = nullptr;
    ui::SkinButton* btnForward2 = nullptr;
    ui::SkinButton* btnForward10 = nullptr;
    ui::SkinButton* btnForward30 = nullptr;
    ui::SkinButton* spOne = nullptr;
    ui::SkinButton* spTwo = nullptr;
    ui::SkinButton* spThree = nullptr;
    ui::SkinButton* spFour = nullptr;
    ui::SkinButton* spFive = nullptr;
    ui::SkinButton* spSix = nullptr;
    ui::SkinButton* spSeven = nullptr;
    ui::SkinButton* spEight = nullptr;
    ui::SkinButton* btnCD = nullptr;
    ui::SkinButton* btnOption = nullptr;
    ui::SkinButton* btnMute = nullptr;
    ui::SkinButton* btnSpeaker = nullptr;
    ui::SkinButton* btnPlus = nullptr;
    ui::SkinButton* btnMinus = nullptr;
    ui::SkinButton* btnRepeat = nullptr;
    ui::SkinButton* btnTime = nullptr;
    ui::SkinButton* btnOSD = nullptr;
    ui::SkinButton* btnMenu = nullptr;
    ui::SkinButton* btnMMenu = nullptr;
    ui::SkinButton* btnChapter = nullptr;
    ui::SkinButton* btnSub = nullptr;
    ui::SkinButton* btnVastleggen = nullptr;
    ui::SkinButton* btnZoom = nullptr;
    ui::SkinButton* btnHelp = nullptr;
    ui::SkinButton* btnExpand = nullptr;
    ui::SkinButton* spShowWindow = nullptr;
    ui::SkinButton* btnMin = nullptr;
    ui::SkinButton* btnExit = nullptr;
    ui::SkinButton* btnCamera = nullptr;
    ui::SkinButton* btnGrab = nullptr;
    ui::SkinButton* spTitle = nullptr;
    ui::SkinButton* spX = nullptr;
    ui::SkinButton* spMark = nullptr;
    ui::SkinButton* spNine = nullptr;
    ui::SkinButton* spNull = nullptr;
    ui::SkinButton* VsButton2 = nullptr;

    ui::SkinLabel* lblMediaName = nullptr;
    ui::SkinLabel* lblState = nullptr;
    ui::SkinLabel* lblSubTitle = nullptr;
    ui::SkinLabel* lblMode = nullptr;
    ui::SkinLabel* lblRepeat = nullptr;
    ui::DigitCounter* imgCounter = nullptr;
    ui::SkinSlider* sdrMedia = nullptr;
    ui::SkinProgressBar* pgbVolume = nullptr;
    ui::SkinImage* imgPosition1 = nullptr;
    ui::SkinImage* imgPosition2 = nullptr;

    // --- other components ---------------------------------------------------------------
    QTimer* MediaTimer = nullptr;          // 200 ms
    QSystemTrayIcon* tiMain = nullptr;     // shown while hidden to the notification area
    QSystemTrayIcon* abfTrayIcon1 = nullptr; // added at the first system minimise
    ui::ComPort* cpMain = nullptr;         // remote-control serial port
    ui::PacketFramer* cpData = nullptr;    // 3-byte packet framing on cpMain
    ui::MediaChangeNotify* SHChangeNotify1 = nullptr; // media inserted / removed

    // --- fields -------------------------------------------------------------------------
    char InstanceAtomName[32] = {};        // "OnlyOne" + first 20 characters of the title
    QString LastOpenedPath;                // last path given to OpenMediaFile
    QString odgOpenInitialDir;             // initial folder of the open dialog
    std::unique_ptr<FormStorage> FormStorage1; // placement and open folder, in the registry store

    // --- handlers -----------------------------------------------------------------------
    bool CheckSingleInstance(char* name, int capacity, bool& windowFound);
    void HandleAppMessage(int message, const QString& atomText, bool& handled);
    void CreateVideoWindow();
    void OpenMediaFile(const QString& path);
    void btnMinClick();
    void btnOptionClick();
    void btnPlayListClick();

    // Transport (MainForm_Transport.cpp).
    void btnOpenClick();
    void btnPlayClick();
    void btnPauseClick();
    void btnStopClick();
    void btnStepClick();
    void btnPrevClick();
    void btnNextClick();
    void SpeedButtonClick(ui::SkinButton* sender); // the button's value is the speed
    void btnMuteClick(ui::SkinButton* sender);
    void btnPlusClick();
    void btnMinusClick();
    void btnRepeatClick();
    void btnTimeClick();
    void btnOSDClick();
    void btnMenuClick();
    void btnMMenuClick();
    void btnChapterClick();
    void btnSubClick();
    void btnVastleggenClick();
    void btnHelpClick();
    void btnExpandClick();
    void spShowWindowClick();
    void btnSwitchClick();
    void SeekFromBar(int x);
    void MediaTimerTimer();

    // The open dialog: true when the user confirmed, with the chosen path and the filter's
    // index (from 1). Tests replace it; the default is a file dialog on odgOpenInitialDir.
    std::function<bool(QString& path, int& filterIndex)> odgOpen;
    // Roots searched for a DVD in DVD mode; the default lists the mounted volumes, then the
    // optical drives' devices.
    std::function<QStringList()> DvdSearchRoots;
    // Opens the help page; the default hands it to the desktop.
    std::function<void(const QUrl& page)> OpenHelpPage;
    // Whether the desktop has a notification area to hide to; tests replace it.
    std::function<bool()> TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    bool SaveBookmarkEnabled = false; // the popup menu's "Save bookmark" / "Restore bookmark"
    void tiMainClick();
    void btnExitClick();
    void Exit2Click();
    // The one way out: closes the panel's resources, stops the medium, writes the settings
    // and ends the main loop. Every exit request (buttons, menu, signals, closing) comes here.
    void RequestExit();
    // Writes the window record and the settings file now (also at a session's end).
    void SaveSettingsNow();

    // Handlers the video window reports to (wired by CreateVideoWindow).
    void UpdateTransportState(int oldState, int newState);
    void SyncFullScreenCheck(int windowMode);
    void ShowVolume(int step);
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void SelectSubtitleByCode(const QString& command);
    void ChapterChanged(int chapter);
    void ShowSubtitleCode(int index);
    void PrepareNextPart(int part, bool& abort);
    void ShowMediaName(bool success);

    void setAcceptDroppedFiles(bool on);

    // Keys, window sizes and the TV switch (MainForm_Keys.cpp). FormKeyDown takes the key as
    // Qt reports it (KeyCodeOfEvent) or a key code from KeyTextToCode (the remote control)
    // and runs every command bound to it. RunCommand is the one entry of every command: keys,
    // both remotes and the desktop's media controls come through it.
    void RunCommand(commands::Command command);
    void CycleForward();
    void CycleReverse();
    void btnZoomClick();
    void Up1Click();
    void Down1Click();
    void TvOn();
    void TvOff();

    // The popup menu (MainForm_Popup.cpp) of this window, its skin and the video surface.
    QMenu* BarPopupMenu1 = nullptr;
    QAction* FullScreen1 = nullptr;
    QActionGroup* AspectRatioItems = nullptr; // the "AspectRatio" submenu, values 0..5
    QAction* SaveBookmark1 = nullptr;
    QAction* RestoreBookmark1 = nullptr;
    QAction* Karaoke1 = nullptr;
    void mniFullScreenClick();
    void mniKeppAspectClick(QAction* item);
    void SpeedItemClick(QAction* item); // the item's data is the speed
    void About2Click();
    // Shows the popup menu at a screen position.
    void PopupAt(const QPoint& globalPos);

    // Discs (MainForm_Disc.cpp).
    void FormActivate(); // renews the media-change registration
    void SHChangeNotify1MediaInserted(const QString& path);
    void SHChangeNotify1MediaRemoved(const QString& path);
    void btnCDClick();
    // The optical drive "Eject CD" opens: the device of the open DVD, else the first drive.
    // Tests replace it.
    std::function<QString()> EjectDevice;
    // Puts a skin's picture on the panel; a null picture brings back the built-in one.
    void applySkinPicture(const QImage& picture);

    // The remote control (MainForm_Remote.cpp).
    void cpDataPacket(const QByteArray& packet);
    void btnLearnClick();
    void GetRemoteString(class QLineEdit* box);
    // Puts the serial settings of the options dialog on the port, reopening it when they
    // changed; closes it when the remote control was switched off.
    void ApplyRemoteSettings();
    // Milliseconds on a monotonic clock for the lock-out; tests replace it.
    std::function<qint64()> RemoteClock;
    // A remote's Exit: brings a hidden player back, minimises it when the options forbid a
    // remote to end it, else ends it at the next media-timer tick.
    void RemoteExit();

    // The desktop's media controls and the input-device remotes (MainForm_Mpris.cpp).
    ui::InputRemote* InputRemote1 = nullptr; // null while switched off on the Remote page
    mpris::MprisService* MprisService1 = nullptr; // null without a session bus
    // A key of an input-device remote (kernel key code): learnt while the Remote page learns,
    // else its bound command runs.
    void InputRemoteKeyPress(int code);
    // Starts or stops the input-device reader as the Remote page says.
    void ApplyInputRemoteSettings();
    // Tells the media controls what changed (state, medium, volume, rate).
    void NotifyMediaControls();

    // Laid out by MainForm_Layout.cpp: creates and places every control of the panel.
    void createControls();
    void setSkinPicture(const QString& name); // "Interface_Main.bmp" / "Interface_Sec.bmp"

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FormClose();
    void connectTransport();
    bool runOpenDialog(QString& path, int& filterIndex);
    void updateBookmarkItems();
    void placePartMarkers();
    void openDvdVolume(const QString& path);
    // The message a path gets instead of a graph (a missing file, a folder, a pipe or a
    // device); empty for a regular file or a name of another scheme.
    static QString mediaPathRefusal(const QString& path);
    // Nothing of the new medium can play: the graph that still holds the one before is
    // closed (its part table is gone), the user is told why, and drops are accepted again.
    void refuseMedium(const QString& text);
    void playOpenedDvd(); // the DVD graph is open: show, play and label it
    void setDvdMode(bool on);
    class TPlayList1* playlist() const;
    void restoreFormStorage();
    void saveFormStorage();
    void hideToTray(bool fromSystem);
    void switchDisplay(bool tvOn);
    void runSizeCommand(int command);
    void createPopupMenu();
    void attachPopupMenu(QWidget* widget);
    void connectRemoteLearning();
    void connectDiscEvents();
    void applyRealMagicSettings();
    void startMediaControls();
    std::unique_ptr<mpris::PlayerControl> m_mprisPlayer;

    std::unique_ptr<platform::InstanceChannel> m_instance;
    bool m_formStorageRestored = false;
    bool m_acceptDrops = false;
    bool m_closing = false;
    bool m_saveFailureShown = false; // the user is told of a failed settings write once
    bool m_notifyFailureShown = false; // a refused media-change registration is told once

    void reportSettingsSaveFailure(const QString& error);
};

extern TfrmMain* frmMain;
