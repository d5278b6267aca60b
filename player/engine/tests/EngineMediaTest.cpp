// The engine on real GStreamer graphs and media made here with ffmpeg and dvdauthor. Sinks are
// fakesinks that keep the clock (TUVO_AUDIO_SINK / TUVO_VIDEO_SINK); the bus delivers on the
// GUI thread while the tests wait in the event loop.
#include "VideoForm.h"
#include "fcVideoOption.h"
#include "engine/graph/FilterGraph.h"
#include "engine/graph/VideoSurface.h"

#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace {

constexpr qint64 Second = 10'000'000; // 100-ns units

QTemporaryDir* g_media = nullptr;

QString mediaPath(const QString& name) {
    return g_media->filePath(name);
}

bool run(const QString& program, const QStringList& args,
         const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(g_media->path());
    process.start(program, args);
    if (!process.waitForFinished(120'000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// An MPEG-1 program stream with a 440 Hz MP2 tone; a counter picture so every frame differs.
bool makeMpeg(const QString& name, int seconds, const QString& size = "320x240") {
    return run("ffmpeg", {"-v",
                          "error",
                          "-y",
                          "-f",
                          "lavfi",
                          "-i",
                          QString("testsrc=size=%1:rate=25").arg(size),
                          "-f",
                          "lavfi",
                          "-i",
                          "sine=frequency=440:sample_rate=44100",
                          "-t",
                          QString::number(seconds),
                          "-f",
                          "mpeg",
                          "-c:v",
                          "mpeg1video",
                          "-b:v",
                          "800k",
                          "-c:a",
                          "mp2",
                          mediaPath(name)});
}

class EngineMediaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("TUVO_AUDIO_SINK", "fakesink sync=true");
        qputenv("TUVO_VIDEO_SINK", "fakesink sync=true");
        g_media = new QTemporaryDir();
        ASSERT_TRUE(g_media->isValid());
        ASSERT_TRUE(makeMpeg("part1.mpg", 5));
        ASSERT_TRUE(makeMpeg("part2.mpg", 5));
        ASSERT_TRUE(makeMpeg("tone1.mpg", 3));
        ASSERT_TRUE(makeMpeg("tone2.mpg", 4));
        ASSERT_TRUE(makeMpeg("long.mpg", 100, "160x120"));
        ASSERT_TRUE(run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=330",
                                   "-t", "5", "-c:a", "mp2", mediaPath("audio.mp2")}));
        ASSERT_TRUE(
            run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=720x576:rate=25",
                           "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "6",
                           "-target", "pal-dvd", mediaPath("title.vob")}));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VIDEO_FORMAT", "PAL");
        ASSERT_TRUE(run("dvdauthor", {"-o", mediaPath("DVD"), "-t", mediaPath("title.vob")}, env));
        ASSERT_TRUE(run("dvdauthor", {"-o", mediaPath("DVD"), "-T"}, env));
    }
    static void TearDownTestSuite() {
        delete g_media;
        g_media = nullptr;
    }

    void SetUp() override {
        if (!g_media || !QFile::exists(mediaPath("DVD/VIDEO_TS/VIDEO_TS.IFO")))
            GTEST_SKIP() << "test media could not be made";
        fcVideoOption = &m_options;
        m_options.VolumeStep = 14;
        video = std::make_unique<TfrmVideo>();
        video->OnBeforeLoadMedia = [this](int&, bool&, bool&) {
            video->SetFileName(m_options.Parts[m_options.CurrentPart].PartPath);
        };
    }
    void TearDown() override {
        video.reset();
        fcVideoOption = nullptr;
    }

    void setParts(const QStringList& files) {
        m_options.PartCount = int(files.size());
        m_options.TotalFrames = 0;
        for (int i = 0; i < files.size(); ++i) {
            m_options.Parts[i + 1] = {i + 1, 125, mediaPath(files[i]), files[i]};
            m_options.TotalFrames += 125;
        }
        m_options.CurrentPart = 1;
        video->SetFileName(mediaPath(files.first()));
    }
    // The position once the graph has settled, in seconds.
    double positionSeconds() { return double(video->GetPosition()) / Second; }
    bool waitForPosition(double atLeast, int timeoutMs) {
        return QTest::qWaitFor([&] { return positionSeconds() >= atLeast; }, timeoutMs);
    }

    TfcVideoOption m_options;
    std::unique_ptr<TfrmVideo> video;
};

