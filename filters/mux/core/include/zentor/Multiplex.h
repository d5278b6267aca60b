#pragma once
// The program-stream multiplexer: interleaves one MPEG video and one MPEG audio elementary
// stream, fed as borrowed blocks, into fixed-size packs. No locks and no threads: the caller
// serialises every call, and the release callback runs inside the calls that consume input.
#include "zentor/Blockbuffer.h"
#include "zentor/MuxTrace.h"
#include "zentor/SystemTimeCode.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zentor {

enum class MuxMode : int {
    Mpeg1Sector = 1,    // MPEG-1 system stream; packet lengths fixed for 2324-byte packs
    Mpeg2PerStream = 2, // MPEG-2 program stream; one system header per stream
    Mpeg2Combined = 3,  // MPEG-2 program stream; one system header naming both streams
    EsToPes = 4,        // bare PES packets; the first pack of each stream is a system header
};

class Multiplex {
public:
    // Smallest pack that holds every layout's headers and a payload, also in a tail pack,
    // which keeps room for a padding packet header (6 bytes) and the end code (4): the MPEG-1
    // audio pack needs 45 bytes around its payload, so 45 + 10 + 1.
    static constexpr std::int32_t kMinPackSize = 56;
    // Largest pack whose PES packet length (pack size - 6 in the bare-PES layout) fits 16 bits.
    static constexpr std::int32_t kMaxPackSize = 65541;
    // Added to the computed time stamps, in 90 kHz ticks. The SCR starts at 9000; the DTS
    // offset lets a whole video buffer (46 KiB at the VCD rate, about 0.3 s) arrive before its
    // first picture is decoded, so no stamp comes earlier than the SCR of its pack. PTS - DTS
    // keeps 27000 ticks for the picture reordering.
    static constexpr std::uint32_t kDtsOffsetTicks = 9000 + 36000;
    static constexpr std::uint32_t kPtsOffsetTicks = 36000 + 36000;

    // muxRate in bit/s, packSize in bytes. With a pack size outside kMinPackSize..kMaxPackSize
    // or a mux rate below 1 the object makes no packs. trace is borrowed and may be null; it
    // must outlive the object.
    Multiplex(ReleaseCallback release, std::int32_t muxRate, std::int32_t packSize,
              TraceSink* trace = nullptr);
    ~Multiplex(); // releases every block still held
    Multiplex(const Multiplex&) = delete;
    Multiplex& operator=(const Multiplex&) = delete;

    Blockbuffer& videoBuffer() { return m_video; }
    Blockbuffer& audioBuffer() { return m_audio; }

    // bitRate in bit/s (recorded only), framePeriod in 100-ns units.
    void setVideoInfo(std::int32_t bitRate, double framePeriod);
    // No video system-header pack will be written and no sequence header is looked for.
    void markVideoHeaderDone() { m_videoHeaderPending = false; }
    void setAudioRate(double samplesPerSecond) { m_sampleRate = samplesPerSecond; }

    // 1 with a whole pack: pack points at the internal pack buffer, valid until the next call,
    // and length is the pack size. 0 when no pack is due or possible (pack null, length 0).
    // dropCount: video frames the source dropped; it moves the time stamps later.
    int makeVideoPack(bool audioEnded, const std::uint8_t*& pack, std::int32_t& length,
                      MuxMode mode, std::uint32_t dropCount);
    int makeAudioPack(bool videoEnded, const std::uint8_t*& pack, std::int32_t& length,
                      MuxMode mode, std::uint32_t dropCount);
    // Whether the stream has what its next pack (or system-header pack) needs buffered. A
    // caller that asks for packs only while every live stream can make one gets packs that
    // depend on the input bytes alone, not on how they were split or when they came.
    bool videoCanProduce(MuxMode mode);
    bool audioCanProduce(MuxMode mode);

    // At the end of both streams: a pack of the bytes left in the ring (fewer than a whole
    // payload), its packet shortened and the pack filled up with a padding packet. Time stamps
    // only when a picture or an audio frame begins in it. Same results as makeVideoPack.
    int makeVideoTailPack(const std::uint8_t*& pack, std::int32_t& length, MuxMode mode,
                          std::uint32_t dropCount);
    int makeAudioTailPack(const std::uint8_t*& pack, std::int32_t& length, MuxMode mode);
    // Puts the end code 00 00 01 B9 into the last four bytes of a finished pack when they are
    // padding or the zero tail of an MPEG-1 audio pack; false when the pack has no room.
    bool putEndCode(std::span<std::uint8_t> pack, MuxMode mode) const;
    // A pack holding only a padding packet and the end code, for a stream whose last pack had
    // no room for it.
    int makeEndPack(const std::uint8_t*& pack, std::int32_t& length, MuxMode mode);

