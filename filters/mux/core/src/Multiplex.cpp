#include "zentor/Multiplex.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace zentor {

namespace {

constexpr SystemTimeCode kDtsOffset{Multiplex::kDtsOffsetTicks, 0};
constexpr SystemTimeCode kPtsOffset{Multiplex::kPtsOffsetTicks, 0};
constexpr std::int32_t kPaddingHeader = 6; // start code and length of a padding packet
constexpr std::int32_t kEndCodeSize = 4;
constexpr std::int32_t kMpeg1AudioTail = 20; // zero bytes after the packet of an MPEG-1 audio pack
constexpr std::uint8_t kVideoStream = 0xE0;
constexpr std::uint8_t kAudioStream = 0xC0;
constexpr std::uint8_t kPaddingStream = 0xBE;

// Time arithmetic is done in extended precision and truncated toward zero; only the low 32
// bits are kept, so the clock wraps after 2^32 ticks. A value that is not finite (no frame
// period or sample rate yet) counts as 0.
std::uint32_t clockTicks(long double x) {
    if (!std::isfinite(x))
        return 0;
    constexpr long double kWrap = 4294967296.0L;
    long double t = std::fmod(std::trunc(x), kWrap);
    if (t < 0)
        t += kWrap;
    return static_cast<std::uint32_t>(t);
}

void put16(std::uint8_t* p, std::int32_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 8);
    p[1] = static_cast<std::uint8_t>(value);
}

std::int32_t get16(const std::uint8_t* p) {
    return p[0] << 8 | p[1];
}

void putStartCode(std::uint8_t* p, std::uint8_t code) {
    p[0] = 0x00;
    p[1] = 0x00;
    p[2] = 0x01;
    p[3] = code;
}

// Mux rate and rate bound in units of 50 bytes/s, MPEG-1 form (also every system header's
// rate bound): marker bits around 22 bits.
void putMpeg1Rate(std::uint8_t* p, std::int32_t muxRate) {
    const std::uint32_t r = static_cast<std::uint32_t>(muxRate) / 400;
    p[0] = static_cast<std::uint8_t>(0x80 | r >> 15);
    p[1] = static_cast<std::uint8_t>(r >> 7);
    p[2] = static_cast<std::uint8_t>(r << 1 | 1);
}

void putMpeg2Rate(std::uint8_t* p, std::int32_t muxRate) {
    const std::uint32_t r = static_cast<std::uint32_t>(muxRate) / 400;
    p[0] = static_cast<std::uint8_t>(r >> 14);
    p[1] = static_cast<std::uint8_t>(r >> 6);
    p[2] = static_cast<std::uint8_t>(r << 2 | 3);
}

bool knownMode(MuxMode mode) {
    const int m = static_cast<int>(mode);
    return m >= 1 && m <= 4;
}

// Frames per second by frame rate code 1..8; 0 for the codes without a rate.
double frameRateOf(std::int32_t code) {
    static constexpr double kRates[9] = {0.0,  24000.0 / 1001.0, 24.0, 25.0, 30000.0 / 1001.0, 30.0,
                                         50.0, 60000.0 / 1001.0, 60.0};
    return code >= 1 && code <= 8 ? kRates[code] : 0.0;
}

} // namespace

Multiplex::Multiplex(ReleaseCallback release, std::int32_t muxRate, std::int32_t packSize,
                     TraceSink* trace)
    : m_video(release), m_audio(std::move(release)), m_trace(trace),
      m_valid(packSize >= kMinPackSize && packSize <= kMaxPackSize && muxRate > 0),
      m_packSize(packSize), m_muxRate(muxRate),
      m_pack(m_valid ? static_cast<std::size_t>(packSize) : 0) {
    writeTrace(TraceType::Trace, 0, "MuxRate: " + std::to_string(muxRate));
    // Clock ticks one pack lasts.
    const std::int64_t ticks =
        muxRate > 0 ? static_cast<std::int64_t>(packSize) * 8 * 90000 / muxRate : 0;
    writeTrace(TraceType::Trace, 0, "Sectorfaktor: " + std::to_string(ticks));
}

Multiplex::~Multiplex() {
    releaseBuffered();
}

void Multiplex::releaseBuffered() {
    m_video.releaseAll();
    m_audio.releaseAll();
}

void Multiplex::writeTrace(TraceType type, int level, std::string_view message) {
    if (m_trace != nullptr)
        m_trace->traceLog(type, level, message);
}

