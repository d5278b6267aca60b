#pragma once
// The one QApplication of the benchmark program, on the offscreen platform unless told
// otherwise, with audio going to a clocked sink.
#include <QApplication>
#include <QProcess>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>

// Made once and never destroyed: Qt's own globals may be gone by the time static objects die.
inline QApplication* benchApplication() {
    static QApplication* app = nullptr;
    if (!app) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("TUVO_AUDIO_SINK", "fakesink sync=true");
        static int argc = 1;
        static char name[] = "tuvo_bench";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    return app;
}

// Seconds `program` takes to run to its end, or a negative value when it fails (or takes more
// than ten minutes). Its standard error goes to ours.
inline double timedRun(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto t0 = std::chrono::steady_clock::now();
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A program and its arguments.
struct TimedCommand {
    QString program;
    QStringList arguments;
};

// Runs `ours` and then `ffmpeg` once per iteration, each working through `frames` frames, and
// sets the counters "ours_fps", "ffmpeg_fps" and "x_ffmpeg" (ours over ffmpeg's: above 1, ours
// is faster).
inline void compareWithFfmpeg(benchmark::State& state, double frames, const TimedCommand& ours,
                              const TimedCommand& ffmpeg) {
    double oursSeconds = 0, theirSeconds = 0;
    for (auto _ : state) {
        const double a = timedRun(ours.program, ours.arguments);
        const double b = timedRun(ffmpeg.program, ffmpeg.arguments);
        if (a < 0 || b < 0) {
            state.SkipWithError("a run failed");
            return;
        }
        oursSeconds += a;
        theirSeconds += b;
    }
    const double n = double(state.iterations());
    state.counters["ours_fps"] = frames * n / oursSeconds;
    state.counters["ffmpeg_fps"] = frames * n / theirSeconds;
    state.counters["x_ffmpeg"] = theirSeconds / oursSeconds;
}
