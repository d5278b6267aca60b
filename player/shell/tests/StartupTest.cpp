// Start-up, single instance and shutdown, exercised on the real program in separate processes.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/IniFile.h"
#include "settings/store/ValueScrambler.h"

namespace {

// The line each run writes into the log when it starts. Tests count it to tell how many starts
// became players: one after a second start that only handed over, two after two runs.
const QString kSeparator = QStringLiteral("--------------------------------");

// One isolated user: its own configuration, state and runtime folders.
class Player : public ::testing::Test {
protected:
    // Every path the tests use lies under this temporary home, so nothing can run without it.
    void SetUp() override { ASSERT_TRUE(m_home.isValid()); }

    // Builds on the system environment but points every XDG folder into the temporary home, so
    // runs never touch the real user's files. Message boxes are turned off, and the tuvo.shell
    // category's info messages are switched on; the stderr checks below look for those texts.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        env.insert(QStringLiteral("TUVO_NO_MESSAGE_BOXES"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tuvo.shell.info=true"));
        return env;
    }

    // Created on each call and left with owner-only rights, the 0700 mode the XDG base directory
    // rules expect of a runtime folder. Calling it again is harmless.
    QString runtimeDir() const {
        const QString dir = m_home.filePath(QStringLiteral("run"));
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return dir;
    }
    // startFirst takes this file's existence as the sign that an instance holds the
    // single-instance name.
    QString socketPath() const { return runtimeDir() + QStringLiteral("/OnlyOneTuvo_DVD"); }
    // The log lives under the XDG_STATE_HOME given in environment().
    QString logPath() const {
        return m_home.filePath(QStringLiteral("state/Tuvo_DVD/Tuvo_DVD.log"));
    }
    QString iniPath() const { return m_home.filePath(QStringLiteral("config/TuvoDVD.ini")); }

