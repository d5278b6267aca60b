/*
 * Tests the options dialog TfrmOptions against the settings file it keeps through the option
 * store. They cover creation, destruction, showing, hiding and closing, the key order, the
 * scrambled values, the reading rules for bad texts and how errors are reported. Each test gets
 * its own config and share folders under a temporary folder. create() sends the dialog's reported
 * errors into `errors`, and ini() rereads the file for every check.
 */
#include "ColorBox.h"
#include "OptionForm.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/ShowMessage.h"
#include "settings/store/ValueScrambler.h"
#include "settings/store/fcVideoOption.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The dialog's section in the settings file.
const QString kSection = QStringLiteral("Options");

// The control-property keys of the settings file in writing order, as the file format has
// them, followed by the keys of the check boxes, the subtitle font and its background.
const QStringList kFileFormatKeys = {"cmbComBaud_Text",
                                     "cmbComData_Text",
                                     "cmbComParity_Text",
                                     "cmbComPort_Text",
                                     "cmbComStop_Text",
                                     "speComSize_Value",
                                     "speComDelay_Value",
                                     "edtKeyExit_Text",
                                     "edtKeyForward_Text",
                                     "edtKeyOSD_Text",
                                     "edtKeyPlay_Text",
                                     "edtKeyRewind_Text",
                                     "edtKeyStop_Text",
                                     "edtKeySub_Text",
                                     "edtKeyVolDown_Text",
                                     "edtKeyVolUp_Text",
                                     "edtKeyZoom_Text",
                                     "edtKeyDown_Text",
                                     "edtKeyLeft_Text",
                                     "edtKeyRight_Text",
                                     "edtKeyUp_Text",
                                     "edtKeySelect_Text",
                                     "edtKeyMenu_Text",
                                     "edtMenuSetup_Text",
                                     "edtKeyMute_Text",
                                     "edtKeyDVDMenu_Text",
                                     "edtKeyNext_Text",
                                     "edtKeyPrev_Text",
                                     "edtKeyMode_Text",
                                     "edtKeyChapter_Text",
                                     "edtKeyTime_Text",
                                     "edtKeyTVon_Text",
                                     "edtKeyTVoff_Text",
                                     "cmbKeyExit_Text",
                                     "cmbKeyForward_Text",
                                     "cmbKeyOSD_Text",
                                     "cmbKeyRewind_Text",
                                     "cmbKeyStart_Text",
                                     "cmbKeyStop_Text",
                                     "cmbKeySub_Text",
                                     "cmbKeyVolDown_Text",
                                     "cmbKeyVolUp_Text",
                                     "cmbKeyZoom_Text",
                                     "cmbKeyDown_Text",
                                     "cmbKeyLeft_Text",
                                     "cmbKeyRight_Text",
                                     "cmbKeyUp_Text",
                                     "cmbKeySelect_Text",
                                     "cmbKeyMenu_Text",
                                     "cmbMenuBackColor_Selected",
                                     "cmbMenuColor_Selected",
                                     "cmbMenuSelectedColor_Selected",
                                     "cmbMenuFontName_FontName",
                                     "cmbKeyMute_Text",
                                     "cmbKeyDVDMenu_Text",
                                     "cmbKeyNext_Text",
                                     "cmbKeyPrev_Text",
                                     "cmbKeyMode_Text",
                                     "cmbKeyChapter_Text",
                                     "cmbKeyTime_Text",
                                     "cmbKeyTVon_Text",
                                     "cmbKeyTVoff_Text",
                                     "tbrZoom_Position",
                                     "edtCD1Root_Text",
                                     "edtCD2Root_Text",
                                     "edtCD3Root_Text"};
// The twelve check box keys, written right after the control keys.
const QStringList kCheckBoxKeys = {"chbAutoHideVideo_Checked",     "chbAutoHideCursor_Checked",
                                   "chbAutoHideMenu_Checked",      "chbOverrideGrf_Checked",
                                   "chbLoadAtStartup_Checked",     "chbStartMinimized_Checked",
                                   "chbPreventRemoteExit_Checked", "chbRealMagic_Checked",
                                   "chbRemoteControl_Checked",     "chbTVOut_Checked",
                                   "chbBackTransparent_Checked",   "chbLastSubtitle_Checked"};
