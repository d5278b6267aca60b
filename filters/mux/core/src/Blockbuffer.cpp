/*
 * Keeps a ring of borrowed blocks and reads them byte by byte. addBlock stores a pointer, a size
 * and an owner at the write index, and consumeByte moves the read cursor, releasing a block once a
 * byte after its end is needed. peekByte moves a second cursor ahead without consuming anything.
 * The two header searches save that cursor and their scanner state in a Search, so a later call
 * carries on where the data ran out. The payload reads and releaseAll cancel both searches,
 * because consuming bytes moves the read cursor underneath them. The picture, GOP and audio-frame
 * counters persist across calls.
 */
#include "zentor/Blockbuffer.h"

#include <cmath>
#include <limits>
#include <utility>

namespace zentor {

namespace {

// Bit rates in kbit/s by bit rate index 1..14 (ISO/IEC 11172-3 and 13818-3 tables).
constexpr std::int32_t kMpeg1Kbps[3][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // Layer I
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // Layer II
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // Layer III
};
// Row 0 is picked for header layer code 3 (Layer I) and row 1 for the other layers.
constexpr std::int32_t kMpeg2Kbps[2][14] = {
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256}, // Layer I
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},      // Layers II and III
};
// Rows are indexed by the header's sampling index 0..2; the MPEG-2 rates are half the MPEG-1 ones.
constexpr double kMpeg1KHz[3] = {44.1, 48.0, 32.0};
constexpr double kMpeg2KHz[3] = {22.05, 24.0, 16.0};

} // namespace

// Every slot vector gets its kSlots entries here, so addBlock never allocates.
Blockbuffer::Blockbuffer(ReleaseCallback release)
    : m_blockData(kSlots, nullptr), m_blockSize(kSlots, 0), m_blockOwner(kSlots, nullptr),
      m_release(std::move(release)) {}

Blockbuffer::~Blockbuffer() {
    releaseAll();
}

int Blockbuffer::addBlock(const std::uint8_t* data, std::int32_t size, void* owner) {
    if (data == nullptr || size < 0)
        return 1;
    if (m_held == kSlots)
        return 1;
    // Written as a subtraction so the sum is never formed: with 2^31 - 10 bytes buffered, a
    // 20-byte block is refused. A zero-size block is stored and takes a slot until consumption
    // passes it.
    if (size > std::numeric_limits<std::int32_t>::max() - m_available)
        return 1;
    m_blockData[m_writeIndex] = data;
    m_blockSize[m_writeIndex] = size;
    m_blockOwner[m_writeIndex] = owner;
    // Only an empty ring moves the read cursor; otherwise it stays on the oldest held block.
    if (m_readIndex < 0) {
        m_readIndex = m_writeIndex;
        m_readPosition = 0;
    }
    // Held blocks fill the slots from the read index up to just before the write index, so with
    // fewer than kSlots held the slot just written was free.
    m_writeIndex = (m_writeIndex + 1) % kSlots;
    ++m_held;
    m_available += size;
    return 0;
}

void Blockbuffer::releaseSlot(std::int32_t index) {
    // The slot is cleared before the callback runs; a null owner or an empty callback only frees
    // the slot.
    void* owner = m_blockOwner[index];
    m_blockData[index] = nullptr;
    m_blockSize[index] = 0;
    m_blockOwner[index] = nullptr;
    --m_held;
    if (m_release && owner != nullptr)
        m_release(owner);
}

// m_held > 0 implies a valid read index, so the walk starts at the oldest held block.
void Blockbuffer::releaseAll() {
    while (m_held > 0) {
        releaseSlot(m_readIndex);
        m_readIndex = (m_readIndex + 1) % kSlots;
    }
    m_readIndex = -1;
    m_readPosition = 0;
    m_available = 0;
    // The peek cursor and saved searches point into blocks just released, so they are reset too.
    m_peekIndex = -1;
    m_peekPosition = 0;
    m_peekCount = 0;
    m_sequenceSearch.valid = false;
    m_audioSearch.valid = false;
}

// Only called while available > 0, so a block with an unread byte lies ahead of the cursor. A
// block is released when the byte after its last one is read.
std::uint8_t Blockbuffer::consumeByte() {
    // The loop also skips zero-size blocks. It needs available > 0, or it would walk on into freed
    // slots.
    while (m_readPosition >= m_blockSize[m_readIndex]) {
        releaseSlot(m_readIndex);
        m_readPosition = 0;
        m_readIndex = (m_readIndex + 1) % kSlots;
    }
    --m_available;
    return m_blockData[m_readIndex][m_readPosition++];
}

void Blockbuffer::startPeek() {
    m_peekIndex = m_readIndex;
    m_peekPosition = m_readPosition;
    m_peekCount = 0;
}