TEST_F(EngineMediaTest, OpenPlayPauseResumeStopAndPlayAgain) {
    setParts({"part1.mpg"});
    ASSERT_TRUE(video->OpenMedia());
    EXPECT_EQ(video->FPlayState, psClose);
    EXPECT_TRUE(video->FHasVideo);
    EXPECT_EQ(video->FVideoWidth, 320);
    EXPECT_EQ(video->FVideoHeight, 240);
    EXPECT_DOUBLE_EQ(video->FFrameRate, 25.0); // from the detector
    EXPECT_NEAR(video->FLength, 5.0, 0.3);
    EXPECT_NEAR(double(video->FDuration) / Second, 5.0, 0.3);
    EXPECT_EQ(video->size(), QSize(320, 240));

    video->Play();
    EXPECT_EQ(video->FPlayState, psPlay);
    ASSERT_TRUE(waitForPosition(1.0, 5000));

    video->Pause();
    QTest::qWait(300);
    const double paused = positionSeconds();
    QTest::qWait(500);
    EXPECT_NEAR(positionSeconds(), paused, 0.05);

    video->Play();
    QTest::qWait(300);
    EXPECT_GE(positionSeconds(), paused);
    EXPECT_LT(positionSeconds(), paused + 1.0);

    video->Stop();
    EXPECT_EQ(video->FPlayState, psStop);
    video->Play();
    QTest::qWait(200);
    EXPECT_LT(positionSeconds(), 0.8);
    EXPECT_EQ(video->FPlayState, psPlay);

    const QImage frame = SampleGrabberGraph ? SampleGrabberGraph->grabFrame() : QImage();
    EXPECT_EQ(frame.size(), QSize(320, 240));
    EXPECT_EQ(frame.format(), QImage::Format_RGB888);
}

TEST_F(EngineMediaTest, TwoPartMovieGoesOnAndFollowsTheRepeatMode) {
    for (int repeat : {1, 0}) {
        SCOPED_TRACE(repeat);
        setParts({"part1.mpg", "part2.mpg"});
        video->SetRepeatMode(repeat);
        ASSERT_TRUE(video->OpenMedia());
        video->Play();
        video->SeekTo(4 * Second);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_options.CurrentPart == 2; }, 5000));
        EXPECT_EQ(video->FPlayState, psPlay);
        EXPECT_EQ(video->FFrameOffset, 125);
        EXPECT_TRUE(video->FFilePath.endsWith("part2.mpg"));
        ASSERT_TRUE(waitForPosition(0.5, 5000));
        video->SeekTo(4 * Second);
        if (repeat == 1) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return video->FPlayState == psStop; }, 5000));
            EXPECT_EQ(m_options.CurrentPart, 2u);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_options.CurrentPart == 1; }, 5000));
            EXPECT_EQ(video->FPlayState, psPlay);
            EXPECT_TRUE(video->FFilePath.endsWith("part1.mpg"));
        }
        video->Close();
    }
}

