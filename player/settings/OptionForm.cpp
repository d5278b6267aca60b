/*
 * Implements the options dialog, whose controls hold the settings. setupFormStorage binds each key
 * of kStoredKeys to a getter and setter on a control or on dlgFont, then adds free values and
 * placement callbacks to fsOption. Each restore fills the controls first. Its afterRestore hook,
 * fsOptionRestorePlacement, then copies them into the option store through LoadOptions and
 * rebuilds the resolution list. Saving runs the other way: StoreOptions moves controls and store
 * fields into fsOption, saveSettings writes the file, and afterSave hands the packet size to the
 * main window. Controls must exist before the keys are bound, and the store must exist before the
 * first restore.
 */
#include "OptionForm.h"

#include "ColorBox.h"
#include "OlePanel.h"
#include "VideoForm.h"
#include "fcUtil.h"
#include "platform/Paths.h"
#include "settings/store/ValueScrambler.h"
#include "settings/store/fcVideoOption.h"
#include "ui/ComPort.h"
#include "ui/ComSetupDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontComboBox>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>

// Global handle to the dialog; the constructor sets it, and the destructor clears it only while it
// still points at this instance.
TfrmOptions* frmOptions = nullptr;

namespace {

const QString kSection = QStringLiteral("Options");
// Names of the free values, which are not bound to any control; LoadOptions and StoreOptions read
// and write them through fsOption by these names.
const QString svLastSubtitle = QStringLiteral("svLastSubtitle");
const QString svResSelected = QStringLiteral("svResSelected");
const QString svLastVolume = QStringLiteral("svLastVolume");
const QString svLastMute = QStringLiteral("svLastMute");

// The settings file's keys of control properties, in writing order: control name, "_",
// property name.
constexpr const char* kStoredKeys[] = {
    "cmbComBaud_Text", "cmbComData_Text", "cmbComParity_Text", "cmbComPort_Text", "cmbComStop_Text",
    "speComSize_Value", "speComDelay_Value", "edtKeyExit_Text", "edtKeyForward_Text",
    "edtKeyOSD_Text", "edtKeyPlay_Text", "edtKeyRewind_Text", "edtKeyStop_Text", "edtKeySub_Text",
    "edtKeyVolDown_Text", "edtKeyVolUp_Text", "edtKeyZoom_Text", "edtKeyDown_Text",
    "edtKeyLeft_Text", "edtKeyRight_Text", "edtKeyUp_Text", "edtKeySelect_Text", "edtKeyMenu_Text",
    "edtMenuSetup_Text", "edtKeyMute_Text", "edtKeyDVDMenu_Text", "edtKeyNext_Text",
    "edtKeyPrev_Text", "edtKeyMode_Text", "edtKeyChapter_Text", "edtKeyTime_Text",
    "edtKeyTVon_Text", "edtKeyTVoff_Text", "cmbKeyExit_Text", "cmbKeyForward_Text",
    "cmbKeyOSD_Text", "cmbKeyRewind_Text", "cmbKeyStart_Text", "cmbKeyStop_Text", "cmbKeySub_Text",
    "cmbKeyVolDown_Text", "cmbKeyVolUp_Text", "cmbKeyZoom_Text", "cmbKeyDown_Text",
    "cmbKeyLeft_Text", "cmbKeyRight_Text", "cmbKeyUp_Text", "cmbKeySelect_Text", "cmbKeyMenu_Text",
    "cmbMenuBackColor_Selected", "cmbMenuColor_Selected", "cmbMenuSelectedColor_Selected",
    "cmbMenuFontName_FontName", "cmbKeyMute_Text", "cmbKeyDVDMenu_Text", "cmbKeyNext_Text",
    "cmbKeyPrev_Text", "cmbKeyMode_Text", "cmbKeyChapter_Text", "cmbKeyTime_Text",
    "cmbKeyTVon_Text", "cmbKeyTVoff_Text", "tbrZoom_Position", "edtCD1Root_Text", "edtCD2Root_Text",
    "edtCD3Root_Text",
    // The keys above were the whole file once, and a file that old still reads. They left
    // every check box, the subtitle font and its background at their initial values after
    // each restart ("Start minimized", "Remote control active", ...), so these follow them.
    // The Step key pair and the chosen skin stay unstored.
    "chbAutoHideVideo_Checked", "chbAutoHideCursor_Checked", "chbAutoHideMenu_Checked",
    "chbOverrideGrf_Checked", "chbLoadAtStartup_Checked", "chbStartMinimized_Checked",
    "chbPreventRemoteExit_Checked", "chbRealMagic_Checked", "chbRemoteControl_Checked",
    "chbTVOut_Checked", "chbBackTransparent_Checked", "chbLastSubtitle_Checked",
    "dlgFont_Font.Name", "dlgFont_Font.Size", "dlgFont_Font.Color", "dlgFont_Font.Style",
    "cmbBackColor_Selected",
    // Added with the code page choice; older files leave it at "Automatic".
    "cmbCodePage_Text",
    // Added with the input-device remotes; the key map follows them.
    "chbInputRemote_Checked"};

} // namespace