bool Blockbuffer::peekByte(std::uint8_t& byte) {
    // Bounded by the unconsumed count from the read cursor, so the peek never passes the last held
    // byte.
    if (m_peekCount >= m_available)
        return false;
    while (m_peekPosition >= m_blockSize[m_peekIndex]) {
        m_peekPosition = 0;
        m_peekIndex = (m_peekIndex + 1) % kSlots;
    }
    byte = m_blockData[m_peekIndex][m_peekPosition++];
    ++m_peekCount;
    return true;
}

void Blockbuffer::resumeSearch(Search& search) {
    if (!search.valid) {
        startPeek();
        search = Search{};
        search.valid = true;
        return;
    }
    // A saved cursor stays correct because addBlock only appends; newly added bytes raise
    // m_available and the resumed search runs on into them.
    m_peekIndex = search.index;
    m_peekPosition = search.position;
    m_peekCount = search.count;
}

void Blockbuffer::suspendSearch(Search& search) const {
    search.index = m_peekIndex;
    search.position = m_peekPosition;
    search.count = m_peekCount;
}

int Blockbuffer::findSequenceHeader(VideoSequenceInfo& info) {
    if (m_readIndex < 0)
        return -1;
    // A search that ran out of data goes on from where it stopped: the ring is not consumed
    // while a header is looked for, and rescanning every call would be quadratic.
    Search& search = m_sequenceSearch;
    resumeSearch(search);
    std::uint8_t byte = 0;
    while (peekByte(byte)) {
        // Phase 0 counts zeros, phase 1 checks the value after 00 00 01, and phases 2..9 store the
        // eight header bytes; phase 10 means done.
        if (search.phase == 0) {
            if (byte == 0x00) {
                ++search.zeros;
            } else {
                search.phase = byte == 0x01 && search.zeros >= 2 ? 1 : 0;
                search.zeros = 0;
            }
        } else if (search.phase == 1) {
            // The start code value; when it is not a sequence header it may open a zero run.
            search.phase = byte == 0xB3 ? 2 : 0;
            // A value of 0x00 opens the next run, so 00 00 01 00 00 01 B3 is still found.
            search.zeros = byte == 0x00 ? 1 : 0;
        } else {
            search.bytes[search.phase - 2] = byte;
            if (++search.phase == 10)
                break;
        }
    }
    if (search.phase != 10) {
        suspendSearch(search);
        return -1;
    }
    // Nothing was consumed, so the next call starts again at the read cursor and finds this same
    // header.
    search.valid = false;
    const std::uint8_t* s = search.bytes;
    // Example: bytes 16 00 F0 give 0x160 = 352 by 0x0F0 = 240. The bit rate is an 18-bit count of
    // 400 bit/s, and the VBV size a 10-bit count of 16384 bits.
    info.horizontalSize = s[0] << 4 | s[1] >> 4;
    info.verticalSize = (s[1] & 0x0F) << 8 | s[2];
    info.frameRateCode = s[3] & 0x0F;
    info.bitRate = 400 * (s[4] << 10 | s[5] << 2 | s[6] >> 6);
    info.vbvBufferSize = ((s[6] & 0x1F) << 5 | s[7] >> 3) * 16384;
    m_bitRate = info.bitRate;
    m_frameRateCode = info.frameRateCode;
    m_vbvSize = info.vbvBufferSize;
    return 0;
}

int Blockbuffer::findAudioHeader(AudioFrameInfo& info) {
    if (m_readIndex < 0)
        return -1;
    Search& search = m_audioSearch;
    resumeSearch(search);
    std::uint8_t* window = search.bytes; // the last three bytes read
    std::uint8_t byte = 0;
    while (peekByte(byte)) {
        window[0] = window[1];
        window[1] = window[2];
        window[2] = byte;
        // The first two bytes only fill the window; from the third on, each byte completes a
        // candidate.
        if (search.phase < 3 && ++search.phase < 3)
            continue;
        const std::uint8_t h1 = window[1];
        const std::uint8_t h2 = window[2];
        if (window[0] != 0xFF || (h1 & 0xF0) != 0xF0)
            continue;
        const int version = (h1 >> 3) & 1;
        const int layer = (h1 >> 1) & 3;
        const int bitrateIndex = h2 >> 4;
        const int samplingIndex = (h2 >> 2) & 3;
        if (layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || samplingIndex == 3)
            continue;
        search.valid = false;
        // Example: FF FD C4 is MPEG-1 (version bit 1) with layer code 2, bit rate index 12 and
        // sampling index 1. That gives 256 kbit/s and 48 kHz, so the frame length is 144 * 256 /
        // 48 = 768 bytes.
        const int kbps = version == 1 ? kMpeg1Kbps[3 - layer][bitrateIndex - 1]
                                      : kMpeg2Kbps[layer == 3 ? 0 : 1][bitrateIndex - 1];
        const double kHz = version == 1 ? kMpeg1KHz[samplingIndex] : kMpeg2KHz[samplingIndex];
        const int slotFactor = layer == 3 ? 12 : 144;
        info.version = version;
        info.layer = layer;
        info.bitrateIndex = bitrateIndex;
        info.samplingFrequencyIndex = samplingIndex;
        info.paddingBit = (h2 >> 1) & 1;
        info.samplingFrequency = kHz;
        info.samplesPerFrame = layer == 3 ? 384 : 1152;
        info.frameLength = slotFactor * kbps / kHz;
        info.frameLengthBytes = static_cast<std::int32_t>(std::floor(info.frameLength));
        info.bitRate = kbps * 1000;
        return 0;
    }
    suspendSearch(search);
    return -1;
}