    // EXPECT rather than ASSERT because this returns a value. A failed start records the failure
    // but still hands back the process.
    std::unique_ptr<QProcess> start(const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        p->start(QStringLiteral(TUVO_PROGRAM), args);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    // Starts the program and waits until it holds the single-instance name.
    std::unique_ptr<QProcess> startFirst(const QStringList& args = {}) {
        auto p = start(args);
        // The result is dropped, so a timeout is not reported here; the test's own later checks
        // fail instead. Both the socket and the separator line must be present.
        waitFor([&] { return QFile::exists(socketPath()) && logLines().contains(kSeparator); });
        return p;
    }

    // Tests ready before each 20 ms sleep, so a condition that is already true returns at once.
    // With the default 15000 ms that is about 750 polls. Returns false on timeout; callers must
    // check it.
    template <typename F> static bool waitFor(F ready, int ms = 15000) {
        QElapsedTimer t;
        t.start();
        while (!ready()) {
            if (t.elapsed() > ms)
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    // Rereads the whole log on each call and splits it on CRLF, dropping empty lines. A log that
    // does not exist yet gives an empty list, so polling callers simply wait.
    QStringList logLines() const {
        QFile f(logPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    // Waits at most 50 ms for new data, then takes everything buffered. The result is empty if
    // nothing arrived.
    static QString readErr(QProcess& p) {
        p.waitForReadyRead(50);
        return QString::fromUtf8(p.readAllStandardError());
    }

    // Collects the first instance's stderr until it contains the text.
    static bool waitForOutput(QProcess& p, QString& collected, const QString& text) {
        // Appends across polls, so a message split between two reads is still found, and the
        // caller keeps every text for later checks.
        return waitFor([&] {
            collected += readErr(p);
            return collected.contains(text);
        });
    }

    // SIGTERM instead of QProcess::kill lets the program take its normal way out. NormalExit shows
    // that the signal did not kill it.
    static void stop(QProcess& p) {
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(15000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    }

    // A generated medium in the user's home: ffmpeg's test sources, encoded as asked.
    QString makeMedium(const QString& name, const QStringList& encode) const {
        // Twenty seconds of a 440 Hz tone; encode adds the codecs, the container and any further
        // inputs. On failure ffmpeg's stderr goes into the test output, but the path is still
        // returned.
        const QString path = m_home.filePath(name);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                                                           "sine=frequency=440:duration=20"} +
                                                   encode + QStringList{path});
        EXPECT_TRUE(ffmpeg.waitForFinished(60000));
        EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
        return path;
    }

    QString storedValue(const char* name, const char* keyWord) const {
        // Reads the Options value and unscrambles it with keyWord, the same pairing the program
        // uses to store it.
        platform::IniFile ini(iniPath());
        return UnscrambleValue(ini.readString(QStringLiteral("Options"), QString::fromLatin1(name)),
                               QString::fromLatin1(keyWord));
    }

    QTemporaryDir m_home;
};

TEST_F(Player, VersionIsPrintedWithoutAWindowSystem) {
    QProcess p;
    QProcessEnvironment env = environment();
    // With neither a platform plugin nor DISPLAY there is no window system, so --version must
    // answer before any GUI is needed.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TUVO_PROGRAM), {QStringLiteral("--version")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).startsWith(QStringLiteral("Tuvo_DVD ")));
}

TEST_F(Player, SecondStartHandsItsFirstPathToTheRunningInstance) {
    auto first = startFirst();
    ASSERT_TRUE(QFile::exists(socketPath()));

    // The space in the name checks that the path arrives in one piece.
    const QString path = m_home.filePath(QStringLiteral("movie one.mpg"));
    // Two paths are given, but only the first is handed over; the check below makes sure the
    // second never shows up.
    auto second = start({path, QStringLiteral("/ignored/second.mpg")});
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 0);

    QString out;
    EXPECT_TRUE(waitForOutput(*first, out, QStringLiteral("open: ") + path)) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("second.mpg")));
    // The second start ended before it became a player: it wrote no separator of its own.
    EXPECT_EQ(logLines().count(kSeparator), 1);
    stop(*first);
}

// Bad paths given to the real program, on its command line and handed over to it while it
// runs: each is reported (on stderr here, where the boxes' texts go without boxes), and the
// program still plays the film handed over after them.
TEST_F(Player, BadPathsGivenAtStartAndHandedOverAreReportedAndPlayGoesOn) {
    const QString pipe = m_home.filePath(QStringLiteral("pipe.mpg"));
    // A named pipe with a media file's name. The first instance gets it on its command line and
    // must report "This is not a media file!".
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = m_home.filePath(QStringLiteral("folder.avi"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString film = makeMedium(QStringLiteral("film.mpg"), {"-f", "mpeg", "-c:a", "mp2"});

    auto first = startFirst({pipe});
    QString out;
    EXPECT_TRUE(waitForOutput(*first, out, QStringLiteral("This is not a media file!")))
        << out.toStdString();
    // Each path is handed to the running instance, paired with the text it must report.
    const std::pair<QString, QString> handedOver[] = {
        {m_home.filePath(QStringLiteral("missing.mpg")), QStringLiteral("Media not found!")},
        {folder, QStringLiteral("This is a folder, not a media file!")},
    };
    for (const auto& [path, message] : handedOver) {
        // Each second start must end before its message is awaited. Because out accumulates, each
        // message is found in the order given.
        auto second = start({path});
        ASSERT_TRUE(second->waitForFinished(10000));
        EXPECT_TRUE(waitForOutput(*first, out, message)) << out.toStdString();
    }
    // A real film after the bad paths: the Play state line in the log shows that playing still
    // works.
    auto second = start({film});
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_TRUE(waitFor([&] {
        return logLines().contains(QStringLiteral("fcVideo::SetPlayState (entered)-Play"));
    })) << logLines().join('\n').toStdString();
    stop(*first);
}

TEST_F(Player, SecondStartWithoutPathOnlyBringsTheFirstForward) {
    auto first = startFirst();
    auto second = start({});
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 0);
    QString out;
    // A start with no path still reaches the first instance (its "hand-over:" line) but opens
    // nothing.
    EXPECT_TRUE(waitForOutput(*first, out, QStringLiteral("hand-over:")));
    EXPECT_FALSE(out.contains(QStringLiteral("open:")));
    stop(*first);
}

TEST_F(Player, NameLeftByAKilledInstanceDoesNotBlockTheNextStart) {
    auto killed = startFirst();
    killed->kill(); // SIGKILL: the socket file stays behind
    killed->waitForFinished(5000);
    ASSERT_TRUE(QFile::exists(socketPath()));

    // The socket file left by the killed process must not be taken for a live instance. Two
    // separators show that the new start became a player.
    auto next = start({});
    ASSERT_TRUE(waitFor([&] { return logLines().count(kSeparator) == 2; }));
    EXPECT_EQ(next->state(), QProcess::Running);

    // Only the "open: " line is expected for this path, so it need not exist.
    const QString path = QStringLiteral("/media/clip.avi");
    // A third start must hand over to the new instance, which shows it took over the name.
    auto third = start({path});
    ASSERT_TRUE(third->waitForFinished(10000));
    QString out;
    EXPECT_TRUE(waitForOutput(*next, out, QStringLiteral("open: ") + path)) << out.toStdString();
    stop(*next);
}

TEST_F(Player, EveryRunStartsItsLogWithTheSeparatorAndKeepsEarlierRuns) {
    auto run1 = startFirst();
    stop(*run1);
    auto run2 = startFirst({QStringLiteral("/tmp/x.mpg")});
    // Waiting for the second separator makes sure run2 has started its log before it is stopped.
    ASSERT_TRUE(waitFor([&] { return logLines().count(kSeparator) == 2; }));
    stop(*run2);
    // Two separators, the first on line one: each run appends and keeps the earlier runs.
    const QStringList lines = logLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), kSeparator);
    EXPECT_EQ(lines.count(kSeparator), 2);
}