void Multiplex::setVideoInfo(std::int32_t bitRate, double framePeriod) {
    m_videoBitRate = bitRate;
    m_framePeriod = framePeriod;
}

Multiplex::Layout Multiplex::layoutOf(MuxMode mode) const {
    const std::int32_t ps = m_packSize;
    switch (mode) {
    case MuxMode::Mpeg1Sector:
        return {ps - 30, ps - 45, 30, 25, 20, 25};
    case MuxMode::EsToPes:
        return {ps - 19, ps - 19, 19, 19, 9, 14};
    default:
        return {ps - 33, ps - 33, 33, 33, 23, 28};
    }
}

// A stream that has ended stops holding the other one back once it cannot make another pack.
// This counts the look-ahead margin (a stream with a payload's worth but not the margin can
// make no pack either) and a header that never came.
bool Multiplex::videoCanProduce(const Layout& layout) {
    if (m_videoHeaderPending) {
        VideoSequenceInfo info;
        return m_video.findSequenceHeader(info) == 0;
    }
    return m_video.available() - Blockbuffer::kVideoLookAhead >= layout.videoPayload;
}

bool Multiplex::audioCanProduce(const Layout& layout) {
    if (m_audioHeaderPending) {
        AudioFrameInfo info;
        return m_audio.findAudioHeader(info) == 0;
    }
    return m_audio.available() - Blockbuffer::kAudioLookAhead >= layout.audioPayload;
}

bool Multiplex::videoCanProduce(MuxMode mode) {
    return m_valid && knownMode(mode) && videoCanProduce(layoutOf(mode));
}

bool Multiplex::audioCanProduce(MuxMode mode) {
    return m_valid && knownMode(mode) && audioCanProduce(layoutOf(mode));
}

void Multiplex::takeAudioHeader(const AudioFrameInfo& info) {
    m_audioInfo = info;
    m_sampleRate = 1000.0 * info.samplingFrequency;
    writeTrace(TraceType::Trace, 0,
               "Samples per Second: " +
                   std::to_string(static_cast<std::int32_t>(std::floor(m_sampleRate + 0.5))));
    m_audio.setFrameLength(info.frameLengthBytes);
}

void Multiplex::nextScr() {
    const long double x = static_cast<long double>(m_bytesWritten + 10) * 8 * 90000 /
                              static_cast<long double>(static_cast<std::uint32_t>(m_muxRate)) +
                          9000;
    m_scr.set(clockTicks(x), 0);
    m_bytesWritten += m_packSize;
}

int Multiplex::emit(const std::uint8_t*& pack, std::int32_t& length) {
    ++m_packsWritten;
    pack = m_pack.data();
    length = m_packSize;
    return 1;
}

std::int32_t Multiplex::writePackHeader(MuxMode mode) {
    std::uint8_t* p = m_pack.data();
    switch (mode) {
    case MuxMode::Mpeg1Sector:
        putStartCode(p, 0xBA);
        m_scr.writeTimeStamp(p + 4, 0x20);
        putMpeg1Rate(p + 9, m_muxRate);
        return 12;
    case MuxMode::Mpeg2PerStream:
    case MuxMode::Mpeg2Combined:
        putStartCode(p, 0xBA);
        m_scr.writeMpeg2Scr(p + 4);
        putMpeg2Rate(p + 10, m_muxRate);
        p[13] = 0x00;
        return 14;
    case MuxMode::EsToPes:
        break;
    }
    return 0;
}

void Multiplex::writeHeaders(MuxMode mode, bool isVideo) {
    std::uint8_t* p = m_pack.data();
    const std::uint8_t stream = isVideo ? kVideoStream : kAudioStream;
    writePackHeader(mode);
    switch (mode) {
    case MuxMode::Mpeg1Sector:
        putStartCode(p + 12, stream);
        // Constants that fit a 2324-byte pack; other sizes get them unchanged.
        put16(p + 16, isVideo ? 2306 : 2286);
        // STD buffer: video scale 1 (1024 bytes) size 46, audio scale 0 (128 bytes) size 32.
        p[18] = isVideo ? 0x60 : 0x40;
        p[19] = isVideo ? 0x2E : 0x20;
        break;
    case MuxMode::Mpeg2PerStream:
    case MuxMode::Mpeg2Combined:
        putStartCode(p + 14, stream);
        put16(p + 18, m_packSize - 20);
        p[20] = 0x80;
        p[21] = 0xC0; // PTS and DTS present
        p[22] = 0x0A; // header data length
        break;
    case MuxMode::EsToPes:
        putStartCode(p, stream);
        put16(p + 4, m_packSize - 6);
        p[6] = 0x80;
        p[7] = 0xC0;
        p[8] = 0x0A;
        break;
    }
}