bool Blockbuffer::readVideoPayload(std::uint8_t* destination, std::int32_t length,
                                   VideoScanResult& result, bool atEnd) {
    result = VideoScanResult{};
    // Refused before anything is consumed, so the caller can retry once more blocks have been
    // added.
    if (length < 0 || m_available - (atEnd ? 0 : kVideoLookAhead) < length)
        return false;
    // Consuming moves the read cursor, which would leave the saved peek cursors of both searches
    // stale.
    m_sequenceSearch.valid = false;
    m_audioSearch.valid = false;
    std::int32_t copied = 0;
    std::int32_t readAhead = 0;
    // The next byte of the scan: copied while inside the payload, read ahead after it.
    auto next = [&](std::uint8_t& byte) {
        if (copied < length) {
            byte = consumeByte();
            destination[copied++] = byte;
            return true;
        }
        if (readAhead == 0)
            startPeek();
        if (!peekByte(byte))
            return false;
        ++readAhead;
        return true;
    };

    while (copied < length) {
        std::uint8_t byte = consumeByte();
        destination[copied++] = byte;
        if (byte != 0x00)
            continue;
        int zeros = 1;
        for (;;) {
            // A zero run may run on for ever; past the payload it gets two bytes to end.
            if (copied >= length && readAhead >= 2) {
                result.complete = false;
                return true;
            }
            if (!next(byte)) {
                result.complete = false;
                return true;
            }
            if (byte != 0x00)
                break;
            ++zeros;
        }
        if (byte != 0x01 || zeros < 2)
            continue;
        std::uint8_t value = 0;
        if (!next(value)) {
            result.complete = false;
            return true;
        }
        if (value == 0xB8) {
            // The GOP base is the decode number the next picture will get.
            m_lastGopBase = m_pictureCounter + 1;
            // Set only when this GOP header comes before any picture of the payload and no earlier
            // GOP header was met in it.
            if (!result.gopMet && result.pictures == 0) {
                result.firstGopMet = true;
                result.firstGopBase = m_lastGopBase;
            }
            result.gopMet = true;
            result.lastGopBase = m_lastGopBase;
        } else if (value == 0x00) {
            std::uint8_t b1 = 0;
            std::uint8_t b2 = 0;
            if (!next(b1) || !next(b2)) {
                result.complete = false;
                return true;
            }
            // Counted only once both following bytes are in hand. The temporal reference is their
            // top 10 bits: 02 40 gives 8 + 1 = 9.
            ++m_pictureCounter;
            const std::int32_t temporalReference = b1 << 2 | b2 >> 6;
            if (result.pictures == 0) {
                result.firstPictureNumber = m_pictureCounter;
                result.firstTemporalReference = temporalReference;
            } else {
                result.lastPictureNumber = m_pictureCounter;
                result.lastTemporalReference = temporalReference;
            }
            ++result.pictures;
        }
    }
    return true;
}

bool Blockbuffer::readAudioPayload(std::uint8_t* destination, std::int32_t length,
                                   AudioScanResult& result, bool atEnd) {
    result = AudioScanResult{};
    if (length < 0 || m_available - (atEnd ? 0 : kAudioLookAhead) < length)
        return false;
    m_sequenceSearch.valid = false;
    m_audioSearch.valid = false;
    std::int32_t copied = 0;
    while (copied < length) {
        const std::uint8_t byte = consumeByte();
        destination[copied++] = byte;
        // The sync search only opens near the expected end of the current frame.
        if (m_bytesSinceSync + 2 < m_frameLength || byte != 0xFF) {
            ++m_bytesSinceSync;
            continue;
        }
        std::uint8_t second = 0;
        if (copied < length) {
            second = consumeByte();
            destination[copied++] = second;
        } else {
            startPeek();
            if (!peekByte(second)) {
                ++m_bytesSinceSync;
                break;
            }
        }
        if ((second & 0xF0) != 0xF0) {
            // The rejected pair counts as two bytes; a second byte of 0xFF is not checked again as
            // a sync start.
            m_bytesSinceSync += 2;
            continue;
        }
        m_bytesSinceSync = 0;
        ++m_audioFrameCounter;
        if (result.syncs == 0)
            result.firstFrame = m_audioFrameCounter;
        else
            result.lastFrame = m_audioFrameCounter;
        ++result.syncs;
    }
    return true;
}

} // namespace zentor
