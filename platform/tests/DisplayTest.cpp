/*
 * Tests display modes and synthetic key combos, first with no reachable X server and then against
 * a private Xvfb. The fixture starts Xvfb once per suite on a free display number, waits until the
 * server reports that it is ready, and sets DISPLAY before each test. The tests read the current
 * mode, try exact and inexact switches, and send key combos to a window they create and focus.
 * readKeys collects the key events the window receives, with a two-second limit.
 */
#include "platform/Display.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

// X11 last: its macros clash with Qt and GoogleTest names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <csignal>
#include <poll.h>
#include <sys/prctl.h>

using namespace platform;
using platform::test::ScopedEnv;
using platform::test::testApp;

namespace {

TEST(DisplayWithoutX, EverythingReportsFailure) {
    // An empty DISPLAY and a display number with no server behind it must both fail quietly.
    for (const QByteArray& display : {QByteArray(), QByteArray(":9987")}) {
        ScopedEnv env("DISPLAY", display);
        EXPECT_TRUE(enumerateDisplayModes().empty());
        EXPECT_FALSE(currentDisplayMode().has_value());
        EXPECT_FALSE(switchDisplayMode({1024, 768, 32, 60}));
        EXPECT_FALSE(sendKeyCombo('T', ModCtrl | ModAlt, false));
    }
    // nullptr removes the variable entirely, which is a different case from an empty value.
    ScopedEnv unset("DISPLAY", nullptr);
    EXPECT_TRUE(enumerateDisplayModes().empty());
    EXPECT_FALSE(sendKeyCombo('N', ModCtrl | ModAlt, false));
}

// A private X server for the tests of this suite, on the first free display from :97.
class DisplayOnXvfb : public testing::Test {
protected:
    static void SetUpTestSuite() {
        testApp();
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        // Without Xvfb, s_display stays empty and SetUp skips every test of the suite.
        if (xvfb.isEmpty())
            return;
        // Numbers 97 to 159 are tried in turn, and the loop ends at the first server that starts.
        for (int number = 97; number < 160 && s_display.isEmpty(); ++number) {
            // A lock file means another server claims the number, so that number is skipped
            // without a start.
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            auto* server = new QProcess;
            server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            server->setChildProcessModifier(
                [] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }); // no orphan

            // -displayfd 1: the server prints its display number once it accepts clients, and
            // exits instead when another server has the number. -noreset: the server would
            // otherwise reset when its last client leaves, refusing connections meanwhile.
            server->start(xvfb, {QStringLiteral(":%1").arg(number), "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp", "-noreset", "-displayfd", "1"});
            // Waits up to ten seconds for the server either to print a line or to exit.
            const QDeadlineTimer deadline(10000);
            while (server->state() != QProcess::NotRunning && !server->canReadLine() &&
                   !deadline.hasExpired())
                server->waitForReadyRead(100);
            // Only a running server that echoes exactly the number it was asked for is kept; an
            // exit or any other reply means the number is taken.
            if (server->state() == QProcess::Running &&
                server->readLine().trimmed() == QByteArray::number(number)) {
                s_server = server;
                s_display = ":" + QByteArray::number(number);
            } else {
                server->kill();
                server->waitForFinished(2000);
                delete server; // the number was taken: try the next one
            }
        }
    }

    // Asks the server to end, and kills it if it has not ended within five seconds.
    static void TearDownTestSuite() {
        if (!s_server)
            return;
        s_server->terminate();
        if (!s_server->waitForFinished(5000)) {
            s_server->kill();
            s_server->waitForFinished(2000);
        }
        delete s_server;
        s_server = nullptr;
        s_display.clear();
    }

    void SetUp() override {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        // Xvfb is installed but no display was recorded, so the start failed; this makes the test
        // fail instead of being skipped.
        ASSERT_FALSE(s_display.isEmpty()) << "Xvfb did not start";
        // Kept in an optional so DISPLAY is set only after the checks above have passed.
        m_env.emplace("DISPLAY", s_display);
    }

    static inline QProcess* s_server = nullptr;
    static inline QByteArray s_display;
    std::optional<ScopedEnv> m_env;
};

