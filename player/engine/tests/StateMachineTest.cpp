// The play-state machine, the part changes and the seek emulation, driven against scripted
// graphs so that positions and ticks are exact.
#include "ScriptedGraph.h"
#include "VideoForm.h"
#include "fcVideoOption.h"
#include "platform/ShowMessage.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

constexpr qint64 Second = 10'000'000; // 100-ns units

// Fixture that wires one TfrmVideo to a scripted file graph, DVD graph and detector over three
// 60-s media. It keeps raw pointers to the graphs for inspection and replaces the window's hooks
// with recorders.
class StateMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The window works on the global option block. Pointing that block at m_options lets tests
        // set and read volume, mute, parts and repeat settings directly.
        fcVideoOption = &m_options;
        m_options.VolumeStep = 10;
        m_options.Muted = false;
        // Only the duration is given, so each medium reports 25 fps to the detector, has video and
        // renders.
        media["a.mpg"] = {60 * Second};
        media["b.mpg"] = {60 * Second};
        media["c.mpg"] = {60 * Second};
        auto file = std::make_unique<ScriptedFileGraph>(media, log);
        auto dvd = std::make_unique<ScriptedDvdGraph>(log);
        // Raw pointers are taken before the unique_ptrs are moved into the window.
        graph = file.get();
        dvdGraph = dvd.get();
        TEngineGraphs graphs;
        graphs.file = std::move(file);
        graphs.dvd = std::move(dvd);
        graphs.detector = std::make_unique<ScriptedDetector>(media);
        video = std::make_unique<TfrmVideo>(nullptr, std::move(graphs));
        // What the main window does before a part opens.
        video->OnBeforeLoadMedia = [this](int&, bool&, bool& abort) {
            ++beforeLoads;
            abort = abortNextLoad;
            video->SetFileName(m_options.Parts[m_options.CurrentPart].PartPath);
        };
        // Records the text of every message the window shows and answers Ok.
        platform::setMessageCaptureHook([this](const QString& text, const QString&, auto) {
            messages << text;
            return platform::MessageResult::Ok;
        });
    }
    void TearDown() override {
        platform::setMessageCaptureHook({});
        // The window is destroyed first, while fcVideoOption still points at m_options.
        video.reset();
        fcVideoOption = nullptr;
    }

    // A movie of the given files, part 1 open and playing.
    void playMovie(const QStringList& files, int frames = 0) {
        // Parts are numbered from 1. TotalFrames is the sum over the parts: three parts of 1500
        // frames give 4500.
        m_options.PartCount = int(files.size());
        m_options.TotalFrames = 0;
        for (int i = 0; i < files.size(); ++i) {
            m_options.Parts[i + 1] = {i + 1, frames, files[i], files[i]};
            m_options.TotalFrames += frames;
        }
        m_options.CurrentPart = 1;
        video->SetFileName(files.first());
        // A fatal assertion here returns only from this helper, so the calling test's later checks
        // still run.
        ASSERT_TRUE(video->OpenMedia());
        video->Play();
    }
    // Lets any end of stream queued by the graph reach the window.
    static void deliver() { QCoreApplication::processEvents(); }

    TfcVideoOption m_options;
    QMap<QString, ScriptedMedium> media;
    GraphLog log;
    ScriptedFileGraph* graph = nullptr;
    ScriptedDvdGraph* dvdGraph = nullptr;
    std::unique_ptr<TfrmVideo> video;
    int beforeLoads = 0;
    bool abortNextLoad = false;
    QStringList messages;
};

