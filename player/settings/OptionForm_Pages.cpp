// The pages and controls of the options dialog with their captions, hints and initial values.
#include "ColorBox.h"
#include "OptionForm.h"
#include "platform/TextCodec.h"
#include "settings/store/fcVideoOption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSerialPortInfo>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sets the object name and hands the widget back, so creation, naming and assignment fit in one
// expression; the name is read as Latin-1.
template <typename T> T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// An empty hint leaves the tooltip empty.
QCheckBox* checkBox(const char* name, const QString& caption, const QString& hint = {}) {
    auto* box = named(new QCheckBox(caption), name);
    box->setToolTip(hint);
    return box;
}

// setCurrentText selects the item with matching text. On this non-editable box, a text not among
// the items leaves the first item selected.
QComboBox* itemBox(const char* name, const QStringList& items, const QString& text) {
    auto* box = named(new QComboBox, name);
    box->addItems(items);
    box->setCurrentText(text);
    return box;
}

// The keyboard of a tab bar steps onto hidden tabs too; such a step goes on in its direction
// to the next shown tab, so no page without a tab is ever shown.
void skipHiddenTabs(QTabWidget* tabs) {
    // The lambda keeps the last index it settled on, which gives the direction. With four tabs
    // where 1 and 2 are hidden and last at 0, a step to 1 goes on through 2 to 3. A step back from
    // 3 to 2 goes on through 1 to 0.
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs,
                     [tabs, last = tabs->currentIndex()](int index) mutable {
                         const int count = tabs->count();
                         const int step = index < last ? -1 : 1;
                         int shown = index;
                         // Adding count before the modulo wraps a step left from 0 to count-1. The
                         // n<count bound ends the walk if every tab is hidden.
                         for (int n = 0; n < count && !tabs->isTabVisible(shown); ++n)
                             shown = (shown + step + count) % count;
                         // last is updated before setCurrentIndex. The currentChanged that
                         // setCurrentIndex emits re-enters this lambda with a shown index equal to
                         // last, so nothing changes further.
                         last = shown;
                         if (shown != index)
                             tabs->setCurrentIndex(shown);
                     });
}

// Adds a named, empty page to tabs and returns it for the caller to fill.
QWidget* addTab(QTabWidget* tabs, const char* name, const QString& caption) {
    auto* page = named(new QWidget, name);
    tabs->addTab(page, caption);
    return page;
}

constexpr int kKeyRowHeight = 24; // both columns of the Keys page share it, so rows line up

} // namespace

