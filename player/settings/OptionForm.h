#pragma once
// The options dialog. Its controls hold the settings; the form storage `fsOption` writes
// them to the "Options" section of the settings file and reads them back, and LoadOptions /
// StoreOptions keep the option store in step with them. Control names are the program's
// own and other windows read the controls directly.
#include "Commands.h"
#include "platform/ShowMessage.h"
#include "settings/store/FontValue.h"
#include "settings/store/FormStorage.h"

#include <QDialog>
#include <QImage>
#include <array>
#include <functional>
#include <memory>
#include <utility>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QToolButton;
class ColorBox;
class TOlePanel;
class TfcVideoOption;
namespace ui {
struct ComSettings;
}

class TfrmOptions : public QDialog {
    Q_OBJECT
public:
    // Runs FormCreate: creates the option store, lists the skins and restores the settings.
    explicit TfrmOptions(QWidget* parent = nullptr);
    // Runs FormDestroy: writes the settings and frees the option store.
    ~TfrmOptions() override;

    // One command of the Keys page: its key-name box and its learnt remote-code box.
    struct TKeyCommand {
        const char* caption;
        const char* keyName; // control name of the key-name box
        QLineEdit* TfrmOptions::*keyEdit;
        const char* defaultKey;
        const char* remoteName; // control name of the remote-code box
        QLineEdit* TfrmOptions::*remoteEdit;
        bool stored; // the Step pair is not written to the settings file
    };
    static const std::array<TKeyCommand, 26> KeyCommands; // in the order of the Keys page

    // --- pages ------------------------------------------------------------------------
    QTabWidget* pclOptions = nullptr;
    QTabWidget* pclPlayer = nullptr;
    QTabWidget* pclMovie = nullptr;
    QTabWidget* pclMisc = nullptr;
    QWidget* tsPlayer = nullptr;
    QWidget* tsInterface = nullptr;
    QWidget* tsMenu = nullptr;
    QWidget* tsMovie = nullptr;
    QWidget* tsMisc = nullptr;
    QWidget* tsSubtitle = nullptr;
    QWidget* tsSkin = nullptr;
    QWidget* tsSource = nullptr;
    QWidget* tsOptions = nullptr;
    QWidget* tsFilters = nullptr;
    QWidget* tsVideo = nullptr; // hosts the video decoder's property page
    QWidget* tsAudio = nullptr; // hosts the audio decoder's property page
    QWidget* tsScreen = nullptr;
    QWidget* tsRemote = nullptr;
    QWidget* tsKeys = nullptr;

    // --- "Player" -----------------------------------------------------------------------
    QLineEdit* edtCD1Root = nullptr;
    QLineEdit* edtCD2Root = nullptr;
    QLineEdit* edtCD3Root = nullptr;
    QCheckBox* chbAutoHideVideo = nullptr;
    QCheckBox* chbAutoHideCursor = nullptr;
    QCheckBox* chbAutoHideMenu = nullptr;
    QCheckBox* chbOverrideGrf = nullptr;
    QCheckBox* chbLoadAtStartup = nullptr;
    QCheckBox* chbStartMinimized = nullptr;
    QCheckBox* chbPreventRemoteExit = nullptr;

    // --- "Movie" ------------------------------------------------------------------------
    QListWidget* lbxProperty = nullptr;

    // --- "Misc" / "Screen" --------------------------------------------------------------
    QListWidget* lbxResolution = nullptr; // rows parallel to the store's ResolutionNames
    QLineEdit* edtMenuSetup = nullptr;
    ColorBox* cmbMenuBackColor = nullptr;
    QFontComboBox* cmbMenuFontName = nullptr;
    ColorBox* cmbMenuColor = nullptr;
    ColorBox* cmbMenuSelectedColor = nullptr;
    QSlider* tbrZoom = nullptr; // 0..100
    QCheckBox* chbTVOut = nullptr;

    // --- "Misc" / "Remote Control" ------------------------------------------------------
    QComboBox* cmbComPort = nullptr;
    QComboBox* cmbComBaud = nullptr;
    QComboBox* cmbComData = nullptr;
    QComboBox* cmbComStop = nullptr;
    QComboBox* cmbComParity = nullptr;
    QGroupBox* rgrComFlow = nullptr;
    std::array<QRadioButton*, 3> rgrComFlowItems{}; // "None", "Hardware", "Software"
    QPushButton* btnComSetup = nullptr;
    QSpinBox* speComSize = nullptr;  // packet size in bytes
    QSpinBox* speComDelay = nullptr; // lock-out delay in ms
    QCheckBox* chbRealMagic = nullptr;
    QCheckBox* chbRemoteControl = nullptr;
    // Remotes among the kernel's input devices and the commands their keys run.
    QCheckBox* chbInputRemote = nullptr;
    QPushButton* btnInputKeys = nullptr; // shows dlgInputKeys
    QDialog* dlgInputKeys = nullptr;      // the key map window
    QTableWidget* tblInputKeys = nullptr; // rows: key name, command (a combo box)
    QPushButton* btnInputLearn = nullptr;
    QPushButton* btnInputRemove = nullptr;
    QPushButton* btnInputDefault = nullptr;
    QLabel* lblInputKeys = nullptr; // what learning waits for, or why a stored map was refused

