/*
 * Tests for the module trace and DebugMessage. Each test points the XDG configuration and state
 * folders into a fresh temporary folder, resets the trace, and captures debugger output in
 * g_debugger; TearDown undoes all of this. A test first writes registry or INI values, then calls
 * DbgInitialize or constructs DebugMessage. Finally it checks what reached the debugger sink,
 * standard output or the log files.
 */
#include "trace/Trace.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/RegistryStore.h"
#include "platform/ShowMessage.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The sink installed in SetUp appends every line here.
std::string g_debugger; // what reached the "debugger output"

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Collects what is written to standard output while it lives.
class StdoutCapture {
public:
    // stdout is flushed first so output buffered earlier still reaches the real stdout. dup keeps
    // fd 1 so finish can restore it. Until finish is called, fd 1 points to the truncated file.
    explicit StdoutCapture(const QString& path) : m_path(path) {
        std::fflush(stdout);
        m_saved = dup(1);
        const int fd =
            open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        close(fd);
    }
    QByteArray finish() {
        std::fflush(stdout);
        dup2(m_saved, 1);
        close(m_saved);
        return readAll(m_path);
    }

private:
    QString m_path;
    int m_saved;
};

struct TraceFixture : ::testing::Test {
    QTemporaryDir dir;
    QString config, stateDir;
    // The old values are taken when the fixture is built, before SetUp replaces them, and TearDown
    // restores them.
    QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    QByteArray oldState = qgetenv("XDG_STATE_HOME");

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("state")));
        // configDir and stateDir are read after the variables change, so the tests use folders
        // inside dir.
        config = platform::configDir();
        stateDir = platform::stateDir();
        trace::resetModuleTrace();
        g_debugger.clear();
        trace::setDebuggerOutput([](std::string_view t) { g_debugger.append(t); });
    }
    void TearDown() override {
        trace::resetModuleTrace();
        trace::setDebuggerOutput(nullptr);
        platform::setMessageCaptureHook({});
        qputenv("XDG_CONFIG_HOME", oldConfig);
        qputenv("XDG_STATE_HOME", oldState);
    }
    QString moduleKey() const {
        return QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Debug\\") +
               QString::fromStdString(trace::traceConfig().moduleName);
    }
    static QString keyFor(const char* module) {
        return QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Debug\\") + QLatin1String(module);
    }
    // The name DbgInitialize(nullptr) gives this test program.
    static std::string programName() {
        char exe[4096];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        const std::string path(exe, size_t(n > 0 ? n : 0));
        return path.substr(path.find_last_of('/') + 1);
    }
};

} // namespace

TEST_F(TraceFixture, WithoutConfigurationDefaultsAreStoredAndOnlyLevelZeroReachesTheDebugger) {
    DbgInitialize(nullptr);
    const trace::TraceConfig cfg = trace::traceConfig();
    EXPECT_TRUE(cfg.initialised);
    EXPECT_EQ(cfg.moduleName, programName());
    EXPECT_EQ(cfg.timeout, 0xFFFFFFFFu);
    EXPECT_TRUE(cfg.outputPath.empty());

    platform::RegistryStore reg;
    for (const QString& key : {moduleKey(), keyFor("GLOBAL")}) {
        for (const char* name : {"TIMING", "TRACE", "MEMORY", "LOCKING", "ERROR"})
            EXPECT_EQ(reg.readString(key, QLatin1String(name), "missing"), "0") << name;
        EXPECT_EQ(reg.readString(key, "TIMEOUT"), "4294967295");
    }
    EXPECT_TRUE(reg.hasValue(moduleKey(), "LogToFile"));
    EXPECT_EQ(reg.readString(moduleKey(), "LogToFile", "missing"), "");

    // Every level defaults to 0. Level 0 passes, level 1 is dropped, and a line with no type is
    // dropped. So exactly one line ending in "\n" reaches the sink.
    TraceOut(0, "HelvaneMP2MFilter::HelvaneMP2MFilter");
    TraceLog(LOG_TRACE, 1, "not shown %d", 1);
    TraceLog(0, 0, "no type, not shown");
    const std::string prefix = programName() + "(tid ";
    ASSERT_EQ(g_debugger.rfind(prefix, 0), 0u) << g_debugger;
    EXPECT_NE(g_debugger.find(") : HelvaneMP2MFilter::HelvaneMP2MFilter\r\n"), std::string::npos);
    EXPECT_EQ(g_debugger.find("not shown"), std::string::npos);
    EXPECT_EQ(std::count(g_debugger.begin(), g_debugger.end(), '\n'), 1);

    // A second call reads nothing again.
    platform::RegistryStore(reg).writeString(moduleKey(), "TRACE", "5");
    DbgInitialize(nullptr);
    EXPECT_EQ(trace::traceConfig().levels[1], 0u);
}

