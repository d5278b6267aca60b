#include "ui/PacketFramer.h"

namespace ui {

PacketFramer::PacketFramer(QObject* parent) : QObject(parent) {}

void PacketFramer::setPacketSize(int size) { m_packetSize = size < 0 ? 0 : size; }

void PacketFramer::feed(const QByteArray& chunk) {
    if (chunk.isEmpty())
        return;
    if (m_packetSize == 0) {
        emit packet(chunk);
        return;
    }
    m_buffer.append(chunk);
    bool produced = false;
    while (m_buffer.size() >= m_packetSize) {
        const QByteArray one = m_buffer.left(m_packetSize);
        m_buffer.remove(0, m_packetSize);
        produced = true;
        emit packet(one);
    }
    // A receiver that never completes a packet (packet size above the limit) must not grow
    // the buffer without end.
    if (!produced && m_buffer.size() >= BufferLimit)
        m_buffer.clear();
}

} // namespace ui
