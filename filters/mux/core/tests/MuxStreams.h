#pragma once
// Hand-built elementary streams, a pack parser and a feeding harness for the multiplexer tests.
#include "zentor/Multiplex.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace zentor::test {

using Bytes = std::vector<std::uint8_t>;

// One coded picture in decode order: type 'I', 'P' or 'B', its temporal reference, and its size
// in bytes from the first byte of its start code.
struct PictureSpec {
    char type;
    int temporalReference;
    int size;
};

struct VideoStream {
    struct Picture {
        std::size_t offset; // of the first byte of the picture start code
        int decodeNumber;   // 1-based
        int temporalReference;
        int gopBase; // decode number of the first picture of its GOP
    };
    Bytes bytes;
    std::vector<Picture> pictures;
};

// Sequence header (352 x 288, given frame rate code, 1150000 bit/s, VBV 20), then one GOP header
// before each group of pictures. Picture bodies hold no zero byte, so the only start codes are
// the ones written.
VideoStream buildVideo(const std::vector<std::vector<PictureSpec>>& gops, int frameRateCode = 3);
// Decode order I B B P B B P B B, pictures of 300..5000 bytes from a fixed series.
VideoStream buildTypicalVideo(int gopCount, unsigned seed = 1);

struct AudioStream {
    Bytes bytes;
    std::vector<std::size_t> frameOffsets;
};

// MPEG-1 Layer II frames; at 44.1 kHz every other frame is padded. Frame bodies hold no 0xFF.
AudioStream buildAudio(int frames, int kbps = 192, int sampleRateHz = 48000);
// The 4-byte header of an MPEG-1 Layer II frame.
Bytes layer2Header(int kbps, int sampleRateHz, bool padded);

// 33-bit time stamp decoding; -1 when a marker bit is wrong.
std::int64_t decodeTimeStamp(const std::uint8_t* p);
std::int64_t decodeMpeg2Scr(const std::uint8_t* p);

struct ParsedPack {
    enum Kind { SystemHeader, Video, Audio, Other } kind = Other;
    std::int64_t scr = -1;
    std::int64_t pts = -1;
    std::int64_t dts = -1;
    std::uint32_t muxRate = 0; // in units of 50 bytes/s
    std::size_t payloadOffset = 0;
    std::size_t payloadSize = 0;
    std::string error; // empty when every fixed field of the layout is right
};
ParsedPack parsePack(const Bytes& pack, MuxMode mode);

// Feeds blocks, runs the filter's pack loop and records what comes out and what is released.
class Harness {
public:
    struct Block {
        bool video;
        std::size_t begin; // stream offsets in bytes
        std::size_t end;
        std::size_t sequence; // order of adding, over both streams
        int releases = 0;
        long releasedDuringCall = -1; // index of the make call that released it
    };
    struct Output {
        Bytes bytes;
        bool fromVideoCall;
        long call;
        std::size_t payloadEnd = 0; // stream offset after this pack's payload
        bool anyEnded = false;      // made while either stream was marked ended
    };

    explicit Harness(MuxMode mode, std::int32_t packSize = 2324, std::int32_t muxRate = 1411200,
                     TraceSink* trace = nullptr);

    // Adds bytes [begin, end) of the stream; result of addBlock.
    int addVideo(const Bytes& stream, std::size_t begin, std::size_t end);
    int addAudio(const Bytes& stream, std::size_t begin, std::size_t end);
    // One make call each; true when that call gave a pack.
    bool videoCall(bool audioEnded, std::uint32_t dropCount = 0);
    bool audioCall(bool videoEnded, std::uint32_t dropCount = 0);
    // The filter's loop: video then audio while either gives a pack.
    void pump(bool videoEnded, bool audioEnded, std::uint32_t dropCount = 0);
    // Both streams fed in blocks of the given sizes (cycled), alternately, pumping after each
    // block as the filter does; then both end and the loop runs dry.
    void feedAll(const Bytes& video, const Bytes& audio, const std::vector<std::size_t>& sizes);

    // Empty when every block was released exactly once, in order, and never before its last
    // byte went into a pack.
    std::string releaseProblems() const;
    std::vector<ParsedPack> parsed() const;
    Bytes payloadOf(bool video) const; // ordinary packs' payloads in order

    // Declared before the multiplexer, which releases into them when it is destroyed.
    std::deque<Block> blocks;
    std::vector<const Block*> releaseOrder;
    std::vector<Output> outputs;
    MuxMode mode;
    std::unique_ptr<Multiplex> mux;
    long calls = 0;
    long currentCall = -1; // -1 outside the make calls
    int refused = 0;       // blocks addBlock refused
    std::size_t videoAdded = 0;
    std::size_t audioAdded = 0;

private:
    int add(bool video, const Bytes& stream, std::size_t begin, std::size_t end);
    bool m_pumpEnded = false;
    std::size_t m_videoPayloadEnd = 0;
    std::size_t m_audioPayloadEnd = 0;
};

class RecordingTrace : public TraceSink {
public:
    struct Line {
        TraceType type;
        int level;
        std::string text;
    };
    void traceLog(TraceType type, int level, std::string_view message) override {
        lines.push_back({type, level, std::string(message)});
    }
    bool contains(std::string_view text) const;
    std::vector<Line> lines;
};

} // namespace zentor::test