// The subtitle font is stored as four keys, followed by its background colour box.
const QStringList kFontKeys = {"dlgFont_Font.Name", "dlgFont_Font.Size", "dlgFont_Font.Color",
                               "dlgFont_Font.Style", "cmbBackColor_Selected"};
// Written after the font keys and before the input-key map and the named values.
const QStringList kLaterKeys = {"cmbCodePage_Text", "chbInputRemote_Checked"};

// Reads and changes a stored control whatever its kind, as text.
QString controlValue(QWidget* w) {
    // A ColorBox is read as its selected colour number before the combo box case can take it.
    if (auto* c = qobject_cast<ColorBox*>(w))
        return QString::number(c->selected());
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* s = qobject_cast<QSpinBox*>(w))
        return QString::number(s->value());
    if (auto* s = qobject_cast<QSlider*>(w))
        return QString::number(s->value());
    // Words rather than "1"/"0" keep the two states clearly apart in failure messages.
    if (auto* c = qobject_cast<QCheckBox*>(w))
        return c->isChecked() ? "ticked" : "unticked";
    // A control kind without a case here fails the test at once.
    ADD_FAILURE() << "no stored control kind: " << w->objectName().toStdString();
    return {};
}

// Each kind changes so its controlValue differs from before. Colour and texts depend on n, and a
// combo box moves one row on, back to 0 after the last. A spin box goes up three steps, the slider
// goes to 42 (the Zoom checked later), and a check box flips.
void changeControl(QWidget* w, int n) {
    if (auto* c = qobject_cast<ColorBox*>(w))
        c->setSelected(0x123456 + n);
    else if (auto* f = qobject_cast<QFontComboBox*>(w))
        f->setEditText(QStringLiteral("Menu Font %1").arg(n));
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setCurrentIndex((c->currentIndex() + 1) % c->count());
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(QStringLiteral("\"C:\\Program Files\\Media %1\"").arg(n));
    else if (auto* s = qobject_cast<QSpinBox*>(w))
        s->setValue(s->value() + s->singleStep() * 3);
    else if (auto* s = qobject_cast<QSlider*>(w))
        s->setValue(42);
    else if (auto* c = qobject_cast<QCheckBox*>(w))
        c->setChecked(!c->isChecked());
}

class OptionFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
        // The share folder is where the skin test puts its Skin folders.
        qputenv("TUVO_SHARE_DIR", m_dir.filePath("share").toUtf8());
    }

    std::unique_ptr<TfrmOptions> create() {
        auto dialog = std::make_unique<TfrmOptions>();
        // Set only after construction, so errors from the constructor's own restore are not
        // collected.
        dialog->reportError = [this](const QString& text) { errors << text; };
        return dialog;
    }

    platform::IniFile ini() const { return platform::IniFile(platform::iniFilePath()); }

    void writeIni(const QByteArray& options) {
        // The config folder does not exist yet in a fresh test, so it is created first.
        ASSERT_TRUE(platform::ensureParentDir(platform::iniFilePath()));
        QFile f(platform::iniFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Options]\n" + options);
    }

    QTemporaryDir m_dir;
    QStringList errors;
};