// Each row starts from normal play 3 s in, applies an optional setup and then one operation. It
// checks the new state, the previous state, the graph's rate and run flag, and that the seek timer
// runs for fast forward and reverse only.
TEST_F(StateMachineTest, TransitionTable) {
    struct Row {
        const char* name;
        std::function<void(TfrmVideo&)> before;
        std::function<void(TfrmVideo&)> operation;
        int state;
        double graphRate;
        bool graphRuns;
    };
    const std::vector<Row> rows = {
        {"play", {}, [](TfrmVideo& v) { v.Play(); }, psPlay, 1.0, true},
        {"pause", {}, [](TfrmVideo& v) { v.Pause(); }, psPause, 1.0, false},
        {"resume", [](TfrmVideo& v) { v.Pause(); }, [](TfrmVideo& v) { v.Play(); }, psPlay, 1.0,
         true},
        {"stop", {}, [](TfrmVideo& v) { v.Stop(); }, psStop, 1.0, false},
        {"forward x2 uses the graph rate",
         {},
         [](TfrmVideo& v) { v.PlayForward(2); },
         psForward,
         2.0,
         true},
        {"forward x10 is emulated",
         {},
         [](TfrmVideo& v) { v.PlayForward(-10); },
         psForward,
         1.0,
         true},
        {"reverse", {}, [](TfrmVideo& v) { v.PlayReverse(4); }, psReverse, 1.0, true},
        {"step", {}, [](TfrmVideo& v) { v.PlaySlow(); }, psStep, 0.5, true},
        {"slow forward",
         {},
         [](TfrmVideo& v) { v.PlaySlowForward(0.25); },
         psSlowForward,
         0.25,
         true},
        {"slow reverse holds the graph",
         {},
         [](TfrmVideo& v) { v.PlaySlowReverse(-0.5); },
         psSlowReverse,
         1.0,
         false},
        {"play after forward is normal speed", [](TfrmVideo& v) { v.PlayForward(2); },
         [](TfrmVideo& v) { v.Play(); }, psPlay, 1.0, true},
    };
    playMovie({"a.mpg"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Stop followed by Play puts every row on the same footing, whatever the previous row left
        // behind.
        video->Stop();
        video->Play();
        graph->advance(3000);
        if (row.before)
            row.before(*video);
        // Taken after the setup step, so for "resume" the expected previous state is psPause.
        const std::uint8_t stateBefore = video->FPlayState;
        row.operation(*video);
        EXPECT_EQ(video->FPlayState, row.state);
        EXPECT_EQ(video->FPrevState, stateBefore);
        // Rate 2.0 for forward x2 but 1.0 for x10 separates the speeds the graph plays itself from
        // those the seek timer emulates; step and slow forward set 0.5 and 0.25 on the graph.
        EXPECT_DOUBLE_EQ(graph->rate, row.graphRate);
        EXPECT_EQ(graph->running, row.graphRuns);
        EXPECT_EQ(video->SeekTimer->isActive(), row.state == psForward || row.state == psReverse);
    }
    video->Close();
    EXPECT_EQ(video->FPlayState, psClose);
    EXPECT_FALSE(graph->active);
}

TEST_F(StateMachineTest, PlayAfterStopStartsAtZeroAndAfterPauseResumes) {
    playMovie({"a.mpg"});
    // Pause keeps the 4-s position for the next Play, while Stop makes Play start over at zero.
    graph->advance(4000);
    video->Pause();
    video->Play();
    EXPECT_EQ(video->GetPosition(), 4 * Second);
    video->Stop();
    video->Play();
    EXPECT_EQ(video->GetPosition(), 0);
    EXPECT_EQ(video->FPlayState, psPlay);
}

TEST_F(StateMachineTest, OperationsOnAClosedWindowChangeNothing) {
    // Nothing is open yet, so no render is attempted and the position stays at zero.
    video->Pause();
    video->Stop();
    video->PlayForward(10);
    EXPECT_EQ(video->FPlayState, psForward); // the state is all that changes
    EXPECT_EQ(log.opens, 0);
    EXPECT_EQ(video->GetPosition(), 0);
    // A tick with no medium playing switches the seek timer off.
    video->SeekTimerTimer();
    EXPECT_FALSE(video->SeekTimer->isActive());
}

TEST_F(StateMachineTest, RenderFailureLeavesEverythingAsItWas) {
    media["bad.mpg"] = {10 * Second};
    media["bad.mpg"].renders = false;
    int opened = 0;
    video->OnMediaOpened = [&](bool) { ++opened; };
    video->SetFileName("bad.mpg");
    video->hide();
    EXPECT_FALSE(video->OpenMedia());
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(video->isVisible());
    video->Play(); // tries to open and gives up
    EXPECT_EQ(video->FPlayState, psClose);
}

TEST_F(StateMachineTest, MuteBeforeFastPlayComesBack) {
    struct Row {
        bool mutedBefore;
        std::function<void(TfrmVideo&)> fast;
    };
    const std::vector<Row> rows = {
        {false, [](TfrmVideo& v) { v.PlayForward(10); }},
        {true, [](TfrmVideo& v) { v.PlayForward(10); }},
        {false, [](TfrmVideo& v) { v.PlayReverse(2); }},
        // Forward then Reverse: the mute saved on entering fast play is kept.
        {false, [](TfrmVideo& v) { v.PlayForward(30), v.PlayReverse(10); }},
    };
    // Each row enters fast play from normal play with a given mute and expects silence,
    // VolumeTable[0], during fast play. Play must restore the earlier mute; unmuted, the volume
    // returns to VolumeTable[10], step 10 from SetUp, and the option block keeps the restored
    // mute.
    playMovie({"a.mpg"});
    for (const Row& row : rows) {
        video->Play();
        video->SetMute(row.mutedBefore);
        row.fast(*video);
        EXPECT_TRUE(video->IsMuted());
        EXPECT_EQ(graph->volume, VolumeTable[0]);
        video->Play();
        EXPECT_EQ(video->IsMuted(), row.mutedBefore);
        EXPECT_EQ(graph->volume, row.mutedBefore ? VolumeTable[0] : VolumeTable[10]);
        EXPECT_EQ(m_options.Muted, row.mutedBefore);
    }
}

TEST_F(StateMachineTest, VolumeStepsAreClampedAndStored) {
    playMovie({"a.mpg"});
    std::vector<int> reported;
    video->OnVolumeChange = [&](int step) { reported.push_back(step); };
    // The reported steps are 14, 0 and 1. 20 is clamped to the top step 14, which the graph plays
    // at 0, and -3 is clamped to step 0, played at -10000.
    video->SetVolume(20);
    EXPECT_EQ(graph->volume, 0);
    video->SetVolume(-3);
    EXPECT_EQ(graph->volume, -10000);
    // One step up from step 0 gives step 1, which the graph plays at -4096 and which is stored as
    // VolumeStep.
    video->VolumeUp();
    EXPECT_EQ(graph->volume, -4096);
    EXPECT_EQ(reported, (std::vector<int>{14, 0, 1}));
    EXPECT_EQ(m_options.VolumeStep, 1);
}

TEST_F(StateMachineTest, EndOfPartGoesOnAndTheLastPartFollowsTheRepeatMode) {
    playMovie({"a.mpg", "b.mpg"});
    // 61 s of play crosses the 60-s end in one call, and deliver() then lets the end reach the
    // window.
    graph->advance(61'000);
    deliver();
    EXPECT_EQ(m_options.CurrentPart, 2u);
    EXPECT_EQ(graph->current, "b.mpg");
    EXPECT_EQ(video->FPlayState, psPlay);

    video->SetRepeatMode(1); // "Play once"
    graph->advance(61'000);
    deliver();
    // Under play once, the end of the last part stops playback and CurrentPart stays at 2.
    EXPECT_EQ(video->FPlayState, psStop);
    EXPECT_EQ(m_options.CurrentPart, 2u);

    video->SetRepeatMode(0); // "Repeat all"
    video->Play();
    graph->advance(61'000);
    deliver();
    // Under repeat all, the end of the last part wraps to part 1.
    EXPECT_EQ(m_options.CurrentPart, 1u);
    EXPECT_EQ(graph->current, "a.mpg");
    EXPECT_EQ(video->FPlayState, psPlay);
}

// At the end of a part the graph goes on into the queued next file; the part change then runs
// LoadMedia's rules on the graph that already plays, and opens the file itself only when the
// main window asks for another one.
TEST_F(StateMachineTest, QueuedPartTakesOverWithThePartChangeRules) {
    // Each row starts a fresh three-part movie of 1500 frames per part, moves to part from, sets
    // the repeat mode and then plays past the end.
    struct Row {
        const char* name;
        unsigned from;
        int repeatMode;
        QString chosen;   // the file the main window names for the part; empty: the part's own
        unsigned current; // CurrentPart afterwards
        QString playing;
        int opensAdded;
        std::vector<bool> wrapped; // as OnBeforeLoadMedia saw it, one entry per call
        int state;
    };
    const std::vector<Row> rows = {
        {"next part", 1, 1, {}, 2, "b.mpg", 0, {false}, psPlay},
        {"last part, repeat all", 3, 0, {}, 1, "a.mpg", 0, {true}, psPlay},
        {"last part, play once", 3, 1, {}, 3, "c.mpg", 0, {}, psStop},
        {"another file for the part", 1, 1, "c.mpg", 2, "c.mpg", 1, {false}, psPlay},
    };
    std::vector<bool> seen;
    QString chosen;
    // Records the wrapped flag of each call and names chosen, or the part's own file when chosen
    // is empty.
    video->OnBeforeLoadMedia = [&](int&, bool& wrapped, bool&) {
        seen.push_back(wrapped);
        video->SetFileName(chosen.isEmpty() ? m_options.Parts[m_options.CurrentPart].PartPath
                                            : chosen);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        playMovie({"a.mpg", "b.mpg", "c.mpg"}, 1500);
        unsigned part = row.from;
        bool wrapped = false;
        video->LoadMedia(part, wrapped);
        video->SetRepeatMode(row.repeatMode);
        // 9 is a marker. The part change is expected to reset it to 0, so it survives only when no
        // part change runs.
        m_options.SubtitleCursor = 9;
        seen.clear();
        chosen = row.chosen;
        const int opens = log.opens;
        graph->advance(61'000);
        deliver();
        EXPECT_EQ(m_options.CurrentPart, row.current);
        EXPECT_EQ(graph->current, row.playing);
        // Zero new opens means the queued join was kept; the row whose hook names c.mpg expects
        // one render.
        EXPECT_EQ(log.opens - opens, row.opensAdded);
        EXPECT_EQ(seen, row.wrapped);
        EXPECT_EQ(video->FPlayState, row.state);
        // The frame offset of the part now current: part 3, with 1500 frames per part, expects
        // 3000.
        EXPECT_EQ(video->FFrameOffset, int(row.current - 1) * 1500);
        EXPECT_EQ(m_options.SubtitleCursor, row.wrapped.empty() ? 9 : 0);
        // Closing clears the window before the next row's fresh movie.
        video->Close();
    }
}

// "Play once" chosen on the last part after the first part was queued takes the queue back.
TEST_F(StateMachineTest, RepeatModeChangeRequeues) {
    playMovie({"a.mpg", "b.mpg"});
    video->SetRepeatMode(0);
    unsigned part = 2;
    bool wrapped = false;
    video->LoadMedia(part, wrapped);
    // Repeat all on the last part queues part 1's file behind it.
    EXPECT_EQ(graph->queued, "a.mpg");
    video->SetRepeatMode(1);
    // Switching to play once is expected to empty the queue, so the end completes and the window
    // stops on part 2.
    EXPECT_TRUE(graph->queued.isEmpty());
    graph->advance(61'000);
    deliver();
    EXPECT_EQ(video->FPlayState, psStop);
    EXPECT_EQ(m_options.CurrentPart, 2u);
}

// LoadMedia takes the part by reference, may rewrite it and may set wrapped. Each row first moves
// to from with a plain call and counts opens only for the requested change.
TEST_F(StateMachineTest, LoadMediaTable) {
    struct Row {
        const char* name;
        unsigned from;
        unsigned request;
        int repeatMode;
        unsigned part; // after the call
        bool wrapped;
        unsigned current; // CurrentPart after the call
        int opensAdded;
        int state;
    };
    // A request for part 4 of 3 wraps part to 1 and sets wrapped in both modes. Play once then
    // stops without opening and keeps CurrentPart at 3, while repeat all opens part 1. A request
    // for part 0 opens part 1 even when part 1 is already current.
    const std::vector<Row> rows = {
        {"same part does nothing", 2, 2, 1, 2, false, 2, 0, psPlay},
        {"part 0 reopens part 1", 1, 0, 1, 1, false, 1, 1, psPlay},
        {"next part", 1, 2, 1, 2, false, 2, 1, psPlay},
        {"past the end, play once", 3, 4, 1, 1, true, 3, 0, psStop},
        {"past the end, repeat all", 3, 4, 0, 1, true, 1, 1, psPlay},
    };
    playMovie({"a.mpg", "b.mpg", "c.mpg"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        unsigned part = row.from;
        bool wrapped = false;
        video->LoadMedia(part, wrapped);
        video->SetRepeatMode(row.repeatMode);
        const int opens = log.opens;
        part = row.request;
        wrapped = false;
        video->LoadMedia(part, wrapped);
        EXPECT_EQ(part, row.part);
        EXPECT_EQ(wrapped, row.wrapped);
        EXPECT_EQ(m_options.CurrentPart, row.current);
        EXPECT_EQ(log.opens - opens, row.opensAdded);
        EXPECT_EQ(video->FPlayState, row.state);
        // The rows share one window, so each row ends with Play and the next row starts from
        // normal play.
        video->Play();
    }
}

// Setting abort in the before-load hook makes LoadMedia open nothing and leaves the window closed
// with the graph inactive.
TEST_F(StateMachineTest, LoadMediaAbortLeavesPlaybackClosed) {
    playMovie({"a.mpg", "b.mpg"});
    abortNextLoad = true;
    const int opens = log.opens;
    unsigned part = 2;
    bool wrapped = false;
    video->LoadMedia(part, wrapped);
    EXPECT_EQ(beforeLoads, 1);
    EXPECT_EQ(log.opens, opens);
    EXPECT_EQ(video->FPlayState, psClose);
    EXPECT_FALSE(graph->active);
}

TEST_F(StateMachineTest, LoadMediaKeepsThePlayState) {
    struct Row {
        std::function<void(TfrmVideo&)> enter;
        int state;
        double rate;
    };
    // The engine rate FRate is signed and carries the fast speeds, such as -30 for reverse x30,
    // while the graph itself never goes backwards.
    const std::vector<Row> rows = {
        {[](TfrmVideo& v) { v.Pause(); }, psPause, 1.0},
        {[](TfrmVideo& v) { v.PlaySlow(); }, psStep, 0.5},
        {[](TfrmVideo& v) { v.PlayForward(10); }, psForward, 10},
        {[](TfrmVideo& v) { v.PlayReverse(30); }, psReverse, -30},
    };
    playMovie({"a.mpg", "b.mpg"});
    for (const Row& row : rows) {
        row.enter(*video);
        // Alternates between parts 1 and 2 so that each row is a real part change.
        unsigned part = m_options.CurrentPart == 1 ? 2 : 1;
        bool wrapped = false;
        video->LoadMedia(part, wrapped);
        EXPECT_EQ(m_options.CurrentPart, part);
        EXPECT_EQ(video->FPlayState, row.state);
        EXPECT_DOUBLE_EQ(video->FRate, row.rate);
        video->Play();
    }
}

TEST_F(StateMachineTest, SeekTimerForwardSteps) {
    struct Row {
        const char* name;
        double speed;
        int startMs;
        std::vector<int> targetsMs; // position after each tick
        bool timerAfter;
    };
    // For x10 from 1 s, one second of play reaches 2 s, but the tick sets 11 s, ten seconds on
    // from the last target. For x30 from 20 s, the targets are 50 s and then 80 s, which is
    // clamped to the 60-s end.
    const std::vector<Row> rows = {
        // Each tick jumps from the previous target, not from where the graph played to.
        {"x10", 10, 1000, {11000, 21000, 31000}, true},
        {"x30 clamps at the end", 30, 20000, {50000, 60000}, true},
    };
    playMovie({"a.mpg"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        video->Play();
        // SeekTo takes 100-ns units, so 1000 ms becomes 10,000,000.
        video->SeekTo(qint64(row.startMs) * 10'000);
        video->PlayForward(row.speed);
        for (int target : row.targetsMs) {
            graph->advance(1000);
            video->SeekTimerTimer();
            EXPECT_EQ(graph->position, qint64(target) * 10'000);
        }
        // Reaching the end by a clamped step does not yet stop the timer.
        EXPECT_EQ(video->SeekTimer->isActive(), row.timerAfter);
    }
    // At the end the next tick switches the timer off.
    video->SeekTimerTimer();
    EXPECT_FALSE(video->SeekTimer->isActive());
}

TEST_F(StateMachineTest, ForwardAtTwoSwitchesTheTimerOffAtItsFirstTick) {
    playMovie({"a.mpg"});
    graph->advance(5000);
    video->PlayForward(2);
    EXPECT_TRUE(video->SeekTimer->isActive());
    // At x2 the graph plays at rate 2 itself, and the timer's first tick stops without seeking,
    // leaving the position at 5 s.
    video->SeekTimerTimer();
    EXPECT_FALSE(video->SeekTimer->isActive());
    EXPECT_EQ(graph->position, 5 * Second);
    EXPECT_DOUBLE_EQ(graph->rate, 2.0);
}

TEST_F(StateMachineTest, ReversePastTheStartOfPartOneResumesNormalPlayAtZero) {
    playMovie({"a.mpg", "b.mpg"});
    graph->advance(15'000);
    // From 15 s, reverse x10 moves 10 s per tick: first to 5 s, then to -5 s, which on part 1 ends
    // at 0 and turns into normal play at rate 1.
    video->PlayReverse(10);
    video->SeekTimerTimer();
    EXPECT_EQ(graph->position, 5 * Second);
    video->SeekTimerTimer();
    EXPECT_EQ(graph->position, 0);
    EXPECT_EQ(video->FPlayState, psPlay);
    EXPECT_FALSE(video->SeekTimer->isActive());
    EXPECT_DOUBLE_EQ(video->FRate, 1.0);
}

TEST_F(StateMachineTest, ReversePastTheStartOfPartTwoContinuesBeforeTheEndOfPartOne) {
    struct Row {
        double speed;
    };
    // Speed 2 is included because reverse at 2 is still emulated by the timer, unlike forward at
    // 2.
    for (const Row row : {Row{10}, Row{2}, Row{20}}) {
        SCOPED_TRACE(row.speed);
        playMovie({"a.mpg", "b.mpg"});
        unsigned part = 2;
        bool wrapped = false;
        video->LoadMedia(part, wrapped);
        // One second into part 2, so the first reverse tick crosses into part 1.
        graph->advance(1000);
        video->PlayReverse(row.speed);
        video->SeekTimerTimer();
        EXPECT_EQ(m_options.CurrentPart, 1u);
        EXPECT_EQ(graph->current, "a.mpg");
        // For speed 10, the first tick lands 48 s into a.mpg and the next one at 38 s, one full
        // step back.
        EXPECT_EQ(graph->position, 60 * Second - qint64((row.speed + 2) * Second));
        EXPECT_EQ(video->FPlayState, psReverse);
        EXPECT_TRUE(video->SeekTimer->isActive());
        video->SeekTimerTimer();
        EXPECT_EQ(graph->position, 60 * Second - qint64((2 * row.speed + 2) * Second));
        video->Close();
    }
}

TEST_F(StateMachineTest, SlowReverseMovesThePictureBackwards) {
    playMovie({"a.mpg"});
    graph->advance(10'000);
    // Slow reverse uses its own timer and keeps the graph paused, moving the picture by setting
    // the position.
    video->PlaySlowReverse(0.5);
    EXPECT_FALSE(video->SeekTimer->isActive());
    EXPECT_TRUE(video->SlowReverseTimer->isActive());
    const qint64 start = graph->position;
    for (int i = 0; i < 5; ++i)
        video->SlowReverseTimerTimer();
    // Five steps of 200 ms at half speed: half a second back.
    EXPECT_EQ(graph->position, start - Second / 2);
    EXPECT_FALSE(graph->running);
    // Play is expected to stop the slow-reverse timer.
    video->Play();
    EXPECT_FALSE(video->SlowReverseTimer->isActive());
}

TEST_F(StateMachineTest, SeekToFrameSwitchesPartAndRestoresTheState) {
    const int frames = 1500; // 60 s at 25 fps per part
    struct Row {
        std::function<void(TfrmVideo&)> enter;
        int state;
    };
    const std::vector<Row> rows = {
        {[](TfrmVideo& v) { v.Pause(); }, psPause},
        {[](TfrmVideo& v) { v.PlayForward(10); }, psForward},
        {[](TfrmVideo& v) { v.PlayReverse(2); }, psReverse},
        {[](TfrmVideo&) {}, psPlay},
    };
    playMovie({"a.mpg", "b.mpg"}, frames);
    for (const Row& row : rows) {
        unsigned part = 1;
        bool wrapped = false;
        // Every row starts from part 1, so each seek is a part change.
        video->LoadMedia(part, wrapped);
        row.enter(*video);
        video->SeekToFrame(frames + 250); // 10 s into part 2
        EXPECT_EQ(m_options.CurrentPart, 2u);
        EXPECT_EQ(video->FFrameOffset, frames);
        EXPECT_EQ(video->FCurrentFrame, 250u);
        // 250 frames at the detector's 25 fps is 10 s.
        EXPECT_EQ(graph->position, 10 * Second);
        EXPECT_EQ(video->FPlayState, row.state);
        video->Play();
    }
}

TEST_F(StateMachineTest, FrameRateEstimates) {
    struct Row {
        const char* name;
        ScriptedMedium medium;
        double fps;
    };
    // A zero from the detector is not taken as a rate, and a failing detector (-1) falls back the
    // same way. With only frame positions, a seek to 1000 s clamps at 30 s, where 375 frames over
    // 30 s gives 12.5. An audio-only medium gives 0.
    const std::vector<Row> rows = {
        {"detector", {30 * Second, 29.97, false, false, 25}, 29.97},
        {"frame duration", {30 * Second, 0, true, false, 24}, 24},
        {"no detector answer, frame duration", {30 * Second, -1, true, false, 24}, 24},
        // Third estimate: the graph runs out at 30 s on the way to 1000 s.
        {"frame position far in", {30 * Second, 0, false, true, 12.5}, 12.5},
        {"audio only", {30 * Second, 0, false, false, 25, false}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        media["probe.mpg"] = row.medium;
        // Reset so that a row cannot pass on the previous row's rate.
        video->FFrameRate = 0;
        video->SetFileName("probe.mpg");
        ASSERT_TRUE(video->OpenMedia());
        EXPECT_DOUBLE_EQ(video->FFrameRate, row.fps);
        // After probing, the graph is expected back in media time at position 0, with the duration
        // in 100-ns units.
        EXPECT_EQ(graph->format, ui::TimeFormat::MediaTime);
        EXPECT_EQ(graph->position, 0);
        EXPECT_EQ(video->FDuration, 30 * Second);
    }
}

TEST_F(StateMachineTest, AudioOnlyWindow) {
    media["song.mp2"] = {30 * Second, 0, false, false, 25, false};
    for (bool autoHide : {false, true}) {
        m_options.AutoHideVideo = autoHide;
        // Hidden first, so any visibility afterwards comes only from OpenMedia.
        video->hide();
        video->SetFileName("song.mp2");
        ASSERT_TRUE(video->OpenMedia());
        EXPECT_FALSE(video->FHasVideo);
        EXPECT_EQ(video->isVisible(), !autoHide);
        if (!autoHide) {
            // An audio-only window that is not auto-hidden is shown at 450 × 300.
            EXPECT_EQ(video->size(), QSize(450, 300));
        }
    }
}

TEST_F(StateMachineTest, DescriptorAspectText) {
    // Surrounding spaces are ignored, and a decimal comma reads like a point, so 2,35 and 2.35
    // both give 235:100.
    const std::vector<std::tuple<QString, int, int>> rows = {
        {" 16:9 ", 16, 9}, {"4:3", 4, 3}, {"2,35:1", 235, 100}, {"2.35:1", 235, 100}};
    for (const auto& [text, x, y] : rows) {
        // Cleared so that each row's result comes from its own open.
        video->FAspectX = video->FAspectY = 0;
        m_options.AspectRatioText = text;
        video->SetFileName("a.mpg");
        ASSERT_TRUE(video->OpenMedia());
        EXPECT_EQ(video->FAspectX, x) << text.toStdString();
        EXPECT_EQ(video->FAspectY, y) << text.toStdString();
    }
}

TEST_F(StateMachineTest, TimeTextByMode) {
    // Two parts of 1500 frames, 60 s each at 25 fps; part 2 is loaded and then played for 5 s.
    playMovie({"a.mpg", "b.mpg"}, 1500);
    unsigned part = 2;
    bool wrapped = false;
    video->LoadMedia(part, wrapped);
    video->FFrameRate = 25;
    graph->advance(5000);
    const std::vector<std::pair<int, QString>> rows = {
        {1, "00:02:00.000"}, {2, "00:01:05.000"}, {3, "00:00:55.000"}};
    for (const auto& [mode, text] : rows) {
        video->FTimeMode = std::uint8_t(mode);
        // The timer tick refreshes the text that is read next.
        video->VideoTimerTimer();
        EXPECT_EQ(video->GetTimeText(), text) << mode;
    }
}

TEST_F(StateMachineTest, DvdSpeedsGoToTheNavigatorAndABadSeekIsShown) {
    // A DVD window opens with an empty file name and plays through the DVD graph.
    video->FIsDvd = true;
    video->SetFileName(QString());
    ASSERT_TRUE(video->OpenMedia());
    video->Play();
    EXPECT_TRUE(dvdGraph->running);
    // Every speed goes straight to the navigator, with reverse ones recorded as negative: -4,
    // -0.25, then 8.
    video->PlayReverse(-4);
    EXPECT_DOUBLE_EQ(dvdGraph->speed, -4);
    video->PlaySlowReverse(0.25);
    EXPECT_DOUBLE_EQ(dvdGraph->speed, -0.25);
    video->PlayForward(8);
    EXPECT_DOUBLE_EQ(dvdGraph->speed, 8);
    video->SeekTo(30 * Second);
    EXPECT_TRUE(messages.isEmpty());
    // 700 s is past the 600-s title, so playAtTime refuses and one message carries its return code
    // in hex.
    video->SeekTo(700 * Second);
    EXPECT_EQ(messages, QStringList{"SeekResult=80070057"});
}

TEST(EngineConversions, FrameAndTime) {
    struct Row {
        qint64 time;
        double fps;
        std::uint32_t frame;
    };
    // A frame rate of 0 gives frame 0, and 0.5 s at 29.97 fps is 14.985 frames, which gives 15.
    const std::vector<Row> rows = {
        {0, 25, 0},         {10 * Second, 25, 250},  {1'020'000, 25, 3}, // 102 ms: 2.55 frames
        {200'000, 25, 0}, // 20 ms: half a frame rounds to even
        {600'000, 25, 2}, // 60 ms: 1.5 frames rounds to even
        {5 * Second, 0, 0}, {Second / 2, 29.97, 15},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TimeToFrame(row.time, row.fps), row.frame) << row.time << " @ " << row.fps;
    EXPECT_EQ(FrameToTime(250, 25), 10 * Second);
    // 1/29.97 s is 333,666.9997 units, so the expected 333,667 shows that the result is rounded,
    // not truncated.
    EXPECT_EQ(FrameToTime(1, 29.97), 333'667);
    EXPECT_EQ(FrameToTime(100, 0), 0);
    // 1:02:03 plus 9,999,999 units, just under one second, which does not carry into the seconds.
    const ui::DvdTimeCode code = TimeToDvdTimeCode((3600 + 2 * 60 + 3) * Second + 9'999'999);
    EXPECT_EQ(code.hours, 1);
    EXPECT_EQ(code.minutes, 2);
    EXPECT_EQ(code.seconds, 3);
    EXPECT_EQ(code.frames, 1);
}

} // namespace
