/*
 * Checks the path helpers against controlled environments. Each test sets XDG, HOME, TMPDIR or
 * TUVO_SHARE_DIR through ScopedEnv, which puts the old value back when it leaves scope, and then
 * compares the returned paths with literal expectations. Config, state and data folders follow the
 * XDG variables and fall back below HOME, and the runtime folder falls back to a private folder
 * under TMPDIR. mapDesignedPath and serialDevice are checked through tables of inputs and outputs.
 * The tests expect the helpers to read the environment at each call, so the order of ScopedEnv
 * objects and calls inside a test matters.
 */
#include "platform/Paths.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using platform::test::ScopedEnv;

namespace {

TEST(Paths, XdgVariablesSet) {
    ScopedEnv config("XDG_CONFIG_HOME", "/x/cfg");
    // The trailing slash is deliberate: the expected stateDir below has a single separator before
    // the folder name.
    ScopedEnv state("XDG_STATE_HOME", "/x/state/");
    ScopedEnv data("XDG_DATA_HOME", "/x/data");
    EXPECT_EQ(configDir(), "/x/cfg");
    EXPECT_EQ(stateDir(), "/x/state/Tuvo_DVD");
    EXPECT_EQ(dataDir(), "/x/data/Tuvo_DVD");
    // The ini file sits directly in the config folder, while the registry file goes one level
    // down, into the application's own folder.
    EXPECT_EQ(iniFilePath(), "/x/cfg/TuvoDVD.ini");
    EXPECT_EQ(registryFilePath(), "/x/cfg/Tuvo_DVD/registry.ini");
    EXPECT_EQ(logFilePath(), "/x/state/Tuvo_DVD/Tuvo_DVD.log");
}

TEST(Paths, XdgDefaultsBelowHome) {
    ScopedEnv home("HOME", "/home/tester");
    // An empty value and a relative path are both treated as unusable and fall back below HOME.
    // The loop rebinds the three variables for each value and restores them at the end of each
    // pass.
    for (const QByteArray& unusable : {QByteArray(), QByteArray("relative/dir")}) {
        ScopedEnv config("XDG_CONFIG_HOME", unusable);
        ScopedEnv state("XDG_STATE_HOME", unusable);
        ScopedEnv data("XDG_DATA_HOME", unusable);
        EXPECT_EQ(configDir(), "/home/tester/.config");
        EXPECT_EQ(stateDir(), "/home/tester/.local/state/Tuvo_DVD");
        EXPECT_EQ(dataDir(), "/home/tester/.local/share/Tuvo_DVD");
    }
    // Removing the variables entirely must give the same fallbacks as an empty or relative value.
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    ScopedEnv state("XDG_STATE_HOME", nullptr);
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(configDir(), "/home/tester/.config");
    EXPECT_EQ(stateDir(), "/home/tester/.local/state/Tuvo_DVD");
    EXPECT_EQ(dataDir(), "/home/tester/.local/share/Tuvo_DVD");
}

TEST(Paths, ShareDir) {
    {
        ScopedEnv share("TUVO_SHARE_DIR", "/opt/tuvo/share");
        EXPECT_EQ(shareDir(), "/opt/tuvo/share");
    }
    // With the override removed, the fallback is the share folder under the build directory, which
    // reaches the test as the TUVO_TEST_BUILD_DIR string literal.
    ScopedEnv share("TUVO_SHARE_DIR", nullptr);
    // The tests run from the build tree, which has no ../share/Tuvo_DVD beside them.
    EXPECT_EQ(shareDir(), TUVO_TEST_BUILD_DIR "/share/Tuvo_DVD");
}

// The test binary itself must be found executable in the reported folder, and the folder is
// streamed on failure to show what was returned.
TEST(Paths, ExecutableDir) {
    EXPECT_TRUE(QFileInfo(executableDir() + "/tuvo_platform_tests").isExecutable())
        << executableDir().toStdString();
}

TEST(Paths, RuntimeDirFromEnvironment) {
    QTemporaryDir dir;
    // QFile::encodeName turns the QString path into the local 8-bit form that environment
    // variables hold.
    ScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    EXPECT_EQ(runtimeDir(), dir.path());
}

TEST(Paths, RuntimeDirFallbackIsPrivate) {
    QTemporaryDir tmp;
    ScopedEnv tmpdir("TMPDIR", QFile::encodeName(tmp.path()));
    const QString expected = tmp.path() + "/tuvo-" + QString::number(::geteuid());
    // Both an empty value and a folder that does not exist must lead to tuvo-<effective uid> under
    // TMPDIR, a directory with mode 0700. The second pass finds the folder left by the first, so
    // reusing an existing folder is covered too.
    for (const QByteArray& unusable : {QByteArray(), QByteArray("/no/such/folder")}) {
        ScopedEnv runtime("XDG_RUNTIME_DIR", unusable);
        EXPECT_EQ(runtimeDir(), expected);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(expected).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

TEST(Paths, RuntimeDirFallbackSkipsAForeignName) {
    QTemporaryDir tmp;
    ScopedEnv tmpdir("TMPDIR", QFile::encodeName(tmp.path()));
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    const QString taken = tmp.path() + "/tuvo-" + QString::number(::geteuid());
    QFile file(taken); // a file, not a folder: not usable
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A plain file already holding the name makes the fallback move on to the next candidate,
    // which is the same name with .1 appended.
    EXPECT_EQ(runtimeDir(), taken + ".1");
}

TEST(Paths, MapDesignedPathTable) {
    ScopedEnv config("XDG_CONFIG_HOME", "/x/cfg");
    ScopedEnv state("XDG_STATE_HOME", "/x/state");
    const struct {
        const char* designed;
        const char* mapped;
    } cases[] = {
        {"C:\\Tuvo_DVD.log", "/x/state/Tuvo_DVD/Tuvo_DVD.log"},
        {"c:\\Grab.bmp", "/x/state/Tuvo_DVD/Grab.bmp"},
        {"C:/trace.txt", "/x/state/Tuvo_DVD/trace.txt"},
        {"C:\\", "/x/state/Tuvo_DVD"},
        {"TuvoDVD.ini", "/x/cfg/TuvoDVD.ini"},
        {"D:\\clips\\a.mpg", "D:/clips/a.mpg"},
        {"sub\\file.txt", "sub/file.txt"},
        {"/home/u/a.avi", "/home/u/a.avi"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapDesignedPath(c.designed), c.mapped) << c.designed;
}

// COMn maps to /dev/ttyS(n-1) without regard to case, so com10 becomes ttyS9. COM0, a non-numeric
// suffix, device paths and the empty string pass through unchanged.
TEST(Paths, SerialDeviceTable) {
    const struct {
        const char* port;
        const char* device;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM2", "/dev/ttyS1"},
        {"com10", "/dev/ttyS9"},
        {"COM0", "COM0"},
        {"COMx", "COMx"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/pts/3", "/dev/pts/3"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(serialDevice(c.port), c.device) << c.port;
}

TEST(Paths, EnsureParentDir) {
    QTemporaryDir dir;
    // ensureParentDir creates every missing level, and succeeds again when they already exist. It
    // fails when a plain file blocks the way or when the path is empty.
    EXPECT_TRUE(ensureParentDir(dir.filePath("a/b/c/file.txt")));
    EXPECT_TRUE(QFileInfo(dir.filePath("a/b/c")).isDir());
    EXPECT_TRUE(ensureParentDir(dir.filePath("a/b/c/file.txt"))); // already there
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(ensureParentDir(dir.filePath("plain/file.txt")));
    EXPECT_FALSE(ensureParentDir(QString()));
}

} // namespace
