/*
 * Tests InstanceChannel, where the first process listens on a local socket named OnlyOne plus the
 * title in the runtime folder, and a later process hands it a path and exits. Most tests start
 * instance_probe processes, wait for their "listening" line, then read the "message" lines they
 * print and check exit codes. Others run the channel in this process and watch its messageReceived
 * signal. The fixture points XDG_RUNTIME_DIR at a temporary folder, both here and for every probe,
 * so tests neither collide with each other nor with a running instance.
 */
#include "platform/SingleInstance.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using platform::InstanceChannel;
using platform::test::ScopedEnv;
using platform::test::testApp;

namespace {

constexpr int kSent = 3;       // exit code of a probe that handed over
constexpr int kServerDone = 0; // exit code of a probe that got all its messages

// Runs instance_probe processes against one private runtime folder.
class SingleInstance : public testing::Test {
protected:
    // testApp must exist before QProcess, QSignalSpy or local sockets are used, and the runtime
    // folder must be valid before it is exported.
    void SetUp() override {
        testApp();
        ASSERT_TRUE(m_runtime.isValid());
        m_env.emplace("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    // Each probe gets the runtime folder through its own environment and the fixture's title ahead
    // of the test's arguments. Its stderr is forwarded so its diagnostics show in the test log.
    std::unique_ptr<QProcess> start(const QStringList& args) {
        auto probe = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        probe->setProcessEnvironment(env);
        probe->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe->start(TUVO_INSTANCE_PROBE, QStringList{"--title", m_title} + args);
        EXPECT_TRUE(probe->waitForStarted(5000));
        return probe;
    }

    // A probe that became the running instance; waits for its "listening".
    std::unique_ptr<QProcess> startServer(int messages, int timeoutMs = 10000) {
        // If the probe never prints "listening", the expectation fails but the process is still
        // returned for the caller to finish.
        auto server = start(
            {"--messages", QString::number(messages), "--timeout-ms", QString::number(timeoutMs)});
        EXPECT_EQ(readLine(*server), "listening");
        return server;
    }

    // Exit code of a probe started while another one runs.
    int runClient(const QStringList& args) {
        auto client = start(args);
        return finish(*client);
    }

    // Waits until a whole line is buffered or the deadline passes. On timeout, readLine returns
    // whatever partial data there is, trimmed and often empty, which then fails the caller's
    // comparison.
    static QByteArray readLine(QProcess& process, int timeoutMs = 10000) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!process.canReadLine() && !deadline.hasExpired()) {
            if (!process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                break;
        }
        return process.readLine().trimmed();
    }

    // Returns -1 both when the process does not finish within ten seconds and when it crashed or
    // was killed, so such cases never match kSent or kServerDone.
    static int finish(QProcess& process) {
        if (process.state() != QProcess::NotRunning && !process.waitForFinished(10000))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Must match the name the channel builds: the runtime folder plus atomName of the title.
    QString socketPath() const { return m_runtime.path() + "/OnlyOne" + m_title; }

    QTemporaryDir m_runtime;
    QString m_title = "Tuvo_DVD";
    std::optional<ScopedEnv> m_env;
};

TEST_F(SingleInstance, AtomName) {
    // The socket name is the title after the prefix OnlyOne; the second case shows the title cut
    // to 20 characters.
    EXPECT_EQ(InstanceChannel::atomName("Tuvo_DVD"), "OnlyOneTuvo_DVD");
    EXPECT_EQ(InstanceChannel::atomName("A title longer than twenty characters"),
              "OnlyOneA title longer than "); // 20 characters, the blank included
    InstanceChannel channel("Tuvo_DVD");
    EXPECT_EQ(channel.serverPath(), socketPath());
}

TEST_F(SingleInstance, SecondProcessHandsPathToFirst) {
    auto server = startServer(1);
    // A non-ASCII path with a blank checks that the text crosses as UTF-8. The reported length
    // counts bytes, not characters.
    const QString path = QStringLiteral("/media/Films/caf\u00E9 night.avi");
    EXPECT_EQ(runClient({path}), kSent);
    EXPECT_EQ(QString::fromUtf8(readLine(*server)),
              QStringLiteral("message 1066 %1 %2").arg(path.toUtf8().size()).arg(path));
    EXPECT_EQ(finish(*server), kServerDone);
}

TEST_F(SingleInstance, PathOverTheLimitArrivesEmpty) {
    auto server = startServer(2);
    const QString limit = "/" + QString(254, 'a');   // 255 bytes: still sent
    const QString tooLong = "/" + QString(299, 'b'); // 300 bytes: sent empty
    EXPECT_EQ(runClient({limit}), kSent);
    EXPECT_EQ(readLine(*server), "message 1066 255 " + limit.toUtf8());
    EXPECT_EQ(runClient({tooLong}), kSent);
    // A path over the limit still counts as a hand-over, but it arrives with length 0 and no text.
    EXPECT_EQ(readLine(*server), "message 1066 0");
    EXPECT_EQ(finish(*server), kServerDone);
}

TEST_F(SingleInstance, StartWithoutPathDeliversEmptyMessage) {
    auto server = startServer(1);
    // A probe started without a path still exits with kSent, and the server gets an empty message.
    EXPECT_EQ(runClient({}), kSent);
    EXPECT_EQ(readLine(*server), "message 1066 0");
    EXPECT_EQ(finish(*server), kServerDone);
}

TEST_F(SingleInstance, StaleNameOfAKilledInstanceIsTakenOver) {
    auto killed = startServer(1);
    killed->kill(); // SIGKILL: no chance to remove the socket
    ASSERT_TRUE(killed->waitForFinished(5000));
    // The socket file outlives the killed process, so the next probe must notice that nobody
    // answers and take the name over.
    ASSERT_TRUE(QFileInfo::exists(socketPath()));

    auto next = start({"--messages", "1"});
    EXPECT_EQ(readLine(*next), "listening");
    EXPECT_EQ(runClient({"/tmp/after.mpg"}), kSent);
    // 14 is the byte length of /tmp/after.mpg.
    EXPECT_EQ(readLine(*next), "message 1066 14 /tmp/after.mpg");
    EXPECT_EQ(finish(*next), kServerDone);
}

TEST_F(SingleInstance, SimultaneousStartsGiveOneInstance) {
    // Two probes race for the name three times, and in every round exactly one must end up
    // serving.
    for (int round = 0; round < 3; ++round) {
        auto a = start({"--messages", "1", "--timeout-ms", "5000"});
        auto b = start({"--messages", "1", "--timeout-ms", "5000"});
        ASSERT_TRUE(a->waitForFinished(10000));
        ASSERT_TRUE(b->waitForFinished(10000));
        const QByteArray outA = a->readAllStandardOutput();
        const QByteArray outB = b->readAllStandardOutput();
        // One listened and got the other's empty hand-over; the other handed over.
        const bool aServed = a->exitCode() == kServerDone && b->exitCode() == kSent;
        const bool bServed = b->exitCode() == kServerDone && a->exitCode() == kSent;
        ASSERT_TRUE(aServed || bServed) << a->exitCode() << " " << b->exitCode();
        // This raw output keeps a space after the 0 length, which readLine's trimming hides in the
        // other tests.
        EXPECT_EQ(aServed ? outA : outB, "listening\nmessage 1066 0 \n");
        EXPECT_EQ(aServed ? outB : outA, "");
    }
}

TEST_F(SingleInstance, ChannelInThisProcess) {
    InstanceChannel channel(m_title);
    QSignalSpy spy(&channel, &InstanceChannel::messageReceived);
    // The first call claims the name and starts listening. A repeated call must recognise its own
    // server and still answer false.
    EXPECT_FALSE(channel.anotherInstanceRuns());
    EXPECT_TRUE(channel.isListening());
    EXPECT_FALSE(channel.anotherInstanceRuns()); // still ours

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(socketPath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u) << "the socket is for this user only";

    // A probe given a path acts as the client, because this process already listens.
    auto client = start({"/srv/movie.vob"});
    // spy.wait runs the event loop, which the channel needs in order to accept the connection.
    ASSERT_TRUE(spy.wait(10000));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), platform::WM_HANDOVER);
    EXPECT_EQ(spy.at(0).at(1).toString(), "/srv/movie.vob");
    EXPECT_EQ(finish(*client), kSent);

