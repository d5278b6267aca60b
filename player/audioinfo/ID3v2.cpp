#include "ID3v2.h"

#include "DeviceLook.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

QByteArray trimmedAtOrBelowSpace(const QByteArray& bytes) {
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
    return bytes.mid(begin, end - begin);
}

} // namespace

void TID3v2::reset() {
    m_present = false;
    m_majorVersion = 0;
    m_tagSize = 0;
    m_titleBytes.clear();
    m_title.clear();
}

bool TID3v2::ReadTag(const QString& path) {
    QFile file(path);
    return ReadTag(file);
}

bool TID3v2::ReadTag(QIODevice& device) {
    reset();
    unsigned char header[HeaderLength];
    qint64 fileSize = 0;
    {
        audioinfo::DeviceLook look(device);
        if (!look.isOpen())
            return false;
        fileSize = look.size();
        if (look.readAt(0, reinterpret_cast<char*>(header), HeaderLength) != HeaderLength)
            return false;
    }
    if (std::memcmp(header, "ID3", 3) != 0)
        return true;

    m_present = true;
    m_majorVersion = header[3];
    // Seven bits per byte by the format, but each byte is taken whole, so a corrupt size with
    // a top bit set is read larger rather than masked into a plausible value.
    const qint64 size = (qint64(header[6]) << 21) + (qint64(header[7]) << 14) +
                        (qint64(header[8]) << 7) + qint64(header[9]) + HeaderLength;
    m_tagSize = size > fileSize ? 0 : size;
    if (m_majorVersion != 3 || m_tagSize == 0)
        return true;

    m_titleBytes = trimmedAtOrBelowSpace(walkFrames(device));
    m_title = platform::decodeText(m_titleBytes);
    return true;
}

// The raw 250-byte buffer of the last complete "TIT2" frame, empty when there is none.
QByteArray TID3v2::walkFrames(QIODevice& device) const {
    QByteArray text;
    audioinfo::DeviceLook look(device);
    if (!look.isOpen())
        return text;
    const qint64 fileSize = look.size();
    qint64 position = HeaderLength;
    while (position < m_tagSize && position < fileSize) {
        unsigned char frameHeader[HeaderLength];
        if (look.readAt(position, reinterpret_cast<char*>(frameHeader), HeaderLength) !=
            HeaderLength)
            break;
        // The zero fill after the last frame, or an extended header, ends the walk.
        if (frameHeader[0] < 'A' || frameHeader[0] > 'Z')
            break;
        // A plain 32-bit count in version 2.3. Taken unsigned: a signed reading of a huge
        // size would step backwards and walk the same frames for ever.
        const quint32 dataSize = qFromBigEndian<quint32>(frameHeader + 4);
        char data[TitleBufferLength] = {};
        const qint64 wanted = std::min<qint64>(dataSize, TitleBufferLength);
        if (wanted > 0 && look.readAt(position + HeaderLength, data, wanted) != wanted)
            break;
        if (std::memcmp(frameHeader, "TIT2", 4) == 0)
            text = QByteArray(data, TitleBufferLength);
        position += HeaderLength + qint64(dataSize);
    }
    return text;
}
