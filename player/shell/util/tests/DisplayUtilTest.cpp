/*
 * Tests the display routines: ParseDisplayMode by a table of texts, then the calls that reach an X
 * display, first with no display reachable and then against a private Xvfb server. DisplayTest
 * points XDG_STATE_HOME at a temporary folder, so the log lands in Tuvo_DVD/Tuvo_DVD.log there. It
 * also turns LogEnabled on and zeroes the saved mode, so every test starts with an empty log and
 * nothing saved. ChangeDisplay and RestoreDisplay are judged only by the log lines they write and
 * the Saved* values they leave.
 */
#include "TestSupport.h"
#include "fcUtil.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <platform/Display.h>

namespace {

// ---- ParseDisplayMode ----

TEST(ParseDisplayModeTest, TakesNumbersClosedByCommas) {
    // Each row gives a text and the four values expected: ",,,," gives -1 four times because every
    // piece is empty and so no number; "1,2,3,4,5,6," and "...,60,junk" show that anything after
    // the fourth comma is ignored.
    struct {
        const char* text;
        int width, height, bits, refresh;
    } const cases[] = {
        {"1024,768,32,75,", 1024, 768, 32, 75},
        {"1024,768,32,75", 1024, 768, 32, 0},
        {"800,600", 800, 0, 0, 0},
        {"800,", 800, 0, 0, 0},
        {"(None)", 0, 0, 0, 0},
        {"0,0,0,0,", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
        {"abc,768,x,75,", -1, 768, -1, 75},
        {",,,,", -1, -1, -1, -1},
        {"1,2,3,4,5,6,", 1, 2, 3, 4},
        {"1280,1024,16,60,junk", 1280, 1024, 16, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // 7 matches no expected value, so any value ParseDisplayMode leaves unwritten fails the
        // check.
        int w = 7, h = 7, b = 7, r = 7; // stale values must not survive
        ParseDisplayMode(QString::fromLatin1(c.text), w, h, b, r);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(b, c.bits);
        EXPECT_EQ(r, c.refresh);
    }
}

// ---- Routines that reach the display ----

// Log in a temporary state folder; LogEnabled on for the test.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_state = std::make_unique<ScopedEnv>("XDG_STATE_HOME", m_dir.path().toUtf8());
        LogEnabled = true;
        // The Saved* globals outlive each test, and ChangeDisplay and RestoreDisplay read them, so
        // each test starts from zero.
        SavedDisplayWidth = SavedDisplayHeight = SavedDisplayBits = SavedDisplayRefresh = 0;
    }
    // Turned off again so tests outside this fixture write no log.
    void TearDown() override { LogEnabled = false; }

    // The tests compare this with an empty QByteArray when nothing should have been logged.
    QByteArray log() const { return readAll(m_dir.path() + "/Tuvo_DVD/Tuvo_DVD.log"); }

    QTemporaryDir m_dir;
    std::unique_ptr<ScopedEnv> m_state;
};

class NoDisplayTest : public DisplayTest {
protected:
    // Built from the variable name alone; the tests of this fixture expect no display to be
    // reachable while it lives.
    ScopedEnv m_display{"DISPLAY"};
};

// Every non-null pointer receives 0, and calls with null pointers must simply return.
TEST_F(NoDisplayTest, QueriesReportNothing) {
    int w = 5, h = 5, b = 5, r = 5;
    GetDisplayMode(&w, &h, &b, &r);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(r, 0);
    GetDisplayMode(nullptr, &h, nullptr, nullptr);
    GetDisplayMode(nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(SetDisplayMode(1024, 768, 32, 75));
    EXPECT_FALSE(SendKeyCombo('T', platform::ModCtrl | platform::ModAlt, false));
}

// Only a text that parses to a usable mode leads to a switch and so to the FullRes line; tvOut
// does not change that. For example, "1024,768,32,75" gives refresh 0 and "1024,x,32,75," gives
// height -1, and neither is tried.
TEST_F(NoDisplayTest, ChangeDisplayLogsOnlyAnAttemptedSwitch) {
    struct {
        const char* mode;
        bool tvOut;
        bool logged;
    } const cases[] = {
        {"1024,768,32,75,", false, true}, {"1024,768,32,75,", true, true},
        {"1024,768,32,75", false, false}, // refresh 0: no switch is tried
        {"(None)", true, false},          {"0,0,0,0,", false, false},
        {"1024,x,32,75,", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // A non-zero sentinel, so the check below proves ChangeDisplay rewrites the saved mode on
        // every call, whether or not it tries a switch.
        SavedDisplayWidth = 1;
        ChangeDisplay(QString::fromLatin1(c.mode), c.tvOut);
        EXPECT_EQ(log(), c.logged ? QByteArray("frmMain::ChangeDisplay (FullRes error)\r\n")
                                  : QByteArray());
        // The saved mode is what the display reported: nothing.
        EXPECT_EQ(SavedDisplayWidth, 0);
        // Removed so the next case starts with an empty log.
        QFile::remove(m_dir.path() + "/Tuvo_DVD/Tuvo_DVD.log");
    }
}

TEST_F(NoDisplayTest, RestoreDisplayLogsWhenTheSavedModeCannotBeSet) {
    // Saved mode zeroed by SetUp, so even with tvOut nothing is logged.
    RestoreDisplay(true); // nothing saved: nothing to restore
    EXPECT_EQ(log(), QByteArray());

    SavedDisplayWidth = 1024;
    SavedDisplayHeight = 768;
    SavedDisplayBits = 32;
    SavedDisplayRefresh = 75;
    // A saved mode that cannot be set without a display writes the DefaultRes line.
    RestoreDisplay(false);
    EXPECT_EQ(log(), QByteArray("frmMain::RestoreDisplay (DefaultRes error)\r\n"));
}

// A private X server for the tests that need a real display.
class XvfbTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        // Without Xvfb the test is skipped, not failed.
        if (xvfb.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        // -displayfd 1: the server picks a free display and prints its number on stdout.
        // -noreset: every platform call opens and closes its own connection, and a server that
        // resets after its last client would refuse or half-serve the next one.
        m_server.start(xvfb, {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0",
                              "1024x768x24"});
        ASSERT_TRUE(m_server.waitForStarted(5000));
        QByteArray number;
        // The number may arrive in pieces, so output is gathered until a newline; a 10-second
        // silence ends the loop and the assertion below fails.
        while (!number.contains('\n') && m_server.waitForReadyRead(10000))
            number += m_server.readAllStandardOutput();
        ASSERT_TRUE(number.contains('\n')) << "Xvfb did not report its display";
        // A reported "99" becomes DISPLAY=":99".
        m_display = std::make_unique<ScopedEnv>("DISPLAY", ":" + number.trimmed());
    }
    void TearDown() override {
        // DISPLAY is put back first; the server is then asked to stop, killed if it outlives 5
        // seconds, and waited for again so it is gone before QProcess is destroyed.
        m_display.reset();
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
        DisplayTest::TearDown();
    }

    QProcess m_server;
    std::unique_ptr<ScopedEnv> m_display;
};

TEST_F(XvfbTest, SameModeIsLeftAloneAndAnUnofferedOneIsLogged) {
    int w = 0, h = 0, b = 0, r = 0;
    GetDisplayMode(&w, &h, &b, &r);
    // The server was started with a 1024x768 screen; only the depth is left open.
    ASSERT_EQ(w, 1024);
    ASSERT_EQ(h, 768);
    ASSERT_GT(b, 0);

    // Refresh 0 would make ChangeDisplay skip the switch entirely (see the NoDisplay cases), so a
    // reported 0 becomes 60 to keep the call on the switching path.
    const QString current = QStringLiteral("%1,%2,%3,%4,").arg(w).arg(h).arg(b).arg(r > 0 ? r : 60);
    ChangeDisplay(current, false);
    EXPECT_EQ(log(), QByteArray());
    // Even without a switch, the saved mode is the one the display reported.
    EXPECT_EQ(SavedDisplayWidth, w);
    EXPECT_EQ(SavedDisplayHeight, h);
    EXPECT_EQ(SavedDisplayBits, b);

    // 777x555 is not among the server's modes, so the switch fails and is logged once.
    ChangeDisplay(QStringLiteral("777,555,%1,61,").arg(b), false);
    EXPECT_EQ(log(), QByteArray("frmMain::ChangeDisplay (FullRes error)\r\n"));
    EXPECT_FALSE(SetDisplayMode(777, 555, b, 61));

    // Nothing changed, so there is nothing to restore.
    RestoreDisplay(false);
    // The log still holds only that one line.
    EXPECT_EQ(log(), QByteArray("frmMain::ChangeDisplay (FullRes error)\r\n"));
}

TEST_F(XvfbTest, TvOutKeysReachTheServer) {
    // With a server present, both Ctrl+Alt combinations can be injected.
    EXPECT_TRUE(SendKeyCombo('T', platform::ModCtrl | platform::ModAlt, false));
    EXPECT_TRUE(SendKeyCombo('N', platform::ModCtrl | platform::ModAlt, false));
}

} // namespace