TEST_F(Player, SettingsAreStoredWhenTheProgramEnds) {
    auto run = startFirst();
    stop(*run);
    // Starting from no settings file, one run writes the defaults, among them SPACE and COM2.
    platform::IniFile ini(iniPath());
    EXPECT_EQ(ini.readString(QStringLiteral("Options"), QStringLiteral("edtKeyPlay_Text")),
              QStringLiteral("SPACE"));
    EXPECT_EQ(ini.readString(QStringLiteral("Options"), QStringLiteral("cmbComPort_Text")),
              QStringLiteral("COM2"));
}

TEST_F(Player, RemotePortThatCannotOpenIsReportedAndStartUpGoesOn) {
    platform::IniFile ini(iniPath());
    ini.writeString(QStringLiteral("Options"), QStringLiteral("chbRemoteControl_Checked"),
                    QStringLiteral("1"));
    ini.writeString(QStringLiteral("Options"), QStringLiteral("cmbComPort_Text"),
                    QStringLiteral("/dev/tuvo-no-such-port"));
    // The config folder does not exist yet in a fresh home, so it is made before save. The values
    // are already held by ini.
    QDir().mkpath(QFileInfo(iniPath()).path());
    ASSERT_TRUE(ini.save());

    auto run = startFirst();
    QString out;
    EXPECT_TRUE(waitForOutput(*run, out, QStringLiteral("Can not open COM port"))) << out.toStdString();
    EXPECT_EQ(run->state(), QProcess::Running);
    stop(*run);
}

TEST_F(Player, RemotePortIsOpenedAtStartWhenActive) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    // openpty gives a real terminal device the program can open as its port. The test keeps both
    // ends open until the end, so the device stays there.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const QString device = QString::fromLocal8Bit(name);

    platform::IniFile ini(iniPath());
    ini.writeString(QStringLiteral("Options"), QStringLiteral("chbRemoteControl_Checked"),
                    QStringLiteral("1"));
    ini.writeString(QStringLiteral("Options"), QStringLiteral("cmbComPort_Text"), device);
    QDir().mkpath(QFileInfo(iniPath()).path());
    ASSERT_TRUE(ini.save());

    auto run = startFirst();
    // The program holds the device open: one of its descriptors points at it.
    const QString fdDir = QStringLiteral("/proc/%1/fd").arg(run->processId());
    const bool holdsPort = waitFor([&] {
        for (const QFileInfo& fd : QDir(fdDir).entryInfoList(QDir::NoDotAndDotDot | QDir::System))
            if (fd.symLinkTarget() == device)
                return true;
        return false;
    });
    EXPECT_TRUE(holdsPort);
    // Opening the port must not produce the error the previous test expects.
    EXPECT_FALSE(readErr(*run).contains(QStringLiteral("Can not open COM port")));
    stop(*run);
    ::close(master);
    ::close(slave);
}

// The second process runs in another folder. The path handed over must be resolved against that
// folder, not the first instance's.
TEST_F(Player, RelativePathOfASecondStartIsTakenFromTheSecondStartsFolder) {
    auto first = startFirst();
    const QString folder = m_home.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(folder));

    QProcess second;
    second.setProcessEnvironment(environment());
    second.setWorkingDirectory(folder);
    second.start(QStringLiteral(TUVO_PROGRAM), {QStringLiteral("rel one.mpg")});
    ASSERT_TRUE(second.waitForFinished(10000));

    QString out;
    EXPECT_TRUE(waitForOutput(*first, out, QStringLiteral("open: ") + folder + "/rel one.mpg"))
        << out.toStdString();
    stop(*first);
}

TEST_F(Player, FirstRunIsAudibleAndAStoredVolumeStaysAsItWas) {
    auto run = startFirst();
    stop(*run);
    // The step nearest -10 dB; step 0 would be -100 dB.
    EXPECT_EQ(storedValue("svLastVolume", svLastVolumeKey), QStringLiteral("3"));

    // A stored step of 0 is written scrambled the way the program stores it. It must come back
    // unchanged rather than be replaced by the first-run value.
    platform::IniFile ini(iniPath());
    ini.writeString(QStringLiteral("Options"), QStringLiteral("svLastVolume"),
                    ScrambleValue(QStringLiteral("0"), QString::fromLatin1(svLastVolumeKey)));
    ASSERT_TRUE(ini.save());
    // Assigning to run drops the previous, already stopped process.
    run = startFirst();
    stop(*run);
    EXPECT_EQ(storedValue("svLastVolume", svLastVolumeKey), QStringLiteral("0"));
}

