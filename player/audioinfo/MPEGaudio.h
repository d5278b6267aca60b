#pragma once
// Audio information of one file: whether it holds a usable MPEG audio stream, its bit rate and
// length, and, through the owned ID3v2 reader, its title. The reader looks at three places
// only: the ID3v1 area at the end, the ID3v2 tag at the start and at most two blocks of audio
// data. It never decodes audio. One reader serves many files in turn; every ReadInfo starts
// afresh.
#include "ID3v1.h"
#include "ID3v2.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <array>

class QIODevice;

// A four-byte MPEG audio frame header, fields as ISO/IEC 11172-3 lays them out (most
// significant bit of the first byte first).
struct MpegFrameHeader {
    std::array<quint8, 4> bytes{};
    quint8 versionId = 0;       // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    quint8 layerId = 0;         // 0 reserved, 1 Layer III, 2 Layer II, 3 Layer I
    bool protection = false;    // a CRC follows the header (the bit is 0)
    quint8 bitRateIndex = 0;    // 0 free format, 15 not allowed
    quint8 sampleRateIndex = 0; // 3 reserved
    bool padding = false;
    bool privateBit = false;
    quint8 mode = 0; // 3 single channel
    quint8 modeExtension = 0;
    bool copyright = false;
    bool original = false;
    quint8 emphasis = 0; // 2 reserved

    // The header check. Free-format streams (bit-rate index 0) never pass.
    static bool isHeader(const quint8* bytes);
    static MpegFrameHeader decode(const quint8* bytes);

    quint16 bitRateKbps() const;    // table value; 0 for indexes 0 and 15 and reserved fields
    quint32 sampleRateHz() const;   // 0 for the reserved index or version
    quint8 coefficient() const;     // frame length = coefficient x bit rate / sampling rate
    quint8 paddingSize() const;     // bytes added by the padding bit
    quint8 vbrHeaderOffset() const; // from the frame's first byte
    quint16 frameLength() const;    // bytes, padding included; 0 without a sampling rate
};

struct MpegFirstFrame {
    bool found = false;
    qint32 position = 0; // of the frame's first byte within the block it was found in
    quint16 length = 0;  // bytes
    // The last header that passed the check; meaningful only when found.
    MpegFrameHeader header;
};

struct MpegVbrHeader {
    bool present = false;
    QByteArray kind; // "Xing" or "VBRI"
    qint32 frames = 0;
    qint32 bytes = 0;
    quint8 quality = 0;
};

class TMPEGaudio {
public:
    // Twice the longest frame (1729 bytes): a scan sees a whole candidate frame and the header
    // of the frame after it.
    static constexpr int BlockSize = 3458;
    static constexpr int ScanPositions = 1730; // candidate positions 0..1729 of a block

    // True when every file operation succeeded, which does not mean a frame was found. A
    // stream without VBR header also needs a file of at least BlockSize bytes (plus 128 with
    // an ID3v1 tag). Everything is reset afterwards unless a frame was found.
    bool ReadInfo(const QString& path);
    // The same over any closed random-access device, which is opened read-only and closed
    // again for each look.
    bool ReadInfo(QIODevice& device);

    quint16 BitRateKbps() const;    // kbit/s; from the VBR header when it counts frames
    double DurationSeconds() const; // 0 when no frame was found
    bool IsPlayable() const;

    void reset();

    const TID3v1& id3v1() const { return m_id3v1; }
    const TID3v2& id3v2() const { return m_id3v2; }
    qint64 fileLength() const { return m_fileLength; } // bytes
    const MpegFirstFrame& firstFrame() const { return m_frame; }
    const MpegVbrHeader& vbrHeader() const { return m_vbr; }

private:
    bool readFile(QIODevice& device);
    // `block` holds BlockSize bytes; what the file did not supply is zero.
    void ScanBlock(const quint8* block);
    void readVbrHeader(const quint8* block, int at);

    TID3v1 m_id3v1;
    TID3v2 m_id3v2;
    qint64 m_fileLength = 0;
    MpegFirstFrame m_frame;
    MpegVbrHeader m_vbr;
};