    // release stops listening and removes the socket file. A hand-over sent afterwards finds no
    // listener and returns false within its 500 ms.
    channel.release();
    EXPECT_FALSE(channel.isListening());
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
    EXPECT_FALSE(InstanceChannel(m_title).sendHandover("/x", 500)); // nobody listens
}

// Builds a raw hand-over packet: the message number and the length as little-endian 32-bit words,
// followed by the text bytes with no terminator.
QByteArray packet(quint32 message, quint32 length, const QByteArray& text) {
    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian(message, bytes.data());
    qToLittleEndian(length, bytes.data() + 4);
    return bytes + text;
}

TEST_F(SingleInstance, ReceiverReadsPiecesAndDropsStrangers) {
    InstanceChannel channel(m_title);
    QSignalSpy spy(&channel, &InstanceChannel::messageReceived);
    ASSERT_FALSE(channel.anotherInstanceRuns());

    // The receiver runs in this thread, so every wait keeps the event loop going.
    auto sendRaw = [&](const QList<QByteArray>& pieces) {
        QLocalSocket socket;
        socket.connectToServer(channel.serverPath());
        EXPECT_TRUE(socket.waitForConnected(2000));
        for (const QByteArray& piece : pieces) {
            socket.write(piece);
            socket.flush();
            QTest::qWait(50); // the receiver sees this piece alone
        }
        // The receiver closes the connection when it is done, or drops it.
        const QDeadlineTimer deadline(3000);
        while (socket.state() != QLocalSocket::UnconnectedState && !deadline.hasExpired()) {
            QTest::qWait(10);
            socket.waitForDisconnected(10);
        }
        return socket.state() == QLocalSocket::UnconnectedState;
    };

    // The receiver must close both connections without emitting: one carries an unknown message
    // number, and one a length beyond any path.
    EXPECT_TRUE(sendRaw({packet(1067, 3, "abc")}));   // unknown message
    EXPECT_TRUE(sendRaw({packet(1066, 100000, "")})); // longer than any path
    EXPECT_EQ(spy.count(), 0);

    const QByteArray whole = packet(1066, 9, "/a/b.mpg!");
    // The 17-byte packet arrives as bytes 0-2, then 3-8, then 9-16, split both inside the header
    // and inside the text. The receiver must therefore buffer until the whole declared length is
    // in.
    EXPECT_TRUE(sendRaw({whole.left(3), whole.mid(3, 6), whole.mid(9)}));
    // The signal may already have fired while sendRaw was waiting; otherwise the test waits up to
    // two more seconds.
    if (spy.isEmpty())
        spy.wait(2000);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(1).toString(), "/a/b.mpg!");
}

} // namespace