// One row of the Keys page per entry, in this order. Each entry holds the caption; the object name
// and member pointer of the key edit; its default key text; the object name and member pointer of
// the remote edit; and a final flag. The size is fixed at 26, so an extra entry fails to compile.
const std::array<TfrmOptions::TKeyCommand, 26> TfrmOptions::KeyCommands = {{
    {"Start/Pause", "edtKeyPlay", &TfrmOptions::edtKeyPlay, "SPACE", "cmbKeyStart",
     &TfrmOptions::cmbKeyStart, true},
    {"Stop", "edtKeyStop", &TfrmOptions::edtKeyStop, "S", "cmbKeyStop", &TfrmOptions::cmbKeyStop,
     true},
    {"Next chapter", "edtKeyNext", &TfrmOptions::edtKeyNext, "<", "cmbKeyNext",
     &TfrmOptions::cmbKeyNext, true},
    {"Prev chapter", "edtKeyPrev", &TfrmOptions::edtKeyPrev, ">", "cmbKeyPrev",
     &TfrmOptions::cmbKeyPrev, true},
    {"Forward", "edtKeyForward", &TfrmOptions::edtKeyForward, "RIGHT", "cmbKeyForward",
     &TfrmOptions::cmbKeyForward, true},
    {"Rewind", "edtKeyRewind", &TfrmOptions::edtKeyRewind, "LEFT", "cmbKeyRewind",
     &TfrmOptions::cmbKeyRewind, true},
    {"Step", "edtKeyStep", &TfrmOptions::edtKeyStep, "Q", "cmbKeyStep", &TfrmOptions::cmbKeyStep,
     false},
    {"Zoom", "edtKeyZoom", &TfrmOptions::edtKeyZoom, "Z", "cmbKeyZoom", &TfrmOptions::cmbKeyZoom,
     true},
    {"Exit", "edtKeyExit", &TfrmOptions::edtKeyExit, "F10", "cmbKeyExit", &TfrmOptions::cmbKeyExit,
     true},
    {"OSD", "edtKeyOSD", &TfrmOptions::edtKeyOSD, "O", "cmbKeyOSD", &TfrmOptions::cmbKeyOSD, true},
    {"Volume Up", "edtKeyVolUp", &TfrmOptions::edtKeyVolUp, "+", "cmbKeyVolUp",
     &TfrmOptions::cmbKeyVolUp, true},
    {"Volume Down", "edtKeyVolDown", &TfrmOptions::edtKeyVolDown, "-", "cmbKeyVolDown",
     &TfrmOptions::cmbKeyVolDown, true},
    {"Mute", "edtKeyMute", &TfrmOptions::edtKeyMute, "V", "cmbKeyMute", &TfrmOptions::cmbKeyMute,
     true},
    {"Subtitle", "edtKeySub", &TfrmOptions::edtKeySub, "U", "cmbKeySub", &TfrmOptions::cmbKeySub,
     true},
    {"Up", "edtKeyUp", &TfrmOptions::edtKeyUp, "UP", "cmbKeyUp", &TfrmOptions::cmbKeyUp, true},
    {"Down", "edtKeyDown", &TfrmOptions::edtKeyDown, "DOWN", "cmbKeyDown", &TfrmOptions::cmbKeyDown,
     true},
    {"Left", "edtKeyLeft", &TfrmOptions::edtKeyLeft, "LEFT", "cmbKeyLeft", &TfrmOptions::cmbKeyLeft,
     true},
    {"Right", "edtKeyRight", &TfrmOptions::edtKeyRight, "RIGHT", "cmbKeyRight",
     &TfrmOptions::cmbKeyRight, true},
    {"Select", "edtKeySelect", &TfrmOptions::edtKeySelect, "RETURN", "cmbKeySelect",
     &TfrmOptions::cmbKeySelect, true},
    {"Menu", "edtKeyMenu", &TfrmOptions::edtKeyMenu, "M", "cmbKeyMenu", &TfrmOptions::cmbKeyMenu,
     true},
    {"Media Menu", "edtKeyDVDMenu", &TfrmOptions::edtKeyDVDMenu, "D", "cmbKeyDVDMenu",
     &TfrmOptions::cmbKeyDVDMenu, true},
    {"Media Mode", "edtKeyMode", &TfrmOptions::edtKeyMode, "TAB", "cmbKeyMode",
     &TfrmOptions::cmbKeyMode, true},
    {"Chapter", "edtKeyChapter", &TfrmOptions::edtKeyChapter, "C", "cmbKeyChapter",
     &TfrmOptions::cmbKeyChapter, true},
    {"Time", "edtKeyTime", &TfrmOptions::edtKeyTime, "T", "cmbKeyTime", &TfrmOptions::cmbKeyTime,
     true},
    {"TV on", "edtKeyTVon", &TfrmOptions::edtKeyTVon, "F", "cmbKeyTVon", &TfrmOptions::cmbKeyTVon,
     true},
    {"TV off", "edtKeyTVoff", &TfrmOptions::edtKeyTVoff, "N", "cmbKeyTVoff",
     &TfrmOptions::cmbKeyTVoff, true},
}};

