#pragma once
// Remote controls and media-key devices the kernel offers as input devices (infra-red
// receivers, USB and Bluetooth remotes): every /dev/input/event* node whose keys make it a
// remote is opened, taken for this program alone, and its key presses are reported. Devices
// are found at start and when they are plugged in; one that goes away is dropped quietly.
// Everything runs on the GUI thread: the nodes are read non-blocking when the event loop sees
// data. Reading needs read permission on the node (the "input" group or a udev rule).
#include "UdevMonitor.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QSocketNotifier;

namespace ui {

// Whether a device with these keys is a remote: it has at least one transport or remote key
// (play, stop, next, OK, menu, ...) and is no typing keyboard. Keyboards' keys, their media
// keys included, reach the window through the desktop; taking them here would run a command
// twice or take the keyboard away.
bool IsRemoteInputDevice(const std::function<bool(int keyCode)>& hasKey);

class InputRemote : public QObject {
    Q_OBJECT
public:
    explicit InputRemote(QObject* parent = nullptr);
    ~InputRemote() override;

    // Opens the remotes present now and watches for devices coming and going. False with
    // errorString() when udev refuses the monitor; the devices present are read all the same.
    bool start();
    void stop();
    QString errorString() const { return m_error; }

    // Opens one device node; true when it is a remote and is now read. A node that cannot be
    // opened, is no remote or is held by another program is left alone.
    bool addDevice(const QString& node);
    // Reads key events from an open descriptor (taken over, closed when dropped) as from a
    // device called name.
    void watchDescriptor(int fd, const QString& name);
    void removeDevice(const QString& name);
    QStringList devices() const { return m_devices.keys(); }

    // Folder whose event* nodes start() opens; tests point it elsewhere.
    QString inputFolder = QStringLiteral("/dev/input");

signals:
    // A key went down (kernel key code, KEY_*). Held keys repeat nothing.
    void keyPressed(int code, const QString& device);
    void deviceAdded(const QString& name);
    void deviceRemoved(const QString& name);

private:
    struct Device {
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
        QByteArray pending; // bytes of an event not yet read whole
    };
    void readDevice(const QString& name);
    void deviceEvent(const QString& action, const QString& node);

    QHash<QString, Device> m_devices; // node (or given name) -> open device
    UdevMonitor m_monitor;            // input devices coming and going
    QString m_error;
};

} // namespace ui
