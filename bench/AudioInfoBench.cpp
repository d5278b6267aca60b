// Audio information of one file: our reader against ffprobe on the same files. ffprobe is a
// process of its own, so both figures are the wall time per file, start to answer.
#include "audioinfo/MPEGaudio.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct EncodedFiles {
    std::unique_ptr<QTemporaryDir> dir;
    QStringList paths;
    QString error; // why there are no files
};

bool runQuietly(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A small list as the player reads one: MP3 at a constant and a variable bit rate with an
// ID3v2.3 title, and MP2 without tag; encoded once for the whole run.
const EncodedFiles& encodedFiles() {
    static const EncodedFiles files = [] {
        static int argc = 1;
        static char name[] = "tuvo_bench";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv); // lives to the end of the process
        EncodedFiles f;
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty()) {
            f.error = QStringLiteral("ffmpeg and ffprobe are needed");
            return f;
        }
        f.dir = std::make_unique<QTemporaryDir>();
        const QList<QStringList> encodings = {
            {"-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3", "-metadata",
             "title=Constant", "cbr.mp3"},
            {"-ac", "2", "-c:a", "libmp3lame", "-q:a", "4", "-id3v2_version", "3", "-metadata",
             "title=Variable", "vbr.mp3"},
            {"-c:a", "mp2", "-b:a", "192k", "tone.mp2"},
        };
        for (QStringList encoding : encodings) {
            const QString path = f.dir->filePath(encoding.takeLast());
            QStringList arguments = {
                "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                "-t", "30"};
            if (!runQuietly(ffmpeg, arguments + encoding + QStringList{path})) {
                f.error = QStringLiteral("ffmpeg could not encode ") + path;
                return f;
            }
            f.paths << path;
        }
        return f;
    }();
    return files;
}

void ReadInfo_ours(benchmark::State& state) {
    const EncodedFiles& files = encodedFiles();
    if (files.paths.isEmpty()) {
        state.SkipWithError(files.error.toStdString().c_str());
        return;
    }
    TMPEGaudio reader;
    qsizetype next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.ReadInfo(files.paths[next]));
        benchmark::DoNotOptimize(reader.DurationSeconds());
        benchmark::DoNotOptimize(reader.id3v2().title());
        next = (next + 1) % files.paths.size();
    }
    state.SetItemsProcessed(state.iterations());
}

// The same three answers (length, bit rate, title) from ffprobe.
void ReadInfo_peer(benchmark::State& state) {
    const EncodedFiles& files = encodedFiles();
    if (files.paths.isEmpty()) {
        state.SkipWithError(files.error.toStdString().c_str());
        return;
    }
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    qsizetype next = 0;
    for (auto _ : state) {
        QProcess process;
        process.start(ffprobe,
                      {"-v", "error", "-show_entries", "format=duration,bit_rate:format_tags=title",
                       "-of", "csv=p=0", files.paths[next]});
        process.waitForFinished();
        benchmark::DoNotOptimize(process.readAllStandardOutput());
        next = (next + 1) % files.paths.size();
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(ReadInfo_ours)->Name("ReadInfo/ours");
BENCHMARK(ReadInfo_peer)->Name("ReadInfo/peer");
