/*
 * Builds the CD player window and keeps its displays in step with a CdAudioDevice. Button clicks
 * go through VrNavigatorButtonClick, which opens the device if needed, issues one command and then
 * calls MediaPlayerNotify; the device's notify signal calls it too. MediaPlayerNotify shows the
 * mode text, fills or clears the disc figures and the speaker symbol according to the mode, and
 * then refreshes the track clocks. Between notifications a half-second timer keeps the track
 * clocks and gauge running; showing the window starts it and closing stops it. Closing also stops
 * the device and shows the main window again.
 */
#include "CDPlay.h"

#include "MainForm.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

// Starts null; nothing in this file assigns it.
TCDPlay* CDPlay = nullptr;

namespace {

// A green-on-black flat-segment display with room for the given number of digits, 26 px high;
// every counter and clock in the fourth grid row is one of these.
QLCDNumber* segments(QWidget* parent, int digits) {
    auto* lcd = new QLCDNumber(digits, parent);
    lcd->setSegmentStyle(QLCDNumber::Flat);
    lcd->setStyleSheet(QStringLiteral("color: lime; background: black;"));
    lcd->setFixedHeight(26);
    return lcd;
}

QLabel* caption(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: lime; background: black; font-size: 9px;"));
    return label;
}

// Formats milliseconds as minutes and seconds, each padded to two digits: 125999 ms is 125 s,
// shown as "02:05". Minutes are not capped at 59, so 6000000 ms gives "100:00".
QString minutesSeconds(qint64 ms) {
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString CdModeText(int mode) {
    static const char* const texts[] = {"NOT READY", "STOPPED", "PLAYING", "RECORDING",
                                        "SEEKING",   "PAUSED",  "OPEN"};
    // The table has seven entries, so modes outside 0..6 give an empty string instead of an index
    // past its end; mode 2 gives "PLAYING".
    return mode >= 0 && mode <= 6 ? QString::fromLatin1(texts[mode]) : QString();
}

// Lays out a fixed 361 x 213 window on a five-column grid. From top to bottom it holds the title,
// the mode text with the speaker, the captions over five segment displays, the gauge and then six
// buttons. The device and the clock timer are children of the window, so they are destroyed with
// it.
TCDPlay::TCDPlay(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      MediaPlayer(new CdAudioDevice(this)), m_clockTimer(new QTimer(this)) {
    setWindowTitle(QStringLiteral("Tuvo_Soft CD Player"));
    setFixedSize(361, 213);
    move(250, 300);
    setStyleSheet(QStringLiteral("TCDPlay { background: #202020; }"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(4);

    // Seventeen leading spaces push the title text to the right inside its black label.
    VrLabel2 = new QLabel(QString(17, QLatin1Char(' ')) + QStringLiteral("Tuvo_CD Player"), this);
    VrLabel2->setStyleSheet(QStringLiteral("color: #c0ffc0; background: black; padding: 2px;"));
    grid->addWidget(VrLabel2, 0, 0, 1, 5);
    VrLabel1 = new QLabel(QStringLiteral("STOPPED"), this);
    VrLabel1->setObjectName(QStringLiteral("VrLabel1"));
    VrLabel1->setStyleSheet(QStringLiteral("color: lime; background: black; padding: 2px;"));
    grid->addWidget(VrLabel1, 1, 0, 1, 3);
    VrImageLed = new QLabel(this);
    VrImageLed->setAlignment(Qt::AlignCenter);
    VrImageLed->setStyleSheet(QStringLiteral("background: black;"));
    grid->addWidget(VrImageLed, 1, 3, 1, 2);

    grid->addWidget(caption(this, QStringLiteral("TRACKS:")), 2, 0);
    grid->addWidget(caption(this, QStringLiteral("LENGTH:")), 2, 1);
    grid->addWidget(caption(this, QStringLiteral("PROG")), 2, 2);
    grid->addWidget(caption(this, QStringLiteral("MIN")), 2, 3);
    grid->addWidget(caption(this, QStringLiteral("SEC")), 2, 4);
    VrNumTotalTracks = segments(this, 2);
    VrClockDiskTime = segments(this, 5);
    VrCurTrack = segments(this, 3);
    VrClockCurTrackTime = segments(this, 5);
    VrClockTotalTrackTime = segments(this, 5);
    grid->addWidget(VrNumTotalTracks, 3, 0);
    grid->addWidget(VrClockDiskTime, 3, 1);
    grid->addWidget(VrCurTrack, 3, 2);
    grid->addWidget(VrClockCurTrackTime, 3, 3);
    grid->addWidget(VrClockTotalTrackTime, 3, 4);

    VrGauge = new QProgressBar(this);
    VrGauge->setTextVisible(false);
    VrGauge->setFixedHeight(10);
    VrGauge->setStyleSheet(
        QStringLiteral("QProgressBar { background: black; border: 1px solid #406040; }"
                       "QProgressBar::chunk { background: lime; }"));
    grid->addWidget(VrGauge, 4, 0, 1, 5);

    const QStyle::StandardPixmap icons[] = {
        QStyle::SP_MediaPlay,         QStyle::SP_MediaPause,       QStyle::SP_MediaStop,
        QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSkipForward, QStyle::SP_ArrowUp};
    const char* names[] = {"Play", "Pause", "Stop", "Previous", "Next", "Eject"};
    auto* bar = new QHBoxLayout;
    // icons, names and NavigatorButton share one order, so i is both the enum value passed by each
    // button's click and the button's slot in VrNavigator.
    for (int i = 0; i < 6; ++i) {
        auto* button = new QToolButton(this);
        button->setIcon(style()->standardIcon(icons[i]));
        button->setToolTip(QString::fromLatin1(names[i]));
        button->setObjectName(QString::fromLatin1(names[i]));
        button->setFixedSize(48, 28);
        connect(button, &QToolButton::clicked, this,
                [this, i] { VrNavigatorButtonClick(NavigatorButton(i)); });
        bar->addWidget(button);
        VrNavigator[i] = button;
    }
    grid->addLayout(bar, 5, 0, 1, 5);
    // Starts in the idle look: the speaker is dark, every counter is zero and the gauge is empty.
    setSpeaker(false);
    ClearDiscInfo();

    // Connected only after every widget exists, since MediaPlayerNotify writes to all of them.
    connect(MediaPlayer, &CdAudioDevice::notify, this, &TCDPlay::MediaPlayerNotify);
    connect(m_clockTimer, &QTimer::timeout, this, &TCDPlay::updateTrackClocks);
    // The interval is set here but the timer is not started; showEvent starts it and closeEvent
    // stops it.
    m_clockTimer->setInterval(500);
}

TCDPlay::~TCDPlay() {
    // Stops the device before the device object, a child of this window, is destroyed along with
    // it.
    MediaPlayer->stop();
}

void TCDPlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The device is opened before the first command; the window shows the disc at once.
    if (!MediaPlayer->isOpen()) {
        MediaPlayer->open();
        // Refreshes the display at once instead of waiting for the device's first notify.
        MediaPlayerNotify();
    }
    // Started on every show, because closeEvent stops it.
    m_clockTimer->start();
}

void TCDPlay::VrNavigatorButtonClick(NavigatorButton button) {
    // Opens the device lazily, so a command still works if the window was never shown.
    if (!MediaPlayer->isOpen())
        MediaPlayer->open();
    // Failed commands change nothing and show nothing.
    switch (button) {
    case NavigatorButton::Play:
        MediaPlayer->play();
        break;
    case NavigatorButton::Pause:
        // Pause toggles: a paused device resumes, and in any other mode the device is asked to
        // pause.
        if (MediaPlayer->mode() == CdAudioDevice::Paused)
            MediaPlayer->resume();
        else
            MediaPlayer->pause();
        break;
    case NavigatorButton::Stop:
        MediaPlayer->stop();
        break;
    case NavigatorButton::Previous:
        MediaPlayer->previous();
        break;
    case NavigatorButton::Next:
        MediaPlayer->next();
        break;
    case NavigatorButton::Eject:
        // Eject toggles the door by the current mode: Open closes it, and any other mode opens it.
        if (MediaPlayer->mode() == CdAudioDevice::Open)
            MediaPlayer->closeDoor();
        else
            MediaPlayer->openDoor();
        break;
    }
    // Runs after every command, failed ones included, so the display shows the mode the device
    // actually reports.
    MediaPlayerNotify();
}

void TCDPlay::MediaPlayerNotify() {
    const int mode = MediaPlayer->mode();
    VrLabel1->setText(CdModeText(mode));
    // Seeking, Paused, Recording and unknown modes change only the mode text and clocks, and leave
    // the disc figures and speaker as they were. NotReady clears the figures but leaves the
    // speaker alone.
    if (mode == CdAudioDevice::Stopped) {
        UpdateDiscInfo();
        setSpeaker(false);
    } else if (mode == CdAudioDevice::Playing) {
        UpdateDiscInfo();
        setSpeaker(true);
    } else if (mode == CdAudioDevice::Open) {
        ClearDiscInfo();
        setSpeaker(false);
    } else if (mode == CdAudioDevice::NotReady) {
        ClearDiscInfo();
    }
    // Called in every mode; updateTrackClocks itself returns early when no track is current.
    updateTrackClocks();
}

void TCDPlay::UpdateDiscInfo() {
    VrNumTotalTracks->display(MediaPlayer->trackCount());
    VrClockDiskTime->display(minutesSeconds(MediaPlayer->discLengthMs()));
}

void TCDPlay::ClearDiscInfo() {
    for (QLCDNumber* n : {VrNumTotalTracks, VrCurTrack})
        n->display(0);
    for (QLCDNumber* clock : {VrClockDiskTime, VrClockCurTrackTime, VrClockTotalTrackTime})
        clock->display(QStringLiteral("00:00"));
    // The range 0..1 with value 0 draws an empty bar; a range of 0..0 would make the bar a busy
    // indicator.
    VrGauge->setRange(0, 1);
    VrGauge->setValue(0);
}

void TCDPlay::updateTrackClocks() {
    const int track = MediaPlayer->currentTrack();
    // A track number below 1 means there is no current track, so the previous readings stay on
    // screen.
    if (track < 1)
        return;
    const qint64 length = MediaPlayer->trackLengthMs(track);
    const qint64 position = MediaPlayer->positionMs();
    VrCurTrack->display(track);
    VrClockCurTrackTime->display(minutesSeconds(position));
    VrClockTotalTrackTime->display(minutesSeconds(length));
    // The gauge counts tenths of a second so long tracks fit in int, and a minimum range of 1
    // avoids the busy indicator. A 245300 ms track gives a range of 0..2453, and at position 61200
    // ms the value is 612. The position is capped at the length so the bar never passes its end.
    VrGauge->setRange(0, int(std::max<qint64>(1, length / 100)));
    VrGauge->setValue(int(std::min(position, length) / 100));
}

void TCDPlay::setSpeaker(bool lit) {
    // Stored for SpeakerLit. The icon is the normal volume symbol while lit, and otherwise the
    // muted symbol drawn greyed.
    m_speakerLit = lit;
    VrImageLed->setPixmap(
        style()
            ->standardIcon(lit ? QStyle::SP_MediaVolume : QStyle::SP_MediaVolumeMuted)
            .pixmap(20, 20, lit ? QIcon::Normal : QIcon::Disabled));
}

void TCDPlay::closeEvent(QCloseEvent* event) {
    MediaPlayer->stop();
    m_clockTimer->stop();
    // Accepting the close only hides the window, so it can be shown again later; the main window
    // returns if it exists.
    event->accept();
    if (frmMain)
        frmMain->show();
}
