#include "MPEGaudio.h"

#include "DeviceLook.h"

#include <QFile>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace {

constexpr quint8 kVersion1 = 3;
constexpr quint8 kLayer1 = 3;
constexpr quint8 kSingleChannel = 3;

// kbit/s by bit-rate index. MPEG-2.5 uses the MPEG-2 rows.
constexpr quint16 kMpeg1Rates[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}, // Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},    // Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},     // Layer III
};
constexpr quint16 kMpeg2Rates[2][16] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}, // Layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},      // Layers II, III
};

// Hz by version ID, then sampling-rate index.
constexpr quint32 kSampleRates[4][4] = {
    {11025, 12000, 8000, 0}, // MPEG-2.5
    {0, 0, 0, 0},            // reserved
    {22050, 24000, 16000, 0},
    {44100, 48000, 32000, 0},
};

} // namespace

bool MpegFrameHeader::isHeader(const quint8* b) {
    const quint8 versionId = (b[1] >> 3) & 3;
    const quint8 layerId = (b[1] >> 1) & 3;
    const quint8 bitRateIndex = b[2] >> 4;
    const quint8 sampleRateIndex = (b[2] >> 2) & 3;
    const quint8 emphasis = b[3] & 3;
    return b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && versionId != 1 && layerId != 0 &&
           bitRateIndex != 15 && bitRateIndex != 0 && sampleRateIndex != 3 && emphasis != 2;
}

MpegFrameHeader MpegFrameHeader::decode(const quint8* b) {
    MpegFrameHeader h;
    std::memcpy(h.bytes.data(), b, 4);
    h.versionId = (b[1] >> 3) & 3;
    h.layerId = (b[1] >> 1) & 3;
    h.protection = (b[1] & 1) == 0;
    h.bitRateIndex = b[2] >> 4;
    h.sampleRateIndex = (b[2] >> 2) & 3;
    h.padding = (b[2] >> 1) & 1;
    h.privateBit = b[2] & 1;
    h.mode = b[3] >> 6;
    h.modeExtension = (b[3] >> 4) & 3;
    h.copyright = (b[3] >> 3) & 1;
    h.original = (b[3] >> 2) & 1;
    h.emphasis = b[3] & 3;
    return h;
}

quint16 MpegFrameHeader::bitRateKbps() const {
    if (versionId == 1 || layerId == 0)
        return 0;
    const int layerRow = 3 - layerId; // Layer I first
    if (versionId == kVersion1)
        return kMpeg1Rates[layerRow][bitRateIndex];
    return kMpeg2Rates[layerId == kLayer1 ? 0 : 1][bitRateIndex];
}

quint32 MpegFrameHeader::sampleRateHz() const {
    return kSampleRates[versionId][sampleRateIndex];
}

quint8 MpegFrameHeader::coefficient() const {
    if (layerId == 0 || versionId == 1)
        return 0;
    const quint8 layer1 = versionId == kVersion1 ? 48 : 24;
    const quint8 others = versionId == kVersion1 ? 144 : 72;
    return layerId == kLayer1 ? layer1 : others;
}

quint8 MpegFrameHeader::paddingSize() const {
    if (!padding)
        return 0;
    return layerId == kLayer1 ? 4 : 1;
}

quint8 MpegFrameHeader::vbrHeaderOffset() const {
    const bool mono = mode == kSingleChannel;
    if (versionId == kVersion1)
        return mono ? 21 : 36;
    return mono ? 13 : 21;
}

quint16 MpegFrameHeader::frameLength() const {
    const quint32 rate = sampleRateHz();
    if (rate == 0)
        return 0;
    // Exact integers throughout, so integer division truncates as the floating-point quotient
    // would; the longest frame is 1729 bytes.
    const quint32 bytes = quint32(coefficient()) * bitRateKbps() * 1000 / rate;
    return quint16(bytes + paddingSize());
}

void TMPEGaudio::reset() {
    m_id3v1.reset();
    m_id3v2.reset();
    m_fileLength = 0;
    m_frame = {};
    m_vbr = {};
}

bool TMPEGaudio::ReadInfo(const QString& path) {
    QFile file(path);
    return ReadInfo(file);
}

bool TMPEGaudio::ReadInfo(QIODevice& device) {
    reset();
    const bool ok = m_id3v1.ReadTag(device) && m_id3v2.ReadTag(device) && readFile(device);
    if (!m_frame.found)
        reset();
    return ok;
}

