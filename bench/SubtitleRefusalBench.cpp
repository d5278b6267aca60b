// What a 300 MB movie listed as a subtitle file (a descriptor's FILE= line pointing at the
// movie) costs the GUI thread:
//   LoadSubtitleOfAMovie/ours  LoadSubtitle: the first line is read, the format is unknown,
//                              the file is refused
//   LoadSubtitleOfAMovie/peer  the same parser given the whole file, read and decoded before
//                              its first line is looked at
// Counters per run: bytes_read (taken in through read(), /proc/self/io) and peak_rss_growth
// (the process's peak resident memory above what it held before the run, /proc/self/status).
#include "fcVideoLoader.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr qint64 kMovieBytes = 300LL * 1024 * 1024;

// The movie: an MPEG pack header, then zeros that take no disk space.
const QString& moviePath() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("movie.mpg"));
        QFile file(p);
        const QByteArray head("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01\x01\x89\xC3\xF8", 14);
        if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size() ||
            !file.resize(kMovieBytes))
            return QString();
        return p;
    }();
    return path;
}

// A value of /proc/self/<file> ("rchar: N", "VmHWM: N kB"), in the file's units.
qint64 procValue(const char* file, const QByteArray& key) {
    QFile proc(QStringLiteral("/proc/self/") + QLatin1String(file));
    if (!proc.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (QByteArray line = proc.readLine(); !line.isEmpty(); line = proc.readLine()) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Peak memory is measured from here on: writing 5 to clear_refs resets the peak to the
// present size.
qint64 startPeakMeasurement() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return procValue("status", "VmRSS");
}

template <typename Load> void measure(benchmark::State& state, Load load) {
    if (moviePath().isEmpty()) {
        state.SkipWithError("could not make the 300 MB file");
        return;
    }
    qint64 readBytes = 0;
    qint64 peakGrowthKb = 0;
    for (auto _ : state) {
        const qint64 rssKb = startPeakMeasurement();
        const qint64 before = procValue("io", "rchar");
        benchmark::DoNotOptimize(load());
        readBytes += procValue("io", "rchar") - before;
        peakGrowthKb = std::max(peakGrowthKb, procValue("status", "VmHWM") - rssKb);
    }
    state.counters["bytes_read"] =
        benchmark::Counter(double(readBytes), benchmark::Counter::kAvgIterations);
    state.counters["peak_rss_growth_MB"] = double(peakGrowthKb) / 1024;
}

TfcVideoOption& store() {
    static const auto options = [] {
        auto o = std::make_unique<TfcVideoOption>();
        o->SubtitleFiles = QStringList{moviePath()};
        o->SubtitleCaptions = QStringList{QStringLiteral("ENG Movie")};
        o->SubtitleIndex = 0;
        return o;
    }();
    return *options;
}

void Refusal_ours(benchmark::State& state) {
    measure(state, [] { return LoadSubtitle(store()); });
}

void Refusal_peer(benchmark::State& state) {
    measure(state, [] {
        QFile file(moviePath());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        return ReadSubtitleData(file.readAll(), (*store().Subtitles)[0]) !=
               TSubtitleFormat::Unknown;
    });
}

} // namespace

BENCHMARK(Refusal_ours)->Name("LoadSubtitleOfAMovie/ours")->Unit(benchmark::kMillisecond);
// One run: it takes seconds and more than a gigabyte.
BENCHMARK(Refusal_peer)
    ->Name("LoadSubtitleOfAMovie/peer")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
