// The remote-control port on a real pseudo-terminal, and the packet framing behind it.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include "ui/ComPort.h"
#include "ui/PacketFramer.h"

namespace {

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

INSTANTIATE_TEST_SUITE_P(
    Remote, Framing,
    ::testing::Values(
        FramingCase{"OnePacket", 3, {"\x01\x02\x03"}, {"\x01\x02\x03"}, ""},
        FramingCase{"SplitAcrossChunks", 3, {"\x01", "\x02\x03\x04"}, {"\x01\x02\x03"}, "\x04"},
        FramingCase{"TwoInOneChunk", 3, {"abcdef"}, {"abc", "def"}, ""},
        FramingCase{"ZeroSizeHandsOnEachChunk", 0, {"ab", "c"}, {"ab", "c"}, ""},
        FramingCase{"BufferLimitEmptiesTheBuffer", 2000, {QByteArray(1024, 'x')}, {}, ""},
        FramingCase{"BelowTheLimitIsKept", 2000, {QByteArray(1023, 'x')}, {},
                    QByteArray(1023, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

// A pseudo-terminal pair: the port opens the slave side, the test writes on the master.
class Pty {
public:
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
    bool write(const QByteArray& bytes) const {
        return ::write(m_master, bytes.constData(), static_cast<size_t>(bytes.size())) ==
               bytes.size();
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};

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

TEST(ComPort, MissingDeviceFailsWithAReason) {
    ui::ComPort port;
    ui::ComSettings settings;
    settings.port = QStringLiteral("/dev/tuvo-no-such-port");
    port.setSettings(settings);
    EXPECT_FALSE(port.open());
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.errorString().isEmpty());
}

TEST(ComPort, PortNamesMapToDevices) {
    ui::ComPort port;
    for (const auto& [name, device] :
         {std::pair{"COM2", "/dev/ttyS1"}, {"COM1", "/dev/ttyS0"}, {"/dev/ttyUSB0", "/dev/ttyUSB0"}}) {
        ui::ComSettings s;
        s.port = QString::fromLatin1(name);
        port.setSettings(s);
        EXPECT_EQ(port.deviceName(), QString::fromLatin1(device)) << name;
    }
}

} // namespace
