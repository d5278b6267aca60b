// The input-device reader on a socket pair standing in for a device node: the events are the
// kernel's fixed-size records, written in pieces as a slow device could deliver them.
#include "ui/InputRemote.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Each row gives IsRemoteInputDevice a predicate that says whether a key code is in the row's set,
// so the classifier sees only which keys a device has. The rows show that letter keys do not rule
// a device out when remote keys come with them. A keyboard with a few media keys does not count as
// a remote, and neither does a lone power button.
TEST(InputRemoteDevices, RemotesAreTakenAndKeyboardsAreNot) {
    struct {
        const char* name;
        std::set<int> keys;
        bool remote;
    } const rows[] = {
        {"infra-red receiver", {KEY_PLAYPAUSE, KEY_STOP, KEY_UP, KEY_OK, KEY_1}, true},
        {"media remote with letters for text entry", {KEY_A, KEY_B, KEY_PLAY, KEY_MENU}, true},
        {"only a power button", {KEY_POWER}, false},
        {"mouse", {BTN_LEFT, BTN_RIGHT}, false},
        {"typing keyboard", {KEY_A, KEY_Q, KEY_Z, KEY_SPACE, KEY_ENTER}, false},
        {"keyboard with media keys", {KEY_A, KEY_Q, KEY_Z, KEY_SPACE, KEY_PLAYPAUSE}, false},
        {"numeric remote", {KEY_NUMERIC_0, KEY_NUMERIC_1}, true},
        {"nothing", {}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ui::IsRemoteInputDevice([&](int key) { return r.keys.count(key) > 0; }),
                  r.remote);
    }
}

class InputRemoteReader : public ::testing::Test {
protected:
    // The reader watches m_pair[0] under the name remote0 and the tests write into m_pair[1]. The
    // spy is made before watchDescriptor, so it is connected before any key can be reported.
    void SetUp() override {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_pair), 0);
        m_keys = std::make_unique<QSignalSpy>(&m_reader, &ui::InputRemote::keyPressed);
        m_reader.watchDescriptor(m_pair[0], QStringLiteral("remote0"));
    }
    // Only the writing end is closed here, and only if the test has not already closed it and set
    // it to -1.
    void TearDown() override {
        m_keys.reset();
        if (m_pair[1] >= 0)
            ::close(m_pair[1]);
    }

    // Builds one zero-initialised input_event, timestamp included, as sizeof e raw bytes, the same
    // layout a device node delivers.
    static QByteArray event(int type, int code, int value) {
        input_event e{};
        e.type = std::uint16_t(type);
        e.code = std::uint16_t(code);
        e.value = value;
        return QByteArray(reinterpret_cast<const char*>(&e), sizeof e);
    }
    // The socket is nonblocking, so a write that takes fewer than all bytes fails the test instead
    // of waiting.
    void write(const QByteArray& bytes) {
        ASSERT_EQ(::write(m_pair[1], bytes.constData(), size_t(bytes.size())), bytes.size());
    }
    // Collects the first argument of each recorded keyPressed, in the order the signals came.
    QList<int> codes() const {
        QList<int> c;
        for (const QList<QVariant>& args : *m_keys)
            c << args.at(0).toInt();
        return c;
    }

    ui::InputRemote m_reader;
    int m_pair[2] = {-1, -1};
    std::unique_ptr<QSignalSpy> m_keys;
};

// A scan code, then a press (1), an autorepeat (2), a release (0) and a second press, each
// followed by SYN_REPORT, all in one write. Only the two value-1 presses may come out.
TEST_F(InputRemoteReader, PressesAreReportedOnceAndRepeatsAndReleasesAreNot) {
    const QByteArray sync = event(EV_SYN, SYN_REPORT, 0);
    write(event(EV_MSC, MSC_SCAN, 0x800f) + event(EV_KEY, KEY_PLAYPAUSE, 1) + sync +
          event(EV_KEY, KEY_PLAYPAUSE, 2) + sync + event(EV_KEY, KEY_PLAYPAUSE, 0) + sync +
          event(EV_KEY, KEY_RIGHT, 1) + sync);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_keys->count() >= 2; }, 30'000));
    // Extra 50 ms so that a wrong emission for the repeat or release would be counted too.
    QTest::qWait(50);
    EXPECT_EQ(codes(), (QList<int>{KEY_PLAYPAUSE, KEY_RIGHT}));
    // The second signal argument is the name passed to watchDescriptor.
    EXPECT_EQ(m_keys->at(0).at(1).toString(), QStringLiteral("remote0"));
}

TEST_F(InputRemoteReader, AnEventSplitAcrossReadsIsPutTogether) {
    const QByteArray press = event(EV_KEY, KEY_STOP, 1);
    // Five bytes are less than one record, so nothing may be reported yet.
    write(press.left(5));
    QTest::qWait(50);
    EXPECT_EQ(m_keys->count(), 0);
    // Completes the STOP record and starts the OK record with 3 bytes. STOP must come out while OK
    // is still partial, and the remainder then finishes OK.
    write(press.mid(5) + event(EV_KEY, KEY_OK, 1).left(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_keys->count() >= 1; }, 30'000));
    write(event(EV_KEY, KEY_OK, 1).mid(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_keys->count() >= 2; }, 30'000));
    EXPECT_EQ(codes(), (QList<int>{KEY_STOP, KEY_OK}));
}

// Closing the writing end gives the reader end of input. The press written just before must still
// be delivered, then deviceRemoved fires and the device list empties.
TEST_F(InputRemoteReader, ADeviceThatGoesAwayIsDroppedQuietly) {
    QSignalSpy removed(&m_reader, &ui::InputRemote::deviceRemoved);
    EXPECT_EQ(m_reader.devices(), QStringList{QStringLiteral("remote0")});
    write(event(EV_KEY, KEY_STOP, 1));
    ::close(m_pair[1]);
    m_pair[1] = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed.count() == 1; }, 30'000));
    EXPECT_EQ(codes(), QList<int>{KEY_STOP}); // what came before the end still counts
    EXPECT_TRUE(m_reader.devices().isEmpty());
}

TEST(InputRemoteNodes, NodesThatAreNoDevicesAreLeftAlone) {
    ui::InputRemote reader;
    EXPECT_FALSE(reader.addDevice(QStringLiteral("/nonexistent/event0")));
    // Neither path is added: the first cannot be opened, and the second opens but is rejected.
    EXPECT_FALSE(reader.addDevice(QStringLiteral("/dev/null"))); // opens, but is no input device
    EXPECT_TRUE(reader.devices().isEmpty());
}

} // namespace
