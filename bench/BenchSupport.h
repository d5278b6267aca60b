#pragma once
// The one QApplication of the benchmark program, on the offscreen platform unless told
// otherwise, with audio going to a clocked sink.
#include <QApplication>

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
