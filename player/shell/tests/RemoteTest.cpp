// The remote control end to end: bytes written to a pseudo-terminal's master reach the
// main window's packet handler through the real serial port and framer.
#include "MainForm.h"
#include "OptionForm.h"
#include "ShellGlobals.h"
#include "ShellTestSupport.h"
#include "VideoForm.h"
#include "fcVideoOption.h"
#include "platform/IniFile.h"
#include "ui/ComPort.h"
#include "ui/PacketFramer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <pty.h>
#include <thread>
#include <unistd.h>

namespace {

// Reads VmRSS from /proc/self/status; for example "VmRSS:    51200 kB" gives 51200. Returns 0 when
// the file or the line is missing.
long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Each test gets a user and a pseudo-terminal. The slave's name is stored as the COM port with the
// remote switched on, so FormCreate opens the real port on it, and the test writes to the master.
class RemoteControl : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useFakeSinks(); }

    void SetUp() override {
        m_user = std::make_unique<IsolatedUser>();
        ASSERT_TRUE(m_user->isValid());
        char name[256] = {};
        ASSERT_EQ(::openpty(&m_master, &m_slave, name, nullptr, nullptr), 0);
        const QString ini = m_user->filePath(QStringLiteral("XDG_CONFIG_HOME/TuvoDVD.ini"));
        QDir().mkpath(QFileInfo(ini).path());
        platform::IniFile file(ini);
        file.writeString("Options", "chbRemoteControl_Checked", "1");
        file.writeString("Options", "cmbComPort_Text", QString::fromLocal8Bit(name));
        ASSERT_TRUE(file.save());

        frmMain = new TfrmMain;
        w = frmMain;
        w->TrayAvailable = [] { return true; };
        // The lock-out between packets reads this clock, so each packet's time is whatever send()
        // set.
        w->RemoteClock = [this] { return m_now; };
        ASSERT_TRUE(w->FormCreate({}));
        w->show();
        // The port must be open after creation; the error string says why when it is not.
        ASSERT_TRUE(w->cpMain->isOpen()) << w->cpMain->errorString().toStdString();
        EXPECT_TRUE(m_user->messages.isEmpty());
        // Made after FormCreate, once the framer cpData exists; it counts every framed packet,
        // whether or not it was acted on.
        m_packets = std::make_unique<QSignalSpy>(w->cpData, &ui::PacketFramer::packet);
    }

    // The spy goes before the window it watches; both pty ends are closed only after the window
    // using the slave is gone.
    void TearDown() override {
        m_packets.reset();
        delete frmMain;
        ::close(m_master);
        ::close(m_slave);
        m_user.reset();
    }

    // Writes one packet to the master at the given clock time and waits until it was handled.
    void send(const QByteArray& bytes, qint64 at) {
        // Set before the write, so the handler sees this time for the packet.
        m_now = at;
        const int before = int(m_packets->count());
        ASSERT_EQ(::write(m_master, bytes.constData(), size_t(bytes.size())), bytes.size());
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_packets->count() > before; }, 5000));
    }

    TfrmMain* w = nullptr;
    std::unique_ptr<IsolatedUser> m_user;
    std::unique_ptr<QSignalSpy> m_packets;
    int m_master = -1;
    int m_slave = -1;
    // The starting time in milliseconds, well clear of zero.
    qint64 m_now = 1'000'000;
};

// Following the scheme described in the lock-out test, bytes 01 02 FF give hex "12FF", and its
// characters '1' '2' 'F' 'F' as hex give 31 32 46 46.
const QByteArray kKey("\x01\x02\xff", 3); // code 31324646