// The subtitle font defaults are set before any restore, so they stay in effect unless a restore
// overwrites them.
TfrmOptions::TfrmOptions(QWidget* parent)
    : QDialog(parent), fsOption(FormStorage::forIniSection(platform::iniFilePath(), kSection)) {
    setObjectName(QStringLiteral("frmOptions"));
    frmOptions = this;
    dlgFont.Name = QStringLiteral("Arial");
    dlgFont.Size = TFontValue::sizeForPixelHeight(37);
    dlgFont.Bold = true;
    dlgFont.Color = clWhite;
    dlgFont.Charset = EASTEUROPE_CHARSET;
    // createControls must come first because setupFormStorage finds every control by its object
    // name, and setupFormStorage must precede FormCreate because FormCreate restores through the
    // bound keys.
    createControls();
    setupFormStorage();
    FormCreate();
}

TfrmOptions::~TfrmOptions() {
    // Set before anything else, so that a hide event raised during teardown does not run FormHide
    // on controls that are being destroyed.
    m_destroying = true;
    // Writes here only when nothing was saved since the last restore and SaveSettingsNow has not
    // run; FormDestroy then makes its own check of m_savedAtClose.
    if (!fsOption.savedSinceRestore() && !m_savedAtClose)
        saveSettings(true);
    FormDestroy();
    if (frmOptions == this)
        frmOptions = nullptr;
}