TEST_F(Player, SettingsThatCannotBeWrittenAreLoggedAndReportedOnce) {
    // A folder where the settings file belongs: no write can replace it, whoever runs this.
    ASSERT_TRUE(QDir().mkpath(iniPath()));
    auto run = startFirst();
    stop(*run);
    // All of stderr after the end of the run; the text must appear exactly one time.
    const QString err = QString::fromUtf8(run->readAllStandardError());
    EXPECT_EQ(err.count(QStringLiteral("The settings could not be saved.")), 1)
        << err.toStdString();
    EXPECT_TRUE(logLines().filter(QStringLiteral("Settings not saved:")).size() >= 1);
}

TEST_F(Player, OneTerminationRequestEndsThePlayerWhileAFilmPlays) {
    // A second lavfi input adds test-picture video to makeMedium's tone, muxed as an MPEG program
    // stream.
    const QString film =
        makeMedium(QStringLiteral("film.mpg"),
                   {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=20", "-c:v",
                    "mpeg1video", "-c:a", "mp2", "-f", "mpeg"});
    // A fresh run for each signal; one signal of each kind must be enough to end it with code 0
    // and stored settings.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        auto run = startFirst({film});
        QString out;
        ASSERT_TRUE(waitForOutput(*run, out, QStringLiteral("open: "))) << out.toStdString();
        ASSERT_TRUE(waitFor([&] {
            return logLines().contains(QStringLiteral("fcVideo::SetPlayState (entered)-Play"));
        })) << logLines().join('\n').toStdString();
        ::kill(static_cast<pid_t>(run->processId()), signal);
        ASSERT_TRUE(run->waitForFinished(10000)) << "one request did not end the program";
        EXPECT_EQ(run->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run->exitCode(), 0);
        EXPECT_FALSE(storedValue("svLastVolume", svLastVolumeKey).isEmpty());
        // Without this, the Play line from the previous round would satisfy the next round's wait
        // at once.
        QFile::remove(logPath());
    }
}

TEST_F(Player, TerminationEndsTheProgramEvenFromAMessageBoxAtStartUp) {
    const QString bad = m_home.filePath(QStringLiteral("bad.mpg"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 64 KiB of one repeated byte; the program is expected to log that it cannot render it.
    f.write(QByteArray(64 * 1024, '\x5a'));
    f.close();
    QProcessEnvironment env = environment();
    env.remove(QStringLiteral("TUVO_NO_MESSAGE_BOXES")); // a real (offscreen) box waits for OK
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(QStringLiteral(TUVO_PROGRAM), {bad});
    ASSERT_TRUE(run.waitForStarted(10000));
    // The render failure is what raises the box; the short sleep below lets the box appear before
    // the signal.
    ASSERT_TRUE(waitFor([&] { return !logLines().filter(QStringLiteral("cannot render")).isEmpty(); }))
        << logLines().join('\n').toStdString();
    QThread::msleep(300); // the box is up
    ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
    ASSERT_TRUE(run.waitForFinished(5000)) << "the box held the program";
    EXPECT_EQ(run.exitCode(), 0);
    // Settings must still be stored when the signal arrives while the box waits.
    EXPECT_FALSE(storedValue("svLastVolume", svLastVolumeKey).isEmpty());
}

TEST_F(Player, TheProgramsOwnModulesDecodeWithoutAnyEnvironment) {
    const QString ac3 =
        makeMedium(QStringLiteral("tone.ac3"), {"-c:a", "ac3", "-ac", "2", "-b:a", "192k"});
    QProcessEnvironment env = environment();
    // As a user runs it: no plugin path, a registry of its own.
    env.remove(QStringLiteral("GST_PLUGIN_PATH"));
    // A registry file of its own avoids any shared registry cache. The GST_ELEMENT_FACTORY
    // category at level 4 prints "creating element" lines to stderr, where waitForOutput looks.
    env.insert(QStringLiteral("GST_REGISTRY"), m_home.filePath(QStringLiteral("registry.bin")));
    env.insert(QStringLiteral("GST_DEBUG"), QStringLiteral("GST_ELEMENT_FACTORY:4"));
    env.insert(QStringLiteral("GST_DEBUG_NO_COLOR"), QStringLiteral("1"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(QStringLiteral(TUVO_PROGRAM), {ac3});
    ASSERT_TRUE(run.waitForStarted(10000));
    QString out;
    // Only the last 4000 characters are printed on failure, since the debug output is long.
    EXPECT_TRUE(waitForOutput(run, out, QStringLiteral("creating element \"dorvane\"")))
        << out.right(4000).toStdString();
    stop(run);
}

} // namespace
