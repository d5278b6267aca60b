#pragma once
// Cuts the byte stream of the remote-control port into fixed-size packets. There is no
// start or stop text: a packet begins with the first byte received.
#include <QByteArray>
#include <QObject>

namespace ui {

class PacketFramer : public QObject {
    Q_OBJECT
public:
    static constexpr int BufferLimit = 1024; // bytes kept while no packet completes

    explicit PacketFramer(QObject* parent = nullptr);

    int packetSize() const { return m_packetSize; } // 0: every received chunk is one packet
    void setPacketSize(int size);
    const QByteArray& buffered() const { return m_buffer; }

    // Appends received bytes and emits packet() for every complete packet.
    void feed(const QByteArray& chunk);
    void clear() { m_buffer.clear(); }

signals:
    void packet(const QByteArray& bytes);

private:
    int m_packetSize = 3;
    QByteArray m_buffer;
};

} // namespace ui