TEST_F(RemoteControl, LearntCodePausesAPlayingMedium) {
    w->OpenMediaFile(demoDescriptor());
    ASSERT_EQ(frmVideo->FPlayState, psPlay);

    // While learning, the dialog shows the received code so it can be taken, and the packet runs
    // nothing.
    frmOptions->btnLearn->click();
    EXPECT_TRUE(LearningRemoteKey);
    EXPECT_TRUE(frmOptions->pnlRemote1->isEnabled());
    send(kKey, 1'000'000);
    EXPECT_EQ(LastRemoteCode, QStringLiteral("31324646"));
    EXPECT_EQ(frmOptions->lblComMessage->text(), QStringLiteral("31324646"));
    EXPECT_EQ(frmVideo->FPlayState, psPlay); // learning dispatches nothing

    // The action behind the key field copies the last learnt code into it and ends learning.
    auto* take = frmOptions->cmbKeyStart->findChild<QAction*>("cmbKeyStartTake");
    ASSERT_NE(take, nullptr);
    take->trigger();
    EXPECT_EQ(frmOptions->cmbKeyStart->text(), QStringLiteral("31324646"));
    EXPECT_FALSE(LearningRemoteKey);
    EXPECT_FALSE(frmOptions->pnlRemote1->isEnabled());

    // Ten seconds after the learnt packet; the one a millisecond later runs Start, which pauses
    // the playing medium.
    send(kKey, 1'010'000); // dropped: releases the lock
    EXPECT_EQ(frmVideo->FPlayState, psPlay);
    send(kKey, 1'010'001);
    EXPECT_EQ(frmVideo->FPlayState, psPause);
}

TEST_F(RemoteControl, CodeLearntForTwoCommandsRunsTheLaterOne) {
    w->OpenMediaFile(demoDescriptor());
    frmVideo->FVideoWidth = 320; // double size fits the offscreen test screen
    frmVideo->FVideoHeight = 180;
    // The same code goes on Stop and Zoom. The medium keeps playing and the window goes to mode 2,
    // so only the later command ran.
    frmOptions->cmbKeyStop->setText("31324646");
    frmOptions->cmbKeyZoom->setText("31324646");
    send(kKey, 1'000'000);
    EXPECT_EQ(frmVideo->FPlayState, psPlay);
    EXPECT_EQ(frmVideo->FWindowMode, 2);
}

TEST_F(RemoteControl, ExitKeyHidesWhenPreventedAndBringsBackWhenHidden) {
    // Prevent-exit is ticked in the dialog and also set in the live options the handler reads.
    frmOptions->cmbKeyExit->setText("31324646");
    frmOptions->chbPreventRemoteExit->setChecked(true);
    fcVideoOption->PreventRemoteExit = true;
    // While exit is prevented, the key only hides the player to the tray.
    send(kKey, 1'000'000);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->tiMain->isVisible());
    EXPECT_FALSE(ExitRequested);

    // As in the learning test, the first packet after the pause is dropped and the next one acts.
    send(kKey, 1'010'000);
    send(kKey, 1'010'001); // hidden: only brings the player back
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->tiMain->isVisible());
    EXPECT_FALSE(ExitRequested);

    // From here on the exit key is allowed.
    fcVideoOption->PreventRemoteExit = false;
    // The tick is called by hand: the running timer could take the request while the packets
    // are still being waited for.
    w->MediaTimer->stop();
    send(kKey, 1'020'000);
    send(kKey, 1'020'001);
    // The key only requests the exit; the window closes on the next tick, which clears the
    // request.
    EXPECT_TRUE(ExitRequested);
    w->MediaTimerTimer(); // the next tick closes the main window
    EXPECT_FALSE(ExitRequested);
    EXPECT_FALSE(w->isVisible());
}