// Builds the whole dialog. The order of the calls sets the tab order: Player, Interface, Menu,
// Movie, Misc, Subtitle, Skin.
void TfrmOptions::createControls() {
    setWindowTitle(QStringLiteral("Options"));
    resize(529, 483);
    setMinimumSize(400, 470);

    pclOptions = named(new QTabWidget, "pclOptions");
    createPlayerPage();
    tsInterface = addTab(pclOptions, "tsInterface", QStringLiteral("Interface"));
    tsMenu = addTab(pclOptions, "tsMenu", QStringLiteral("Menu"));
    // Interface and Menu get tabs but stay hidden, and skipHiddenTabs keeps keyboard steps from
    // landing on them.
    pclOptions->setTabVisible(pclOptions->indexOf(tsInterface), false);
    pclOptions->setTabVisible(pclOptions->indexOf(tsMenu), false);
    createMoviePage();

    tsMisc = addTab(pclOptions, "tsMisc", QStringLiteral("Misc"));
    pclMisc = named(new QTabWidget, "pclMisc");
    createScreenPage(addTab(pclMisc, "tsScreen", QStringLiteral("Screen")));
    createRemotePage(addTab(pclMisc, "tsRemote", QStringLiteral("Remote Control")));
    createKeysPage(addTab(pclMisc, "tsKeys", QStringLiteral("Keys")));
    // The Misc sub-pages are read back by index, which matches the order of the three addTab calls
    // above.
    tsScreen = pclMisc->widget(0);
    tsRemote = pclMisc->widget(1);
    tsKeys = pclMisc->widget(2);
    // Misc opens on its Keys page.
    pclMisc->setCurrentWidget(tsKeys);
    (new QVBoxLayout(tsMisc))->addWidget(pclMisc);

    createSubtitlePage();
    createSkinPage();

    btnApply = named(new QPushButton(QStringLiteral("&Apply")), "btnApply");
    // Apply starts hidden; pclMovieChange shows it for a loaded decoder page or for the Skin page.
    btnApply->setVisible(false);
    btnClose = named(new QPushButton(QStringLiteral("Close")), "btnClose");
    connect(btnClose, &QPushButton::clicked, this, &TfrmOptions::btnCloseClick);
    connect(btnApply, &QPushButton::clicked, this, &TfrmOptions::btnApplyClick);
    // Connected before pclOptionsChange, so a step onto a hidden tab is redirected first.
    // pclOptionsChange then reads the shown page from currentWidget.
    skipHiddenTabs(pclOptions);
    connect(pclOptions, &QTabWidget::currentChanged, this, &TfrmOptions::pclOptionsChange);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnApply);
    bottom->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    // The tabs take all spare height, while the Apply and Close row keeps its natural height at
    // the bottom.
    layout->addWidget(pclOptions, 1);
    layout->addLayout(bottom);
}

void TfrmOptions::createPlayerPage() {
    tsPlayer = addTab(pclOptions, "tsPlayer", QStringLiteral("Player"));
    pclPlayer = named(new QTabWidget, "pclPlayer");
    (new QVBoxLayout(tsPlayer))->addWidget(pclPlayer);

    tsSource = addTab(pclPlayer, "tsSource", QStringLiteral("Source"));
    auto* source = new QFormLayout(tsSource);
    // The edit is taken by reference so the member pointer itself is set; the browse lambda then
    // copies that pointer.
    auto addRoot = [&](QLineEdit*& edit, const char* name, const QString& caption) {
        // "C:\" is the initial value older settings files hold; it names no folder here
        // until the user picks one.
        edit = named(new QLineEdit(QStringLiteral("C:\\")), name);
        auto* browse = new QToolButton;
        browse->setText(QStringLiteral("..."));
        connect(browse, &QToolButton::clicked, this, [this, edit] {
            // The folder dialog opens at the edit's current text. A cancelled dialog returns an
            // empty string, which changes nothing.
            const QString folder = QFileDialog::getExistingDirectory(this, {}, edit->text());
            if (!folder.isEmpty())
                edtCDRootAfterDialog(edit, folder);
        });
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(browse);
        source->addRow(caption, row);
    };
    addRoot(edtCD1Root, "edtCD1Root", QStringLiteral("First CD"));
    addRoot(edtCD2Root, "edtCD2Root", QStringLiteral("Second CD"));
    addRoot(edtCD3Root, "edtCD3Root", QStringLiteral("Third CD"));

    tsOptions = addTab(pclPlayer, "tsOptions", QStringLiteral("Options"));
    const QString overrideHint =
        QStringLiteral("Override source graph file and re-renders its source file");
    chbAutoHideVideo =
        checkBox("chbAutoHideVideo", QStringLiteral("Autohide Video window"),
                 QStringLiteral("Automatically hides Video window if video not present"));
    chbAutoHideCursor = checkBox("chbAutoHideCursor", QStringLiteral("Autohide Cursor"),
                                 QStringLiteral("Automatically hides cursor after 3 sec"));
    chbAutoHideMenu = checkBox("chbAutoHideMenu", QStringLiteral("Autohide OSD Menu"),
                               QStringLiteral("Automatically hides OSD menu after 5 sec"));
    chbOverrideGrf =
        checkBox("chbOverrideGrf", QStringLiteral("Override Graph file"), overrideHint);
    chbLoadAtStartup =
        checkBox("chbLoadAtStartup", QStringLiteral("Load wihen Windows starts"), overrideHint);
    chbStartMinimized =
        checkBox("chbStartMinimized", QStringLiteral("Start minimized"), overrideHint);
    chbPreventRemoteExit = checkBox("chbPreventRemoteExit",
                                    QStringLiteral("Prevent Remote control OFF"), overrideHint);
    connect(chbLoadAtStartup, &QCheckBox::clicked, this, &TfrmOptions::chbLoadAtStartupClick);
    auto* options = new QVBoxLayout(tsOptions);
    // The check boxes stack in this order, with the spare height below them.
    for (QCheckBox* box : {chbAutoHideVideo, chbAutoHideCursor, chbAutoHideMenu, chbOverrideGrf,
                           chbLoadAtStartup, chbStartMinimized, chbPreventRemoteExit})
        options->addWidget(box);
    options->addStretch();
}