// When each audio buffer reached the audio sink and how long it plays, on the system clock.
// The sink waits for the clock before it hands a buffer over, so a pause in the sound, even one
// the buffer timestamps do not show, is the time between the end of one buffer and the next.
class AudioTimeline {
public:
    // Follows the audio sink of the graph that has just opened a file.
    void follow(TfrmVideo& video) {
        auto* graph = dynamic_cast<ui::FilterGraph*>(&video.FFilterGraph());
        GstElement* sink = nullptr;
        if (graph && graph->pipeline())
            g_object_get(graph->pipeline(), "audio-sink", &sink, nullptr);
        if (sink && GST_IS_BIN(sink)) {
            // The fakesink sits behind a volume element in the program's audio sink bin.
            GstElement* inner = nullptr;
            GstIterator* it = gst_bin_iterate_sinks(GST_BIN(sink));
            GValue item = G_VALUE_INIT;
            if (gst_iterator_next(it, &item) == GST_ITERATOR_OK)
                inner = GST_ELEMENT(g_value_dup_object(&item));
            g_value_unset(&item);
            gst_iterator_free(it);
            gst_object_unref(sink);
            sink = inner;
        }
        if (!sink)
            return;
        // Marked on the element: a new sink may take the address of one freed before.
        if (!g_object_get_data(G_OBJECT(sink), "timeline")) {
            g_object_set_data(G_OBJECT(sink), "timeline", this);
            g_signal_connect(sink, "handoff", G_CALLBACK(&AudioTimeline::onHandoff), this);
        }
        gst_object_unref(sink);
    }
    // The longest silence between two buffers, in milliseconds.
    double longestGapMs() {
        const std::lock_guard lock(m_lock);
        double longest = 0;
        for (size_t i = 1; i < m_buffers.size(); ++i)
            longest = std::max(
                longest,
                double(qint64(m_buffers[i].first) - qint64(m_buffers[i - 1].second)) / 1e6);
        return longest;
    }
    // Seconds of sound recorded.
    double seconds() {
        const std::lock_guard lock(m_lock);
        double sum = 0;
        for (const auto& [start, end] : m_buffers)
            sum += double(end - start) / 1e9;
        return sum;
    }

private:
    // A buffer is taken at the clock time the sink waits for before it plays it: its running
    // time on top of the sink's base time. A join that is late shows as a later base time or
    // running time; the moment the handoff runs would also count how busy the machine is.
    static void onHandoff(GstElement* sink, GstBuffer* buffer, GstPad* pad, gpointer data) {
        auto* self = static_cast<AudioTimeline*>(data);
        GstClockTime now = GST_CLOCK_TIME_NONE;
        if (GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0)) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            const GstClockTime running =
                gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
            if (GST_CLOCK_TIME_IS_VALID(running))
                now = gst_element_get_base_time(sink) + running + gst_pad_get_offset(pad);
            gst_event_unref(event);
        }
        if (!GST_CLOCK_TIME_IS_VALID(now)) {
            GstClock* clock = gst_system_clock_obtain();
            now = gst_clock_get_time(clock);
            gst_object_unref(clock);
        }
        const GstClockTime length =
            GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0;
        const std::lock_guard lock(self->m_lock);
        self->m_buffers.emplace_back(now, now + length);
    }

    std::mutex m_lock;
    std::vector<std::pair<GstClockTime, GstClockTime>> m_buffers; // start, end; ns
};

// A continuous tone over two parts: the part change runs every rule of LoadMedia, and the
// sound goes on without a pause a listener would hear.
TEST_F(EngineMediaTest, PartChangeKeepsTheSoundWithoutAGap) {
    // Every part's graph builds its own sink from this.
    qputenv("TUVO_AUDIO_SINK", "fakesink sync=true signal-handoffs=true");
    qunsetenv("TUVO_VIDEO_SINK"); // the picture goes to the window's own surface
    const auto restoreSinks = qScopeGuard([] {
        qputenv("TUVO_AUDIO_SINK", "fakesink sync=true");
        qputenv("TUVO_VIDEO_SINK", "fakesink sync=true");
    });
    AudioTimeline timeline;
    QList<int> loads;
    video->OnMediaOpened = [&](bool) { timeline.follow(*video); };
    video->OnBeforeLoadMedia = [&](int& part, bool&, bool&) {
        loads << part;
        video->SetFileName(m_options.Parts[m_options.CurrentPart].PartPath);
    };
    setParts({"tone1.mpg", "tone2.mpg"});
    m_options.Parts[2].PartFrames = 100;
    m_options.SubtitleCursor = 7;
    ASSERT_TRUE(video->OpenMedia());
    video->Play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_options.CurrentPart == 2; }, 8000));
    ASSERT_TRUE(waitForPosition(1.5, 4000)); // a second into part 2, after its lead-in
    EXPECT_GT(timeline.seconds(), 3.5);      // all 3 s of part 1 and the start of part 2
    EXPECT_LT(timeline.longestGapMs(), 100.0);
    EXPECT_EQ(loads, QList<int>{2});
    EXPECT_EQ(m_options.SubtitleCursor, 0);
    EXPECT_EQ(video->FFrameOffset, 125);
    EXPECT_TRUE(video->FFilePath.endsWith("tone2.mpg"));
    EXPECT_NEAR(double(video->FDuration) / Second, 4.0, 0.3);
    EXPECT_EQ(video->FPlayState, psPlay);
    EXPECT_TRUE(video->FHasVideo);
    EXPECT_TRUE(video->isVisible());
    EXPECT_LT(positionSeconds(), 3.0); // counted in the second part

    // Reverse from the joined part runs back into part 1 as from an opened one.
    video->PlayReverse(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_options.CurrentPart == 1; }, 4000))
        << "still in part 2 at " << positionSeconds();
    EXPECT_EQ(video->FPlayState, psReverse);
    EXPECT_EQ(video->FFrameOffset, 0);
}