    // --- "Misc" / "Keys" ----------------------------------------------------------------
    QLineEdit* edtKeyPlay = nullptr;
    QLineEdit* edtKeyStop = nullptr;
    QLineEdit* edtKeyNext = nullptr;
    QLineEdit* edtKeyPrev = nullptr;
    QLineEdit* edtKeyForward = nullptr;
    QLineEdit* edtKeyRewind = nullptr;
    QLineEdit* edtKeyStep = nullptr;
    QLineEdit* edtKeyZoom = nullptr;
    QLineEdit* edtKeyExit = nullptr;
    QLineEdit* edtKeyOSD = nullptr;
    QLineEdit* edtKeyVolUp = nullptr;
    QLineEdit* edtKeyVolDown = nullptr;
    QLineEdit* edtKeyMute = nullptr;
    QLineEdit* edtKeySub = nullptr;
    QLineEdit* edtKeyUp = nullptr;
    QLineEdit* edtKeyDown = nullptr;
    QLineEdit* edtKeyLeft = nullptr;
    QLineEdit* edtKeyRight = nullptr;
    QLineEdit* edtKeySelect = nullptr;
    QLineEdit* edtKeyMenu = nullptr;
    QLineEdit* edtKeyDVDMenu = nullptr;
    QLineEdit* edtKeyMode = nullptr;
    QLineEdit* edtKeyChapter = nullptr;
    QLineEdit* edtKeyTime = nullptr;
    QLineEdit* edtKeyTVon = nullptr;
    QLineEdit* edtKeyTVoff = nullptr;
    QWidget* pnlRemote1 = nullptr; // holds the remote-code boxes; enabled only while learning
    QLineEdit* cmbKeyStart = nullptr;
    QLineEdit* cmbKeyStop = nullptr;
    QLineEdit* cmbKeyNext = nullptr;
    QLineEdit* cmbKeyPrev = nullptr;
    QLineEdit* cmbKeyForward = nullptr;
    QLineEdit* cmbKeyRewind = nullptr;
    QLineEdit* cmbKeyStep = nullptr;
    QLineEdit* cmbKeyZoom = nullptr;
    QLineEdit* cmbKeyExit = nullptr;
    QLineEdit* cmbKeyOSD = nullptr;
    QLineEdit* cmbKeyVolUp = nullptr;
    QLineEdit* cmbKeyVolDown = nullptr;
    QLineEdit* cmbKeyMute = nullptr;
    QLineEdit* cmbKeySub = nullptr;
    QLineEdit* cmbKeyUp = nullptr;
    QLineEdit* cmbKeyDown = nullptr;
    QLineEdit* cmbKeyLeft = nullptr;
    QLineEdit* cmbKeyRight = nullptr;
    QLineEdit* cmbKeySelect = nullptr;
    QLineEdit* cmbKeyMenu = nullptr;
    QLineEdit* cmbKeyDVDMenu = nullptr;
    QLineEdit* cmbKeyMode = nullptr;
    QLineEdit* cmbKeyChapter = nullptr;
    QLineEdit* cmbKeyTime = nullptr;
    QLineEdit* cmbKeyTVon = nullptr;
    QLineEdit* cmbKeyTVoff = nullptr;
    QLabel* lblComMessage = nullptr;
    QPushButton* btnLearn = nullptr;

    // --- "Subtitle" ---------------------------------------------------------------------
    QFontComboBox* cmbFontName = nullptr;
    QSpinBox* speFontSize = nullptr; // points, 8..72
    ColorBox* cmbFontColor = nullptr;
    QToolButton* btnFont = nullptr;
    QLabel* lblDemoSub = nullptr;
    ColorBox* cmbBackColor = nullptr;
    QCheckBox* chbBackTransparent = nullptr;
    QCheckBox* chbLastSubtitle = nullptr;
    // "Automatic", then the code pages a subtitle, descriptor or list file can be forced to.
    QComboBox* cmbCodePage = nullptr;

    // --- "Skin" -------------------------------------------------------------------------
    QListWidget* lstFile = nullptr;
    QLabel* imgSkin = nullptr;

    // --- host panels, from a showing to the following hiding --------------------------------
    TOlePanel* pnlVideo = nullptr;
    TOlePanel* pnlAudio = nullptr;

    // --- bottom panel -------------------------------------------------------------------
    QPushButton* btnApply = nullptr;
    QPushButton* btnClose = nullptr;

    // --- other components ---------------------------------------------------------------
    TFontValue dlgFont; // the font dialog's font: the subtitle font of the settings
    FormStorage fsOption;