void TfrmOptions::createMoviePage() {
    tsMovie = addTab(pclOptions, "tsMovie", QStringLiteral("Movie"));
    pclMovie = named(new QTabWidget, "pclMovie");
    (new QVBoxLayout(tsMovie))->addWidget(pclMovie);
    // fillFilterList fills this list and puts the decoder panels on Video and Audio, and it may
    // hide those two tabs.
    tsFilters = addTab(pclMovie, "tsFilters", QStringLiteral("Filters"));
    lbxProperty = named(new QListWidget, "lbxProperty");
    (new QVBoxLayout(tsFilters))->addWidget(lbxProperty);
    tsVideo = addTab(pclMovie, "tsVideo", QStringLiteral("Video"));
    tsAudio = addTab(pclMovie, "tsAudio", QStringLiteral("Audio"));
    // Keyboard steps pass over decoder tabs that fillFilterList hid.
    skipHiddenTabs(pclMovie);
    connect(pclMovie, &QTabWidget::currentChanged, this, &TfrmOptions::pclMovieChange);
    // A double-click opens the filter's own property window through lbxPropertyDblClick.
    connect(lbxProperty, &QListWidget::itemDoubleClicked, this, &TfrmOptions::lbxPropertyDblClick);
}

void TfrmOptions::createScreenPage(QWidget* page) {
    lbxResolution = named(new QListWidget, "lbxResolution");
    edtMenuSetup = named(new QLineEdit, "edtMenuSetup");
    cmbMenuBackColor = named(new ColorBox, "cmbMenuBackColor");
    cmbMenuFontName = named(new QFontComboBox, "cmbMenuFontName");
    // Only scalable fonts are listed, and a name may also be typed in.
    cmbMenuFontName->setFontFilters(QFontComboBox::ScalableFonts);
    cmbMenuFontName->setEditable(true);
    cmbMenuColor = named(new ColorBox, "cmbMenuColor");
    cmbMenuSelectedColor = named(new ColorBox, "cmbMenuSelectedColor");
    // Until the user stores a look, the on-screen menu keeps the option store's own colours
    // and font; black boxes would draw it black on black, invisible.
    cmbMenuFontName->setEditText(QString::fromLatin1(DefaultMenuFontName));
    cmbMenuBackColor->setSelected(DefaultMenuBackColor);
    cmbMenuColor->setSelected(DefaultMenuColor);
    cmbMenuSelectedColor->setSelected(DefaultMenuColor);
    // tbrZoomChange runs on every value change, from keyboard, mouse or code.
    tbrZoom = named(new QSlider(Qt::Horizontal), "tbrZoom");
    tbrZoom->setRange(0, 100);
    connect(tbrZoom, &QSlider::valueChanged, this, &TfrmOptions::tbrZoomChange);
    chbTVOut =
        checkBox("chbTVOut", QStringLiteral("Switch to TV in fullscreen (for ATI cards only)"),
                 QStringLiteral("Must set shortcuts in ATI control panel.\n\n"
                                "Ctrl+Alt+N for normal screen mode\n"
                                "Ctrl+Alt+T for TV out mode"));

    auto* form = new QFormLayout(page);
    form->addRow(QStringLiteral("Fullscren resolution"), lbxResolution);
    form->addRow(QStringLiteral("Menu setup file"), edtMenuSetup);
    form->addRow(QStringLiteral("Menu background color"), cmbMenuBackColor);
    form->addRow(QStringLiteral("Menu font"), cmbMenuFontName);
    form->addRow(QStringLiteral("Menu color"), cmbMenuColor);
    form->addRow(QStringLiteral("Menu selected background color"), cmbMenuSelectedColor);
    form->addRow(QStringLiteral("Screen zoom value:"), tbrZoom);
    form->addRow(chbTVOut);
}

