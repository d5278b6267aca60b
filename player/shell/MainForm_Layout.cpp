// The main panel's controls: what each one is, where it sits on the skin, and how it starts.
#include "MainForm.h"
#include "ui/SkinGeometry.h"

namespace {

using ui::Glyph;
namespace skin = ui::skin;

// Creates a skin button on the panel at the given place. An empty hint sets no hint, and visible
// set to false hides the button.
ui::SkinButton* makeButton(QWidget* panel, Glyph glyph, const QRect& place, const QString& hint,
                           bool visible = true) {
    auto* button = new ui::SkinButton(glyph, panel);
    button->setGeometry(place);
    if (!hint.isEmpty())
        button->setHint(hint);
    if (!visible)
        button->hide();
    return button;
}

// A speed button's value is read as the playback speed, so negative values run in reverse; for
// example, -30 means 30x reverse.
ui::SkinButton* makeSpeedButton(QWidget* panel, Glyph glyph, const QString& text, int value,
                                const QRect& place, const QString& hint, bool visible = true) {
    ui::SkinButton* button = makeButton(panel, glyph, place, hint, visible);
    button->setText(text);
    button->setValue(value);
    return button;
}

ui::SkinLabel* makeLabel(QWidget* panel, const QString& text, const QRect& place,
                         const QString& hint, int pixelSize, bool bold,
                         Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new ui::SkinLabel(text, panel);
    label->setGeometry(place);
    label->setHint(hint);
    // The pixel size keeps the text at the same size in skin pixels whatever the screen's DPI.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(align);
    return label;
}

} // namespace