void TfrmOptions::setupFormStorage() {
    for (const char* key : kStoredKeys) {
        const QString k = QString::fromLatin1(key);
        // Splits at the first underscore: "dlgFont_Font.Name" gives control "dlgFont" and property
        // "Font.Name", and "chbTVOut_Checked" gives "chbTVOut" and "Checked". Only dlgFont keys
        // use the property part; every other control picks its accessor from its widget type.
        const qsizetype split = k.indexOf(QLatin1Char('_'));
        const QString control = k.left(split);
        const QString property = k.mid(split + 1);
        using Kind = FormStorage::Kind;

        // dlgFont is a value rather than a widget, so its four keys bind directly to TFontValue
        // fields and skip the findChild lookup.
        if (control == QLatin1String("dlgFont")) {
            if (property == QLatin1String("Font.Name"))
                fsOption.addProperty(
                    k, Kind::Text, [this] { return dlgFont.Name; },
                    [this](const QString& v) { dlgFont.Name = v; });
            else if (property == QLatin1String("Font.Size"))
                fsOption.addProperty(
                    k, Kind::Integer, [this] { return QString::number(dlgFont.Size); },
                    [this](const QString& v) { dlgFont.Size = v.toInt(); });
            else if (property == QLatin1String("Font.Color"))
                fsOption.addProperty(
                    k, Kind::Colour, [this] { return QString::number(dlgFont.Color); },
                    [this](const QString& v) { dlgFont.Color = v.toInt(); });
            else if (property == QLatin1String("Font.Style"))
                fsOption.addProperty(
                    k, Kind::Text, [this] { return dlgFont.styleText(); },
                    [this](const QString& v) { dlgFont.setStyleText(v); });
            continue;
        }

        QWidget* w = findChild<QWidget*>(control);
        Q_ASSERT_X(w, "setupFormStorage", key);
        if (auto* colour = qobject_cast<ColorBox*>(w)) {
            fsOption.addProperty(
                k, Kind::Colour, [colour] { return QString::number(colour->selected()); },
                [colour](const QString& v) { colour->setSelected(v.toInt()); });
        } else if (auto* font = qobject_cast<QFontComboBox*>(w)) {
            fsOption.addProperty(
                k, Kind::Text, [font] { return font->currentText(); },
                [font](const QString& v) { font->setEditText(v); });
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // A text that is none of the box's items leaves the box as it is. The port box
            // also takes any device path (a USB receiver, /dev/ttyUSB0), which names its port
            // directly.
            const bool portBox = combo == cmbComPort;
            fsOption.addProperty(
                k, Kind::Text, [combo] { return combo->currentText(); },
                [combo, portBox](const QString& v) {
                    // Example: a stored "/dev/ttyUSB0" that is missing from the port box is
                    // appended and selected, while a stored "COM9" that is missing leaves the box
                    // at its current item.
                    int index = combo->findText(v);
                    if (index < 0 && portBox && v.startsWith(QLatin1String("/dev/"))) {
                        combo->addItem(v);
                        index = combo->count() - 1;
                    }
                    if (index >= 0)
                        combo->setCurrentIndex(index);
                });
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            fsOption.addProperty(
                k, Kind::Text, [edit] { return edit->text(); },
                [edit](const QString& v) { edit->setText(v); });
        } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            // QSpinBox::setValue clamps to the box's range, and a non-numeric text reads as 0
            // before clamping.
            fsOption.addProperty(
                k, Kind::Integer, [spin] { return QString::number(spin->value()); },
                [spin](const QString& v) { spin->setValue(v.toInt()); });
        } else if (auto* slider = qobject_cast<QSlider*>(w)) {
            fsOption.addProperty(
                k, Kind::Integer, [slider] { return QString::number(slider->value()); },
                [slider](const QString& v) { slider->setValue(v.toInt()); });
        } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
            // Stored as 1 or 0; any nonzero integer reads back as checked, and non-numeric text
            // gives toInt 0, so the box ends unchecked.
            fsOption.addProperty(
                k, Kind::Integer, [check] { return QString::number(check->isChecked() ? 1 : 0); },
                [check](const QString& v) { check->setChecked(v.toInt() != 0); });
        } else {
            Q_ASSERT_X(false, "setupFormStorage", key);
        }
    }

    setupInputKeyStorage();
    fsOption.addValue(svLastSubtitle, QString::fromLatin1(svLastSubtitleKey));
    fsOption.addValue(svResSelected, QString::fromLatin1(svResSelectedKey));
    // Volume and mute are registered with initial values of FirstRunVolumeStep and "False";
    // LoadOptions validates both when it reads them.
    fsOption.addValue(svLastVolume, QString::fromLatin1(svLastVolumeKey),
                      QString::number(FirstRunVolumeStep));
    fsOption.addValue(svLastMute, QString::fromLatin1(svLastMuteKey), QStringLiteral("False"));
    fsOption.addValue(QStringLiteral("svSkin"), QString::fromLatin1(svSkinKey));

    // Placement covers the window geometry; afterRestore pushes restored values into the remaining
    // controls and the store, and afterSave pushes the packet size out.
    fsOption.getPlacement = [this] { return placement(); };
    fsOption.setPlacement = [this](const FormPlacement& p) { applyPlacement(p); };
    fsOption.afterRestore = [this] { fsOptionRestorePlacement(); };
    fsOption.afterSave = [this] { fsOptionSavePlacement(); };
}

// --- lifecycle ---------------------------------------------------------------------------

void TfrmOptions::FormCreate() {
    // The store must exist before restore, because the afterRestore hook runs LoadOptions, which
    // dereferences m_store; the global fcVideoOption shares the same object.
    m_store = std::make_unique<TfcVideoOption>();
    fcVideoOption = m_store.get();
    fillSkinList();
    pclOptions->setCurrentWidget(tsPlayer);
    fsOption.restore();
}

void TfrmOptions::FormShow() {
    // Runs a restore even though showEvent has just restored, so reopening the dialog discards
    // edits that were never saved.
    fsOption.restore();
    fillFilterList();
    pclOptionsChange();
    // Centres the frame on its screen: a 600x400 frame on a 1920x1080 screen at the origin moves
    // to (660,340).
    if (const QScreen* s = screen()) {
        const QRect area = s->geometry();
        const QSize size = frameGeometry().size();
        move(area.x() + (area.width() - size.width()) / 2,
             area.y() + (area.height() - size.height()) / 2);
    }
}