    // Writes a whole system-header pack stamped with scr into the first pack-size bytes of
    // pack. false (nothing written) when pack is shorter, the mode is unknown or the object
    // makes no packs.
    bool createPackWithSystemHeader(std::span<std::uint8_t> pack, const SystemTimeCode& scr,
                                    std::int32_t muxRate, bool isVideo, MuxMode mode);

    // Gives back every block still buffered in both rings (flush, stop, end of stream); their
    // unread bytes are dropped. Stream state, counters and time values carry on.
    void releaseBuffered();

    bool valid() const { return m_valid; }
    std::int32_t packSize() const { return m_packSize; }
    std::int32_t muxRate() const { return m_muxRate; }
    bool videoHeaderPending() const { return m_videoHeaderPending; }
    bool audioHeaderPending() const { return m_audioHeaderPending; }
    const SystemTimeCode& scr() const { return m_scr; }
    const SystemTimeCode& videoPts() const { return m_videoPts; }
    const SystemTimeCode& videoDts() const { return m_videoDts; }
    const SystemTimeCode& audioPts() const { return m_audioPts; }
    std::int64_t bytesWritten() const { return m_bytesWritten; }
    std::int64_t packsWritten() const { return m_packsWritten; }
    std::int64_t audioPayloadWritten() const { return m_audioPayloadWritten; }
    double framePeriod() const { return m_framePeriod; } // in 100-ns units
    double sampleRate() const { return m_sampleRate; }   // in samples per second
    std::int32_t videoBitRate() const { return m_videoBitRate; }
    const VideoSequenceInfo& videoInfo() const { return m_videoInfo; }
    const AudioFrameInfo& audioInfo() const { return m_audioInfo; }

private:
    struct Layout {
        std::int32_t videoPayload;
        std::int32_t audioPayload;
        std::int32_t videoPayloadOffset;
        std::int32_t audioPayloadOffset;
        std::int32_t ptsOffset;
        std::int32_t dtsOffset;
    };

    Layout layoutOf(MuxMode mode) const;
    bool videoCanProduce(const Layout& layout);
    bool audioCanProduce(const Layout& layout);
    void takeAudioHeader(const AudioFrameInfo& info);
    // The pack header of the mode at the start of the pack buffer; its length in bytes.
    std::int32_t writePackHeader(MuxMode mode);
    void writeHeaders(MuxMode mode, bool isVideo);
    // Shortens the packet just written to `payload` bytes and fills the pack up to `end` with
    // a padding packet.
    void shortenPacket(MuxMode mode, const Layout& layout, bool isVideo, std::int32_t payload,
                       std::int32_t end);
    void stampVideo(const Layout& layout, std::uint32_t dropCount);
    void stampAudio(MuxMode mode, const Layout& layout, std::uint32_t dropCount);
    // Applies what a video payload met: the pictures and GOP headers that begin in it.
    void trackPictures(const VideoScanResult& scan, bool last);
    // Applies what an audio payload met: the frames that begin in it, counting the frame that
    // opens the stream, which the scanner never detects.
    void trackAudioFrames(const AudioScanResult& scan, bool opening, bool last);
    void nextScr();
    int emit(const std::uint8_t*& pack, std::int32_t& length);
    void writeTrace(TraceType type, int level, std::string_view message);

    Blockbuffer m_video;
    Blockbuffer m_audio;
    TraceSink* m_trace;
    bool m_valid;
    bool m_videoHeaderPending = true;
    bool m_audioHeaderPending = true;
    std::int32_t m_packSize;
    std::int32_t m_muxRate; // in bit/s
    std::vector<std::uint8_t> m_pack;
    SystemTimeCode m_scr{9000, 0};
    SystemTimeCode m_videoPts{kPtsOffsetTicks, 0};
    SystemTimeCode m_videoDts{kDtsOffsetTicks, 0};
    SystemTimeCode m_audioPts{kPtsOffsetTicks, 0};
    // 64-bit so that the SCR keeps growing past 2 GiB of output and wraps only with the clock.
    std::int64_t m_bytesWritten = 0;
    std::int64_t m_packsWritten = 0;
    std::int64_t m_audioPayloadWritten = 0;
    std::int32_t m_trackedDecodeNumber = 1; // 1-based decode number of the stamped picture
    std::int32_t m_trackedTemporalReference = 0;
    std::int32_t m_gopBase = 1; // decode number of the first picture of that picture's GOP
    std::int32_t m_trackedAudioFrame = 1;
    std::int32_t m_videoBitRate = 0;
    double m_framePeriod = 0.0; // in 100-ns units
    double m_sampleRate = 0.0;  // in samples per second
    VideoSequenceInfo m_videoInfo;
    AudioFrameInfo m_audioInfo;
};

} // namespace zentor
