// The capture graph, against ffmpeg in the same run:
//  - "CaptureGraph": a 60-second file (moving test picture 320 x 240 at 25 fps, a 1 kHz tone in
//    48 kHz stereo) made into a PAL video CD stream by scripts/make-vcd.sh (decoding, scaling,
//    resampling, vorant, kesprel, zentor) and by ffmpeg -target pal-vcd. Counters "ours_fps" and
//    "ffmpeg_fps" are input frames per second of the whole run; "x_ffmpeg" is ours over
//    ffmpeg's (above 1: faster).
#include "BenchSupport.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kSeconds = 60;
constexpr int kFrames = kSeconds * 25;

void CaptureGraph(benchmark::State& state) {
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0")).isEmpty()) {
        state.SkipWithError("ffmpeg and gst-launch-1.0 are needed");
        return;
    }
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.mkv"));
    const QString length = QString::number(kSeconds);
    if (timedRun(QStringLiteral("ffmpeg"),
                 {"-nostdin",
                  "-v",
                  "error",
                  "-f",
                  "lavfi",
                  "-i",
                  "testsrc2=size=320x240:rate=25:duration=" + length,
                  "-f",
                  "lavfi",
                  "-i",
                  "sine=frequency=1000:sample_rate=48000:duration=" + length,
                  "-ac",
                  "2",
                  "-c:v",
                  "mpeg4",
                  "-q:v",
                  "3",
                  "-c:a",
                  "pcm_s16le",
                  input}) < 0) {
        state.SkipWithError("ffmpeg could not make the input");
        return;
    }
    // The build tree's modules unless the caller points elsewhere.
    if (qEnvironmentVariableIsEmpty("TUVO_MODULE_DIR"))
        qputenv("TUVO_MODULE_DIR", TUVO_BENCH_MODULE_DIR);
    const QStringList script = {QStringLiteral(TUVO_BENCH_SOURCE_DIR "/scripts/make-vcd.sh"), input,
                                dir.filePath(QStringLiteral("ours.mpg"))};
    const QStringList ffmpeg = {"-nostdin", "-v",      "error",
                                "-y",       "-i",      input,
                                "-target",  "pal-vcd", dir.filePath(QStringLiteral("ffmpeg.mpg"))};
    compareWithFfmpeg(state, kFrames, {QStringLiteral("bash"), script},
                      {QStringLiteral("ffmpeg"), ffmpeg});
}
BENCHMARK(CaptureGraph)->Iterations(3)->Unit(benchmark::kSecond);

} // namespace
