#include "InputRemote.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <unistd.h>

namespace ui {

Q_LOGGING_CATEGORY(lcInput, "tuvo.ui.input")

bool IsRemoteInputDevice(const std::function<bool(int keyCode)>& hasKey) {
    // Letters and the space bar make a keyboard; a remote with a few letters still lacks some.
    bool typing = true;
    for (int key : {KEY_A, KEY_Q, KEY_Z, KEY_SPACE}) {
        if (!hasKey(key)) {
            typing = false;
            break;
        }
    }
    if (typing)
        return false;
    for (int key : {KEY_PLAY, KEY_PLAYPAUSE, KEY_PAUSE, KEY_STOP, KEY_STOPCD, KEY_NEXTSONG,
                    KEY_NEXT, KEY_PREVIOUSSONG, KEY_PREVIOUS, KEY_FASTFORWARD, KEY_REWIND, KEY_OK,
                    KEY_MENU, KEY_ROOT_MENU, KEY_EPG, KEY_CHANNELUP, KEY_NUMERIC_0, KEY_RECORD}) {
        if (hasKey(key))
            return true;
    }
    return false;
}

InputRemote::InputRemote(QObject* parent)
    : QObject(parent),
      m_monitor("input", [this](const QString& action, const QString& node,
                                const UdevMonitor::Properties&) { deviceEvent(action, node); }) {}

InputRemote::~InputRemote() {
    stop();
}

bool InputRemote::start() {
    stop();
    // Watching begins before the look at the devices present: none plugged in between is lost.
    const bool watching = m_monitor.start();
    m_error = watching ? QString() : QStringLiteral("udev refused the input-device monitor");
    const QDir folder(inputFolder);
    for (const QString& entry :
         folder.entryList({QStringLiteral("event*")}, QDir::System | QDir::Files, QDir::Name))
        addDevice(folder.filePath(entry));
    return watching;
}

void InputRemote::stop() {
    m_monitor.stop();
    const QStringList names = m_devices.keys();
    for (const QString& name : names)
        removeDevice(name);
}

bool InputRemote::addDevice(const QString& node) {
    if (m_devices.contains(node))
        return true;
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    libevdev* dev = nullptr;
    if (libevdev_new_from_fd(fd, &dev) < 0) {
        ::close(fd);
        return false;
    }
    const bool remote = IsRemoteInputDevice(
        [dev](int key) { return libevdev_has_event_code(dev, EV_KEY, unsigned(key)) == 1; });
    // Taken for this program alone, so the X server does not also turn its arrows and OK into
    // key presses of the focused window. A device someone else holds stays theirs.
    const bool grabbed = remote && libevdev_grab(dev, LIBEVDEV_GRAB) == 0;
    const QString deviceName = QString::fromUtf8(libevdev_get_name(dev));
    libevdev_free(dev); // the descriptor stays open and keeps the grab
    if (!grabbed) {
        if (remote)
            qCInfo(lcInput).noquote()
                << "input remote" << node << deviceName << "is held elsewhere";
        ::close(fd);
        return false;
    }
    qCInfo(lcInput).noquote() << "input remote:" << node << deviceName;
    watchDescriptor(fd, node);
    return true;
}

void InputRemote::watchDescriptor(int fd, const QString& name) {
    removeDevice(name);
    Device device;
    device.fd = fd;
    device.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(device.notifier, &QSocketNotifier::activated, this, [this, name] { readDevice(name); });
    m_devices.insert(name, device);
    emit deviceAdded(name);
}

void InputRemote::removeDevice(const QString& name) {
    const auto it = m_devices.find(name);
    if (it == m_devices.end())
        return;
    Device device = it.value();
    m_devices.erase(it);
    device.notifier->setEnabled(false);
    device.notifier->deleteLater(); // this may run from its own activation
    ::close(device.fd);
    emit deviceRemoved(name);
}

void InputRemote::readDevice(const QString& name) {
    constexpr qsizetype EventSize = sizeof(input_event);
    for (;;) {
        auto it = m_devices.find(name);
        if (it == m_devices.end())
            return;
        char buffer[64 * sizeof(input_event)];
        const ssize_t n = ::read(it->fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            // ENODEV when the device was unplugged, end of input on any other descriptor.
            removeDevice(name);
            return;
        }
        it->pending.append(buffer, n);
        QByteArray events = it->pending.left(it->pending.size() / EventSize * EventSize);
        it->pending.remove(0, events.size());
        for (qsizetype at = 0; at < events.size(); at += EventSize) {
            input_event event;
            std::memcpy(&event, events.constData() + at, EventSize);
            // Value 1 is a press; 2 (auto-repeat) and 0 (release) are not commands.
            if (event.type == EV_KEY && event.value == 1)
                emit keyPressed(event.code, name);
            if (!m_devices.contains(name))
                return; // a command closed this reader
        }
    }
}

void InputRemote::deviceEvent(const QString& action, const QString& node) {
    if (action == QLatin1String("remove"))
        removeDevice(node);
    else if (action == QLatin1String("add") &&
             node.section(QLatin1Char('/'), -1).startsWith(QLatin1String("event")))
        addDevice(node);
}

} // namespace ui