void TfrmMain::createControls() {
    // Without a frame, the skin's own Minimise and Switch Off buttons are the window keys.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setWindowIcon(ui::applicationIcon());

    pnlSkin = new ui::SkinPanel(this);
    QWidget* const p = pnlSkin;
    // hidden is false and is passed as the visible argument, so every control given it starts
    // hidden. Controls created without it start visible.
    const auto hidden = false;

    // Window keys and utilities along the top edge.
    btnPlayList = makeButton(p, Glyph::Playlist, skin::UtilityButtons.cell(0), "Show Playlist");
    btnOption = makeButton(p, Glyph::Options, skin::UtilityButtons.cell(1), "Options");
    btnHelp = makeButton(p, Glyph::Help, skin::UtilityButtons.cell(2), "Help");
    btnMin = makeButton(p, Glyph::Minimise, skin::WindowButtons.cell(0), "Minimize");
    btnExit = makeButton(p, Glyph::Power, skin::WindowButtons.cell(1), "Switch Off");
    btnExit->setGlyphColor(QColor(0xff, 0x7a, 0x6a));

    // The display.
    const QRect d = skin::Display;
    // Display positions are offsets from skin::Display. The media name is inset 10 pixels on each
    // side, which gives a width of d.width() - 20.
    lblMediaName = makeLabel(p, "No file", QRect(d.x() + 10, d.y() + 5, d.width() - 20, 18),
                             "Media name", 13, true);
    imgCounter = new ui::DigitCounter(p);
    // The counter is 190 pixels wide and one digit cell high.
    imgCounter->setGeometry(d.x() + 10, d.y() + 33, 190, ui::DigitCounter::cellSize().height());
    imgCounter->setHint("Timer");
    lblState = makeLabel(p, "Stop", QRect(d.x() + 212, d.y() + 33, 76, 16), "Status", 13, true);
    lblMode = makeLabel(p, "File", QRect(d.x() + 290, d.y() + 33, 48, 16), "File/DVD", 11, true,
                        Qt::AlignRight | Qt::AlignVCenter);
    lblRepeat =
        makeLabel(p, "Play once", QRect(d.x() + 212, d.y() + 52, 84, 14), "Status", 10, false);
    lblSubTitle = makeLabel(p, "OFF", QRect(d.x() + 298, d.y() + 52, 40, 14), "Subtitle", 10, false,
                            Qt::AlignRight | Qt::AlignVCenter);

    sdrMedia = new ui::SkinSlider(p);
    sdrMedia->setGeometry(skin::SeekBar);
    sdrMedia->setHint("Progression");
    sdrMedia->setMinimum(0);
    sdrMedia->setMaximum(100);
    sdrMedia->setPosition(0);

    // Part boundaries sit on the upper edge of the bar; OpenMediaFile places and shows them.
    const QSize marker = ui::SkinImage::markerSize();
    imgPosition1 = new ui::SkinImage(p);
    imgPosition1->move(skin::SeekBar.left(), skin::SeekBar.top() - marker.height());
    imgPosition1->hide();
    imgPosition2 = new ui::SkinImage(p);
    imgPosition2->move(skin::SeekBar.left(), skin::SeekBar.top() - marker.height());
    imgPosition2->hide();

    pgbVolume = new ui::SkinProgressBar(p);
    pgbVolume->setGeometry(skin::VolumeBar);
    pgbVolume->setHint("Volume bar");
    // The volume bar has 15 steps, from 0 to 14, and starts full at 14.
    pgbVolume->setRange(0, 14);
    pgbVolume->setPosition(14);

    btnPlus = makeButton(p, Glyph::VolumeUp, skin::VolumeButtons.cell(0), "Volume Up", hidden);
    btnSpeaker = makeButton(p, Glyph::Speaker, skin::VolumeButtons.cell(1), "Mute", hidden);
    btnMute = makeButton(p, Glyph::Mute, skin::VolumeButtons.cell(2), "Mute", hidden);
    btnMinus = makeButton(p, Glyph::VolumeDown, skin::VolumeButtons.cell(3), "Volume Down", hidden);

    // Transport row under the display.
    const skin::CellRow& t = skin::TransportRow;
    btnPrev = makeButton(p, Glyph::Prev, t.cell(0), "Prev Chapter", hidden);
    // The compact fast buttons carry no text but still hold speeds of -2 and 2.
    btnFastRew = makeSpeedButton(p, Glyph::FastReverse, {}, -2, t.cell(1), "Reverse", hidden);
    btnStop = makeButton(p, Glyph::Stop, t.cell(2), "Stop", hidden);
    btnPlay = makeButton(p, Glyph::Play, t.cell(3), "Play");
    btnPause = makeButton(p, Glyph::Pause, t.cell(4), "Pause", hidden);
    btnFastForw = makeSpeedButton(p, Glyph::FastForward, {}, 2, t.cell(5), "Forward", hidden);
    btnNext = makeButton(p, Glyph::Next, t.cell(6), "Next Chapter", hidden);
    btnEnd = makeButton(p, Glyph::Step, t.cell(7), "Step", hidden);

    // Function keys beside the volume column.
    const skin::CellRow* f = skin::FunctionGrid;
    btnOpen = makeButton(p, Glyph::Open, f[0].cell(0), "Open media file");
    btnCD = makeButton(p, Glyph::Eject, f[0].cell(1), "Eject CD");
    btnSwitch = makeButton(p, Glyph::Switch, f[0].cell(2), "Switch between File/DVD");
    btnMenu = makeButton(p, Glyph::Menu, f[0].cell(3), {});
    btnMMenu = makeButton(p, Glyph::DiscMenu, f[0].cell(4), "Movie Menu page", hidden);
    btnChapter = makeButton(p, Glyph::Chapter, f[1].cell(0), {}, hidden);
    btnSub = makeButton(p, Glyph::Subtitle, f[1].cell(1), "Subtitles", hidden);
    btnTime = makeButton(p, Glyph::Time, f[1].cell(2), "Switch time", hidden);
    btnOSD = makeButton(p, Glyph::Osd, f[1].cell(3), "Switch OSD On/Off", hidden);
    btnRepeat = makeButton(p, Glyph::Repeat, f[1].cell(4), "Repeat", hidden);
    btnZoom = makeButton(p, Glyph::Zoom, f[2].cell(0), "Zoom", hidden);
    btnVastleggen = makeButton(p, Glyph::Camera, f[2].cell(1), "Capture Frame", hidden);
    btnCamera = makeButton(p, Glyph::VideoCamera, f[2].cell(2), {}, hidden);
    btnGrab = makeButton(p, Glyph::Grab, f[2].cell(3), {}, hidden);
    spTitle = makeButton(p, Glyph::Title, f[2].cell(4), {}, hidden);

    btnExpand = makeButton(p, Glyph::Expand, skin::ExpandButton, "Expand");

    // The speed row lies below the compact picture, so it is only seen on the expanded one.
    const skin::CellRow& s = skin::SpeedRow;
    btnReverse30 = makeSpeedButton(p, Glyph::FastReverse, "30", -30, s.cell(0), "30x reverse");
    btnReverse10 = makeSpeedButton(p, Glyph::FastReverse, "10", -10, s.cell(1), "10x reverse");
    btnReverse2 = makeSpeedButton(p, Glyph::FastReverse, "2", -2, s.cell(2), "2x reverse");
    // The speed row holds seven values in cell order: -30, -10, -2, 1, 2, 10 and 30.
    VsButton1 = makeSpeedButton(p, Glyph::Play, "1", 1, s.cell(3), "Play normal speed");
    btnForward2 = makeSpeedButton(p, Glyph::FastForward, "2", 2, s.cell(4), "2x forward");
    btnForward10 = makeSpeedButton(p, Glyph::FastForward, "10", 10, s.cell(5), "10x forward");
    btnForward30 = makeSpeedButton(p, Glyph::FastForward, "30", 30, s.cell(6), "30x forward");

    const skin::CellRow& k = skin::Keypad;
    // Each entry points at a field, so the loop can assign spOne to spEight in turn. Cell i gets
    // the text and value i + 1, so spThree sits in cell 2 with value 3.
    ui::SkinButton** const digits[] = {&spOne,  &spTwo, &spThree, &spFour,
                                       &spFive, &spSix, &spSeven, &spEight};
    for (int i = 0; i < 8; ++i)
        *digits[i] = makeSpeedButton(p, Glyph::None, QString::number(i + 1), i + 1, k.cell(i), {});
    // Nine and zero get only text and no value, unlike the eight buttons before them.
    spNine = makeButton(p, Glyph::None, k.cell(8), {});
    spNine->setText("9");
    spNull = makeButton(p, Glyph::None, k.cell(9), {});
    spNull->setText("0");
    spX = makeButton(p, Glyph::Cross, k.cell(10), {});
    spMark = makeButton(p, Glyph::Check, k.cell(11), {});
    VsButton2 = makeButton(p, Glyph::Dot, skin::ExtraButton, {});
    spShowWindow = makeButton(p, Glyph::Collapse, skin::CollapseButton, {});

    // The panel starts on the compact picture, and setSkinPicture sizes the window to it.
    setSkinPicture("Interface_Main.bmp");
}

void TfrmMain::setSkinPicture(const QString& name) {
    pnlSkin->setSkinPicture(name);
    const QSize size = pnlSkin->picture().size();
    // When no picture was loaded, the window keeps its current size.
    if (size.isEmpty())
        return;
    // A fixed size stops the user from resizing the window, and the panel is then stretched to
    // fill it.
    setFixedSize(size);
    pnlSkin->setGeometry(rect());
}