bool Multiplex::createPackWithSystemHeader(std::span<std::uint8_t> pack, const SystemTimeCode& scr,
                                           std::int32_t muxRate, bool isVideo, MuxMode mode) {
    if (!m_valid || !knownMode(mode) || pack.size() < static_cast<std::size_t>(m_packSize))
        return false;
    const std::int32_t ps = m_packSize;
    std::uint8_t* p = pack.data();
    if (mode == MuxMode::Mpeg1Sector) {
        putStartCode(p, 0xBA);
        scr.writeTimeStamp(p + 4, 0x20);
        putMpeg1Rate(p + 9, muxRate);
        putStartCode(p + 12, 0xBB);
        put16(p + 16, 9);
        putMpeg1Rate(p + 18, muxRate);
        p[21] = isVideo ? 0x01 : 0x05; // audio bound, CSPS
        p[22] = isVideo ? 0xE1 : 0xE0; // locks, video bound
        p[23] = 0xFF;
        p[24] = isVideo ? kVideoStream : kAudioStream;
        p[25] = isVideo ? 0xE0 : 0xC0;
        p[26] = isVideo ? 0x2E : 0x20;
        putStartCode(p + 27, kPaddingStream);
        put16(p + 31, ps - 33);
        p[33] = 0x0F;
        std::fill(p + 34, p + ps, 0xFF);
        return true;
    }
    if (mode == MuxMode::EsToPes)
        writeTrace(TraceType::Error, 0, "createPackWithSystemHeader() called for es to pes.");
    putStartCode(p, 0xBA);
    scr.writeMpeg2Scr(p + 4);
    putMpeg2Rate(p + 10, muxRate);
    p[13] = 0x00;
    putStartCode(p + 14, 0xBB);
    putMpeg1Rate(p + 20, muxRate);
    p[25] = 0x7F;
    std::int32_t padding = 0;
    if (mode == MuxMode::Mpeg2Combined) {
        put16(p + 18, 12);
        p[23] = 0x05;
        p[24] = 0xE1;
        const std::uint8_t entries[6] = {kAudioStream, 0xDF, 0xFF, kVideoStream, 0xFF, 0xFF};
        std::copy(entries, entries + 6, p + 26);
        padding = 32;
    } else {
        put16(p + 18, 9);
        p[23] = isVideo ? 0x01 : 0x05;
        p[24] = isVideo ? 0xE1 : 0xE0;
        p[26] = isVideo ? kVideoStream : kAudioStream;
        p[27] = isVideo ? 0xFF : 0xDF;
        p[28] = 0xFF;
        padding = 29;
    }
    putStartCode(p + padding, kPaddingStream);
    put16(p + padding + 4, ps - padding - 6);
    std::fill(p + padding + 6, p + ps, 0xFF);
    return true;
}

// A packet in which nothing begins carries no time stamp: the stamp bytes become stuffing
// (0xFF before the MPEG-1 buffer field, or header stuffing in the MPEG-2 forms), so the
// payload stays where the layout puts it.
namespace {
void unstamp(std::uint8_t* p, MuxMode mode, bool isVideo) {
    if (mode == MuxMode::Mpeg1Sector) {
        const std::int32_t stamps = isVideo ? 10 : 5;
        const std::uint8_t std0 = p[18];
        const std::uint8_t std1 = p[19];
        std::fill(p + 18, p + 18 + stamps - 1, 0xFF);
        p[18 + stamps - 1] = std0;
        p[18 + stamps] = std1;
        p[18 + stamps + 1] = 0x0F;
        return;
    }
    const std::int32_t flags = mode == MuxMode::EsToPes ? 6 : 20;
    p[flags + 1] = 0x00;
    std::fill(p + flags + 3, p + flags + 13, 0xFF);
}
} // namespace