    // The packet size of the main window's framer: read at every restore into speComSize,
    // set from speComSize after every save. Until the main window sets them the framer's
    // default of 3 bytes is assumed and a save changes nothing outside the dialog.
    std::function<int()> packetSize = [] { return 3; };
    std::function<void(int)> setPacketSize = [](int) {};
    // Receives the text of a settings file that could not be written or a stored value
    // that could not be read; the main window hands it to its log.
    std::function<void(const QString&)> reportError = [](const QString&) {};
    // Told when the settings file could not be written, after reportError. The default tells
    // the user once per dialog; the main window replaces it with its own once-per-session
    // report, which also covers its window record.
    std::function<void(const QString&)> reportSaveFailure = [shown = false](
                                                                const QString& error) mutable {
        if (std::exchange(shown, true))
            return;
        platform::ShowMessage(QStringLiteral("The settings could not be saved.\n%1").arg(error));
    };

    // Puts a skin's picture on the main window; a null picture brings back the built-in one.
    // Called by "Apply" on the "Skin" page and, through ApplyStoredSkin, at start.
    std::function<void(const QImage&)> applySkin = [](const QImage&) {};
    // The skin last applied (a folder name of the skin folder); empty for the built-in one.
    QString AppliedSkin() const;
    // Applies the skin stored in the settings; one that no longer loads is logged and forgotten.
    void ApplyStoredSkin();

    // The input-device key map of the "Remote Control" page (rows naming no key are left out).
    commands::InputKeyMap inputKeyMap() const;
    void setInputKeyMap(const commands::InputKeyMap& map);
    // "Learn" pressed: the next key of an input-device remote goes into the selected row (a
    // new row when none is selected).
    bool LearningInputKey() const { return m_learningInputKey; }
    void TakeInputKey(int code);

    // Serial settings shown on the "Remote Control" page.
    ui::ComSettings comSettings() const;
    void setComSettings(const ui::ComSettings& settings);
    // "Setup": the port's own settings dialog; what is confirmed there goes onto the page and
    // to comSettingsConfirmed, through which the main window reopens its port at once.
    void btnComSetupClick();
    std::function<void()> comSettingsConfirmed = [] {};
    QString skinFolder() const; // ends with "/"

    void LoadOptions();
    void StoreOptions();
    void fsOptionRestorePlacement();
    void fsOptionSavePlacement();

    void FormCreate();
    void FormShow();
    void FormHide();
    void FormDestroy();
    // Writes the settings now, as at destruction ("Visible" 1); the destruction that follows
    // then writes nothing. The main window calls it at program end while every control lives.
    void SaveSettingsNow();
    void btnCloseClick();
    void btnFontClick();
    void cmbFontNameChange();
    void speFontSizeChange();
    void cmbFontColorChange();
    void cmbBackColorChange();
    void pclOptionsChange();
    void pclMovieChange();
    void btnApplyClick();
    void lbxPropertyDblClick();
    void tbrZoomChange();
    void chbLoadAtStartupClick();
    void lstFileClick();
    // A key pressed (released, in the Start/Pause box) in a key-name box names itself there.
    void RemotekeyPress(QLineEdit* box, int key, Qt::KeyboardModifiers modifiers);
    // After a browse: the folder box always ends with a separator.
    void edtCDRootAfterDialog(QLineEdit* box, const QString& folder);

    // The filter property window of lbxPropertyDblClick while it is open, else null.
    QDialog* propertyWindow() const { return m_propertyWindow; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void copyControlsToStore(TfcVideoOption& o) const;
    void createControls();
    void createPlayerPage();
    void createMoviePage();
    void createScreenPage(QWidget* page);
    void createRemotePage(QWidget* page);
    void createKeysPage(QWidget* page);
    QWidget* createInputRemoteControls();
    void addInputKeyRow(int code, commands::Command command);
    void setupInputKeyStorage();
    void createSubtitlePage();
    void createSkinPage();
    void setupFormStorage();
    void fillSkinList();
    void updateDemoSub();
    void saveSettings(bool destroying = false);
    void fillFilterList();
    void applySelectedSkin();
    QImage selectedSkinPicture() const;
    void freeHostPanels();
    void resizeDialog(int height, int width);
    bool m_learningInputKey = false;
    // The stored map text as read; written back unchanged until the table is edited, so that
    // entries this build does not understand are not lost.
    QString m_inputKeysText;
    bool m_inputKeysEdited = false;
    QWidget* visibleMoviePage() const; // tsVideo / tsAudio / tsFilters, or null off "Movie"

    FormPlacement placement() const;
    void applyPlacement(const FormPlacement& placement);

    std::unique_ptr<TfcVideoOption> m_store;
    bool m_destroying = false;
    bool m_savedAtClose = false; // SaveSettingsNow ran: destruction writes nothing
    QDialog* m_propertyWindow = nullptr;
};

extern TfrmOptions* frmOptions;