void TfrmOptions::FormHide() {
    // StoreOptions must come before saveSettings so the free values in fsOption reflect the
    // current controls when the file is written.
    StoreOptions();
    saveSettings();
    freeHostPanels();
}

void TfrmOptions::SaveSettingsNow() {
    StoreOptions();
    saveSettings(true);
    // Marks the save as done so that both the destructor and FormDestroy skip writing.
    m_savedAtClose = true;
}

void TfrmOptions::FormDestroy() {
    if (!m_savedAtClose) {
        StoreOptions();
        saveSettings(true);
    }
    // Clears the global only while it still refers to this dialog's store; the store itself is
    // freed on the next line.
    if (fcVideoOption == m_store.get())
        fcVideoOption = nullptr;
    m_store.reset();
}

void TfrmOptions::btnCloseClick() {
    close();
}

void TfrmOptions::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example un-minimizing, so they skip the
    // restore and keep the user's unsaved edits.
    if (event->spontaneous())
        return;
    fsOption.restore();
    FormShow();
}

void TfrmOptions::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Hides during destruction are skipped; the destructor handles the final save itself.
    if (!event->spontaneous() && !m_destroying)
        FormHide();
}

void TfrmOptions::closeEvent(QCloseEvent* event) {
    // Writes the file without running StoreOptions first; the hide that follows a close runs
    // FormHide, which stores and saves again.
    saveSettings();
    QDialog::closeEvent(event);
}

void TfrmOptions::saveSettings(bool destroying) {
    // On failure the error goes first to reportError for the log, then to reportSaveFailure for
    // the user.
    if (fsOption.save(destroying))
        return;
    reportError(fsOption.lastError());
    if (reportSaveFailure)
        reportSaveFailure(fsOption.lastError());
}

// --- store <-> controls ----------------------------------------------------------------

namespace {

// Accepts "True" or "False" in any case, otherwise an integer: "2" gives true and "0" gives false.
// For "yes" it returns false and leaves value untouched, so callers should preset it.
bool parseBoolText(const QString& text, bool& value) {
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        value = true;
    else if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        value = false;
    else {
        bool ok = false;
        const int number = text.toInt(&ok);
        if (!ok)
            return false;
        value = number != 0;
    }
    return true;
}

} // namespace

// The store fields that mirror a control, copied the same way by LoadOptions and StoreOptions.
void TfrmOptions::copyControlsToStore(TfcVideoOption& o) const {
    // Data flows only from the controls into the store, so LoadOptions can call this only after a
    // restore has filled the controls. Only CdRoots entries 1 to 3 are written.
    o.SubtitleFont = dlgFont;
    o.BackTransparent = chbBackTransparent->isChecked();
    o.BackColor = cmbBackColor->selected();
    o.RememberSubtitle = chbLastSubtitle->isChecked();
    o.TextCodePage = cmbCodePage->currentText();
    o.TvOut = chbTVOut->isChecked();
    o.MenuBackColor = cmbMenuBackColor->selected();
    o.MenuSelectedColor = cmbMenuSelectedColor->selected();
    o.MenuColor = cmbMenuColor->selected();
    o.MenuFontName = cmbMenuFontName->currentText();
    o.CdRoots[1] = edtCD1Root->text();
    o.CdRoots[2] = edtCD2Root->text();
    o.CdRoots[3] = edtCD3Root->text();
    o.AutoHideVideo = chbAutoHideVideo->isChecked();
    o.AutoHideCursor = chbAutoHideCursor->isChecked();
    o.AutoHideMenu = chbAutoHideMenu->isChecked();
    o.OverrideGraphFile = chbOverrideGrf->isChecked();
    o.Zoom = tbrZoom->value();
    o.LoadAtStartup = chbLoadAtStartup->isChecked();
    o.StartMinimized = chbStartMinimized->isChecked();
    o.PreventRemoteExit = chbPreventRemoteExit->isChecked();
}