TEST_F(OptionFormTest, DestructionWritesEveryKeyInOrder) {
    // Creating and at once destroying the dialog writes the whole section. The destruction save
    // writes Visible as "1".
    create().reset();

    // The screen-specific key names come from the primary screen's size.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const QString size = QStringLiteral("(%1x%2)").arg(screen.width()).arg(screen.height());
    QStringList expected = {"FormVersion",   "Flags",          "ShowCmd",
                            "PixelsPerInch", "MinMaxPos",      "MinMaxPos" + size,
                            "NormPos",       "NormPos" + size, "Visible"};
    expected << kFileFormatKeys << kCheckBoxKeys << kFontKeys << kLaterKeys
             << QStringList{"tblInputKeys_Map", "svLastSubtitle", "svResSelected", "svLastVolume", "svLastMute",
                            "svSkin"};
    // 7 serial keys, 25 key-name boxes and edtMenuSetup, 25 remote-code boxes, 4 menu keys,
    // the zoom and 3 CD folders.
    ASSERT_EQ(kFileFormatKeys.size(), 66);
    EXPECT_EQ(ini().keys(kSection), expected);
    EXPECT_EQ(ini().readString(kSection, "Visible"), "1");
    EXPECT_EQ(ini().readString(kSection, "edtKeyPlay_Text"), "SPACE");
    EXPECT_EQ(ini().readString(kSection, "edtCD1Root_Text"), "C:\\");
    EXPECT_EQ(ini().readString(kSection, "dlgFont_Font.Style"), "fsBold");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(OptionFormTest, FirstRunStartsFromTheDialogsInitialValues) {
    auto dialog = create();
    ASSERT_EQ(fcVideoOption != nullptr, true);
    const TfcVideoOption& o = *fcVideoOption;
    // The on-screen menu's look of the option store, not black on black.
    EXPECT_EQ(o.MenuBackColor, 2708564);
    EXPECT_EQ(o.MenuColor, 65280);
    EXPECT_EQ(o.MenuSelectedColor, 65280);
    EXPECT_EQ(o.MenuFontName, "Arial CE");
    // Audible from the first start: the step nearest -10 dB, not silence.
    EXPECT_EQ(o.VolumeStep, FirstRunVolumeStep);
    EXPECT_FALSE(o.Muted);
    // After creation the store holds the dialog's initial control values, not the store
    // constructor's defaults. RememberedSubtitle and FullScreenMode are empty, and
    // RememberSubtitle and BackTransparent are false.
    EXPECT_EQ(o.RememberedSubtitle, "");
    EXPECT_EQ(o.FullScreenMode, "");
    EXPECT_FALSE(o.RememberSubtitle);
    EXPECT_FALSE(o.BackTransparent);
    EXPECT_FALSE(o.StartMinimized);
    EXPECT_EQ(o.CdRoots[1], "C:\\");
    EXPECT_EQ(o.SubtitleFont.Name, "Arial");
    EXPECT_TRUE(o.SubtitleFont.Bold);
    // 37 pixels is font size 28, the pair checked in the font test.
    EXPECT_EQ(o.SubtitleFont.pixelHeight(), 37);
    EXPECT_EQ(o.SubtitleFont.Color, clWhite);
    EXPECT_EQ(o.SubtitleFont.Charset, EASTEUROPE_CHARSET);
    EXPECT_EQ(o.TextCodePage, "Automatic");
    EXPECT_EQ(dialog->speComSize->value(), 3);
    EXPECT_EQ(dialog->speComDelay->value(), 750);
    EXPECT_EQ(dialog->cmbComPort->currentText(), "COM2");
    EXPECT_EQ(dialog->cmbComBaud->currentText(), "1200");
    // Nothing is selected even though row 0, "(None)", is there.
    EXPECT_TRUE(dialog->lbxResolution->selectedItems().isEmpty());
    EXPECT_EQ(dialog->lbxResolution->item(0)->text(), "(None)");
    EXPECT_EQ(dialog->windowTitle(), "Options");
    EXPECT_EQ(dialog->size(), QSize(529, 483));
    // Creation only restores; nothing reaches the file until a hide, close or destruction.
    EXPECT_FALSE(QFile::exists(platform::iniFilePath())) << "creation alone writes nothing";
}

TEST_F(OptionFormTest, EveryStoredControlSurvivesARestart) {
    auto dialog = create();
    // cmbBackColor is the only font key that is a control of its own. The other font keys come
    // from dlgFont.
    QStringList controlKeys = kFileFormatKeys + kCheckBoxKeys + kLaterKeys;
    controlKeys << "cmbBackColor_Selected";
    std::vector<std::pair<QString, QString>> expected; // control name, value
    int n = 0;
    for (const QString& key : controlKeys) {
        // The control's object name is the key's text before the first underscore, for example
        // tbrZoom from tbrZoom_Position.
        const QString name = key.left(key.indexOf('_'));
        QWidget* w = dialog->findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        const QString before = controlValue(w);
        changeControl(w, ++n);
        // A change that did not show would not let the restart tell a restored value from a
        // default.
        ASSERT_NE(controlValue(w), before) << name.toStdString();
        expected.emplace_back(name, controlValue(w));
    }
    TFontValue font;
    font.Name = "Liberation Serif";
    font.Size = 19;
    font.Italic = font.Underline = true;
    font.Color = 0x00AA55;
    font.Charset = EASTEUROPE_CHARSET; // the charset is the dialog's own, not stored
    dialog->dlgFont = font;
    int framerSize = -1;
    // Called at destruction with the spin box's packet size.
    dialog->setPacketSize = [&framerSize](int size) { framerSize = size; };
    const int comSize = dialog->speComSize->value();
    dialog.reset();
    EXPECT_EQ(framerSize, comSize);

    dialog = create();
    for (const auto& [name, value] : expected) {
        QWidget* w = dialog->findChild<QWidget*>(name);
        if (name == "speComSize") // the framer's size wins over the file
            EXPECT_EQ(dialog->speComSize->value(), 3);
        else
            EXPECT_EQ(controlValue(w), value) << name.toStdString();
    }
    EXPECT_EQ(dialog->dlgFont, font);
    EXPECT_EQ(dialog->cmbFontName->currentText(), "Liberation Serif");
    EXPECT_EQ(dialog->speFontSize->value(), 19);
    EXPECT_EQ(dialog->cmbFontColor->selected(), 0x00AA55);
    // The file still holds the size written at destruction, even though the new dialog shows the
    // framer's 3.
    EXPECT_EQ(ini().readString(kSection, "speComSize_Value"), QString::number(comSize));

    // The store follows the controls at the restore.
    const TfcVideoOption& o = *fcVideoOption;
    // On a first run every check box is unticked, so after the flips each matching store flag is
    // true.
    EXPECT_TRUE(o.AutoHideVideo && o.AutoHideCursor && o.AutoHideMenu && o.OverrideGraphFile);
    EXPECT_TRUE(o.LoadAtStartup && o.StartMinimized && o.PreventRemoteExit);
    EXPECT_TRUE(o.TvOut && o.BackTransparent && o.RememberSubtitle);
    EXPECT_EQ(o.SubtitleFont, font);
    // 42 is the slider position changeControl sets.
    EXPECT_EQ(o.Zoom, 42);
    EXPECT_EQ(o.CdRoots[3], dialog->edtCD3Root->text());
    EXPECT_EQ(o.TextCodePage, dialog->cmbCodePage->currentText());
    // The combo moved from row 0, "Automatic", to a named code page.
    EXPECT_NE(o.TextCodePage, "Automatic");
    EXPECT_EQ(o.MenuFontName, dialog->cmbMenuFontName->currentText());
    EXPECT_EQ(o.MenuBackColor, dialog->cmbMenuBackColor->selected());
    EXPECT_TRUE(dialog->chbRemoteControl->isChecked());
    EXPECT_TRUE(dialog->chbRealMagic->isChecked());
}

// Neither step-key control is written. After the restart they show their initial texts "Q" and
// empty, not the changed ones.
TEST_F(OptionFormTest, StepKeyIsNotStored) {
    auto dialog = create();
    dialog->edtKeyStep->setText("X");
    dialog->cmbKeyStep->setText("0A0B0C");
    dialog.reset();
    EXPECT_FALSE(ini().hasKey(kSection, "edtKeyStep_Text"));
    EXPECT_FALSE(ini().hasKey(kSection, "cmbKeyStep_Text"));

    dialog = create();
    EXPECT_EQ(dialog->edtKeyStep->text(), "Q");
    EXPECT_EQ(dialog->cmbKeyStep->text(), "");
}

TEST_F(OptionFormTest, SelectedResolutionIsWrittenScrambledAndSelectedAgain) {
    auto dialog = create();
    dialog->show();
    // Selecting a row and hiding the dialog writes the settings, including the chosen resolution.
    dialog->lbxResolution->setCurrentRow(0);
    dialog->hide();
    const QString raw = ini().readString(kSection, "svResSelected");
    EXPECT_EQ(raw, ScrambleValue("0,0,0,0,", QString::fromLatin1(svResSelectedKey)));
    // The stored text must not show the plain mode text.
    EXPECT_FALSE(raw.contains("0,0"));
    dialog.reset();

    dialog = create();
    dialog->show();
    ASSERT_EQ(dialog->lbxResolution->selectedItems().size(), 1);
    // Showing reads the file again and selects the stored row.
    EXPECT_EQ(dialog->lbxResolution->currentRow(), 0);
    EXPECT_EQ(fcVideoOption->FullScreenMode, "0,0,0,0,");
}

TEST_F(OptionFormTest, StoredValuesFollowTheStoreAcrossHidingAndShowing) {
    auto dialog = create();
    struct Case {
        bool muted;
        int volume;
        QString subtitle;
    };
    // Two passes with opposite values, so a pass cannot succeed by keeping the one before.
    for (const Case& c : {Case{true, 9, "ENG English"}, Case{false, 14, "OFF"}}) {
        dialog->show();
        fcVideoOption->Muted = c.muted;
        fcVideoOption->VolumeStep = c.volume;
        fcVideoOption->RememberedSubtitle = c.subtitle;
        dialog->hide();
        // Hiding writes the store's current values, scrambled with their key words.
        EXPECT_EQ(UnscrambleValue(ini().readString(kSection, "svLastMute"),
                                  QString::fromLatin1(svLastMuteKey)),
                  c.muted ? "True" : "False");

        // The player changes the store meanwhile; the next showing reads the file again.
        fcVideoOption->Muted = !c.muted;
        // These changes stand in for the player; the next show must replace them with the file's
        // values.
        fcVideoOption->VolumeStep = 1;
        dialog->show();
        EXPECT_EQ(fcVideoOption->Muted, c.muted);
        EXPECT_EQ(fcVideoOption->VolumeStep, c.volume);
        EXPECT_EQ(fcVideoOption->RememberedSubtitle, c.subtitle);
        dialog->hide();
    }
    dialog.reset();
    dialog = create();
    // After destroying and recreating the dialog, the last pass's values (not muted, step 14) come
    // from the file.
    EXPECT_FALSE(fcVideoOption->Muted);
    EXPECT_EQ(fcVideoOption->VolumeStep, 14);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(OptionFormTest, ReadingRulesOfTheSettingsFile) {
    // "maybe" is not a boolean value and "99" is past the highest step, 14. Both are reported, and
    // the checks below show what the store then holds.
    const QString mute = ScrambleValue("maybe", QString::fromLatin1(svLastMuteKey));
    const QString volume = ScrambleValue("99", QString::fromLatin1(svLastVolumeKey));
    // Cases: texts are trimmed, an empty text stays empty, and COM9 is not offered so COM2 stays.
    // " 9600 " is trimmed to an offered rate. Delay and zoom that are not numbers read 0, and
    // "greenish" reads as black.
    writeIni("edtKeyPlay_Text=   SPACE   \n"
             "edtKeyStop_Text=\n"
             "cmbComPort_Text=COM9\n"
             "cmbComBaud_Text= 9600 \n"
             "speComDelay_Value=soon\n"
             "tbrZoom_Position=abc\n"
             "cmbMenuColor_Selected=65280\n"
             "cmbMenuBackColor_Selected=greenish\n"
             "edtCD2Root_Text=\"\"/mnt/cd \"two\"\"\"\n"
             "svLastMute=" +
             mute.toLatin1() +
             "\n"
             "svLastVolume=" +
             volume.toLatin1() + "\n");
    auto dialog = create();
    dialog->show(); // the creation's restore ran before reportError was set
    EXPECT_EQ(dialog->edtKeyPlay->text(), "SPACE");
    EXPECT_EQ(dialog->edtKeyStop->text(), "");
    EXPECT_EQ(dialog->cmbComPort->currentText(), "COM2");
    EXPECT_EQ(dialog->cmbComBaud->currentText(), "9600");
    EXPECT_EQ(dialog->speComDelay->value(), 0);
    EXPECT_EQ(dialog->tbrZoom->value(), 0);
    EXPECT_EQ(fcVideoOption->MenuColor, 65280);
    EXPECT_EQ(fcVideoOption->MenuBackColor, clBlack);
    // Only the outer pair of quotes is removed: the file text ""/mnt/cd "two""" reads as "/mnt/cd
    // "two"".
    EXPECT_EQ(fcVideoOption->CdRoots[2], "\"/mnt/cd \"two\"\"");
    EXPECT_FALSE(fcVideoOption->Muted);
    EXPECT_EQ(fcVideoOption->VolumeStep, 14);
    EXPECT_FALSE(errors.filter("\"maybe\"").isEmpty()) << errors.join('\n').toStdString();
    EXPECT_FALSE(errors.filter("\"99\"").isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(OptionFormTest, ShowingReadsTheFileAgainAndClosingWritesIt) {
    auto dialog = create();
    dialog->show();
    dialog->edtKeyZoom->setText("F7");
    // The close button hides the dialog and writes the settings with Visible "0".
    dialog->btnCloseClick();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(ini().readString(kSection, "edtKeyZoom_Text"), "F7");
    EXPECT_EQ(ini().readString(kSection, "Visible"), "0");

    // Editing the file while the dialog is hidden checks that the next show reads it again.
    platform::IniFile edited = ini();
    edited.writeString(kSection, "edtKeyZoom_Text", "F8");
    ASSERT_TRUE(edited.save());
    dialog->show();
    EXPECT_EQ(dialog->edtKeyZoom->text(), "F8");
    const QRect screen = dialog->screen()->geometry();
    // On showing, the dialog is centred horizontally on its screen, within one pixel.
    EXPECT_NEAR(dialog->frameGeometry().center().x(), screen.center().x(), 1);
}

TEST_F(OptionFormTest, ASettingsFileThatCannotBeWrittenIsLoggedEachTimeAndShownOnce) {
    // A folder where the file should be: no write can replace it, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(platform::iniFilePath()));
    QStringList shown;
    // Messages go into `shown` instead of being displayed, and every one answers Ok.
    platform::setMessageCaptureHook([&](const QString& text, const QString&, auto) {
        shown << text;
        return platform::MessageResult::Ok;
    });
    {
        auto dialog = create();
        dialog->show();
        dialog->hide(); // hiding writes the settings
        dialog->show();
        dialog->close();
    }
    platform::setMessageCaptureHook({});
    // Each failed save reaches reportError: at least the hide and the close.
    EXPECT_GE(errors.size(), 2);
    // The user sees the failure only once, however many saves fail.
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown.first().startsWith("The settings could not be saved."));
    EXPECT_TRUE(QFileInfo(platform::iniFilePath()).isDir());
}

TEST_F(OptionFormTest, SkinListHoldsFoldersWithASkinFile) {
    // The Skin folder under the share folder set in SetUp.
    const QString skins = m_dir.filePath("share/Skin/");
    ASSERT_TRUE(QDir().mkpath(skins + "Blue"));
    ASSERT_TRUE(QDir().mkpath(skins + "Empty"));
    QFile skn(skins + "Blue/Skin.skn");
    ASSERT_TRUE(skn.open(QIODevice::WriteOnly));
    skn.close();

    auto dialog = create();
    // The folder without a Skin.skn file is left out of the list.
    ASSERT_EQ(dialog->lstFile->count(), 1);
    EXPECT_EQ(dialog->lstFile->item(0)->text(), "Blue");
    // A newly created dialog opens on the player page.
    EXPECT_EQ(dialog->pclOptions->currentWidget(), dialog->tsPlayer);
}

TEST_F(OptionFormTest, CodePageOffersAutomaticFirstAndKeepsItForUnknownNames) {
    auto dialog = create();
    // "Automatic" is row 0, and each named page comes after it.
    EXPECT_EQ(dialog->cmbCodePage->itemText(0), "Automatic");
    for (const char* page : {"windows-1250", "windows-1251", "ISO-8859-2"})
        EXPECT_GE(dialog->cmbCodePage->findText(page), 1) << page;
    dialog.reset();

    const struct {
        QByteArray stored;
        QString page;
    } cases[] = {{"windows-1251", "windows-1251"}, {"klingon", "Automatic"}};
    for (const auto& c : cases) {
        writeIni("cmbCodePage_Text=" + c.stored + "\n");
        dialog = create();
        EXPECT_EQ(fcVideoOption->TextCodePage, c.page) << c.stored.constData();
        dialog.reset();
    }
}

} // namespace