// Packets every 100 ms from just before midnight on the injected monotonic clock: the first
// acts, the next seven and the first after the delay are dropped, the following one acts.
TEST_F(RemoteControl, LockOutAcrossMidnightOnAMonotonicClock) {
    constexpr qint64 day = 24LL * 60 * 60 * 1000;
    // 450 ms before the third midnight, so packets 0 to 4 arrive before it and 5 to 11 after it.
    const qint64 start = 3 * day - 450;
    QStringList accepted;
    for (int i = 0; i < 12; ++i) {
        // Packet i is byte i+1 followed by two zero bytes, so each packet that acts leaves a
        // distinct code.
        send(QByteArray(1, char(i + 1)) + QByteArray("\x00\x00", 2), start + 100 * i);
        // LastRemoteCode changes only for a packet that acts, so dropped packets add nothing new
        // here.
        if (!accepted.contains(LastRemoteCode))
            accepted << LastRemoteCode;
    }
    // Byte values 1 and 10 as hex ("100", "A00"), each character again as hex.
    EXPECT_EQ(accepted, QStringList({"313030", "413030"}));
    const QString log = [&] {
        QFile f(m_user->filePath("XDG_STATE_HOME/Tuvo_DVD/Tuvo_DVD.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }();
    // 12 packets less the 2 accepted leaves 10, the number of ClearBuffer entries expected in the
    // log.
    EXPECT_EQ(log.count(QStringLiteral("ClearBuffer")), 10);
}

// Settings chosen in the options dialog reach the port when the dialog saves them (on hiding).
TEST_F(RemoteControl, SavedSerialSettingsAreAppliedToThePort) {
    // A second pty to move the port to.
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const QString second = QString::fromLocal8Bit(name);

    frmOptions->show();
    // Added by hand, since the list need not contain the new name.
    frmOptions->cmbComPort->addItem(second);
    frmOptions->cmbComPort->setCurrentText(second);
    frmOptions->cmbComBaud->setCurrentText(QStringLiteral("9600"));
    // Hiding saves, and saving reopens the port with the new name and rate.
    frmOptions->hide();
    EXPECT_EQ(w->cpMain->deviceName(), second);
    EXPECT_EQ(w->cpMain->settings().baudRate, 9600);
    EXPECT_TRUE(w->cpMain->isOpen());
    EXPECT_TRUE(m_user->messages.isEmpty()) << m_user->messages.join('\n').toStdString();

    // Bytes on the new port arrive; the old one is no longer read.
    const int before = int(m_packets->count());
    // kKey written to the new master must come through as a packet.
    ASSERT_EQ(::write(master, kKey.constData(), 3), 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_packets->count() > before; }, 5000));

    frmOptions->show();
    // Switching the remote off and saving closes the port.
    frmOptions->chbRemoteControl->setChecked(false);
    frmOptions->hide();
    EXPECT_FALSE(w->cpMain->isOpen());
    ::close(master);
    ::close(slave);
}

TEST_F(RemoteControl, RealMagicReceiverGetsItsFixedSettingsWhenTheDialogShows) {
    // These choices are overwritten when the dialog shows: 9600 becomes 1200, size 5 becomes 3,
    // hardware flow is set and the controls are locked.
    frmOptions->chbRealMagic->setChecked(true);
    frmOptions->cmbComBaud->setCurrentText(QStringLiteral("9600"));
    frmOptions->speComSize->setValue(5);
    frmOptions->show();
    EXPECT_EQ(frmOptions->cmbComBaud->currentText(), QStringLiteral("1200"));
    EXPECT_FALSE(frmOptions->cmbComBaud->isEnabled());
    EXPECT_FALSE(frmOptions->rgrComFlow->isEnabled());
    EXPECT_EQ(frmOptions->speComSize->value(), 3);
    EXPECT_TRUE(w->cpMain->isOpen());
    EXPECT_EQ(w->cpMain->settings().baudRate, 1200);
    EXPECT_TRUE(w->cpMain->settings().hardwareFlow);
    frmOptions->hide();
    // The framer takes the three-byte size once the dialog saves on hiding.
    EXPECT_EQ(w->cpData->packetSize(), 3);

    // With the box unticked, the baud rate can be chosen again.
    frmOptions->chbRealMagic->setChecked(false);
    frmOptions->show();
    EXPECT_TRUE(frmOptions->cmbComBaud->isEnabled());
    frmOptions->hide();
}

TEST_F(RemoteControl, RandomBytesNeitherCrashNorGrow) {
    // Emptied, so the real clock is used and the lock-out follows real time.
    w->RemoteClock = {}; // the real monotonic clock
    const long before = residentKiB();
    std::atomic<bool> done{false};
    // Writes 1 MiB as 256 chunks of 4 KiB from a fixed seed, so every run sends the same bytes.
    std::thread writer([this, &done] {
        QByteArray chunk(4096, '\0');
        QRandomGenerator random(20261213);
        for (int written = 0; written < 1024 * 1024; written += chunk.size()) {
            for (char& c : chunk)
                c = char(random.bounded(256));
            // A failed write ends the loop; done is still set, so the main thread stops waiting.
            if (::write(m_master, chunk.constData(), size_t(chunk.size())) < 0)
                break;
        }
        done = true;
    });
    // The event loop keeps running meanwhile, so the reader drains the master's output; otherwise
    // the writer's blocking write would wait once the pty is full.
    while (!done)
        QTest::qWait(20);
    writer.join();
    // Gives the last bytes time to be read.
    QTest::qWait(200);
    // Less than one three-byte packet is left waiting in the framer.
    EXPECT_LT(w->cpData->buffered().size(), 3);
    // Random bytes still form packets.
    EXPECT_GT(m_packets->count(), 0);
    EXPECT_LT(residentKiB() - before, 64 * 1024) << "resident memory grew by more than 64 MB";
}

} // namespace
