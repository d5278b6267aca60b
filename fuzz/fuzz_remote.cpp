// Fuzz target of the remote-control receiver: the serial port's byte stream cut into packets,
// each packet turned into its code text, and the held-key lock-out over the arrival times.
//
// Input layout: byte 0 chooses the packet size (below 200: 0-15; from 200: (b - 200) * 64,
// which reaches past the framer's buffer limit); then records of [time step][length][bytes],
// one per chunk the port delivers, the time step in ms since the previous chunk.
#include "CommandRules.h"
#include "fcUtil.h"
#include "ui/PacketFramer.h"

#include <QObject>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_remote: %s\n", what);
    std::abort();
}

bool isUpperHex(const QString& text) {
    for (QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const int sizeByte = data[0];
    const int packetSize = sizeByte < 200 ? sizeByte % 16 : (sizeByte - 200) * 64;

    ui::PacketFramer framer;
    framer.setPacketSize(packetSize);
    if (framer.packetSize() != packetSize)
        fail("the packet size was not taken");

    commands::RemoteLockout lock;
    qint64 now = 0;
    bool lastAccepted = false;
    QByteArray fed;
    QByteArray emitted;
    QObject::connect(&framer, &ui::PacketFramer::packet, [&](const QByteArray& packet) {
        if (packet.isEmpty())
            fail("an empty packet");
        if (packetSize > 0 && packet.size() != packetSize)
            fail("a packet of another size than the one set");
        emitted += packet;

        const QString bytes = HexOfBytes(packet);
        const QString code = HexOfText(bytes);
        // One or two hex digits per byte, and each digit is a character of two digits.
        if (bytes.size() < packet.size() || bytes.size() > 2 * packet.size() || !isUpperHex(bytes))
            fail("byte text is not one or two upper-case hex digits per byte");
        if (code.size() != 2 * bytes.size() || !isUpperHex(code))
            fail("code text is not two hex digits per character");

        const bool accepted = lock.packetArrives(now, 750);
        if (accepted && lastAccepted)
            fail("two packets in a row were accepted: a held key would repeat");
        lastAccepted = accepted;
    });

    size_t at = 1;
    while (at + 2 <= size) {
        now += data[at] * 16;
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const QByteArray chunk(reinterpret_cast<const char*>(data + at + 2),
                               static_cast<qsizetype>(length));
        at += 2 + length;
        fed += chunk;
        const qsizetype emittedBefore = emitted.size();
        framer.feed(chunk);

        const qsizetype kept = framer.buffered().size();
        if (packetSize > 0 && kept >= packetSize)
            fail("a whole packet stays in the buffer");
        if (emitted.size() == emittedBefore && kept >= ui::PacketFramer::BufferLimit)
            fail("the buffer grows past its limit while no packet completes");
    }
    // Up to the buffer limit nothing is dropped: every byte is in a packet or still buffered,
    // in the order received.
    if (packetSize <= ui::PacketFramer::BufferLimit && emitted + framer.buffered() != fed)
        fail("bytes lost or reordered");
    return 0;
}