TEST_F(DisplayOnXvfb, CurrentModeIsOffered) {
    const std::optional<DisplayMode> current = currentDisplayMode();
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->width, 1024);
    EXPECT_EQ(current->height, 768);
    EXPECT_EQ(current->bitsPerPixel, 32); // depth 24 is stored in 32 bits per pixel
    EXPECT_GE(current->refreshHz, 0);
    const std::vector<DisplayMode> modes = enumerateDisplayModes();
    // The current mode must also appear in the enumerated list, compared field by field through
    // DisplayMode's ==.
    EXPECT_NE(std::find(modes.begin(), modes.end(), *current), modes.end());
}

TEST_F(DisplayOnXvfb, SwitchNeedsAnExactMode) {
    const std::optional<DisplayMode> current = currentDisplayMode();
    ASSERT_TRUE(current.has_value());
    EXPECT_TRUE(switchDisplayMode(*current));
    DisplayMode otherDepth = *current;
    otherDepth.bitsPerPixel = 16;
    // Switching needs every field to match an offered mode: a different depth, a different rate or
    // a different size is each refused.
    EXPECT_FALSE(switchDisplayMode(otherDepth));
    DisplayMode otherRate = *current;
    otherRate.refreshHz += 7;
    EXPECT_FALSE(switchDisplayMode(otherRate));
    EXPECT_FALSE(switchDisplayMode({640, 400, 32, current->refreshHz}));
    // The refused switches must leave the mode exactly as it was.
    EXPECT_EQ(currentDisplayMode(), current);
}

// Reads key events of a window of our own until `count` have come or two seconds passed.
std::vector<std::pair<bool, KeySym>> readKeys(::Display* dpy, size_t count) {
    std::vector<std::pair<bool, KeySym>> keys;
    const QDeadlineTimer deadline(2000);
    while (keys.size() < count && !deadline.hasExpired()) {
        // With nothing queued, the loop waits on the connection's socket for up to 50 ms instead
        // of blocking in XNextEvent, so the deadline is still checked.
        if (!XPending(dpy)) {
            pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
            ::poll(&fd, 1, 50);
            continue;
        }
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type == KeyPress || event.type == KeyRelease)
            keys.emplace_back(event.type == KeyPress, XLookupKeysym(&event.xkey, 0));
    }
    return keys;
}

TEST_F(DisplayOnXvfb, KeyComboReachesTheFocusWindow) {
    ::Display* dpy = XOpenDisplay(s_display.constData());
    ASSERT_NE(dpy, nullptr);
    const Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(dpy, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(dpy, window);
    // Waits for MapNotify, which the StructureNotifyMask above selects; focus can only go to a
    // window that is viewable.
    for (XEvent event; XNextEvent(dpy, &event), event.type != MapNotify;) {
    }
    XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
    // XSync makes the server carry out the focus change before sendKeyCombo sends any key.
    XSync(dpy, False);

    ASSERT_TRUE(sendKeyCombo('T', ModCtrl | ModAlt, false));
    // The modifiers go down in order, then the key goes down and up, and the modifiers are
    // released in reverse order.
    const std::vector<std::pair<bool, KeySym>> expected = {
        {true, XK_Control_L}, {true, XK_Alt_L},  {true, XK_t},
        {false, XK_t},        {false, XK_Alt_L}, {false, XK_Control_L},
    };
    EXPECT_EQ(readKeys(dpy, expected.size()), expected);

    ASSERT_TRUE(sendKeyCombo(0x70 /* F1 */, ModShift, false));
    const std::vector<std::pair<bool, KeySym>> shifted = {
        {true, XK_Shift_L}, {true, XK_F1}, {false, XK_F1}, {false, XK_Shift_L}};
    EXPECT_EQ(readKeys(dpy, shifted.size()), shifted);

    ASSERT_TRUE(sendKeyCombo(0x0D /* Return */, 0, true)); // extended: the keypad's Enter
    const std::vector<std::pair<bool, KeySym>> enter = {{true, XK_KP_Enter}, {false, XK_KP_Enter}};
    EXPECT_EQ(readKeys(dpy, enter.size()), enter);

    EXPECT_FALSE(sendKeyCombo(0x07, 0, false)); // no key has this code
    XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
}

} // namespace
