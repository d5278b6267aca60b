/*
 * Checks WriteLog against a log under a temporary XDG_STATE_HOME. While LogEnabled is set, each
 * call appends its text as one line ending in CR LF to Tuvo_DVD/Tuvo_DVD.log, creating the folder
 * and keeping earlier lines. While it is cleared, no file appears, and a location that cannot hold
 * the file leaves the disk as it was.
 */
#include "TestSupport.h"
#include "fcUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The ScopedEnv lives in a pointer so it is made only after the temporary folder proved
        // valid; it puts the variable back when the fixture is destroyed.
        m_state = std::make_unique<ScopedEnv>("XDG_STATE_HOME", m_dir.path().toUtf8());
        LogEnabled = true;
    }
    // LogEnabled is a global flag, so it is cleared here to keep it from leaking into other tests.
    void TearDown() override { LogEnabled = false; }

    QString logPath() const { return m_dir.path() + "/Tuvo_DVD/Tuvo_DVD.log"; }

    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnv> m_state;
};

TEST_F(LogTest, DisabledLogWritesNothing) {
    LogEnabled = false;
    WriteLog("LoadMedia entered");
    EXPECT_FALSE(QFileInfo::exists(logPath()));
}

TEST_F(LogTest, CreatesFolderAndEndsEveryLineWithCrLf) {
    WriteLog("--------------------------------");
    WriteLog("fcVideo::SetPlayState (entered)-Play");
    // The name is split into two literals because a hex escape would otherwise swallow the letters
    // after it; the expected bytes show non-ASCII text is written as UTF-8.
    WriteLog(QString::fromUtf8("\xc3\x9c"
                               "berl\xc3\xa4nge.avi"));
    EXPECT_EQ(readAll(logPath()), QByteArray("--------------------------------\r\n"
                                             "fcVideo::SetPlayState (entered)-Play\r\n"
                                             "\xc3\x9c"
                                             "berl\xc3\xa4nge.avi\r\n"));
}

TEST_F(LogTest, KeepsLinesOfEarlierRuns) {
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/Tuvo_DVD"));
    ASSERT_TRUE(writeAll(logPath(), "--------------------------------\r\nStop entered\r\n"));
    WriteLog("--------------------------------");
    WriteLog("Close entered");
    EXPECT_EQ(readAll(logPath()), QByteArray("--------------------------------\r\nStop entered\r\n"
                                             "--------------------------------\r\n"
                                             "Close entered\r\n"));
}

TEST_F(LogTest, UnwritableLocationIsSwallowed) {
    // The state home is a plain file, so the log folder cannot be made under it.
    const QString blocker = m_dir.path() + "/not-a-folder";
    // The blocker is a regular file, so no folder can be made under it; the check after the scope
    // shows its content was not touched.
    ASSERT_TRUE(writeAll(blocker, "x"));
    {
        ScopedEnv state("XDG_STATE_HOME", blocker.toUtf8());
        WriteLog("SeekTimerTimer entered");
    }
    EXPECT_EQ(readAll(blocker), QByteArray("x"));

    // The log path itself is a folder.
    ASSERT_TRUE(QDir().mkpath(logPath()));
    // The log path is already a folder, and WriteLog leaves it a folder instead of replacing it.
    WriteLog("SeekTimerTimer entered");
    EXPECT_TRUE(QFileInfo(logPath()).isDir());
}

} // namespace
