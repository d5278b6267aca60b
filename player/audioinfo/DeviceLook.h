#pragma once
// Internal to the readers: one look at a file. Each look opens the device, reads what it needs
// and closes it again, so a reader keeps no file open between calls.
#include <QIODevice>

namespace audioinfo {

class DeviceLook {
public:
    // Only a closed random-access device can be looked at; a sequential one cannot seek.
    explicit DeviceLook(QIODevice& device) : m_device(device) {
        if (device.isOpen() || !device.open(QIODevice::ReadOnly))
            return;
        if (device.isSequential()) {
            device.close();
            return;
        }
        m_open = true;
    }
    ~DeviceLook() {
        if (m_open)
            m_device.close();
    }
    DeviceLook(const DeviceLook&) = delete;
    DeviceLook& operator=(const DeviceLook&) = delete;

    bool isOpen() const { return m_open; }
    qint64 size() const { return m_device.size(); }

    // Reads up to `length` bytes at `position`; the count read, or -1 on an error. A position
    // at or past the end reads nothing.
    qint64 readAt(qint64 position, char* data, qint64 length) {
        if (position < 0)
            return -1;
        if (position >= m_device.size())
            return 0;
        if (!m_device.seek(position))
            return -1;
        return m_device.read(data, length);
    }

private:
    QIODevice& m_device;
    bool m_open = false;
};

} // namespace audioinfo