int Multiplex::makeVideoPack(bool audioEnded, const std::uint8_t*& pack, std::int32_t& length,
                             MuxMode mode, std::uint32_t dropCount) {
    pack = nullptr;
    length = 0;
    if (!m_valid || !knownMode(mode))
        return 0;
    const Layout layout = layoutOf(mode);

    if (m_videoHeaderPending) {
        VideoSequenceInfo sequence;
        if (m_video.findSequenceHeader(sequence) != 0)
            return 0;
        if (mode == MuxMode::Mpeg2Combined) {
            AudioFrameInfo audio;
            if (m_audio.findAudioHeader(audio) != 0)
                return 0;
            takeAudioHeader(audio);
            m_audioHeaderPending = false;
        }
        m_videoInfo = sequence;
        m_videoBitRate = sequence.bitRate;
        // Frame rate codes without a rate keep the frame period already set.
        if (const double rate = frameRateOf(sequence.frameRateCode); rate > 0.0)
            m_framePeriod = 1e7 / rate;
        m_videoHeaderPending = false;
        createPackWithSystemHeader(m_pack, m_scr, m_muxRate, true, mode);
        m_bytesWritten += m_packSize;
        return emit(pack, length);
    }

    const bool audioExhausted = audioEnded && !audioCanProduce(layout);
    if (audioExhausted && mode != MuxMode::EsToPes)
        writeTrace(TraceType::Trace, 2, "No More Audio");
    // The stream with the smaller last time stamp goes next; on a tie video goes first.
    if (!audioExhausted && m_audioPts.isLessThan(m_videoDts))
        return 0;
    if (m_video.available() - Blockbuffer::kVideoLookAhead < layout.videoPayload) {
        writeTrace(TraceType::Trace, 2, "Video No Data");
        return 0;
    }

    VideoScanResult scan;
    m_video.readVideoPayload(m_pack.data() + layout.videoPayloadOffset, layout.videoPayload, scan);
    trackPictures(scan, false);

    nextScr();
    writeHeaders(mode, true);
    // The stamps keep scheduling the streams, but only a packet in which a picture begins may
    // carry them: a demultiplexer gives a packet's stamps to the first picture that begins after
    // them, so a repeated stamp would be handed to the next picture as well.
    stampVideo(layout, dropCount);
    if (scan.pictures == 0)
        unstamp(m_pack.data(), mode, true);

    trackPictures(scan, true);
    return emit(pack, length);
}

int Multiplex::makeAudioPack(bool videoEnded, const std::uint8_t*& pack, std::int32_t& length,
                             MuxMode mode, std::uint32_t dropCount) {
    pack = nullptr;
    length = 0;
    if (!m_valid || !knownMode(mode))
        return 0;
    const Layout layout = layoutOf(mode);

    if (m_audioHeaderPending) {
        // In the combined layout the video's system header names both streams.
        if (mode == MuxMode::Mpeg2Combined && m_videoHeaderPending)
            return 0;
        AudioFrameInfo audio;
        if (m_audio.findAudioHeader(audio) != 0)
            return 0;
        takeAudioHeader(audio);
        createPackWithSystemHeader(m_pack, m_scr, m_muxRate, false, mode);
        m_bytesWritten += m_packSize;
        m_audioHeaderPending = false;
        return emit(pack, length);
    }

    if (videoEnded && mode != MuxMode::EsToPes)
        writeTrace(TraceType::Trace, 2, "No More Video");
    const bool videoExhausted = videoEnded && !videoCanProduce(layout);
    if (!videoExhausted && m_audioPts.isGreaterOrEqual(m_videoDts))
        return 0;
    if (m_audio.available() - Blockbuffer::kAudioLookAhead < layout.audioPayload) {
        writeTrace(TraceType::Trace, 2, "Audio No Data");
        return 0;
    }

    const bool opening = m_audioPayloadWritten == 0;
    AudioScanResult scan;
    m_audio.readAudioPayload(m_pack.data() + layout.audioPayloadOffset, layout.audioPayload, scan);
    trackAudioFrames(scan, opening, false);

    nextScr();
    writeHeaders(mode, false);
    stampAudio(mode, layout, dropCount);
    if (scan.syncs == 0 && !opening)
        unstamp(m_pack.data(), mode, false);

    trackAudioFrames(scan, opening, true);
    if (mode == MuxMode::Mpeg1Sector)
        std::fill(m_pack.end() - kMpeg1AudioTail, m_pack.end(), 0x00);
    m_audioPayloadWritten += layout.audioPayload;
    return emit(pack, length);
}

