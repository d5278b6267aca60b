// The DVD graph on the test discs (TestDiscs.h): a menu that holds its still picture, and a
// title with chapters. The bus is served while the tests wait in the event loop.
#include "engine/graph/DvdGraph.h"

#include "TestDiscs.h"
#include "engine/graph/VideoSurface.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Resident memory of this process, in MiB.
qint64 residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    }
    return -1;
}

int threadCount() {
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

class DvdGraphTest : public TestDiscsSuite {
protected:
    // The state the pipeline has settled in, or VOID_PENDING while a change is under way.
    GstState settledState() {
        GstState state = GST_STATE_VOID_PENDING;
        GstState pending = GST_STATE_VOID_PENDING;
        if (gst_element_get_state(graph.pipeline(), &state, &pending, 0) !=
            GST_STATE_CHANGE_SUCCESS)
            return GST_STATE_VOID_PENDING;
        return state;
    }
    bool waitUntilSettled(GstState state, int timeoutMs) {
        return QTest::qWaitFor([&] { return settledState() == state; }, timeoutMs);
    }
    // The pipeline is in state or on its way there (a still frame may hold a pause pending).
    bool heading(GstState state) {
        GstState current = GST_STATE_VOID_PENDING;
        GstState pending = GST_STATE_VOID_PENDING;
        gst_element_get_state(graph.pipeline(), &current, &pending, 0);
        return pending == state || (pending == GST_STATE_VOID_PENDING && current == state);
    }
    // The picture's position. The pipeline's answer comes from the audio sink as well, and
    // the audio decoder chosen for AC-3 may stamp its output on a time base of its own.
    qint64 positionNs() {
        GstElement* sink = nullptr;
        g_object_get(graph.pipeline(), "video-sink", &sink, nullptr);
        gint64 ns = -1;
        if (sink) {
            gst_element_query_position(sink, GST_FORMAT_TIME, &ns);
            gst_object_unref(sink);
        }
        return ns;
    }

    // Plays the disc until the navigator reports its title 1.
    bool playUntilTheTitle(const QString& folder) {
        int title = 0;
        graph.onTitleChange = [&title](int t) { title = t; };
        const bool reached = graph.setDvdDirectory(folder) && graph.run() &&
                             QTest::qWaitFor([&] { return title == 1; }, 5000);
        graph.onTitleChange = nullptr;
        return reached;
    }

    // Reports of the navigator, kept for the tests that wait for them.
    void watch() {
        graph.onTitleChange = [this](int t) { title = t; };
        graph.onChapterStart = [this](int c) { chapter = c; };
        graph.onMouseOver = [this](bool over) { overButton = over; };
    }
    bool waitForTitle(int wanted) {
        return QTest::qWaitFor([&] { return title == wanted; }, 20000);
    }
    // Moves the mouse to a point of the menu until the navigator answers whether a button is
    // under it as expected.
    bool hoverIs(QPoint at, bool over) {
        return QTest::qWaitFor(
            [&] {
                graph.selectAtPosition(at);
                return overButton == over;
            },
            20000);
    }
    // The Menu disc showing its root menu.
    void openMenuDisc() {
        watch();
        ASSERT_TRUE(graph.setDvdDirectory(disc("Menu")));
        graph.run();
        ASSERT_TRUE(waitForTitle(0));
    }

    ui::DvdGraph graph;
    int title = -1;
    int chapter = 0;
    bool overButton = false;
};

// Button centres of the Menu disc, in the menu picture's pixels.
const QPoint Button1(200, 130);
const QPoint Button2(200, 280);
const QPoint Between(200, 205);

// A chapter seek on a menu set the navigator spinning: memory ran away and every later state
// change waited for good. Chapter commands are refused there, and Stop still pauses.
TEST_F(DvdGraphTest, ChaptersOnAStillMenuAreRefusedAndStopStillPauses) {
    ASSERT_TRUE(graph.setDvdDirectory(disc("StillMenu")));
    graph.run();
    ASSERT_TRUE(waitUntilSettled(GST_STATE_PLAYING, 5000));
    QTest::qWait(1500); // the menu's picture has come and holds
    const qint64 before = residentMiB();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(graph.playNextChapter(), ui::E_FAIL);
        QTest::qWait(50);
    }
    EXPECT_EQ(graph.playPrevChapter(), ui::E_FAIL);
    EXPECT_EQ(graph.playChapterInTitle(1, 2), ui::E_FAIL);
    QTest::qWait(2000);
    ASSERT_LT(residentMiB() - before, 50);
    EXPECT_TRUE(graph.stop());
    EXPECT_TRUE(QTest::qWaitFor([&] { return heading(GST_STATE_PAUSED); }, 2000));
}