void TfrmOptions::createRemotePage(QWidget* page) {
    // The four COM names are always listed. Ports found on the system are appended unless their
    // location text is already listed, so a system COM3 does not appear twice. COM2 is the initial
    // choice.
    cmbComPort = itemBox("cmbComPort", {"COM1", "COM2", "COM3", "COM4"}, "COM2");
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (cmbComPort->findText(info.systemLocation()) < 0)
            cmbComPort->addItem(info.systemLocation());
    }
    cmbComBaud = itemBox("cmbComBaud",
                         {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
                          "38400", "56000", "57600", "115200"},
                         "1200");
    cmbComData = itemBox("cmbComData", {"5", "6", "7", "8"}, "8");
    cmbComStop = itemBox("cmbComStop", {"1", "1.5", "2"}, "1");
    cmbComParity = itemBox("cmbComParity", {"None", "Odd", "Even", "Mark", "Space"}, "None");

    rgrComFlow = named(new QGroupBox(QStringLiteral("Flow Control")), "rgrComFlow");
    auto* flow = new QVBoxLayout(rgrComFlow);
    const char* flowCaptions[] = {"None", "Hardware", "Software"};
    // One radio button per slot of rgrComFlowItems, captioned None, Hardware and Software in that
    // order. They share the group box as parent, so they exclude each other.
    for (std::size_t i = 0; i < rgrComFlowItems.size(); ++i) {
        rgrComFlowItems[i] = new QRadioButton(QString::fromLatin1(flowCaptions[i]));
        flow->addWidget(rgrComFlowItems[i]);
    }
    // Hardware is the initial flow control.
    rgrComFlowItems[1]->setChecked(true);

    btnComSetup = named(new QPushButton(QStringLiteral("Setup")), "btnComSetup");
    connect(btnComSetup, &QPushButton::clicked, this, &TfrmOptions::btnComSetupClick);
    speComSize = named(new QSpinBox, "speComSize");
    // Size runs from 0 to 1024 and starts at 0.
    speComSize->setRange(0, 1024);
    speComSize->setValue(0);
    speComDelay = named(new QSpinBox, "speComDelay");
    // Delay runs from 0 to 60000 in steps of 50 and starts at 750.
    speComDelay->setRange(0, 60000);
    speComDelay->setSingleStep(50);
    speComDelay->setValue(750);
    chbRealMagic = checkBox("chbRealMagic", QStringLiteral("RealMagic remote control"));
    chbRemoteControl = checkBox("chbRemoteControl", QStringLiteral("Remote control active"));

    auto* inner = new QGroupBox;
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Port"), cmbComPort);
    form->addRow(QStringLiteral("Baud rate"), cmbComBaud);
    form->addRow(QStringLiteral("Data bits"), cmbComData);
    form->addRow(QStringLiteral("Stop bits"), cmbComStop);
    form->addRow(QStringLiteral("Stop bits"), cmbComParity);
    form->addRow(QStringLiteral("Size"), speComSize);
    form->addRow(QStringLiteral("Delay"), speComDelay);
    auto* innerLayout = new QHBoxLayout(inner);
    innerLayout->addLayout(form);
    auto* side = new QVBoxLayout;
    side->addWidget(rgrComFlow);
    side->addWidget(btnComSetup);
    side->addWidget(chbRealMagic);
    side->addStretch();
    innerLayout->addLayout(side);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(inner);
    layout->addWidget(chbRemoteControl);
    // The input-device remote switch and its Keys... button sit below the serial settings, as
    // built by createInputRemoteControls.
    layout->addWidget(createInputRemoteControls());
    layout->addStretch();
}

