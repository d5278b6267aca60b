// The DVD graph on the test discs (TestDiscs.h): a menu that holds its still picture, and a
// title with chapters. The bus is served while the tests wait in the event loop.
#include "engine/graph/DvdGraph.h"

#include "TestDiscs.h"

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

    ui::DvdGraph graph;
};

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

} // namespace