TEST_F(DvdGraphTest, NextChapterMovesOnWhileATitlePlays) {
    ASSERT_TRUE(playUntilTheTitle(disc("Chapters")));
    ASSERT_TRUE(waitUntilSettled(GST_STATE_PLAYING, 5000));
    graph.pause();
    ASSERT_TRUE(waitUntilSettled(GST_STATE_PAUSED, 2000));
    ASSERT_LT(positionNs(), GST_SECOND * 3 / 2);
    EXPECT_EQ(graph.playNextChapter(), ui::S_OK);
    // Chapter 2 begins at 2 s, on the VOBU that starts at 1.8 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return positionNs() >= GST_SECOND * 17 / 10; }, 3000))
        << positionNs();
}

// The navigator flushed for a chapter past the last one, then refused it: the picture started
// over from a stream without segment, and the player ended the title.
TEST_F(DvdGraphTest, AChapterPastTheLastIsRefusedAndPlayGoesOn) {
    ASSERT_TRUE(playUntilTheTitle(disc("Chapters")));
    const qint64 from = positionNs();
    EXPECT_EQ(graph.playChapterInTitle(1, 4), ui::E_FAIL); // the title has 3
    qint64 lowest = from;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            lowest = std::min(lowest, positionNs());
            return positionNs() >= from + GST_SECOND;
        },
        3000))
        << positionNs();
    EXPECT_GE(lowest, from);
    EXPECT_EQ(graph.playChapterInTitle(1, 3), ui::S_OK);
    EXPECT_TRUE(QTest::qWaitFor([&] { return positionNs() >= GST_SECOND * 4; }, 3000))
        << positionNs();
}

// Seeks pressed faster than the navigator follows run in order and wait one at a time: the
// last one wins and no thread is started per press.
TEST_F(DvdGraphTest, SeeksRunInOrderAndNeverPileUp) {
    ASSERT_TRUE(graph.setDvdDirectory(disc("Chapters.iso")));
    ASSERT_TRUE(waitUntilSettled(GST_STATE_PAUSED, 2000));
    const int threads = threadCount();
    int most = threads;
    for (int i = 1; i <= 40; ++i) {
        graph.setPosition(qint64(i) * 1'000'000); // 0.1 s steps in 100-ns units
        most = std::max(most, threadCount());
    }
    EXPECT_LE(most - threads, 2);
    // The navigator lands on the start of the VOBU that holds the time (3.6 s), and stays.
    const auto atTheLast = [&] {
        return positionNs() >= GST_SECOND * 34 / 10 && positionNs() <= GST_SECOND * 4;
    };
    EXPECT_TRUE(QTest::qWaitFor(atTheLast, 3000)) << positionNs();
    QTest::qWait(500);
    EXPECT_TRUE(atTheLast()) << positionNs();
}

// The mouse over the root menu: the navigator says when a button is under it, and a click on
// the second button starts title 2.
TEST_F(DvdGraphTest, TheMouseSelectsAndClicksDiscMenuButtons) {
    openMenuDisc();
    EXPECT_TRUE(hoverIs(Button1, true));
    EXPECT_TRUE(hoverIs(Between, false));
    EXPECT_TRUE(hoverIs(Button2, true));
    EXPECT_EQ(graph.activateAtPosition(Button2), ui::S_OK);
    EXPECT_TRUE(waitForTitle(2));
}

// The navigator source of a graph; null before the graph has made it.
GstElement* navigatorOf(GstElement* pipeline) {
    GstElement* source = nullptr;
    g_object_get(pipeline, "source", &source, nullptr);
    if (!source || !GST_IS_BIN(source)) {
        if (source)
            gst_object_unref(source);
        return nullptr;
    }
    GstElement* found = nullptr;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(source));
    GValue item = G_VALUE_INIT;
    while (!found && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        if (g_str_equal(G_OBJECT_TYPE_NAME(element), "resinDvdSrc"))
            found = GST_ELEMENT(gst_object_ref(element));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    gst_object_unref(source);
    return found;
}

// A time seek on a menu's still picture was refused by the navigator only after it had flushed
// the graph: the still picture never prerolled again, the graph never played, and the menu's
// buttons (taken up on the running clock) never came. Play from Stop seeks to the start, and
// the player's first Play comes while the opened graph is still paused.
TEST_F(DvdGraphTest, ATimeSeekOnAStillMenuIsRefusedAndTheButtonsCome) {
    // The picture goes to a surface as in the player: a fakesink prerolled again on its own.
    const QByteArray sink = qgetenv("TUVO_VIDEO_SINK");
    qunsetenv("TUVO_VIDEO_SINK");
    ui::VideoSurface surface;
    graph.attachSurface(&surface);
    watch();
    ASSERT_TRUE(graph.setDvdDirectory(disc("Menu")));
    qputenv("TUVO_VIDEO_SINK", sink);
    GstElement* navigator = navigatorOf(graph.pipeline());
    ASSERT_TRUE(navigator);
    // The navigator closes the segment it is in (a stop time) when its still picture starts;
    // the segments it starts have none. The segment stays on its pad, so a still that began
    // before this look is seen too.
    GstPad* pad = gst_element_get_static_pad(navigator, "src");
    gst_object_unref(navigator);
    const auto still = [pad] {
        GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
        const GstSegment* segment = nullptr;
        if (event)
            gst_event_parse_segment(event, &segment);
        const bool closed = segment && GST_CLOCK_TIME_IS_VALID(segment->stop);
        if (event)
            gst_event_unref(event);
        return closed;
    };
    const bool reached = QTest::qWaitFor(still, 20000);
    gst_object_unref(pad);
    ASSERT_TRUE(reached);

    EXPECT_FALSE(graph.setPosition(0));
    EXPECT_EQ(graph.playForwards(2.0), ui::E_FAIL);
    EXPECT_EQ(graph.playBackwards(2.0), ui::E_FAIL);
    graph.run();
    EXPECT_TRUE(hoverIs(Button2, true));
    EXPECT_TRUE(hoverIs(Between, false));
    EXPECT_EQ(graph.activateAtPosition(Button2), ui::S_OK);
    EXPECT_TRUE(waitForTitle(2));
}