void TfrmOptions::LoadOptions() {
    TfcVideoOption& o = *m_store;
    copyControlsToStore(o);
    o.RememberedSubtitle = fsOption.value(svLastSubtitle);
    o.FullScreenMode = fsOption.value(svResSelected);

    // Volume steps run 0..14; anything else in the file is reported and silenced.
    const QString volume = fsOption.value(svLastVolume);
    bool ok = false;
    const int step = volume.toInt(&ok);
    // Examples: "7" stays 7 without a report, "20" is clamped to 14 and reported, "-3" becomes 0
    // and is reported, and "abc" becomes 0 and is reported.
    o.VolumeStep = ok ? std::clamp(step, 0, 14) : 0;
    if (!ok || step != o.VolumeStep)
        reportError(QStringLiteral("Stored volume \"%1\" is not a step of 0..14; using %2")
                        .arg(volume)
                        .arg(o.VolumeStep));
    bool muted = false;
    // muted starts false, so an unreadable flag leaves the option unmuted.
    if (!parseBoolText(fsOption.value(svLastMute), muted))
        reportError(QStringLiteral("Stored mute flag \"%1\" is not True or False; using False")
                        .arg(fsOption.value(svLastMute)));
    o.Muted = muted;
}

void TfrmOptions::StoreOptions() {
    TfcVideoOption& o = *m_store;
    // With several selected rows the last one wins; with none the mode stays.
    for (int row = 0; row < lbxResolution->count(); ++row) {
        // Row numbers index ResolutionValues, which runs parallel to ResolutionNames; a row beyond
        // that list changes nothing.
        if (lbxResolution->item(row)->isSelected() && row < o.ResolutionValues.size())
            o.FullScreenMode = o.ResolutionValues[row];
    }
    copyControlsToStore(o);

    // Copies the store's free values back into fsOption, ready for the following save.
    fsOption.setValue(svLastSubtitle, o.RememberedSubtitle);
    fsOption.setValue(svResSelected, o.FullScreenMode);
    fsOption.setValue(svLastVolume, QString::number(o.VolumeStep));
    fsOption.setValue(svLastMute, o.Muted ? QStringLiteral("True") : QStringLiteral("False"));
}

void TfrmOptions::fsOptionRestorePlacement() {
    {
        // The blockers keep the change handlers of these three controls from firing while they are
        // set; the demo subtitle is refreshed once afterwards.
        const QSignalBlocker name(cmbFontName);
        const QSignalBlocker size(speFontSize);
        const QSignalBlocker colour(cmbFontColor);
        cmbFontName->setEditText(dlgFont.Name);
        speFontSize->setValue(dlgFont.Size);
        cmbFontColor->setSelected(dlgFont.Color);
    }
    updateDemoSub();

    LoadOptions();

    const TfcVideoOption& o = *m_store;
    // Rebuilt from the store on every restore; if several values match FullScreenMode, the last
    // matching row becomes current.
    lbxResolution->clear();
    lbxResolution->addItems(o.ResolutionNames);
    for (int row = 0; row < lbxResolution->count() && row < o.ResolutionValues.size(); ++row) {
        if (o.ResolutionValues[row] == o.FullScreenMode)
            lbxResolution->setCurrentRow(row);
    }

    // The framer's size replaces whatever the file held.
    speComSize->setValue(packetSize());
}

void TfrmOptions::fsOptionSavePlacement() {
    setPacketSize(speComSize->value());
}

FormPlacement TfrmOptions::placement() const {
    FormPlacement p;
    // showCmd values: 0 hidden, 1 normal, 2 minimized, 3 maximized. A minimized or maximized
    // window records its normal geometry so the restored size is kept.
    p.showCmd = !isVisible() ? 0 : isMinimized() ? 2 : isMaximized() ? 3 : 1;
    p.pixelsPerInch = logicalDpiY();
    p.normalRect = (isMinimized() || isMaximized()) ? normalGeometry() : geometry();
    if (const QScreen* s = screen())
        p.screenSize = s->size();
    return p;
}

void TfrmOptions::applyPlacement(const FormPlacement& p) {
    const QRect r = p.normalRect;
    // An empty stored rectangle leaves the geometry unchanged.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // expandedTo takes the larger value in each dimension: a stored 300x350 with a 400x300 minimum
    // becomes 400x350 at the stored top-left corner.
    setGeometry(QRect(r.topLeft(), r.size().expandedTo(minimumSize())));
}