void TfrmOptions::createKeysPage(QWidget* page) {
    auto* keys = new QWidget;
    auto* keyGrid = new QGridLayout(keys);
    pnlRemote1 = named(new QWidget, "pnlRemote1");
    auto* remoteColumn = new QVBoxLayout(pnlRemote1);
    keyGrid->setContentsMargins(0, 0, 0, 0);
    remoteColumn->setContentsMargins(0, 0, 0, 0);
    keyGrid->setVerticalSpacing(2);
    remoteColumn->setSpacing(2);

    int row = 0;
    // Each table entry adds a label and a key edit to the grid, and a remote edit to the side
    // column. The fixed row height keeps both columns level, row by row.
    for (const TKeyCommand& command : KeyCommands) {
        auto* label = new QLabel(QString::fromLatin1(command.caption));
        // The key edit starts on the entry's default key text.
        auto* edit = named(new QLineEdit(QString::fromLatin1(command.defaultKey)), command.keyName);
        auto* remote = named(new QLineEdit, command.remoteName);
        for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(edit),
                           static_cast<QWidget*>(remote)})
            w->setFixedHeight(kKeyRowHeight);
        // The form receives the key edit's events first, through its eventFilter.
        edit->installEventFilter(this);
        // Member pointers from the table store each edit in its own field of the form.
        this->*command.keyEdit = edit;
        this->*command.remoteEdit = remote;
        keyGrid->addWidget(label, row, 0);
        keyGrid->addWidget(edit, row, 1);
        remoteColumn->addWidget(remote);
        ++row;
    }
    // The remote column is shown but disabled.
    pnlRemote1->setEnabled(false);

    auto* rows = new QWidget;
    auto* rowsLayout = new QHBoxLayout(rows);
    // The key rows take two parts of the width and the remote edits one; both sit in one scroll
    // area and scroll together.
    rowsLayout->addWidget(keys, 2);
    rowsLayout->addWidget(pnlRemote1, 1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);

    auto* titles = new QHBoxLayout;
    // The header row is an empty stretch over the caption column, then Key and Remote. It sits
    // outside the scroll area, so it stays visible.
    titles->addStretch(1);
    titles->addWidget(new QLabel(QStringLiteral("Key")), 1);
    titles->addWidget(new QLabel(QStringLiteral("Remote")), 1);

    lblComMessage = named(new QLabel, "lblComMessage");
    // Text put in lblComMessage shows in red beside Learn.
    lblComMessage->setStyleSheet(QStringLiteral("color: red"));
    btnLearn = named(new QPushButton(QStringLiteral("Learn")), "btnLearn");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblComMessage, 1);
    bottom->addWidget(btnLearn);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(titles);
    layout->addWidget(scroll, 1);
    layout->addLayout(bottom);
}

