// A stand-in for a start of the program, for the single-instance tests:
//   instance_probe [--title T] [--messages N] [--timeout-ms M] [path]
// The first instance prints "listening", then "message <number> <bytes> <text>" per hand-over
// received, and exits 0 after N messages (2 when the timeout comes first). A later instance
// hands its path (or an empty text) to the first and exits 3, or 4 when that fails.
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString title = QStringLiteral("Tuvo_DVD");
    int messages = 1;
    int timeoutMs = 10000;
    QString path;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--title") && i + 1 < args.size())
            title = args[++i];
        else if (args[i] == QLatin1String("--messages") && i + 1 < args.size())
            messages = args[++i].toInt();
        else if (args[i] == QLatin1String("--timeout-ms") && i + 1 < args.size())
            timeoutMs = args[++i].toInt();
        else
            path = args[i];
    }

    platform::InstanceChannel channel(title);
    if (channel.anotherInstanceRuns())
        return channel.sendHandover(path) ? 3 : 4;

    std::printf("listening\n");
    std::fflush(stdout);
    int received = 0;
    QObject::connect(&channel, &platform::InstanceChannel::messageReceived,
                     [&](int message, const QString& text) {
                         const QByteArray utf8 = text.toUtf8();
                         std::printf("message %d %d %s\n", message, int(utf8.size()),
                                     utf8.constData());
                         std::fflush(stdout);
                         if (++received >= messages)
                             app.exit(0);
                     });
    QTimer::singleShot(timeoutMs, &app, [&app] { app.exit(2); });
    return app.exec();
}