// --- controls that act at once ---------------------------------------------------------

void TfrmOptions::tbrZoomChange() {
    // frmVideo may be null when no video window exists; the zoom then applies only through the
    // stored value.
    if (frmVideo)
        frmVideo->SetZoom(tbrZoom->value());
}

void TfrmOptions::chbLoadAtStartupClick() {
    const QString program = QCoreApplication::applicationFilePath();
    // On failure only a log entry is written; the check box keeps the state the user clicked.
    if (!SetRunAtStartup(program, QStringLiteral("Tuvo_DVD"), chbLoadAtStartup->isChecked()))
        reportError(QStringLiteral("The autostart entry could not be changed"));
}

void TfrmOptions::RemotekeyPress(QLineEdit* box, int key, Qt::KeyboardModifiers modifiers) {
    box->setText(KeyCodeToText(KeyCodeOfEvent(key, modifiers)));
}

void TfrmOptions::edtCDRootAfterDialog(QLineEdit* box, const QString& folder) {
    // Ensures a trailing separator: "/media/cdrom" becomes "/media/cdrom/", and "/media/cdrom/" is
    // unchanged.
    box->setText(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

bool TfrmOptions::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    const bool press = event->type() == QEvent::KeyPress;
    const bool release = event->type() == QEvent::KeyRelease;
    if (!box || !(press || release))
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // The Start/Pause box names its key when it comes up, every other box when it goes down;
    // either way the box takes no typing of its own.
    const bool namesOnRelease = box == edtKeyPlay;
    // Examples: a press in edtKeyStop names the key and its release is ignored; in edtKeyPlay the
    // press is ignored and the release names it. Auto-repeated events never rename a key.
    if (press == !namesOnRelease && !key->isAutoRepeat())
        RemotekeyPress(box, key->key(), key->modifiers());
    // Both presses and releases are consumed, so the line edit never receives the typed text.
    return true;
}

// --- misc --------------------------------------------------------------------------------

QString TfrmOptions::skinFolder() const {
    return platform::shareDir() + QStringLiteral("/Skin/");
}

void TfrmOptions::fillSkinList() {
    lstFile->clear();
    const QString folder = skinFolder();
    const QStringList entries =
        QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : entries) {
        if (QFile::exists(folder + name + QStringLiteral("/Skin.skn")))
            lstFile->addItem(name);
    }
}

ui::ComSettings TfrmOptions::comSettings() const {
    ui::ComSettings s;
    s.port = cmbComPort->currentText();
    s.baudRate = cmbComBaud->currentText().toInt();
    s.dataBits = cmbComData->currentText().toInt();
    s.parity = cmbComParity->currentText();
    s.stopBits = cmbComStop->currentText();
    // Index 0 ("None") is implied when neither flow button is checked.
    s.hardwareFlow = rgrComFlowItems[1]->isChecked();
    s.softwareFlow = rgrComFlowItems[2]->isChecked();
    return s;
}

void TfrmOptions::setComSettings(const ui::ComSettings& s) {
    // Port and baud are appended if missing, so any value the setup dialog returns still appears.
    // For the data, parity and stop boxes, setCurrentText on a non-editable box changes nothing
    // when no item matches.
    if (cmbComPort->findText(s.port) < 0)
        cmbComPort->addItem(s.port);
    cmbComPort->setCurrentText(s.port);
    const QString baud = QString::number(s.baudRate);
    if (cmbComBaud->findText(baud) < 0)
        cmbComBaud->addItem(baud);
    cmbComBaud->setCurrentText(baud);
    cmbComData->setCurrentText(QString::number(s.dataBits));
    cmbComParity->setCurrentText(s.parity);
    cmbComStop->setCurrentText(s.stopBits);
    // If both hardware and software flow are set, hardware wins.
    rgrComFlowItems[s.hardwareFlow ? 1 : s.softwareFlow ? 2 : 0]->setChecked(true);
}

void TfrmOptions::btnComSetupClick() {
    ui::ComSetupDialog dialog(comSettings(), this);
    // A cancelled dialog changes neither the page nor the open port.
    if (dialog.exec() != QDialog::Accepted)
        return;
    setComSettings(dialog.settings());
    comSettingsConfirmed();
}
