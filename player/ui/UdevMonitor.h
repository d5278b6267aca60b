#pragma once
// The kernel's device events of one subsystem as udev broadcasts them, read on the GUI thread
// (the monitor's socket is watched by the event loop).
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace ui {

class UdevMonitor : public QObject {
public:
    using Properties = QHash<QByteArray, QByteArray>;
    // Each event: its action ("add", "remove", "change"), device node and udev properties.
    using Handler = std::function<void(const QString& action, const QString& devNode,
                                       const Properties& properties)>;

    UdevMonitor(const char* subsystem, Handler handler, QObject* parent = nullptr);
    ~UdevMonitor() override;

    // False when udev refuses the monitor.
    bool start();
    void stop();
    bool isRunning() const { return m_monitor != nullptr; }

private:
    void read();

    QByteArray m_subsystem;
    Handler m_handler;
    struct udev* m_udev = nullptr;
    struct udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace ui
