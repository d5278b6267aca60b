/*
 * Checks that SetRunAtStartup, with XDG_CONFIG_HOME redirected to a temporary folder, writes an
 * autostart entry there naming the program path, and removes it again when called with false.
 */
#include "TestSupport.h"
#include "fcUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <platform/Autostart.h>

namespace {

TEST(SetRunAtStartupTest, WritesAndRemovesTheSessionEntry) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    ScopedEnv home("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString program = config.path() + "/bin/Tuvo_DVD";

    ASSERT_TRUE(SetRunAtStartup(program, "Tuvo_DVD", true));
    const QString entry = platform::autostartEntryPath("Tuvo_DVD");
    EXPECT_TRUE(entry.startsWith(config.path()));
    EXPECT_TRUE(readAll(entry).contains(program.toUtf8()));

    EXPECT_TRUE(SetRunAtStartup(program, "Tuvo_DVD", false));
    EXPECT_FALSE(platform::autostartEntryExists("Tuvo_DVD"));
}

} // namespace