// Fast forward past the end of a part goes on in the next one, still fast, and counts its
// frames there; the last part ends as before.
TEST_F(EngineMediaTest, ForwardTenRunsOnIntoTheNextPart) {
    QList<int> loads;
    video->OnBeforeLoadMedia = [&](int& part, bool&, bool&) {
        loads << part;
        video->SetFileName(m_options.Parts[m_options.CurrentPart].PartPath);
    };
    setParts({"tone1.mpg", "tone2.mpg"});
    m_options.Parts[1].PartFrames = 75;
    m_options.Parts[2].PartFrames = 100;
    ASSERT_TRUE(video->OpenMedia());
    video->Play();
    ASSERT_TRUE(waitForPosition(0.5, 5000));
    video->PlayForward(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_options.CurrentPart == 2; }, 5000))
        << "still in part 1 at " << positionSeconds();
    EXPECT_EQ(loads, QList<int>{2});
    EXPECT_EQ(video->FPlayState, psForward);
    EXPECT_EQ(video->FRate, 10.0);
    EXPECT_EQ(video->FFrameOffset, 75);
    EXPECT_TRUE(video->FFilePath.endsWith("tone2.mpg"));
    EXPECT_TRUE(video->SeekTimer->isActive());
    video->Play();
}

TEST_F(EngineMediaTest, ForwardTenAdvancesTenSecondsPerTick) {
    setParts({"long.mpg"});
    m_options.TotalFrames = 0;
    ASSERT_TRUE(video->OpenMedia());
    video->Play();
    ASSERT_TRUE(waitForPosition(0.2, 5000));
    QList<double> targets;
    QObject::connect(video->SeekTimer, &QTimer::timeout, video.get(),
                     [&] { targets << double(video->FSeekTarget) / Second; });
    const double start = double(video->GetPositionMs()) / 1000;
    video->PlayForward(10);
    EXPECT_TRUE(video->IsMuted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return targets.size() >= 2; }, 4000));
    EXPECT_NEAR(targets[0], start + 10, 0.1);
    EXPECT_NEAR(targets[1], start + 20, 0.1);
    QTest::qWait(300); // the graph plays on from each jump at normal rate
    EXPECT_GE(positionSeconds(), start + 20);
    EXPECT_LT(positionSeconds(), start + 21.5);
    video->Play();
    EXPECT_FALSE(video->IsMuted());
}

