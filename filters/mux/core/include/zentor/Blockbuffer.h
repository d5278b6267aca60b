#pragma once
// The input ring of one elementary stream. Blocks are borrowed, not copied: the ring points
// into the caller's memory and hands each block's owner token back through the release
// callback once every byte of it has been consumed (or when the ring is emptied).
#include <cstdint>
#include <functional>
#include <vector>

namespace zentor {

// Called with the owner token of a block the ring no longer needs; runs synchronously on the
// thread that drives the multiplexer, never from addBlock. It must not throw and must not call
// back into the multiplexer.
using ReleaseCallback = std::function<void(void* owner)>;

struct VideoSequenceInfo {
    std::int32_t verticalSize = 0;
    std::int32_t horizontalSize = 0;
    std::int32_t frameRateCode = 0;
    std::int32_t bitRate = 0;       // in bit/s
    std::int32_t vbvBufferSize = 0; // in bits
};

struct AudioFrameInfo {
    std::int32_t bitrateIndex = 0;
    std::int32_t samplingFrequencyIndex = 0;
    std::int32_t layer = 0; // header code: 3 = Layer I, 2 = Layer II, 1 = Layer III
    std::int32_t paddingBit = 0;
    std::int32_t frameLengthBytes = 0; // without padding
    double frameLength = 0.0;          // in bytes, before truncation
    double samplingFrequency = 0.0;    // in kHz
    std::int32_t samplesPerFrame = 0;
    std::int32_t version = 0; // 1 = MPEG-1, 0 = MPEG-2 low sampling frequencies
    std::int32_t bitRate = 0; // in bit/s
};

// What one video payload copy met. Picture numbers are decode numbers counted from 1 over the
// whole stream.
struct VideoScanResult {
    bool complete = true;      // false: a zero run needed a third byte of look-ahead; scan stopped
    std::int32_t pictures = 0; // picture start codes whose first byte lies in the payload
    std::int32_t firstPictureNumber = 0;
    std::int32_t firstTemporalReference = 0;
    std::int32_t lastPictureNumber = 0; // valid when pictures >= 2
    std::int32_t lastTemporalReference = 0;
    bool gopMet = false;
    std::int32_t lastGopBase = 0; // decode number of the first picture of the last GOP met
    bool firstGopMet = false;     // a GOP header came before any picture of the payload
    std::int32_t firstGopBase = 0;
};

// Audio frame numbers: the frame that opens the stream is 0 and is never detected.
struct AudioScanResult {
    std::int32_t syncs = 0;
    std::int32_t firstFrame = 0;
    std::int32_t lastFrame = 0; // valid when syncs >= 2
};

class Blockbuffer {
public:
    static constexpr std::int32_t kSlots = 10000;
    // Bytes beyond a payload that the scanners may read ahead without consuming.
    static constexpr std::int32_t kVideoLookAhead = 6;
    static constexpr std::int32_t kAudioLookAhead = 2;

    explicit Blockbuffer(ReleaseCallback release);
    ~Blockbuffer(); // releases every block still held
    Blockbuffer(const Blockbuffer&) = delete;
    Blockbuffer& operator=(const Blockbuffer&) = delete;

    // Borrows size bytes at data until they are consumed; owner goes to the release callback
    // (a null owner is never released). 0 when stored, 1 when refused: null data, a negative
    // size, a full ring or more than 2^31 - 1 bytes buffered. A refused block stays the
    // caller's.
    int addBlock(const std::uint8_t* data, std::int32_t size, void* owner);
    // Releases every block still held, consumed or not, and empties the ring; the scanner
    // counters carry on.
    void releaseAll();

    std::int32_t available() const { return m_available; } // bytes added and not yet consumed
    std::int32_t blocksHeld() const { return m_held; }

    // Look-aheads: they read from the read cursor without consuming. 0 on success, -1 when the
    // header is not (yet) in the buffer; nothing changes then.
    int findSequenceHeader(VideoSequenceInfo& info);
    // Takes the first 0xFF 0xFx pair that starts a usable header (layer, bit rate index 1..14,
    // sampling index 0..2); other pairs are passed over, their sizes cannot be computed.
    int findAudioHeader(AudioFrameInfo& info);

    // Copy length bytes to destination, consuming them while scanning for start codes (video)
    // or frame syncs (audio). false, with nothing consumed, when fewer than length plus the
    // look-ahead margin are available. atEnd: the stream has ended and no byte will follow what
    // is buffered, so the margin is not needed (a scan that would read past the end stops there).
    bool readVideoPayload(std::uint8_t* destination, std::int32_t length, VideoScanResult& result,
                          bool atEnd = false);
    bool readAudioPayload(std::uint8_t* destination, std::int32_t length, AudioScanResult& result,
                          bool atEnd = false);

    void setFrameLength(std::int32_t bytes) { m_frameLength = bytes; }
    std::int32_t frameLength() const { return m_frameLength; }
    std::int32_t pictureCounter() const { return m_pictureCounter; }
    std::int32_t lastGopBase() const { return m_lastGopBase; }
    std::int32_t audioFrameCounter() const { return m_audioFrameCounter; }
    std::int32_t bitRate() const { return m_bitRate; }
    std::int32_t frameRateCode() const { return m_frameRateCode; }
    std::int32_t vbvSize() const { return m_vbvSize; }

private:
    // A header look-ahead stopped where the data ran out: peek cursor and scanner state.
    struct Search {
        bool valid = false;
        std::int32_t index = 0;
        std::int32_t position = 0;
        std::int32_t count = 0;
        int phase = 0;
        int zeros = 0;
        std::uint8_t bytes[8] = {};
    };

    std::uint8_t consumeByte();
    void resumeSearch(Search& search);
    void suspendSearch(Search& search) const;
    void startPeek();
    bool peekByte(std::uint8_t& byte);
    void releaseSlot(std::int32_t index);

    // One entry per ring slot.
    std::vector<const std::uint8_t*> m_blockData;
    std::vector<std::int32_t> m_blockSize; // in bytes
    std::vector<void*> m_blockOwner;
    ReleaseCallback m_release;
    std::int32_t m_writeIndex = 0;
    std::int32_t m_readIndex = -1; // -1: no block to read
    std::int32_t m_readPosition = 0;
    std::int32_t m_available = 0;
    std::int32_t m_held = 0;
    std::int32_t m_peekIndex = -1;
    std::int32_t m_peekPosition = 0;
    std::int32_t m_peekCount = 0;

    Search m_sequenceSearch;
    Search m_audioSearch;

    std::int32_t m_pictureCounter = 0;
    std::int32_t m_lastGopBase = 0;
    std::int32_t m_audioFrameCounter = 0;
    std::int32_t m_frameLength = 0; // in bytes
    std::int64_t m_bytesSinceSync = 0;
    std::int32_t m_bitRate = 0;
    std::int32_t m_frameRateCode = 0;
    std::int32_t m_vbvSize = 0;
};

} // namespace zentor
