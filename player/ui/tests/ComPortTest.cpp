// The remote-control port on a real pseudo-terminal, and the packet framing behind it.
#include "ui/ComPort.h"

#include "ui/PacketFramer.h"

#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// One table row: chunks fed in order to a framer set to packetSize, the packets it must emit, and
// the bytes it must still hold afterwards.
struct FramingCase {
    const char* name;
    int packetSize;
    std::vector<QByteArray> chunks;
    std::vector<QByteArray> packets;
    QByteArray leftOver;
};

class Framing : public ::testing::TestWithParam<FramingCase> {};

TEST_P(Framing, CutsTheStreamIntoPackets) {
    const FramingCase& c = GetParam();
    ui::PacketFramer framer;
    framer.setPacketSize(c.packetSize);
    std::vector<QByteArray> got;
    QObject::connect(&framer, &ui::PacketFramer::packet,
                     [&](const QByteArray& p) { got.push_back(p); });
    for (const QByteArray& chunk : c.chunks)
        framer.feed(chunk);
    EXPECT_EQ(got, c.packets);
    EXPECT_EQ(framer.buffered(), c.leftOver);
}

// The rows pin down the framer's rules. A stream split across chunks is joined, and one chunk may
// yield two packets. With size 0 each chunk is passed on whole. 1024 buffered bytes short of a
// 2000-byte packet empty the buffer, while 1023 are kept. Each row's name field becomes its test
// name.
INSTANTIATE_TEST_SUITE_P(
    Remote, Framing,
    ::testing::Values(
        FramingCase{"OnePacket", 3, {"\x01\x02\x03"}, {"\x01\x02\x03"}, ""},
        FramingCase{"SplitAcrossChunks", 3, {"\x01", "\x02\x03\x04"}, {"\x01\x02\x03"}, "\x04"},
        FramingCase{"TwoInOneChunk", 3, {"abcdef"}, {"abc", "def"}, ""},
        FramingCase{"ZeroSizeHandsOnEachChunk", 0, {"ab", "c"}, {"ab", "c"}, ""},
        FramingCase{"BufferLimitEmptiesTheBuffer", 2000, {QByteArray(1024, 'x')}, {}, ""},
        FramingCase{
            "BelowTheLimitIsKept", 2000, {QByteArray(1023, 'x')}, {}, QByteArray(1023, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

// A pseudo-terminal pair: the port opens the slave side, the test writes on the master.
class Pty {
public:
    // openpty writes the slave's path into name. On failure the path stays empty, and every test
    // checks this before going on.
    Pty() {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0)
            m_path = QString::fromLocal8Bit(name);
    }
    ~Pty() {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }
    const QString& path() const { return m_path; }
    // True only when every byte went out in a single write call.
    bool write(const QByteArray& bytes) const {
        return ::write(m_master, bytes.constData(), static_cast<size_t>(bytes.size())) ==
               bytes.size();
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};

// The framer's packet size is never set, so the expected two 3-byte packets rely on its default
// size. qWaitFor runs the event loop for up to 5000 ms so the port's data can arrive. The second
// close is expected to return false once the port is already closed.
TEST(ComPort, DeliversBytesReceivedOnTheDevice) {
    Pty pty;
    ASSERT_FALSE(pty.path().isEmpty());
    ui::ComPort port;
    ui::ComSettings settings;
    settings.port = pty.path();
    port.setSettings(settings);
    ASSERT_TRUE(port.open()) << port.errorString().toStdString();

    ui::PacketFramer framer;
    QObject::connect(&port, &ui::ComPort::dataReceived, &framer, &ui::PacketFramer::feed);
    QSignalSpy packets(&framer, &ui::PacketFramer::packet);
    ASSERT_TRUE(pty.write(QByteArray("\x11\x22\x33\x44\x55\x66", 6)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return packets.count() == 2; }, 5000));
    ASSERT_EQ(packets.count(), 2);
    EXPECT_EQ(packets.at(0).at(0).toByteArray(), QByteArray("\x11\x22\x33"));
    EXPECT_EQ(packets.at(1).at(0).toByteArray(), QByteArray("\x44\x55\x66"));
    EXPECT_TRUE(port.close());
    EXPECT_FALSE(port.close());
}

// Whether the terminal driver takes this character size and parity at all (some kernels' ptys
// refuse anything but 8 bits without parity).
bool driverTakes(const QString& path, tcflag_t size, tcflag_t parity) {
    // tcsetattr may report success after applying only some of the changes, so the attributes are
    // read back and compared.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return false;
    termios t{};
    bool taken = tcgetattr(fd, &t) == 0;
    // Clears the size and parity bits before setting the new ones, so bits from the old setting
    // cannot mix with the new.
    t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | PARODD)) | size | parity;
    taken = taken && tcsetattr(fd, TCSANOW, &t) == 0;
    termios back{};
    taken = taken && tcgetattr(fd, &back) == 0 &&
            (back.c_cflag & (CSIZE | PARENB | PARODD)) == (size | parity);
    ::close(fd);
    return taken;
}

// What the line really gets: the terminal settings of the device after open.
TEST(ComPort, SettingsReachTheDevice) {
    // Each row pairs the port settings with the termios speed and flag bits they must produce.
    struct Case {
        int baud, dataBits;
        const char* parity;
        const char* stopBits;
        bool hardware, software;
        speed_t speed;
        tcflag_t size, parityFlags, stopFlag, rtscts, ixon;
    } const cases[] = {
        {1200, 8, "None", "1", true, false, B1200, CS8, 0, 0, CRTSCTS, 0},
        {9600, 8, "None", "2", false, true, B9600, CS8, 0, CSTOPB, 0, IXON},
        {115200, 8, "None", "1", false, false, B115200, CS8, 0, 0, 0, 0},
        // Hardware flow wins when both are asked for.
        {19200, 8, "None", "1", true, true, B19200, CS8, 0, 0, CRTSCTS, 0},
        {4800, 7, "Even", "1", false, false, B4800, CS7, PARENB, 0, 0, 0},
        {2400, 7, "Odd", "2", false, false, B2400, CS7, PARENB | PARODD, CSTOPB, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        Pty pty;
        ASSERT_FALSE(pty.path().isEmpty());
        // Rows the pty driver cannot hold are reported and skipped instead of failing.
        if (!driverTakes(pty.path(), c.size, c.parityFlags)) {
            std::printf("row %d left out: this kernel's pty refuses %d bits, parity %s\n", c.baud,
                        c.dataBits, c.parity);
            continue;
        }
        ui::ComPort port;
        ui::ComSettings s;
        s.port = pty.path();
        s.baudRate = c.baud;
        s.dataBits = c.dataBits;
        s.parity = QString::fromLatin1(c.parity);
        s.stopBits = QString::fromLatin1(c.stopBits);
        s.hardwareFlow = c.hardware;
        s.softwareFlow = c.software;
        port.setSettings(s);
        ASSERT_TRUE(port.open()) << port.errorString().toStdString();
        // A second descriptor on the same slave reads the attributes the port set, since termios
        // settings belong to the terminal rather than to one descriptor.
        const int fd = ::open(pty.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        ::close(fd);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD), c.parityFlags);
        EXPECT_EQ(t.c_cflag & CSTOPB, c.stopFlag);
        EXPECT_EQ(t.c_cflag & CRTSCTS, c.rtscts);
        EXPECT_EQ(t.c_iflag & IXON, c.ixon);
    }
}

TEST(ComPort, MissingDeviceFailsWithAReason) {
    ui::ComPort port;
    ui::ComSettings settings;
    settings.port = QStringLiteral("/dev/tuvo-no-such-port");
    port.setSettings(settings);
    EXPECT_FALSE(port.open());
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.errorString().isEmpty());
}

// COM1 and COM2 map to /dev/ttyS0 and /dev/ttyS1, and a full device path passes through unchanged.
// One port object is reused throughout, so each setSettings call must replace the device name.
TEST(ComPort, PortNamesMapToDevices) {
    ui::ComPort port;
    for (const auto& [name, device] : {std::pair{"COM2", "/dev/ttyS1"},
                                       {"COM1", "/dev/ttyS0"},
                                       {"/dev/ttyUSB0", "/dev/ttyUSB0"}}) {
        ui::ComSettings s;
        s.port = QString::fromLatin1(name);
        port.setSettings(s);
        EXPECT_EQ(port.deviceName(), QString::fromLatin1(device)) << name;
    }
}

} // namespace