// Before the stamps (last false): the first picture that begins in the payload, and the GOP it
// opens. After them: later pictures and GOP headers of the payload describe the packs that follow.
void Multiplex::trackPictures(const VideoScanResult& scan, bool last) {
    if (!last) {
        if (scan.pictures > 0) {
            m_trackedDecodeNumber = scan.firstPictureNumber;
            m_trackedTemporalReference = scan.firstTemporalReference;
        }
        // Also when the scan stopped early in a zero run at the payload's end: the GOP and the
        // picture it met before are known, and the stamps must count from that GOP.
        if (scan.firstGopMet && scan.pictures > 0)
            m_gopBase = scan.firstGopBase;
        return;
    }
    if (scan.pictures >= 2) {
        m_trackedDecodeNumber = scan.lastPictureNumber;
        m_trackedTemporalReference = scan.lastTemporalReference;
    }
    if (scan.gopMet)
        m_gopBase = scan.lastGopBase;
}

// Tracked audio frames are numbered from 1 for the frame that opens the stream, so the frame
// the scanner detects as k (it never sees the opening one) is k + 1, and (f - 1) x 1152 / F is
// the time of the first frame that begins in the packet.
void Multiplex::trackAudioFrames(const AudioScanResult& scan, bool opening, bool last) {
    const std::int32_t starts = scan.syncs + (opening ? 1 : 0);
    if (!last) {
        if (starts > 0)
            m_trackedAudioFrame = (opening ? 0 : scan.firstFrame) + 1;
    } else if (starts >= 2) {
        m_trackedAudioFrame = (scan.syncs >= 2 ? scan.lastFrame : scan.firstFrame) + 1;
    }
}

void Multiplex::stampVideo(const Layout& layout, std::uint32_t dropCount) {
    const long double d = dropCount;
    const long double period = m_framePeriod;
    const long double pts =
        (d + m_gopBase + m_trackedTemporalReference - 1) * 90000 * period * 1e-7L + 0.5L;
    const long double dts = (d + m_trackedDecodeNumber - 1) * 90000 * period * 1e-7L + 0.5L;
    m_videoPts.set(clockTicks(pts), 0);
    m_videoPts.add(kPtsOffset);
    m_videoDts.set(clockTicks(dts), 0);
    m_videoDts.add(kDtsOffset);
    m_videoPts.writeTimeStamp(m_pack.data() + layout.ptsOffset, 0x30);
    m_videoDts.writeTimeStamp(m_pack.data() + layout.dtsOffset, 0x10);
}

void Multiplex::stampAudio(MuxMode mode, const Layout& layout, std::uint32_t dropCount) {
    // 1152 samples per frame whatever the layer.
    const long double pts = static_cast<long double>(m_trackedAudioFrame - 1) * 90000 * 1152 /
                                static_cast<long double>(m_sampleRate) +
                            1.0L +
                            static_cast<long double>(dropCount) * 90000 *
                                static_cast<long double>(m_framePeriod) * 1e-7L;
    m_audioPts.set(clockTicks(pts), 0);
    m_audioPts.add(kPtsOffset);
    if (mode == MuxMode::Mpeg1Sector) {
        m_audioPts.writeTimeStamp(m_pack.data() + layout.ptsOffset, 0x20);
    } else {
        m_audioPts.writeTimeStamp(m_pack.data() + layout.ptsOffset, 0x30);
        m_audioPts.writeTimeStamp(m_pack.data() + layout.dtsOffset, 0x10);
    }
}


void Multiplex::shortenPacket(MuxMode mode, const Layout& layout, bool isVideo,
                              std::int32_t payload, std::int32_t end) {
    std::uint8_t* p = m_pack.data();
    const std::int32_t offset = isVideo ? layout.videoPayloadOffset : layout.audioPayloadOffset;
    const std::int32_t lengthField =
        mode == MuxMode::Mpeg1Sector ? 16 : (mode == MuxMode::EsToPes ? 4 : 18);
    put16(p + lengthField, offset - (lengthField + 2) + payload);
    const std::int32_t padding = offset + payload;
    putStartCode(p + padding, kPaddingStream);
    put16(p + padding + 4, end - padding - kPaddingHeader);
    std::fill(p + padding + kPaddingHeader, p + end, 0xFF);
}

