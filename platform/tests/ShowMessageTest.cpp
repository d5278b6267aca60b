/*
 * Tests ShowMessage, which routes a text, a caption and a button set to a capture hook if one is
 * set, or else to a presenter. Without either, it writes to stderr and returns a fixed answer for
 * each button set. The hooks are process-wide, so each test keeps a HookReset whose destructor
 * clears both. The last test checks that the hook can be swapped while other threads are showing
 * messages.
 */
#include "platform/ShowMessage.h"

#include "TestSupport.h"

#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// Clearing in the destructor means a failed assertion that leaves the test early still cannot
// carry a hook into the next test.
struct HookReset {
    ~HookReset() {
        setMessageCaptureHook({});
        setMessagePresenter({});
    }
};

TEST(ShowMessage, PresenterAnswers) {
    HookReset reset;
    QString seen;
    setMessagePresenter([&](const QString& text, const QString& caption, MessageButtons buttons) {
        seen = caption + "|" + text;
        EXPECT_EQ(buttons, MessageButtons::YesNo);
        return MessageResult::No;
    });
    EXPECT_EQ(ShowMessage("Media not found!", "Tuvo_DVD", MessageButtons::YesNo),
              MessageResult::No);
    EXPECT_EQ(seen, "Tuvo_DVD|Media not found!");
}

TEST(ShowMessage, CaptureHookComesFirst) {
    HookReset reset;
    int presented = 0;
    QStringList captured;
    setMessagePresenter([&](const QString&, const QString&, MessageButtons) {
        ++presented;
        return MessageResult::Ok;
    });
    setMessageCaptureHook([&](const QString& text, const QString&, MessageButtons) {
        captured << text;
        return MessageResult::Retry;
    });
    // The capture hook takes precedence: its answer is returned and the presenter is not called.
    EXPECT_EQ(ShowMessage("Can not open COM port", "Tuvo_DVD", MessageButtons::AbortRetryIgnore),
              MessageResult::Retry);
    EXPECT_EQ(captured, QStringList{"Can not open COM port"});
    EXPECT_EQ(presented, 0);

    // With the hook cleared, the call reaches the presenter again.
    setMessageCaptureHook({});
    EXPECT_EQ(ShowMessage("x"), MessageResult::Ok);
    EXPECT_EQ(presented, 1);
}

TEST(ShowMessage, WithoutHooksWritesStderr) {
    HookReset reset;
    // Without hooks the text goes to stderr as "caption: text", and the answer is fixed per button
    // set as listed.
    const struct {
        MessageButtons buttons;
        MessageResult answer;
    } cases[] = {
        {MessageButtons::Ok, MessageResult::Ok},
        {MessageButtons::OkCancel, MessageResult::Ok},
        {MessageButtons::YesNo, MessageResult::Yes},
        {MessageButtons::AbortRetryIgnore, MessageResult::Ignore},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        const MessageResult answer =
            ShowMessage("This stream can't be played on this system!", "Tuvo_DVD", c.buttons);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Tuvo_DVD: This stream can't be played on this system!\n");
        EXPECT_EQ(answer, c.answer);
    }
}

TEST(ShowMessage, HookMayReplaceItself) {
    HookReset reset;
    // A hook that installs its replacement while running must still finish with its own answer,
    // and the next call must reach the new hook.
    setMessageCaptureHook([](const QString&, const QString&, MessageButtons) {
        setMessageCaptureHook(
            [](const QString&, const QString&, MessageButtons) { return MessageResult::No; });
        return MessageResult::Yes;
    });
    EXPECT_EQ(ShowMessage("a"), MessageResult::Yes);
    EXPECT_EQ(ShowMessage("b"), MessageResult::No);
}

TEST(ShowMessage, HooksChangeWhileOtherThreadsShow) {
    HookReset reset;
    // A presenter behind the hook keeps the unattended path (stderr) quiet.
    setMessagePresenter(
        [](const QString&, const QString&, MessageButtons) { return MessageResult::Ok; });
    std::atomic<int> answered{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> showers;
    for (int t = 0; t < 4; ++t) {
        showers.emplace_back([&] {
            while (!stop) {
                ShowMessage("x", "y", MessageButtons::OkCancel);
                ++answered;
            }
        });
    }
    // Loops at least 2000 times, and until the threads have answered 2000 messages, replacing or
    // clearing the hook on each pass so that swaps overlap with calls in flight.
    for (int i = 0; i < 2000 || answered < 2000; ++i) {
        const QString payload(64, QChar('a' + i % 26)); // state the copy must keep alive
        // Each hook owns a copy of payload. A hook still running in another thread after being
        // replaced would read freed text unless the running hook is kept alive.
        setMessageCaptureHook([payload](const QString&, const QString&, MessageButtons) {
            return payload.isEmpty() ? MessageResult::Cancel : MessageResult::Ok;
        });
        if (i % 3 == 0)
            setMessageCaptureHook({});
    }
    stop = true;
    for (std::thread& t : showers)
        t.join();
    // Only progress is checked; a crash or a hang is what the loop would expose.
    EXPECT_GT(answered.load(), 0);
}

} // namespace
