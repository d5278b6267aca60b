// The options dialog's pages as a user meets them: sizes on every page change, centring, the
// subtitle preview, the key boxes, the autostart box, the folder boxes and the skin page.
// Each page is also written to a picture in the build tree for a reviewer to look at.
#include "ColorBox.h"
#include "OlePanel.h"
#include "OptionForm.h"
#include "platform/Autostart.h"
#include "platform/ShowMessage.h"
#include "settings/store/fcVideoOption.h"
#include "ui/ComSetupDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each test gets its own temporary directory, and the config home and share folder are pointed
// into it, so anything the dialog reads or writes there starts empty. Every message the code under
// test would show is recorded in messages instead, and answered with Ok.
class OptionPages : public ::testing::Test {
protected:
    void SetUp() override {
        // The environment variables below point into this directory, so it must exist before any
        // test runs.
        ASSERT_TRUE(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
        qputenv("TUVO_SHARE_DIR", m_dir.filePath("share").toUtf8());
        // The hook captures this fixture, so it must not outlive it. Answering Ok lets the calling
        // code go on as if the user had confirmed the box.
        platform::setMessageCaptureHook([this](const QString& text, const QString&, auto) {
            messages << text;
            return platform::MessageResult::Ok;
        });
    }
    // Clears the hook so that no later message is appended to the list of a fixture that has
    // already been destroyed.
    void TearDown() override { platform::setMessageCaptureHook({}); }

    // A dialog shown as the main window's button shows it, without its modal loop.
    std::unique_ptr<TfrmOptions> shown() {
        // The dialog is held on the heap so the caller owns it and it closes when the test scope
        // ends.
        auto dialog = std::make_unique<TfrmOptions>();
        dialog->show();
        // EXPECT rather than ASSERT, because gtest allows ASSERT only in functions returning void.
        // Waiting for exposure makes sizes, visibility and grab() reflect a window that has really
        // been mapped.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }

    // Lays out share/Skin/<name> with Skin.skn holding the given text and two 60x20 BMPs, SkinMain
    // dark grey and SkinExt yellow. Passing false for main or ext leaves that picture out, to
    // provoke the missing-file message.
    void writeSkin(const QString& name, const QByteArray& skn, bool main = true, bool ext = true) {
        const QDir dir(m_dir.filePath("share/Skin/" + name));
        ASSERT_TRUE(dir.mkpath("."));
        QFile f(dir.filePath("Skin.skn"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(skn);
        // Both pictures use this one image, so a composed preview of either is 60x20.
        QImage picture(60, 20, QImage::Format_RGB32);
        picture.fill(Qt::darkGray);
        if (main) {
            ASSERT_TRUE(picture.save(dir.filePath("SkinMain.bmp"), "BMP"));
        }
        // The refill happens even when SkinMain was skipped, so SkinExt is always yellow.
        picture.fill(Qt::yellow);
        if (ext) {
            ASSERT_TRUE(picture.save(dir.filePath("SkinExt.bmp"), "BMP"));
        }
    }

    QTemporaryDir m_dir;
    QStringList messages;
};

struct PageCase {
    // Used as the test-name suffix and as the picture's file name, so it may hold only identifier
    // characters.
    const char* name;
    const char* page;    // object name of the main page
    const char* subPage; // of the sub-page, or empty
    // The size the whole dialog must have while this page is current.
    QSize size;
    bool apply; // the Apply button shows
};

// gtest prints parameters in failure output through this; only the case name is printed rather
// than a byte dump of the struct.
void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name;
}

class OptionPageSizes : public OptionPages, public ::testing::WithParamInterface<PageCase> {};

// With nothing playing, the Video and Audio pages hold no decoder page, so "Movie" keeps the
// plain size throughout.
TEST_P(OptionPageSizes, EveryPageIsReachableAndSizedByItsRule) {
    // Replaces SetUp's empty share folder with the build tree's shipped data, so the skin page has
    // real skins to list.
    const PageCase& c = GetParam();
    qputenv("TUVO_SHARE_DIR",
            (qEnvironmentVariable("TUVO_BUILD_DIR") + "/share/Tuvo_DVD").toUtf8());
    auto dialog = shown();
    auto* page = dialog->findChild<QWidget*>(c.page);
    ASSERT_TRUE(page);
    // Each listed page must be reachable as a visible tab, unlike the hidden pages tested further
    // down.
    EXPECT_TRUE(dialog->pclOptions->isTabVisible(dialog->pclOptions->indexOf(page)));
    dialog->pclOptions->setCurrentWidget(page);
    // An empty subPage string has '\0' as its first character, meaning the page has no inner tabs.
    if (*c.subPage) {
        auto* sub = dialog->findChild<QWidget*>(c.subPage);
        ASSERT_TRUE(sub);
        // A tab widget keeps its pages inside an internal stacked widget, so the owning QTabWidget
        // is two parents up from the page.
        auto* tabs = qobject_cast<QTabWidget*>(sub->parentWidget()->parentWidget());
        ASSERT_TRUE(tabs);
        tabs->setCurrentWidget(sub);
    }
    if (page == dialog->tsSkin)
        dialog->lstFile->setCurrentRow(0); // a shipped skin in the preview
    EXPECT_TRUE(page->isVisible());
    // The Movie, Subtitle and Skin pages expect 540 wide; all the others expect 530, and every
    // page is 470 high.
    EXPECT_EQ(dialog->size(), c.size);
    EXPECT_EQ(dialog->btnApply->isVisible(), c.apply);

    // The picture a reviewer looks at: build/options_pages/<case>.png.
    const QImage picture = dialog->grab().toImage();
    // Samples every third pixel in both directions, about 180x157 points on a 540x470 dialog. More
    // than eight distinct colours is taken to mean the page was actually painted.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 3)
        for (int x = 0; x < picture.width(); x += 3)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 8) << "the page looks unpainted";
    const QDir out(qEnvironmentVariable("TUVO_BUILD_DIR") + "/options_pages");
    ASSERT_TRUE(out.mkpath("."));
    EXPECT_TRUE(picture.save(out.filePath(QString::fromLatin1(c.name) + ".png")));
}

// The lambda names each instance after its case, so a failure reads for example
// Pages/OptionPageSizes.EveryPageIsReachableAndSizedByItsRule/Movie_Video.
INSTANTIATE_TEST_SUITE_P(
    Pages, OptionPageSizes,
    ::testing::Values(PageCase{"Player_Source", "tsPlayer", "tsSource", {530, 470}, false},
                      PageCase{"Player_Options", "tsPlayer", "tsOptions", {530, 470}, false},
                      PageCase{"Movie_Filters", "tsMovie", "tsFilters", {540, 470}, false},
                      PageCase{"Movie_Video", "tsMovie", "tsVideo", {540, 470}, false},
                      PageCase{"Movie_Audio", "tsMovie", "tsAudio", {540, 470}, false},
                      PageCase{"Misc_Screen", "tsMisc", "tsScreen", {530, 470}, false},
                      PageCase{"Misc_Remote", "tsMisc", "tsRemote", {530, 470}, false},
                      PageCase{"Misc_Keys", "tsMisc", "tsKeys", {530, 470}, false},
                      PageCase{"Subtitle", "tsSubtitle", "", {540, 470}, false},
                      PageCase{"Skin", "tsSkin", "", {540, 470}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// With a fresh config, the Interface and Menu tabs are hidden and the Misc page opens on its Keys
// sub-page.
TEST_F(OptionPages, InterfaceAndMenuPagesStayHidden) {
    auto dialog = shown();
    EXPECT_FALSE(
        dialog->pclOptions->isTabVisible(dialog->pclOptions->indexOf(dialog->tsInterface)));
    EXPECT_FALSE(dialog->pclOptions->isTabVisible(dialog->pclOptions->indexOf(dialog->tsMenu)));
    EXPECT_EQ(dialog->pclMisc->currentWidget(), dialog->tsKeys);

    // The arrow keys on the tabs pass over the hidden pages both ways.
    QTabBar* tabs = dialog->pclOptions->tabBar();
    // The dialog starts on Player. Right must land on Movie and Left return to Player, so the
    // arrows never select a hidden tab.
    tabs->setFocus();
    ASSERT_EQ(dialog->pclOptions->currentWidget(), dialog->tsPlayer);
    QTest::keyClick(tabs, Qt::Key_Right);
    EXPECT_EQ(dialog->pclOptions->currentWidget(), dialog->tsMovie);
    QTest::keyClick(tabs, Qt::Key_Left);
    EXPECT_EQ(dialog->pclOptions->currentWidget(), dialog->tsPlayer);
}

// The first pass checks the initial showing. The second checks a showing after the dialog was
// moved away and hidden.
TEST_F(OptionPages, EveryShowingCentresTheDialog) {
    auto dialog = shown();
    const QRect screen = dialog->screen()->geometry();
    for (int showing = 0; showing < 2; ++showing) {
        const QRect frame = dialog->frameGeometry();
        // Integer division centres the frame, for example (1920 - 550) / 2 = 685 from the screen's
        // left edge.
        EXPECT_EQ(frame.left(), screen.x() + (screen.width() - frame.width()) / 2) << showing;
        EXPECT_EQ(frame.top(), screen.y() + (screen.height() - frame.height()) / 2) << showing;
        // Moving off-centre before hiding is what proves that the next show() re-centres rather
        // than keeping the old position.
        dialog->move(3, 5);
        dialog->hide();
        dialog->show();
    }
}

TEST_F(OptionPages, SubtitlePreviewFollowsTheBoxes) {
    auto dialog = shown();
    dialog->pclOptions->setCurrentWidget(dialog->tsSubtitle);
    QLabel* preview = dialog->lblDemoSub;
    EXPECT_EQ(preview->text(), "Subtitle line 1\nSubtitle line 2");

    dialog->speFontSize->setValue(31);
    EXPECT_EQ(preview->font().pointSize(), 31);

    const int yellow = dialog->cmbFontColor->findText("Yellow");
    ASSERT_GE(yellow, 0);
    dialog->cmbFontColor->setCurrentIndex(yellow);
    // QComboBox emits activated only on user interaction, so after setCurrentIndex the signal is
    // emitted by hand for the page to react.
    emit dialog->cmbFontColor->activated(yellow);
    EXPECT_EQ(preview->palette().color(QPalette::WindowText), QColor(Qt::yellow));

    const int navy = dialog->cmbBackColor->findText("Navy");
    ASSERT_GE(navy, 0);
    dialog->cmbBackColor->setCurrentIndex(navy);
    emit dialog->cmbBackColor->activated(navy);
    EXPECT_EQ(preview->palette().color(QPalette::Window), QColor(0, 0, 0x80));

    // Same pattern as above: setting the edit text alone does not emit textActivated, so it is
    // emitted explicitly.
    dialog->cmbFontName->setEditText("Liberation Serif");
    emit dialog->cmbFontName->textActivated("Liberation Serif");
    EXPECT_EQ(preview->font().family(), "Liberation Serif");

    // The stored subtitle font is checked only after the dialog is hidden, and must match the
    // three boxes changed above.
    dialog->hide();
    EXPECT_EQ(fcVideoOption->SubtitleFont.Size, 31);
    EXPECT_EQ(fcVideoOption->SubtitleFont.Name, "Liberation Serif");
    EXPECT_EQ(fcVideoOption->SubtitleFont.Color, TColor(0x00FFFF));
}

// Each keystroke replaces the box's text with the key's name. A plain digit 7 leaves the box
// empty, and Tab is taken as a key name instead of moving focus.
TEST_F(OptionPages, KeyBoxesNameTheKeyPressedInThem) {
    auto dialog = shown();
    dialog->pclOptions->setCurrentWidget(dialog->tsMisc);
    QLineEdit* stop = dialog->edtKeyStop;
    QTest::keyClick(stop, Qt::Key_F5);
    EXPECT_EQ(stop->text(), "F5");
    QTest::keyClick(stop, Qt::Key_7, Qt::NoModifier);
    EXPECT_EQ(stop->text(), "");
    QTest::keyClick(stop, Qt::Key_Q);
    EXPECT_EQ(stop->text(), "Q");
    QTest::keyClick(stop, Qt::Key_Tab);
    EXPECT_EQ(stop->text(), "TAB");

    // The Start/Pause box names its key as the key comes up.
    QLineEdit* play = dialog->edtKeyPlay;
    // While F7 is still down, the box still shows SPACE. The name changes only on release.
    QTest::keyPress(play, Qt::Key_F7);
    EXPECT_EQ(play->text(), "SPACE");
    QTest::keyRelease(play, Qt::Key_F7);
    EXPECT_EQ(play->text(), "F7");
}

// A fresh config home has no entry. Checking the box writes it at once, with this executable's
// path in it, and unchecking deletes it, without Apply or closing the dialog.
TEST_F(OptionPages, StartWithTheSessionBoxWritesAndRemovesTheEntryAtOnce) {
    auto dialog = shown();
    dialog->pclPlayer->setCurrentWidget(dialog->tsOptions);
    const QString entry = platform::autostartEntryPath("Tuvo_DVD");
    ASSERT_FALSE(QFile::exists(entry));
    dialog->chbLoadAtStartup->click();
    EXPECT_TRUE(dialog->chbLoadAtStartup->isChecked());
    EXPECT_TRUE(QFile::exists(entry));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        file.readAll().contains(QFile::encodeName(QCoreApplication::applicationFilePath())));
    dialog->chbLoadAtStartup->click();
    EXPECT_FALSE(QFile::exists(entry));
}

// A chosen folder gets a trailing '/' unless it already ends with one, so "/" stays "/" and
// "/mnt/dvd/" is not doubled.
TEST_F(OptionPages, FolderBoxesEndWithASeparatorAfterABrowse) {
    auto dialog = shown();
    const struct {
        const char* chosen;
        const char* stored;
    } cases[] = {{"/media/cdrom", "/media/cdrom/"}, {"/", "/"}, {"/mnt/dvd/", "/mnt/dvd/"}};
    for (const auto& c : cases) {
        // Calls the after-dialog handler directly with the chosen path, skipping the real folder
        // picker.
        dialog->edtCDRootAfterDialog(dialog->edtCD2Root, c.chosen);
        EXPECT_EQ(dialog->edtCD2Root->text(), c.stored) << c.chosen;
    }
}

// NoSkinFile has no Skin.skn and must not be listed. The other three are expected in alphabetical
// order.
TEST_F(OptionPages, SkinPreviewComposesTheSkinAndReportsBadOnes) {
    writeSkin("Good", "[btnPlay]\nRECT=10,5,20,10\nCLIPRECT=0,0,1,1\n");
    writeSkin("BadRect", "[btnPlay]\nRECT=10,five,20,10\n");
    writeSkin("NoExt", "[btnPlay]\nRECT=10,5,20,10\n", true, false);
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("share/Skin/NoSkinFile")));
    auto dialog = shown();
    dialog->pclOptions->setCurrentWidget(dialog->tsSkin);
    QStringList listed;
    for (int row = 0; row < dialog->lstFile->count(); ++row)
        listed << dialog->lstFile->item(row)->text();
    EXPECT_EQ(listed, QStringList({"BadRect", "Good", "NoExt"}));

    dialog->lstFile->setCurrentRow(listed.indexOf("Good"));
    // A well-formed skin with both pictures must produce no message at all.
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    const QImage preview = dialog->imgSkin->pixmap().toImage();
    ASSERT_EQ(preview.size(), QSize(60, 20));
    // The test expects point (15,10), inside the button's RECT, to come from the yellow SkinExt
    // and point (5,10), outside it, from the dark-grey SkinMain.
    EXPECT_EQ(preview.pixel(15, 10), QColor(Qt::yellow).rgb());
    EXPECT_EQ(preview.pixel(5, 10), QColor(Qt::darkGray).rgb());
    EXPECT_EQ(dialog->imgSkin->width(), dialog->lstFile->width());
    // The preview widget takes the list's width and keeps the picture's 60:20 ratio, for example
    // 180 wide and 60 high.
    EXPECT_EQ(dialog->imgSkin->height(), dialog->imgSkin->width() * 20 / 60);

    // BadRect's non-numeric field and NoExt's missing SkinExt.bmp each add one message, recorded
    // in that order and with the full path.
    dialog->lstFile->setCurrentRow(listed.indexOf("BadRect"));
    dialog->lstFile->setCurrentRow(listed.indexOf("NoExt"));
    EXPECT_EQ(messages,
              QStringList({"'five' is not a valid integer value",
                           QStringLiteral("Cannot open file \"%1\". No such file or directory")
                               .arg(m_dir.filePath("share/Skin/NoExt/SkinExt.bmp"))}));
}

// Uses the build tree's shipped skins. Ocean and Ember must both be listed and each must yield a
// non-empty preview without any message.
TEST_F(OptionPages, ShippedSkinsAreListedAndPreviewed) {
    qputenv("TUVO_SHARE_DIR",
            (qEnvironmentVariable("TUVO_BUILD_DIR") + "/share/Tuvo_DVD").toUtf8());
    auto dialog = shown();
    dialog->pclOptions->setCurrentWidget(dialog->tsSkin);
    QStringList listed;
    for (int row = 0; row < dialog->lstFile->count(); ++row)
        listed << dialog->lstFile->item(row)->text();
    EXPECT_TRUE(listed.contains("Ocean")) << listed.join(',').toStdString();
    EXPECT_TRUE(listed.contains("Ember")) << listed.join(',').toStdString();
    for (const char* name : {"Ocean", "Ember"}) {
        dialog->lstFile->setCurrentRow(listed.indexOf(name));
        EXPECT_FALSE(dialog->imgSkin->pixmap().isNull()) << name;
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

} // namespace

namespace {

// factory is the GStreamer factory to instantiate, and panel is the decoder panel DecoderPanelOf
// is expected to choose for that element.
struct DecoderCase {
    const char* factory;
    const char* name; // null: the factory's own name
    DecoderPanel panel;
};

// "Setup" on the remote page opens the port's own dialog with the page's settings; what is
// confirmed there comes back onto the page and to the main window; a cancel changes nothing.
TEST_F(OptionPages, PortSetupDialogEditsThePagesSettings) {
    auto dialog = shown();
    int confirmed = 0;
    dialog->comSettingsConfirmed = [&confirmed] { ++confirmed; };
    for (const bool accept : {false, true}) {
        bool seen = false;
        // The single-shot must be queued before click(), because click() blocks inside the setup
        // dialog's modal loop. The timer then fires from that loop. An ASSERT here leaves only the
        // lambda, so seen proves it ran.
        QTimer::singleShot(0, [&] {
            auto* setup = qobject_cast<ui::ComSetupDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(setup, nullptr);
            seen = true;
            EXPECT_EQ(setup->cmbPort->currentText(), dialog->cmbComPort->currentText());
            EXPECT_TRUE(setup->rbFlowHardware->isChecked());
            setup->cmbPort->setCurrentText("/dev/ttyUSB3");
            setup->cmbBaud->setCurrentText("9600");
            setup->cmbDataBits->setCurrentText("7");
            setup->cmbParity->setCurrentText("Even");
            setup->cmbStopBits->setCurrentText("2");
            setup->rbFlowSoftware->setChecked(true);
            accept ? setup->accept() : setup->reject();
        });
        dialog->btnComSetup->click();
        ASSERT_TRUE(seen);
        EXPECT_EQ(confirmed, accept ? 1 : 0);
        const ui::ComSettings s = dialog->comSettings();
        if (!accept) {
            EXPECT_EQ(s.baudRate, 1200);
            EXPECT_TRUE(s.hardwareFlow);
            continue;
        }
        EXPECT_EQ(s.port, "/dev/ttyUSB3");
        EXPECT_EQ(s.baudRate, 9600);
        EXPECT_EQ(s.dataBits, 7);
        EXPECT_EQ(s.parity, "Even");
        EXPECT_EQ(s.stopBits, "2");
        EXPECT_FALSE(s.hardwareFlow);
        EXPECT_TRUE(s.softwareFlow);
        EXPECT_TRUE(dialog->rgrComFlowItems[2]->isChecked());
    }
}

// Cases with a name check that known decoder names win, even with surrounding spaces. Cases with a
// null name check the fallback to the element's class, which sorts decodebin as neither video nor
// audio.
TEST(DecoderPanels, KnownDecoderNamesFirstThenTheElementClass) {
    gst_init(nullptr, nullptr);
    const DecoderCase cases[] = {
        {"identity", " MPEG Video Decoder ", DecoderPanel::Video},
        {"identity", "MPEG Layer-3 Decoder", DecoderPanel::Audio},
        {"identity", nullptr, DecoderPanel::None},
        {"mpeg2dec", nullptr, DecoderPanel::Video},
        {"mpg123audiodec", nullptr, DecoderPanel::Audio},
        {"decodebin", nullptr, DecoderPanel::None},
    };
    for (const DecoderCase& c : cases) {
        GstElement* e = gst_element_factory_make(c.factory, c.name);
        // A missing plugin counts as a failure but the remaining cases still run.
        if (!e) {
            ADD_FAILURE() << "no element " << c.factory;
            continue;
        }
        // Sinks the floating reference, so the single gst_object_unref below frees the element.
        gst_object_ref_sink(e);
        EXPECT_EQ(DecoderPanelOf(e), c.panel) << c.factory << " " << (c.name ? c.name : "");
        gst_object_unref(e);
    }
}

TEST(DecoderPanels, APageThatCannotBeShownLeavesThePanelEmpty) {
    gst_init(nullptr, nullptr);
    QWidget owner;
    TOlePanel panel(&owner);
    GstElement* bin =
        GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("decodebin", nullptr)));
    // decodebin has no page to show: the call fails and the panel stays without a loaded property
    // page.
    EXPECT_EQ(ShowFilterPage(&panel, bin), filters::E_FAIL);
    EXPECT_FALSE(panel.PropertyLoaded());
    gst_object_unref(bin);

    GstElement* identity =
        GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("identity", nullptr)));
    ASSERT_EQ(ShowFilterPage(&panel, identity), filters::S_OK);
    EXPECT_TRUE(panel.PropertyLoaded());
    filters::PageInfo info;
    ASSERT_EQ(panel.PropertyPage()->GetPageInfo(&info), filters::S_OK);
    // The panel is sized to the page's own size plus 60 pixels each way.
    EXPECT_EQ(panel.Width(), info.width + 60);
    EXPECT_EQ(panel.Height(), info.height + 60);
    // A read-only property is shown greyed; a writable one can be edited.
    auto* lastMessage = panel.findChild<QWidget*>("last-message");
    auto* silent = panel.findChild<QWidget*>("silent");
    ASSERT_TRUE(lastMessage && silent);
    // On identity, the read-only last-message property shows disabled, while the writable silent
    // property stays enabled.
    EXPECT_FALSE(lastMessage->isEnabled());
    EXPECT_TRUE(silent->isEnabled());
    gst_object_unref(identity);
}

} // namespace
