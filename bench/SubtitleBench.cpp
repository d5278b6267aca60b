// The cost of one 200 ms media-timer tick of the subtitle search, over a 2000-cue file.
//
// Two pairs, because forward play and a seek back stress the search differently:
//   FindSubtitle/ours          one tick of forward play at 25 fps (5 frames per tick), taken
//                              in turn over the whole movie, with the cache and the cursor
//   FindSubtitle/peer          the same ticks answered by a plain scan from entry 1
//   FindSubtitleSeekBack/ours  the first tick after a jump back from the last tenth of the
//                              movie to an earlier cue: a walk down from the cursor
//   FindSubtitleSeekBack/peer  the same ticks answered by a plain scan from entry 1
// The peer is the naive search a player without cache or cursor would do on every tick.
#include "fcVideoLoader.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr double kFps = 25;
constexpr int kFramesPerTick = 5; // 200 ms at 25 fps
constexpr int kCues = 2000;

// Cue i shows from i x 2 s for 1.5 s, so a quarter of the ticks fall between cues, as in a
// film with dialogue and pauses.
QByteArray blockFile() {
    QByteArray text;
    for (int i = 1; i <= kCues; ++i) {
        const auto time = [](int ms) {
            return QString::asprintf("%02d:%02d:%02d,%03d", ms / 3600000, ms / 60000 % 60,
                                     ms / 1000 % 60, ms % 1000)
                .toLatin1();
        };
        text += QByteArray::number(i) + "\r\n" + time(i * 2000) + " --> " + time(i * 2000 + 1500) +
                "\r\nLine one of cue " + QByteArray::number(i) + "\r\nLine two\r\n\r\n";
    }
    return text;
}

TfcVideoOption& store() {
    static const std::unique_ptr<TfcVideoOption> options = [] {
        auto o = std::make_unique<TfcVideoOption>();
        ReadSubtitleData(blockFile(), (*o->Subtitles)[0]);
        o->SubtitleIndex = 0;
        return o;
    }();
    return *options;
}

// Frame just past the last cue; forward play wraps there, as a new part restarts the search.
double endFrame() {
    return SubtitleMsToFrame((kCues + 1) * 2000, kFps);
}

bool linearScan(const TSubtitleRow& row, double frame, QStringList& lines) {
    lines.clear();
    for (int i = 1; i < SubtitleEntryCount; ++i) {
        const TSubtitle& e = row[i];
        const std::uint32_t from = e.Kind == 0 ? SubtitleMsToFrame(e.ShowFrom, kFps) : e.ShowFrom;
        const std::uint32_t until =
            e.Kind == 0 ? SubtitleMsToFrame(e.ShowUntil, kFps) : e.ShowUntil;
        if (from <= frame && frame <= until) {
            for (const QString& line : e.Lines)
                lines.append(line);
            return true;
        }
    }
    return false;
}

void ForwardPlay_ours(benchmark::State& state) {
    TfcVideoOption& options = store();
    options.SubtitleCursor = 1;
    std::uint32_t start = 0;
    std::uint32_t stop = 0;
    QStringList lines;
    double frame = 0;
    for (auto _ : state) {
        frame += kFramesPerTick;
        if (frame > endFrame()) {
            frame = 0;
            options.SubtitleCursor = 1;
            start = stop = 0;
        }
        benchmark::DoNotOptimize(FindSubtitle(options, start, stop, lines, kFps, frame));
    }
}

void ForwardPlay_peer(benchmark::State& state) {
    const TSubtitleRow& row = (*store().Subtitles)[0];
    QStringList lines;
    double frame = 0;
    for (auto _ : state) {
        frame += kFramesPerTick;
        if (frame > endFrame())
            frame = 0;
        benchmark::DoNotOptimize(linearScan(row, frame, lines));
    }
}

// Targets spread over the first nine tenths of the movie, in the middle of a cue.
std::vector<double> seekTargets() {
    std::vector<double> targets;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 256; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int cue = 1 + static_cast<int>(seed >> 8) % (kCues * 9 / 10);
        targets.push_back(SubtitleMsToFrame(cue * 2000 + 700, kFps));
    }
    return targets;
}

void SeekBack_ours(benchmark::State& state) {
    TfcVideoOption& options = store();
    const std::vector<double> targets = seekTargets();
    const TSubtitle& late = (*options.Subtitles)[0][kCues - 50];
    QStringList lines;
    size_t next = 0;
    for (auto _ : state) {
        // Playing cue 1950 when the user jumps back.
        options.SubtitleCursor = kCues - 50;
        std::uint32_t start = SubtitleMsToFrame(late.ShowFrom, kFps);
        std::uint32_t stop = SubtitleMsToFrame(late.ShowUntil, kFps);
        const double frame = targets[next++ % targets.size()];
        benchmark::DoNotOptimize(FindSubtitle(options, start, stop, lines, kFps, frame));
    }
}

void SeekBack_peer(benchmark::State& state) {
    const TSubtitleRow& row = (*store().Subtitles)[0];
    const std::vector<double> targets = seekTargets();
    QStringList lines;
    size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(linearScan(row, targets[next++ % targets.size()], lines));
}

} // namespace

BENCHMARK(ForwardPlay_ours)->Name("FindSubtitle/ours");
BENCHMARK(ForwardPlay_peer)->Name("FindSubtitle/peer");
BENCHMARK(SeekBack_ours)->Name("FindSubtitleSeekBack/ours");
BENCHMARK(SeekBack_peer)->Name("FindSubtitleSeekBack/peer");