TEST_F(TraceFixture, LevelsComeFromTheModuleKeyOrTheGlobalKey) {
    struct Case {
        const char* key; // "module" or "GLOBAL"
        const char* name;
        const char* value;
        uint32_t types;
        uint32_t level;
        bool shown;
    };
    // 3 in GLOBAL passes level 2, and 1 in the module key fails it. An ERROR line fails with only
    // TRACE set. "0x10" is read as hex 16. A value that is not a number counts as 0, so level 1
    // fails.
    const Case cases[] = {
        {"module", "TRACE", "2", LOG_TRACE, 2, true},
        {"GLOBAL", "TRACE", "2", LOG_TRACE, 2, true},
        {"GLOBAL", "TRACE", "3", LOG_TRACE, 2, true},
        {"module", "TRACE", "1", LOG_TRACE, 2, false},
        {"module", "TRACE", "2", LOG_ERROR, 2, false},
        {"module", "TRACE", "2", LOG_ERROR | LOG_TRACE, 2, true},
        {"GLOBAL", "MEMORY", "0x10", LOG_MEMORY, 16, true},
        {"module", "TRACE", "not a number", LOG_TRACE, 1, false},
    };
    for (const Case& c : cases) {
        trace::resetModuleTrace();
        g_debugger.clear();
        // Removing the store file makes each case start with only its own value.
        QFile::remove(platform::registryFilePath());
        {
            platform::RegistryStore reg;
            const QString key = std::strcmp(c.key, "module") == 0 ? keyFor(programName().c_str())
                                                                  : keyFor("GLOBAL");
            ASSERT_TRUE(reg.writeString(key, QLatin1String(c.name), QLatin1String(c.value)));
        }
        DbgInitialize(nullptr);
        TraceLog(c.types, c.level, "line %s", c.value);
        EXPECT_EQ(!g_debugger.empty(), c.shown) << c.key << " " << c.name << "=" << c.value;
    }
    // A value that is no DWORD was replaced by 0.
    EXPECT_EQ(platform::RegistryStore().readString(keyFor(programName().c_str()), "TRACE"), "0");
}

TEST_F(TraceFixture, LogToFileAppendsWithABannerPerLoad) {
    {
        platform::RegistryStore reg;
        // "c:/" maps to the state folder, which is where the log is checked below.
        reg.writeString(keyFor(programName().c_str()), "LogToFile", "c:/HelvaTrace.LOG");
    }
    const QString log = stateDir + "/HelvaTrace.LOG";
    platform::ensureParentDir(log);
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier\r\n");
    }
    // Each load resets and initialises again, appending one more banner to the same file.
    // "earlier" stays at the front.
    for (int load = 0; load < 2; ++load) {
        trace::resetModuleTrace();
        DbgInitialize(nullptr);
        TraceOut(0, "load %d", load);
    }
    const QByteArray text = readAll(log);
    const QByteArray banner = "\r\n\r\n=====DbgInitialize()=====\r\n\r\n";
    EXPECT_TRUE(text.startsWith("earlier\r\n" + banner)) << text.constData();
    EXPECT_EQ(text.count(banner), 2);
    // The load 0 line followed by the second banner shows that the lines are appended in order.
    EXPECT_TRUE(text.contains(") : load 0\r\n" + banner));
    EXPECT_TRUE(text.endsWith(") : load 1\r\n"));
    EXPECT_TRUE(g_debugger.empty());
}

TEST_F(TraceFixture, DestinationsConsoleAndDebuggerInAnyCase) {
    struct Case {
        const char* value;
        bool console;
    };
    // "console" in any case means standard output. "Debugger", "deb" and empty all mean the sink.
    for (const Case c : {Case{"console", true}, Case{"CONSOLE", true}, Case{"Debugger", false},
                         Case{"deb", false}, Case{"", false}}) {
        trace::resetModuleTrace();
        g_debugger.clear();
        platform::RegistryStore().writeString(keyFor(programName().c_str()), "LogToFile",
                                              QLatin1String(c.value));
        StdoutCapture out(dir.filePath("stdout.txt"));
        DbgInitialize(nullptr);
        TraceOut(0, "where");
        const QByteArray written = out.finish();
        EXPECT_EQ(written.contains(") : where\r\n"), c.console) << c.value;
        EXPECT_EQ(g_debugger.find(") : where\r\n") != std::string::npos, !c.console) << c.value;
    }
}