// Down from the first button and Return play title 2; the root menu comes back on request.
TEST_F(DvdGraphTest, TheKeysMoveBetweenAndActivateDiscMenuButtons) {
    openMenuDisc();
    // Play at normal speed, as the video window asks: a flush here lost the menu's buttons.
    EXPECT_EQ(graph.playForwards(1.0), ui::S_OK);
    EXPECT_EQ(graph.selectRelativeButton(ui::DvdRelativeButton::Lower), ui::S_OK);
    EXPECT_EQ(graph.activateButton(), ui::S_OK);
    EXPECT_TRUE(waitForTitle(2));
    EXPECT_EQ(graph.showRootMenu(), ui::S_OK);
    EXPECT_TRUE(waitForTitle(0));
    // Down twice and up once: the second button again.
    graph.selectRelativeButton(ui::DvdRelativeButton::Lower);
    graph.selectRelativeButton(ui::DvdRelativeButton::Lower);
    graph.selectRelativeButton(ui::DvdRelativeButton::Upper);
    graph.activateButton();
    EXPECT_TRUE(waitForTitle(2));
}

// Menu clicks, chapter jumps and the root menu, one after the other, never leave the
// navigator hanging on the menu's still picture: each lands.
TEST_F(DvdGraphTest, MenuClicksAndChapterJumpsInARowAllLand) {
    openMenuDisc();
    int operations = 0;
    for (int round = 0; operations < 50; ++round) {
        graph.activateAtPosition(Button2);
        ASSERT_TRUE(waitForTitle(2)) << "click " << round;
        const int wanted = 10 + round * 6;
        ASSERT_EQ(graph.playChapterInTitle(2, wanted), ui::S_OK);
        ASSERT_TRUE(QTest::qWaitFor([&] { return chapter == wanted; }, 20000))
            << "chapter " << wanted << " at " << chapter;
        graph.showRootMenu();
        ASSERT_TRUE(waitForTitle(0)) << "menu " << round;
        operations += 3;
    }
}

// Title 2 has 120 chapters; next and previous chapter move the picture by one chapter (0.4 s).
TEST_F(DvdGraphTest, TheLongTitleCountsItsChaptersAndStepsThroughThem) {
    openMenuDisc();
    graph.activateAtPosition(Button2);
    ASSERT_TRUE(waitForTitle(2));
    ui::DvdTitleInfo info;
    ASSERT_TRUE(graph.titleInfo(2, info));
    EXPECT_EQ(info.chapters, 120);
    ASSERT_EQ(graph.playChapterInTitle(2, 50), ui::S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chapter == 50; }, 20000)) << chapter;
    EXPECT_EQ(graph.playNextChapter(), ui::S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chapter == 51; }, 20000)) << chapter;
    EXPECT_GE(positionNs(), GST_SECOND * 20);
    graph.pause();
    EXPECT_EQ(graph.playPrevChapter(), ui::S_OK);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return chapter == 50 && positionNs() < GST_SECOND * 20; }, 20000))
        << chapter << " " << positionNs();
}

// A saved state brings the navigator back to its title, chapter and time, from another title.
TEST_F(DvdGraphTest, ARestoredStateReturnsToTheSavedPicture) {
    openMenuDisc();
    graph.activateAtPosition(Button2);
    ASSERT_TRUE(waitForTitle(2));
    ASSERT_EQ(graph.playChapterInTitle(2, 80), ui::S_OK);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return chapter == 80 && positionNs() > GST_SECOND * 32; }, 20000));
    ui::DvdPlaybackState saved;
    ASSERT_TRUE(graph.getState(saved));
    EXPECT_EQ(saved.title, 2);
    EXPECT_EQ(saved.chapter, 80);
    graph.showRootMenu();
    ASSERT_TRUE(waitForTitle(0));
    graph.activateAtPosition(Button1);
    ASSERT_TRUE(waitForTitle(1));
    ASSERT_TRUE(graph.setState(saved, 20000));
    ui::DvdPlaybackState now;
    ASSERT_TRUE(graph.getState(now));
    EXPECT_EQ(now.title, 2);
    EXPECT_NEAR(double(now.time100ns), double(saved.time100ns), 10'000'000.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chapter >= 80 && chapter <= 82; }, 20000)) << chapter;
}

} // namespace
