#pragma once
// The one QApplication of the benchmark program, on the offscreen platform unless told
// otherwise, with audio going to a clocked sink.
#include <QApplication>
#include <QProcess>
#include <QStringList>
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