TEST_F(TraceFixture, DebugMessageFollowsTheModeInTheIniFile) {
    const QString ini = config + "/Quorvix.ini";
    const QString log = stateDir + "/Quorvix.LOG";
    platform::ensureParentDir(ini);
    platform::ensureParentDir(log);

    // Mode 3: the log file is truncated at creation and gets the messages as they stand.
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old run\n");
    }
    platform::IniFile file(ini);
    file.writeString("Helvane MPEG Video Encoder", "Debug", "3");
    ASSERT_TRUE(file.save());
    {
        DebugMessage msg("Helvane MPEG Video Encoder", "Quorvix.ini", "Debug", "EncLogfile",
                         "c:/Quorvix.LOG", "enc");
        EXPECT_EQ(msg.mode(), 3);
        msg.write("Width: %d   Height: %d\n", 352, 288);
        // Disabling drops writes but keeps the file open, so the third message still lands after
        // the first.
        msg.setEnabled(false);
        msg.write("dropped\n");
        msg.setEnabled(true);
        msg.write("%s", "Encoder is writing...\n");
    }
    EXPECT_EQ(readAll(log), "enc: Width: 352   Height: 288\nenc: Encoder is writing...\n");

    // The path key wins over the default; no name gives an empty prefix.
    file.writeString("Helvane MPEG Audio Encoder", "Debug", "4");
    file.writeString("Helvane MPEG Audio Encoder", "EncLogfile", "c:/Other.LOG");
    ASSERT_TRUE(file.save());
    {
        DebugMessage msg("Helvane MPEG Audio Encoder", "Quorvix.ini", "Debug", "EncLogfile",
                         "c:/HelvaEnc.LOG", nullptr);
        msg.write("x\n");
    }
    // The value of the path key is used instead of the default, and a null name leaves the prefix
    // ": ".
    EXPECT_EQ(readAll(stateDir + "/Other.LOG"), ": x\n");
    EXPECT_FALSE(QFile::exists(stateDir + "/HelvaEnc.LOG"));

    // A log path that cannot be opened falls back to message boxes.
    QStringList shown;
    platform::MessageButtons buttons = platform::MessageButtons::Ok;
    platform::setMessageCaptureHook(
        [&](const QString& text, const QString&, platform::MessageButtons b) {
            shown << text;
            buttons = b;
            return platform::MessageResult::Ignore;
        });
    file.writeString("Helvane MPEG Multiplexer", "Debug", "3");
    // A folder cannot be opened as a file, so the constructor falls back to mode 2.
    file.writeString("Helvane MPEG Multiplexer", "Logfile", dir.path()); // a folder
    ASSERT_TRUE(file.save());
    {
        DebugMessage msg("Helvane MPEG Multiplexer", "Quorvix.ini", "Debug", "Logfile",
                         "c:/HelvaMux.LOG", "mux");
        EXPECT_EQ(msg.mode(), 2);
        msg.write("Dropped %d\n", 4);
    }
    // The hook answers Ignore, so no debugger break is attempted.
    EXPECT_EQ(shown, QStringList{"mux: Dropped 4\n(Cancel = Debug)"});
    EXPECT_EQ(buttons, platform::MessageButtons::AbortRetryIgnore);

    // Mode 1 writes to standard output; no section means mode 0, which writes nothing.
    file.writeString("Console Section", "Debug", "1");
    ASSERT_TRUE(file.save());
    StdoutCapture out(dir.filePath("stdout.txt"));
    DebugMessage console("Console Section", "Quorvix.ini", "Debug", "Logfile", "c:/x.LOG", "enc");
    console.write("to the console\n");
    // The missing section gives readInteger's default of 0. Mode 0 opens no file and writes
    // nothing.
    DebugMessage off("Missing", "Quorvix.ini", "Debug", "Logfile", "c:/Off.LOG", "off");
    EXPECT_EQ(off.mode(), 0);
    off.write("nothing\n");
    EXPECT_EQ(out.finish(), "enc: to the console\n");
    EXPECT_FALSE(QFile::exists(stateDir + "/Off.LOG"));
    // Neither mode 1 nor mode 0 showed a box, so the only message is still the earlier one.
    EXPECT_EQ(shown.size(), 1);
}