void TfrmOptions::createSubtitlePage() {
    tsSubtitle = addTab(pclOptions, "tsSubtitle", QStringLiteral("Subtitle"));

    cmbFontName = named(new QFontComboBox, "cmbFontName");
    // Symbol fonts cannot show subtitle text; they lack the Latin writing system.
    cmbFontName->setWritingSystem(QFontDatabase::Latin);
    // A font name may also be typed in, within the Latin filter above.
    cmbFontName->setEditable(true);
    speFontSize = named(new QSpinBox, "speFontSize");
    // Sizes run from 8 to 72. With no value set, the box starts at its minimum, 8.
    speFontSize->setRange(8, 72);
    cmbFontColor = named(new ColorBox, "cmbFontColor");
    btnFont = named(new QToolButton, "btnFont");
    btnFont->setText(QStringLiteral("Font"));
    lblDemoSub =
        named(new QLabel(QStringLiteral("Subtitle line 1\nSubtitle line 2")), "lblDemoSub");
    lblDemoSub->setAlignment(Qt::AlignCenter);
    // The label paints its own background, so a palette background set on it is drawn behind the
    // sample lines.
    lblDemoSub->setAutoFillBackground(true);
    lblDemoSub->setMinimumHeight(100);
    cmbBackColor = named(new ColorBox, "cmbBackColor");
    chbBackTransparent = checkBox("chbBackTransparent", QStringLiteral("Transparent"));
    chbLastSubtitle = checkBox("chbLastSubtitle", QStringLiteral("Remember last language"));
    // The automatic entry comes first and is selected; the forcible code pages follow it.
    cmbCodePage =
        itemBox("cmbCodePage", QStringList{AutomaticCodePage} + platform::forcibleCodePages(),
                AutomaticCodePage);
    cmbCodePage->setToolTip(
        QStringLiteral("Code page of subtitle, descriptor and list files that are not Unicode"));

    connect(btnFont, &QToolButton::clicked, this, &TfrmOptions::btnFontClick);
    // textActivated fires only on a user's choice, not when code sets the text. speFontSize's
    // valueChanged fires for values set from code too.
    connect(cmbFontName, &QComboBox::textActivated, this, &TfrmOptions::cmbFontNameChange);
    connect(speFontSize, &QSpinBox::valueChanged, this, &TfrmOptions::speFontSizeChange);
    connect(cmbFontColor, &ColorBox::colorChanged, this, &TfrmOptions::cmbFontColorChange);
    connect(cmbBackColor, &ColorBox::colorChanged, this, &TfrmOptions::cmbBackColorChange);

    auto* subtitle = new QGroupBox(QStringLiteral("Subtitle"));
    auto* font = new QFormLayout(subtitle);
    font->addRow(QStringLiteral("Font"), cmbFontName);
    font->addRow(QStringLiteral("Size"), speFontSize);
    font->addRow(QStringLiteral("Color"), cmbFontColor);
    font->addRow(btnFont);

    auto* background = new QGroupBox(QStringLiteral("Background"));
    auto* back = new QFormLayout(background);
    back->addRow(QStringLiteral("Color"), cmbBackColor);
    back->addRow(chbBackTransparent);

    auto* layout = new QVBoxLayout(tsSubtitle);
    layout->addWidget(subtitle);
    // The demo takes the spare height between the font and background groups.
    layout->addWidget(lblDemoSub, 1);
    layout->addWidget(background);
    layout->addWidget(chbLastSubtitle);
    auto* codePage = new QFormLayout;
    codePage->addRow(QStringLiteral("Code page"), cmbCodePage);
    layout->addLayout(codePage);
}

void TfrmOptions::createSkinPage() {
    tsSkin = addTab(pclOptions, "tsSkin", QStringLiteral("Skin"));
    lstFile = named(new QListWidget, "lstFile");
    imgSkin = named(new QLabel, "imgSkin");
    imgSkin->setAlignment(Qt::AlignCenter);
    imgSkin->setScaledContents(true);
    // currentRowChanged fires for keyboard moves as well as clicks, so lstFileClick follows every
    // change of row.
    connect(lstFile, &QListWidget::currentRowChanged, this, &TfrmOptions::lstFileClick);
    auto* layout = new QVBoxLayout(tsSkin);
    layout->addWidget(lstFile, 1);
    // The preview sits centred at the bottom, and its image is scaled to the label's size.
    layout->addWidget(imgSkin, 0, Qt::AlignHCenter | Qt::AlignBottom);
}