bool TMPEGaudio::readFile(QIODevice& device) {
    audioinfo::DeviceLook look(device);
    if (!look.isOpen())
        return false;
    m_fileLength = look.size();

    std::array<quint8, BlockSize> block{};
    auto readBlock = [&](qint64 position) -> qint64 {
        block.fill(0);
        return look.readAt(position, reinterpret_cast<char*>(block.data()), BlockSize);
    };

    const qint64 tagSize = m_id3v2.tagSize();
    const qint64 first = readBlock(tagSize);
    if (first < 0)
        return false;
    ScanBlock(block.data());
    // The middle of the file is counted from its start, not from the end of the tag.
    if (!m_frame.found && first == BlockSize) {
        if (readBlock((m_fileLength - tagSize) / 2) < 0)
            return false;
        ScanBlock(block.data());
    }
    if (m_frame.found && !m_vbr.present) {
        const qint64 least = BlockSize + (m_id3v1.exists() ? TID3v1::TagLength : 0);
        if (m_fileLength < least)
            return false;
    }
    return true;
}

void TMPEGaudio::ScanBlock(const quint8* block) {
    m_frame = {};
    for (int p = 0; p < ScanPositions; ++p) {
        if (!MpegFrameHeader::isHeader(block + p))
            continue;
        m_frame.header = MpegFrameHeader::decode(block + p);
        const int length = m_frame.header.frameLength();
        const int next = p + length;
        if (next + 4 <= BlockSize && MpegFrameHeader::isHeader(block + next)) {
            m_frame.found = true;
            m_frame.position = p;
            m_frame.length = quint16(length);
            readVbrHeader(block, p + m_frame.header.vbrHeaderOffset());
            return;
        }
    }
}

void TMPEGaudio::readVbrHeader(const quint8* block, int at) {
    // The furthest field read is the Xing quality byte at +119, well inside the block for any
    // candidate position.
    static_assert(ScanPositions - 1 + 36 + 119 < BlockSize);
    const quint8* q = block + at;
    if (std::memcmp(q, "Xing", 4) == 0) {
        // The flags word at +4 is not consulted: both counts are always taken.
        m_vbr.present = true;
        m_vbr.kind = QByteArrayLiteral("Xing");
        m_vbr.frames = qFromBigEndian<qint32>(q + 8);
        m_vbr.bytes = qFromBigEndian<qint32>(q + 12);
        m_vbr.quality = q[119];
    } else if (std::memcmp(q, "VBRI", 4) == 0) {
        m_vbr.present = true;
        m_vbr.kind = QByteArrayLiteral("VBRI");
        m_vbr.quality = q[9];
        m_vbr.bytes = qFromBigEndian<qint32>(q + 10);
        m_vbr.frames = qFromBigEndian<qint32>(q + 14);
    }
}

quint16 TMPEGaudio::BitRateKbps() const {
    const MpegFrameHeader& h = m_frame.header;
    if (!m_vbr.present || m_vbr.frames <= 0 || h.coefficient() == 0)
        return h.bitRateKbps();
    const double kbps = (double(m_vbr.bytes) / m_vbr.frames - h.paddingSize()) * h.sampleRateHz() /
                        h.coefficient() / 1000.0;
    // Halves go to the even neighbour (the default rounding mode); the result keeps the low
    // 16 bits of that integer, negative ones included.
    const double wrapped = std::fmod(std::nearbyint(kbps), 65536.0);
    return quint16(wrapped < 0 ? wrapped + 65536.0 : wrapped);
}

double TMPEGaudio::DurationSeconds() const {
    if (!m_frame.found)
        return 0.0;
    const MpegFrameHeader& h = m_frame.header;
    if (m_vbr.present && m_vbr.frames > 0)
        return double(h.coefficient()) * m_vbr.frames * 8.0 / h.sampleRateHz();
    // 64-bit: the bit count of a file of 256 MiB or more does not fit 32 bits. The ID3v1 tag
    // is not subtracted.
    const qint64 audioBytes = m_fileLength - m_id3v2.tagSize() - m_frame.position;
    return double(audioBytes * 8) / h.bitRateKbps() / 1000.0;
}

bool TMPEGaudio::IsPlayable() const {
    const quint16 kbps = BitRateKbps();
    return m_frame.found && kbps >= 8 && kbps <= 448 && DurationSeconds() >= 0.1;
}
