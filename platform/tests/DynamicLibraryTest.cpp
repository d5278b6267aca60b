/*
 * Tests DynamicLibrary against a probe engine the build provides: loading it by full path or by
 * short name from the engine folder, looking up a symbol and calling it, unloading, and the error
 * text on failure. It also checks where engineDir and moduleDir point with and without their
 * environment variables.
 */
#include "platform/DynamicLibrary.h"

#include "TestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;
using platform::test::ScopedEnv;

namespace {

using AnswerFn = int (*)(int);

TEST(DynamicLibrary, LoadsByPathAndCalls) {
    DynamicLibrary lib;
    ASSERT_TRUE(lib.load(TUVO_PROBE_ENGINE)) << lib.errorString().toStdString();
    EXPECT_TRUE(lib.isLoaded());
    auto answer = reinterpret_cast<AnswerFn>(lib.symbol("tuvo_probe_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(1), 44);
    EXPECT_EQ(lib.symbol("no_such_symbol"), nullptr);
    lib.unload();
    EXPECT_FALSE(lib.isLoaded());
    // After unload, a lookup gives nullptr rather than an address in the released library.
    EXPECT_EQ(lib.symbol("tuvo_probe_answer"), nullptr);
}

TEST(DynamicLibrary, LoadsByNameFromEngineDir) {
    const QString folder = QFileInfo(TUVO_PROBE_ENGINE).absolutePath();
    ScopedEnv engines("TUVO_ENGINE_DIR", QFile::encodeName(folder));
    EXPECT_EQ(engineDir(), folder);
    DynamicLibrary lib;
    // A short name is looked up inside TUVO_ENGINE_DIR; the next test shows "dorvane" turning into
    // "<dir>/libdorvane.so".
    ASSERT_TRUE(lib.load("tuvoprobe")) << lib.errorString().toStdString();
    EXPECT_NE(lib.symbol("tuvo_probe_answer"), nullptr);
}

TEST(DynamicLibrary, MissingLibraryGivesError) {
    QTemporaryDir dir;
    ScopedEnv engines("TUVO_ENGINE_DIR", QFile::encodeName(dir.path()));
    DynamicLibrary lib;
    EXPECT_FALSE(lib.load("dorvane"));
    EXPECT_FALSE(lib.isLoaded());
    // The error names the full path that was tried, with the lib prefix and .so suffix added.
    EXPECT_TRUE(lib.errorString().contains(dir.path() + "/libdorvane.so"))
        << lib.errorString().toStdString();

    EXPECT_FALSE(lib.load("/no/such/libengine.so"));
    EXPECT_TRUE(lib.errorString().contains("libengine.so"));
    // An empty name fails too, and still leaves a message.
    EXPECT_FALSE(lib.load(QString()));
    EXPECT_FALSE(lib.errorString().isEmpty());
}

TEST(DynamicLibrary, ErrorClearedByNextLoad) {
    DynamicLibrary lib;
    EXPECT_FALSE(lib.load("/no/such/lib.so"));
    ASSERT_TRUE(lib.load(TUVO_PROBE_ENGINE));
    // A successful load clears the error of the failed load before it.
    EXPECT_TRUE(lib.errorString().isEmpty());
}

TEST(DynamicLibrary, EngineAndModuleFoldersFallBackToTheBuildTreeUnlessOverridden) {
    const struct {
        const char* variable;
        QString (*folder)();
        const char* buildFolder;
    } cases[] = {{"TUVO_ENGINE_DIR", engineDir, TUVO_TEST_BUILD_DIR "/lib/engines"},
                 {"TUVO_MODULE_DIR", moduleDir, TUVO_TEST_BUILD_DIR "/lib/gstreamer-1.0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        {
            // The block ends the unset before the override is set below.
            ScopedEnv unset(c.variable, nullptr);
            EXPECT_EQ(c.folder(), QString::fromUtf8(c.buildFolder));
        }
        ScopedEnv set(c.variable, "/opt/x/../y/");
        // The override is normalised: "/opt/x/../y/" gives "/opt/y", with ".." resolved and the
        // trailing slash dropped, even though the folder does not exist.
        EXPECT_EQ(c.folder(), "/opt/y");
    }
}

} // namespace