// Each row enters its speed from Forward 2, whose first tick switches the seek timer off; the
// speed must then move the position by its own amount on every tick.
TEST_F(EngineMediaTest, FastSpeedsEnteredFromForwardTwoMoveAtTheirSpeed) {
    struct Row {
        const char* name;
        qint64 from;                // 100-ns units
        std::vector<double> speeds; // entered one after the other; negative: reverse
    };
    const std::vector<Row> rows = {
        {"cycle 2 -> 10 -> 30", 1 * Second, {10, 30}},
        {"2 -> reverse 10", 60 * Second, {-10}},
    };
    setParts({"long.mpg"});
    ASSERT_TRUE(video->OpenMedia());
    QList<double> ticks; // position on entry, then right after each tick's jump; seconds
    QObject::connect(video->SeekTimer, &QTimer::timeout, video.get(),
                     [&] { ticks << positionSeconds(); });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        video->Play();
        video->SeekTo(row.from);
        ASSERT_TRUE(waitForPosition(double(row.from) / Second, 5000));
        video->PlayForward(2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !video->SeekTimer->isActive(); }, 3000));
        for (double speed : row.speeds) {
            SCOPED_TRACE(speed);
            ticks.clear();
            ticks << positionSeconds();
            if (speed > 0)
                video->PlayForward(speed);
            else
                video->PlayReverse(speed);
            ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.size() >= 3; }, 5000))
                << "ticks: " << ticks.size() << ", state " << int(video->FPlayState);
            EXPECT_NEAR(ticks[1] - ticks[0], speed, 0.5);
            EXPECT_NEAR(ticks[2] - ticks[1], speed, 0.5);
        }
    }
    video->Play();
}

// Paused within the first second, held for a while: Play must go on at once, not after the
// time spent paused.
TEST_F(EngineMediaTest, ResumeAfterAnEarlyPauseContinuesAtOnce) {
    qunsetenv("TUVO_VIDEO_SINK");
    setParts({"long.mpg"});
    const bool opened = video->OpenMedia();
    qputenv("TUVO_VIDEO_SINK", "fakesink sync=true");
    ASSERT_TRUE(opened);
    video->Play();
    // The graph runs from the frame it prerolled on: no seek is left settling for the pause.
    EXPECT_GT(positionSeconds(), 0.1);
    QTest::qWait(500);
    video->Pause();
    QTest::qWait(3000);
    const double paused = positionSeconds();
    video->Play();
    EXPECT_TRUE(waitForPosition(paused + 0.2, 1000)) << "still at " << positionSeconds();
    EXPECT_EQ(video->FPlayState, psPlay);
}

TEST_F(EngineMediaTest, ReversePastTheStartOfPartTwoContinuesInPartOne) {
    setParts({"part1.mpg", "part2.mpg"});
    ASSERT_TRUE(video->OpenMedia());
    video->Play();
    unsigned part = 2;
    bool wrapped = false;
    video->LoadMedia(part, wrapped);
    ASSERT_EQ(m_options.CurrentPart, 2u);
    video->SeekTo(Second / 2);
    QTest::qWait(200);
    video->PlayReverse(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_options.CurrentPart == 1; }, 3000));
    EXPECT_EQ(video->FPlayState, psReverse);
    // |rate| + 2 s before the end of part 1's 5 s.
    EXPECT_NEAR(double(video->FSeekTarget) / Second, 1.0, 0.3);
    QTest::qWait(200);
    EXPECT_NEAR(positionSeconds(), 1.0, 0.6);
    // On through the start of part 1 into normal play at 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return video->FPlayState == psPlay; }, 3000));
    EXPECT_LT(positionSeconds(), 0.8);
}

TEST_F(EngineMediaTest, AudioOnlyFileOpensInASmallWindow) {
    setParts({"audio.mp2"});
    m_options.AutoHideVideo = false;
    ASSERT_TRUE(video->OpenMedia());
    EXPECT_FALSE(video->FHasVideo);
    EXPECT_TRUE(video->isVisible());
    EXPECT_EQ(video->size(), QSize(450, 300));
    EXPECT_NEAR(double(video->FDuration) / Second, 5.0, 0.3);
    video->Play();
    EXPECT_TRUE(waitForPosition(0.5, 5000));
}