int Multiplex::makeVideoTailPack(const std::uint8_t*& pack, std::int32_t& length, MuxMode mode,
                                 std::uint32_t dropCount) {
    pack = nullptr;
    length = 0;
    if (!m_valid || !knownMode(mode) || m_videoHeaderPending)
        return 0;
    const Layout layout = layoutOf(mode);
    // Room for a padding packet and the end code, whichever pack turns out to be the last.
    const std::int32_t n =
        std::min(m_video.available(), layout.videoPayload - kPaddingHeader - kEndCodeSize);
    if (n <= 0)
        return 0;
    VideoScanResult scan;
    m_video.readVideoPayload(m_pack.data() + layout.videoPayloadOffset, n, scan, true);
    trackPictures(scan, false);
    nextScr();
    writeHeaders(mode, true);
    if (scan.pictures > 0)
        stampVideo(layout, dropCount);
    else
        unstamp(m_pack.data(), mode, true);
    shortenPacket(mode, layout, true, n, m_packSize);
    trackPictures(scan, true);
    return emit(pack, length);
}

int Multiplex::makeAudioTailPack(const std::uint8_t*& pack, std::int32_t& length, MuxMode mode) {
    pack = nullptr;
    length = 0;
    if (!m_valid || !knownMode(mode) || m_audioHeaderPending)
        return 0;
    const Layout layout = layoutOf(mode);
    const std::int32_t n =
        std::min(m_audio.available(), layout.audioPayload - kPaddingHeader - kEndCodeSize);
    if (n <= 0)
        return 0;
    const bool opening = m_audioPayloadWritten == 0;
    AudioScanResult scan;
    m_audio.readAudioPayload(m_pack.data() + layout.audioPayloadOffset, n, scan, true);
    trackAudioFrames(scan, opening, false);
    nextScr();
    writeHeaders(mode, false);
    if (scan.syncs > 0 || opening)
        stampAudio(mode, layout, 0);
    else
        unstamp(m_pack.data(), mode, false);
    const bool zeroTail = mode == MuxMode::Mpeg1Sector;
    shortenPacket(mode, layout, false, n, m_packSize - (zeroTail ? kMpeg1AudioTail : 0));
    if (zeroTail)
        std::fill(m_pack.end() - kMpeg1AudioTail, m_pack.end(), 0x00);
    trackAudioFrames(scan, opening, true);
    m_audioPayloadWritten += n;
    return emit(pack, length);
}

bool Multiplex::putEndCode(std::span<std::uint8_t> pack, MuxMode mode) const {
    if (!m_valid || !knownMode(mode) || pack.size() < static_cast<std::size_t>(m_packSize))
        return false;
    std::uint8_t* p = pack.data();
    const std::int32_t ps = m_packSize;
    std::int32_t pos = mode == MuxMode::Mpeg1Sector ? 12 : (mode == MuxMode::EsToPes ? 0 : 14);
    while (pos + kPaddingHeader <= ps && p[pos] == 0 && p[pos + 1] == 0 && p[pos + 2] == 1) {
        const std::int32_t packetLength = get16(p + pos + 4);
        if (p[pos + 3] == kPaddingStream && pos + kPaddingHeader + packetLength == ps &&
            packetLength >= kEndCodeSize) {
            put16(p + pos + 4, packetLength - kEndCodeSize);
            putStartCode(p + ps - kEndCodeSize, 0xB9);
            return true;
        }
        pos += kPaddingHeader + packetLength;
    }
    if (pos > ps - kEndCodeSize ||
        !std::all_of(p + pos, p + ps, [](std::uint8_t b) { return b == 0; }))
        return false;
    putStartCode(p + ps - kEndCodeSize, 0xB9);
    return true;
}

int Multiplex::makeEndPack(const std::uint8_t*& pack, std::int32_t& length, MuxMode mode) {
    pack = nullptr;
    length = 0;
    if (!m_valid || !knownMode(mode))
        return 0;
    nextScr();
    std::uint8_t* p = m_pack.data();
    const std::int32_t start = writePackHeader(mode);
    const std::int32_t end = m_packSize - kEndCodeSize;
    putStartCode(p + start, kPaddingStream);
    put16(p + start + 4, end - start - kPaddingHeader);
    std::fill(p + start + kPaddingHeader, p + end, 0xFF);
    putStartCode(p + end, 0xB9);
    return emit(pack, length);
}

} // namespace zentor