TEST_F(EngineMediaTest, UnplayableFileFails) {
    QFile junk(mediaPath("junk.mpg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    setParts({"junk.mpg"});
    bool opened = false;
    video->OnMediaOpened = [&](bool) { opened = true; };
    EXPECT_FALSE(video->OpenMedia());
    EXPECT_FALSE(opened);
    EXPECT_EQ(video->FPlayState, psClose);
}

TEST_F(EngineMediaTest, DvdOpensPlaysAndReportsTitleChapterAndTime) {
    video->FIsDvd = true;
    video->SetFileName(mediaPath("DVD"));
    std::vector<int> chapters;
    video->OnChapterChange = [&](int chapter) { chapters.push_back(chapter); };
    ASSERT_TRUE(video->OpenMedia());
    EXPECT_FALSE(video->FDvdRenderStatus.bDvdVolUnknown);
    EXPECT_TRUE(video->FHasVideo);
    video->Play();
    EXPECT_EQ(video->FPlayState, psPlay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return video->FDvdTitle >= 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return video->FPosition >= 2 * Second; }, 6000));
    EXPECT_EQ(video->FChapter, 1);
    EXPECT_EQ(chapters.front(), 1);
    EXPECT_DOUBLE_EQ(video->FFrameRate, 25.0);
    EXPECT_EQ(video->FVideoWidth, 720);
    EXPECT_EQ(video->FVideoHeight, 576);
    EXPECT_GE(video->FDuration, 5 * Second);
    EXPECT_EQ(video->FCurrentFrame, std::uint32_t(video->FPosition / Second * 25));
    video->Pause();
    EXPECT_EQ(video->FPlayState, psPause);
    video->Close();
    EXPECT_EQ(video->FPlayState, psClose);
}

TEST_F(EngineMediaTest, DvdRenderStatusFlagsAMissingVolume) {
    video->FIsDvd = true;
    video->SetFileName(mediaPath("no-such-folder"));
    EXPECT_TRUE(video->OpenMedia()); // render problems are left to the caller
    EXPECT_TRUE(video->FDvdRenderStatus.bDvdVolUnknown);
}

TEST_F(EngineMediaTest, SurfacePaintsLiveVideoAndTheOverlayDrawsOnTop) {
    ui::VideoSurface* surface = video->FDSVideoWindow;
    QRect overlayRect;
    surface->onOverlay = [&](QPainter& painter, const QRect& area) {
        overlayRect = area;
        painter.fillRect(area.left(), area.top(), 8, 8, Qt::magenta);
    };
    // The surface's own sink is chosen when the graph is built.
    qunsetenv("TUVO_VIDEO_SINK");
    video->SetFileName(mediaPath("part1.mpg"));
    const bool opened = video->OpenMedia();
    qputenv("TUVO_VIDEO_SINK", "fakesink sync=true");
    ASSERT_TRUE(opened);
    video->Play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return surface->paintedFrames() >= 10; }, 5000));
    EXPECT_EQ(surface->frameSize(), QSize(320, 240));
    // The display lays out in the whole surface; the picture keeps its aspect inside it.
    EXPECT_EQ(overlayRect, surface->rect());
    const QImage shot = surface->grab().toImage();
    EXPECT_EQ(shot.pixelColor(overlayRect.topLeft() + QPoint(2, 2)), QColor(Qt::magenta));
    const QRect picture = surface->pictureRect();
    QSet<QRgb> colours;
    for (int y = picture.top() + 10; y < picture.bottom(); y += 4)
        for (int x = picture.left() + 10; x < picture.right(); x += 4)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 20); // a picture, not a blank surface
}

TEST_F(EngineMediaTest, SlowReverseShowsThePictureMovingBackwards) {
    ui::VideoSurface* surface = video->FDSVideoWindow;
    qunsetenv("TUVO_VIDEO_SINK");
    setParts({"part1.mpg"});
    const bool opened = video->OpenMedia();
    qputenv("TUVO_VIDEO_SINK", "fakesink sync=true");
    ASSERT_TRUE(opened);
    video->Play();
    video->SeekTo(3 * Second);
    ASSERT_TRUE(waitForPosition(3.0, 5000));
    video->PlaySlowReverse(0.5);
    QTest::qWait(100);
    const double start = positionSeconds();
    const quint64 painted = surface->paintedFrames();
    QTest::qWait(1000);
    // Half speed backwards: about half a second back after one second.
    EXPECT_NEAR(positionSeconds(), start - 0.5, 0.2);
    EXPECT_GE(surface->paintedFrames(), painted + 3);
    EXPECT_EQ(video->FPlayState, psSlowReverse);
}

} // namespace
