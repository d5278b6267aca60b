/*
 * Builds repeatable MPEG video and Layer II audio elementary streams, parses multiplexer packs
 * back into their fields, and drives a Multiplex through Harness. The builders record where each
 * picture or frame starts, so tests can line blocks up with stream offsets. parsePack checks every
 * fixed field of a pack for the given MuxMode. When several fields are wrong, error names the last
 * mismatch it found. Harness passes stream slices to the multiplexer's block buffers and calls the
 * make functions in the filter's video-then-audio order. Its release callback records when, and
 * during which call, each block is given back; releaseProblems checks those records against the
 * payload offsets of the packs.
 */
#include "MuxStreams.h"

#include <algorithm>
#include <stdexcept>

namespace zentor::test {

namespace {

// A fixed pseudo-random series so that streams are the same on every run.
class Series {
public:
    // Unsigned multiplication wraps modulo 2^32, so any seed gives a defined start state, and seed
    // 0 starts at state 1.
    explicit Series(unsigned seed) : m_state(seed * 2654435761u + 1) {}
    unsigned next() {
        m_state = m_state * 1103515245u + 12345u;
        // Keeps bits 8..31 of the state, a value in 0..0xFFFFFF, and drops the low bits of the
        // linear congruential step, which repeat with short periods.
        return (m_state >> 8) & 0xFFFFFF;
    }
    // Inclusive at both ends: between(300, 5000) adds next() modulo 4701 to 300, giving 300
    // through 5000. high must not be below low.
    int between(int low, int high) { return low + static_cast<int>(next() % (high - low + 1)); }

private:
    unsigned m_state;
};

void append(Bytes& out, std::initializer_list<std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Picture coding type for the picture header: 1 for I, 2 for P, and 3 for any other letter, B
// included.
int pictureTypeCode(char type) {
    switch (type) {
    case 'I':
        return 1;
    case 'P':
        return 2;
    default:
        return 3;
    }
}

} // namespace

VideoStream buildVideo(const std::vector<std::vector<PictureSpec>>& gops, int frameRateCode) {
    VideoStream v;
    // The seed is fixed, so body bytes depend only on the picture sizes and never on a caller's
    // seed.
    Series series(7);
    // 352 x 288, aspect code 1, bit rate value 2875 (1150000 bit/s), marker, VBV 20.
    append(v.bytes,
           {0x00, 0x00, 0x01, 0xB3, 0x16, 0x01, 0x20,
            static_cast<std::uint8_t>(0x10 | (frameRateCode & 0x0F)), 0x02, 0xCE, 0xE0, 0xA0});
    // Counts pictures across all GOPs, so decode numbers start at 1 and keep rising through GOP
    // boundaries.
    int decodeNumber = 0;
    for (const auto& gop : gops) {
        // An eight-byte GOP header comes before each inner vector, even an empty one.
        append(v.bytes, {0x00, 0x00, 0x01, 0xB8, 0x80, 0x08, 0x08, 0x40});
        // The decode number the first picture of this GOP will get; with nine pictures per GOP,
        // the second GOP's base is 10.
        const int gopBase = decodeNumber + 1;
        for (const PictureSpec& picture : gop) {
            // The picture header written below takes eight bytes, so a smaller size could not hold
            // it.
            if (picture.size < 8)
                throw std::invalid_argument("picture too small");
            ++decodeNumber;
            // The offset is taken before the header is appended, so it points at the first byte of
            // the picture start code.
            v.pictures.push_back(
                {v.bytes.size(), decodeNumber, picture.temporalReference, gopBase});
            const int tref = picture.temporalReference;
            // The 10-bit temporal reference is split: its top eight bits fill byte 4, and its low
            // two bits fill the top of byte 5, above the 3-bit type code at bits 5..3. Temporal
            // reference 5 in a P picture gives bytes 0x01 and 0x57.
            append(v.bytes, {0x00, 0x00, 0x01, 0x00, static_cast<std::uint8_t>(tref >> 2),
                             static_cast<std::uint8_t>((tref & 3) << 6 |
                                                       pictureTypeCode(picture.type) << 3 | 0x07),
                             0xFF, 0xF8});
            // Body bytes are 1..255 and never zero, so no start-code prefix appears inside a body,
            // and the picture takes exactly picture.size bytes.
            for (int i = 8; i < picture.size; ++i)
                v.bytes.push_back(static_cast<std::uint8_t>(1 + series.next() % 255));
        }
    }
    return v;
}

VideoStream buildTypicalVideo(int gopCount, unsigned seed) {
    // Temporal references give the display position of each picture in this decode order. The zero
    // sizes are replaced in each copy below.
    static const PictureSpec kPattern[] = {{'I', 2, 0}, {'B', 0, 0}, {'B', 1, 0},
                                           {'P', 5, 0}, {'B', 3, 0}, {'B', 4, 0},
                                           {'P', 8, 0}, {'B', 6, 0}, {'B', 7, 0}};
    Series series(seed);
    std::vector<std::vector<PictureSpec>> gops(gopCount);
    for (auto& gop : gops) {
        // Taken by value, so each GOP's copy gets its own size while the static pattern is left
        // unchanged.
        for (PictureSpec picture : kPattern) {
            picture.size =
                picture.type == 'I' ? series.between(3000, 8000) : series.between(300, 5000);
            gop.push_back(picture);
        }
    }
    // Uses buildVideo's default frame rate code. The seed changes only the sizes, since buildVideo
    // fills bodies from its own fixed series.
    return buildVideo(gops);
}

Bytes layer2Header(int kbps, int sampleRateHz, bool padded) {
    static const int kRates[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    // The bitrate index is the position in kRates plus one: 192 kbps sits at position 9 and gives
    // 10, and 32 kbps gives 1.
    const int index = static_cast<int>(std::find(std::begin(kRates), std::end(kRates), kbps) -
                                       std::begin(kRates)) +
                      1;
    // Sampling frequency index: 44100 gives 0, 48000 gives 1, and any other rate gives 2. The
    // padding flag goes in bit 1 of the third header byte.
    const int sampling = sampleRateHz == 44100 ? 0 : sampleRateHz == 48000 ? 1 : 2;
    // MPEG-1, Layer II, no CRC; joint stereo.
    return {0xFF, 0xFD, static_cast<std::uint8_t>(index << 4 | sampling << 2 | (padded ? 2 : 0)),
            0x44};
}

AudioStream buildAudio(int frames, int kbps, int sampleRateHz) {
    AudioStream a;
    Series series(11);
    // Frame length in bytes, rounded down: 144 times the bit rate over the sample rate. At 192
    // kbps this is exactly 576 at 48000 Hz, and 626 with a remainder at 44100 Hz.
    const int base = 144 * kbps * 1000 / sampleRateHz;
    const bool fractional = 144 * kbps * 1000 % sampleRateHz != 0;
    for (int k = 0; k < frames; ++k) {
        // Only when the division leaves a remainder do odd frames (k = 1, 3, ...) get one padding
        // byte. At 44100 Hz and 192 kbps, frames alternate between 626 and 627 bytes.
        const bool padded = fractional && k % 2 == 1;
        a.frameOffsets.push_back(a.bytes.size());
        const Bytes header = layer2Header(kbps, sampleRateHz, padded);
        a.bytes.insert(a.bytes.end(), header.begin(), header.end());
        // The body fills the frame after its four header bytes. Its values are 0..254, so 0xFF
        // never appears and no sync word can start inside a body.
        for (int i = 4; i < base + (padded ? 1 : 0); ++i)
            a.bytes.push_back(static_cast<std::uint8_t>(series.next() % 255));
    }
    return a;
}

// Takes three bits from p[0] bits 3..1, then all of p[1], seven bits of p[2], all of p[3] and
// seven bits of p[4]. The markers are the low bits of p[0], p[2] and p[4]; the prefix nibble is
// not checked here. For 0x21 0x00 0x01 0x46 0x51 the result is (0x46 << 7) + (0x51 >> 1) = 8960 +
// 40 = 9000.
std::int64_t decodeTimeStamp(const std::uint8_t* p) {
    if ((p[0] & 1) == 0 || (p[2] & 1) == 0 || (p[4] & 1) == 0)
        return -1;
    return static_cast<std::int64_t>((p[0] >> 1) & 7) << 30 |
           static_cast<std::int64_t>(p[1]) << 22 | static_cast<std::int64_t>(p[2] >> 1) << 15 |
           static_cast<std::int64_t>(p[3]) << 7 | (p[4] >> 1);
}

// p[0] must start with bits 01 and carry a marker at bit 2. Further markers sit at bit 2 of p[2]
// and p[4] and at bit 0 of p[5]. Only the 33-bit base is returned; the extension bits in p[4] and
// p[5] are dropped.
std::int64_t decodeMpeg2Scr(const std::uint8_t* p) {
    if ((p[0] & 0xC4) != 0x44 || (p[2] & 4) == 0 || (p[4] & 4) == 0 || (p[5] & 1) == 0)
        return -1;
    return static_cast<std::int64_t>((p[0] >> 3) & 7) << 30 |
           static_cast<std::int64_t>(p[0] & 3) << 28 | static_cast<std::int64_t>(p[1]) << 20 |
           static_cast<std::int64_t>(p[2] >> 3) << 15 | static_cast<std::int64_t>(p[2] & 3) << 13 |
           static_cast<std::int64_t>(p[3]) << 5 | (p[4] >> 3);
}

namespace {

int get16(const std::uint8_t* p) {
    return p[0] << 8 | p[1];
}

bool isStartCode(const std::uint8_t* p, std::uint8_t code) {
    return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code;
}

// Half-open range [from, to); an empty range counts as all equal.
bool allEqual(const Bytes& b, std::size_t from, std::size_t to, std::uint8_t value) {
    return std::all_of(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to),
                       [value](std::uint8_t x) { return x == value; });
}

// A time stamp with its 4-bit prefix; -1 when the prefix or a marker is wrong.
std::int64_t stamp(const std::uint8_t* p, int prefix) {
    return p[0] >> 4 == prefix ? decodeTimeStamp(p) : -1;
}

// The MPEG-1 packet header from byte 18 on: the STD buffer field (std0, std1) and `stamps`
// bytes of time stamps, or, in a packet where nothing begins, stamps - 1 stuffing bytes, the
// buffer field and 0x0F.
bool mpeg1Stamps(const Bytes& b, std::size_t stamps, std::uint8_t std0, std::uint8_t std1) {
    // A buffer field at byte 18 means the packet is stamped and its stamps start at 20; otherwise
    // the stuffing form must match. For video (stamps 10) that is 0xFF at 18..26, the buffer field
    // at 27..28 and 0x0F at 29, so either way the payload starts at 30.
    if (b[18] == std0)
        return b[19] == std1;
    return allEqual(b, 18, 18 + stamps - 1, 0xFF) && b[18 + stamps - 1] == std0 &&
           b[18 + stamps] == std1 && b[18 + stamps + 1] == 0x0F;
}

// System header of the MPEG-2 layouts starting at 14, with its padding packet.
void parseMpeg2SystemHeader(const Bytes& b, MuxMode mode, ParsedPack& out) {
    const std::size_t ps = b.size();
    // The 22-bit rate bound spans bytes 20..22, between a marker at the top of byte 20 and one at
    // the bottom of byte 22. It must equal the mux rate from the pack header.
    const std::uint32_t bound = (b[20] & 0x7F) << 15 | b[21] << 7 | b[22] >> 1;
    if (bound != out.muxRate || (b[20] & 0x80) == 0 || (b[22] & 1) == 0)
        out.error = "rate bound";
    std::size_t padding = 0;
    if (mode == MuxMode::Mpeg2Combined) {
        const Bytes expected = {0x00, 0x0C, 0,    0,    0,    0x05, 0xE1,
                                0x7F, 0xC0, 0xDF, 0xFF, 0xE0, 0xFF, 0xFF};
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // Indices 2..4 are the rate bound bytes already checked above, so they are skipped. A
            // later mismatch overwrites an earlier one in error.
            if ((i < 2 || i > 4) && b[18 + i] != expected[i])
                out.error = "combined system header byte " + std::to_string(18 + i);
        }
        // The 14 fixed bytes run from 18 to 31, so the padding packet starts at 32.
        padding = 32;
    } else {
        // Byte 26 is the stream id slot of the header, and the stream it names picks the expected
        // table.
        const bool video = b[26] == 0xE0;
        const Bytes expected = video
                                   ? Bytes{0x00, 0x09, 0, 0, 0, 0x01, 0xE1, 0x7F, 0xE0, 0xFF, 0xFF}
                                   : Bytes{0x00, 0x09, 0, 0, 0, 0x05, 0xE0, 0x7F, 0xC0, 0xDF, 0xFF};
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if ((i < 2 || i > 4) && b[18 + i] != expected[i])
                out.error = "system header byte " + std::to_string(18 + i);
        }
        // Eleven bytes from 18 end at 28, so the padding packet starts at 29.
        padding = 29;
    }
    // The padding packet's length field counts every byte after it up to the end of the pack, and
    // all of those bytes must be 0xFF.
    if (!isStartCode(&b[padding], 0xBE) ||
        static_cast<std::size_t>(get16(&b[padding + 4])) != ps - padding - 6 ||
        !allEqual(b, padding + 6, ps, 0xFF))
        out.error = "padding packet";
}

} // namespace

ParsedPack parsePack(const Bytes& b, MuxMode mode) {
    ParsedPack out;
    const std::size_t ps = b.size();
    // Every fixed offset read below is under 46, so this check keeps all indexing inside the pack.
    if (ps < 46) {
        out.error = "too short";
        return out;
    }
    if (mode == MuxMode::Mpeg1Sector) {
        // The 12-byte MPEG-1 pack header holds the start code, the SCR with prefix 0010 at 4..8,
        // and the mux rate at 9..11.
        if (!isStartCode(&b[0], 0xBA) || b[4] >> 4 != 2) {
            out.error = "pack header";
            return out;
        }
        out.scr = decodeTimeStamp(&b[4]);
        if ((b[9] & 0x80) == 0 || (b[11] & 1) == 0)
            out.error = "mux rate markers";
        // Read between a marker at bit 7 of byte 9 and one at bit 0 of byte 11. It is read even
        // when a marker is wrong.
        out.muxRate = (b[9] & 0x7F) << 15 | b[10] << 7 | b[11] >> 1;
        if (isStartCode(&b[12], 0xBB)) {
            out.kind = ParsedPack::SystemHeader;
            const bool video = b[24] == 0xE0;
            const Bytes expected = video ? Bytes{0x01, 0xE1, 0xFF, 0xE0, 0xE0, 0x2E}
                                         : Bytes{0x05, 0xE0, 0xFF, 0xC0, 0xC0, 0x20};
            const std::uint32_t bound = (b[18] & 0x7F) << 15 | b[19] << 7 | b[20] >> 1;
            // Header length 9 makes the system header 15 bytes, 12..26, so the padding packet
            // starts at 27. Its length field at 31 counts the rest of the pack from 33.
            if (get16(&b[16]) != 9 || bound != out.muxRate ||
                !std::equal(expected.begin(), expected.end(), &b[21]))
                out.error = "system header";
            if (!isStartCode(&b[27], 0xBE) || static_cast<std::size_t>(get16(&b[31])) != ps - 33 ||
                b[33] != 0x0F || !allEqual(b, 34, ps, 0xFF))
                out.error = "padding packet";
        } else if (isStartCode(&b[12], 0xE0)) {
            out.kind = ParsedPack::Video;
            // 2306 is 2324 minus the 12-byte pack header and the 6 bytes of packet start code and
            // length, so a video packet fills the pack.
            if (get16(&b[16]) != 2306 || !mpeg1Stamps(b, 10, 0x60, 0x2E))
                out.error = "video packet header";
            // A stamped packet carries a PTS with prefix 3 at 20 and a DTS with prefix 1 at 25. A
            // stamp with a wrong prefix or marker comes back as -1.
            if (b[18] == 0x60) {
                out.pts = stamp(&b[20], 3);
                out.dts = stamp(&b[25], 1);
            }
            out.payloadOffset = 30;
            out.payloadSize = ps - 30;
        } else if (isStartCode(&b[12], 0xC0)) {
            out.kind = ParsedPack::Audio;
            // 2286 is 20 less than 2306. Those 20 bytes end the pack as zeros and are left out of
            // payloadSize, which is ps - 25 - 20.
            if (get16(&b[16]) != 2286 || !mpeg1Stamps(b, 5, 0x40, 0x20))
                out.error = "audio packet header";
            if (!allEqual(b, ps - 20, ps, 0x00))
                out.error = "audio pack tail";
            // Audio packets carry only a PTS, with prefix 2, at 20..24.
            if (b[18] == 0x40)
                out.pts = stamp(&b[20], 2);
            out.payloadOffset = 25;
            out.payloadSize = ps - 45;
        } else {
            out.error = "packet start code";
        }
        return out;
    }

    // Where the PES packet starts: 0 in EsToPes, whose packets come without a pack header, and 14,
    // after the MPEG-2 pack header, otherwise.
    std::size_t packet = 0;
    if (isStartCode(&b[0], 0xBA)) {
        out.scr = decodeMpeg2Scr(&b[4]);
        // Byte 12 ends in two marker bits, and byte 13 must declare no pack stuffing, so the pack
        // header is exactly 14 bytes.
        if ((b[12] & 3) != 3 || b[13] != 0x00)
            out.error = "MPEG-2 pack header";
        // The 22-bit mux rate is all of byte 10, all of byte 11 and the top six bits of byte 12.
        out.muxRate = b[10] << 14 | b[11] << 6 | b[12] >> 2;
        // A system header pack is accepted in every MPEG-2 mode, EsToPes included, because this
        // check comes before the EsToPes rejection.
        if (isStartCode(&b[14], 0xBB)) {
            out.kind = ParsedPack::SystemHeader;
            parseMpeg2SystemHeader(b, mode, out);
            return out;
        }
        if (mode == MuxMode::EsToPes) {
            out.error = "pack header before a bare PES packet";
            return out;
        }
        packet = 14;
    } else if (mode != MuxMode::EsToPes) {
        out.error = "pack header";
        return out;
    }
    if (isStartCode(&b[packet], 0xE0))
        out.kind = ParsedPack::Video;
    else if (isStartCode(&b[packet], 0xC0))
        out.kind = ParsedPack::Audio;
    else {
        out.error = "packet start code";
        return out;
    }
    // Stamped (PTS and DTS), or without stamps and ten stuffing bytes in their place.
    const bool stamped = b[packet + 7] == 0xC0;
    // The PES length counts everything after its own field. Byte 6 must be 0x80, the flags 0xC0 or
    // 0x00, and the header data length 10. Those ten bytes hold either both stamps or 0xFF
    // stuffing, so the payload always starts 19 bytes into the packet.
    if (static_cast<std::size_t>(get16(&b[packet + 4])) != ps - packet - 6 ||
        b[packet + 6] != 0x80 || (!stamped && b[packet + 7] != 0x00) || b[packet + 8] != 0x0A ||
        (!stamped && !allEqual(b, packet + 9, packet + 19, 0xFF)))
        out.error = "PES header";
    if (stamped) {
        out.pts = stamp(&b[packet + 9], 3);
        out.dts = stamp(&b[packet + 14], 1);
    }
    out.payloadOffset = packet + 19;
    out.payloadSize = ps - packet - 19;
    return out;
}

// The callback gets the owner pointer passed to addBlock, which is a Block in blocks. It counts
// the release, records the make call in progress, and appends the block to releaseOrder. The
// recorded call is -1 when the release happens outside a make call, as when the multiplexer is
// destroyed.
Harness::Harness(MuxMode mode, std::int32_t packSize, std::int32_t muxRate, TraceSink* trace)
    : mode(mode) {
    mux = std::make_unique<Multiplex>(
        [this](void* owner) {
            auto* block = static_cast<Block*>(owner);
            ++block->releases;
            block->releasedDuringCall = currentCall;
            releaseOrder.push_back(block);
        },
        muxRate, packSize, trace);
}

int Harness::add(bool video, const Bytes& stream, std::size_t begin, std::size_t end) {
    // sequence is the block count before this one, so blocks are numbered from 0 across both
    // streams. Since blocks is a deque, pointers to earlier blocks held by the multiplexer stay
    // valid as blocks are added.
    blocks.push_back({video, begin, end, blocks.size()});
    Blockbuffer& buffer = video ? mux->videoBuffer() : mux->audioBuffer();
    const int result = buffer.addBlock(stream.data() + begin,
                                       static_cast<std::int32_t>(end - begin), &blocks.back());
    // A refused block is removed again, so the next attempt reuses its sequence number.
    if (result != 0) {
        blocks.pop_back();
        ++refused;
    }
    return result;
}

int Harness::addVideo(const Bytes& stream, std::size_t begin, std::size_t end) {
    return add(true, stream, begin, end);
}

int Harness::addAudio(const Bytes& stream, std::size_t begin, std::size_t end) {
    return add(false, stream, begin, end);
}

bool Harness::videoCall(bool audioEnded, std::uint32_t dropCount) {
    const std::uint8_t* pack = nullptr;
    // length starts at -1, so a call that makes no pack must write 0 and leave pack null;
    // otherwise the check below throws.
    std::int32_t length = -1;
    // Lets the release callback file releases made inside this call under its index.
    currentCall = calls;
    const int made = mux->makeVideoPack(audioEnded, pack, length, mode, dropCount);
    currentCall = -1;
    if (made == 1) {
        Output out{Bytes(pack, pack + length), true, calls};
        out.anyEnded = audioEnded || m_pumpEnded;
        const ParsedPack parsed = parsePack(out.bytes, mode);
        // Only video packets advance the running payload offset; a system header pack is given the
        // offset reached so far.
        if (parsed.kind == ParsedPack::Video)
            m_videoPayloadEnd += parsed.payloadSize;
        out.payloadEnd = m_videoPayloadEnd;
        outputs.push_back(std::move(out));
    } else if (length != 0 || pack != nullptr) {
        throw std::logic_error("no pack, but a length or pointer");
    }
    // Every call gets an index, whether or not it made a pack, so Output::call and
    // Block::releasedDuringCall count on one shared counter for both streams.
    ++calls;
    return made == 1;
}

bool Harness::audioCall(bool videoEnded, std::uint32_t dropCount) {
    const std::uint8_t* pack = nullptr;
    std::int32_t length = -1;
    currentCall = calls;
    const int made = mux->makeAudioPack(videoEnded, pack, length, mode, dropCount);
    currentCall = -1;
    if (made == 1) {
        Output out{Bytes(pack, pack + length), false, calls};
        out.anyEnded = videoEnded || m_pumpEnded;
        const ParsedPack parsed = parsePack(out.bytes, mode);
        if (parsed.kind == ParsedPack::Audio)
            m_audioPayloadEnd += parsed.payloadSize;
        out.payloadEnd = m_audioPayloadEnd;
        outputs.push_back(std::move(out));
    } else if (length != 0 || pack != nullptr) {
        throw std::logic_error("no pack, but a length or pointer");
    }
    ++calls;
    return made == 1;
}

void Harness::pump(bool videoEnded, bool audioEnded, std::uint32_t dropCount) {
    // Set so that outputs made during this pump are marked anyEnded, even though each make call is
    // only told whether the other stream has ended.
    m_pumpEnded = videoEnded || audioEnded;
    for (;;) {
        const bool video = videoCall(audioEnded, dropCount);
        // Only the video call gets the drop count; audio is always asked with 0. The loop ends
        // only after a round in which neither call made a pack.
        const bool audio = audioCall(videoEnded, 0);
        if (!video && !audio)
            break;
    }
    m_pumpEnded = false;
}

void Harness::feedAll(const Bytes& video, const Bytes& audio,
                      const std::vector<std::size_t>& sizes) {
    std::size_t k = 0;
    // A refused block leaves the offset unchanged, so the same slice is offered again on the next
    // round, after a pump has had a chance to free room.
    while (videoAdded < video.size() || audioAdded < audio.size()) {
        if (videoAdded < video.size()) {
            // One index k cycles through sizes for both streams in turn. With sizes {1000, 300},
            // video always gets 1000-byte blocks and audio 300-byte ones; with three sizes the
            // assignment rotates. sizes must not be empty, and the last block is cut to what
            // remains.
            const std::size_t n = std::min(sizes[k++ % sizes.size()], video.size() - videoAdded);
            if (addVideo(video, videoAdded, videoAdded + n) == 0)
                videoAdded += n;
            pump(videoAdded == video.size(), audioAdded == audio.size());
        }
        if (audioAdded < audio.size()) {
            const std::size_t n = std::min(sizes[k++ % sizes.size()], audio.size() - audioAdded);
            if (addAudio(audio, audioAdded, audioAdded + n) == 0)
                audioAdded += n;
            pump(videoAdded == video.size(), audioAdded == audio.size());
        }
    }
    pump(true, true);
}

std::string Harness::releaseProblems() const {
    for (const Block& block : blocks) {
        const std::string name = std::string(block.video ? "video" : "audio") + " block at " +
                                 std::to_string(block.begin);
        // Each block must be released exactly once. Only the first problem found is returned.
        if (block.releases != 1)
            return name + " released " + std::to_string(block.releases) + " times";
        // A release outside any make call, such as one during destruction, has no pack to check
        // against.
        if (block.releasedDuringCall < 0)
            continue;
        const auto out = std::find_if(outputs.begin(), outputs.end(), [&](const Output& o) {
            return o.call == block.releasedDuringCall;
        });
        // The release must happen in a call that made a pack of the same stream, and that pack's
        // payloadEnd must be beyond the block's end offset.
        if (out == outputs.end() || out->fromVideoCall != block.video ||
            out->payloadEnd <= block.end)
            return name + " released before its last byte went into a pack";
    }
    for (bool video : {true, false}) {
        std::size_t last = 0;
        bool first = true;
        for (const Block* block : releaseOrder) {
            if (block->video != video)
                continue;
            // Release order must follow adding order within each stream. Video and audio are
            // checked separately, so their releases may interleave.
            if (!first && block->sequence < last)
                return "blocks released out of order";
            last = block->sequence;
            first = false;
        }
    }
    return {};
}

std::vector<ParsedPack> Harness::parsed() const {
    std::vector<ParsedPack> result;
    for (const Output& out : outputs)
        result.push_back(parsePack(out.bytes, mode));
    return result;
}

Bytes Harness::payloadOf(bool video) const {
    Bytes result;
    for (const Output& out : outputs) {
        // Each output is parsed again here; system header packs and packs of the other stream add
        // nothing.
        const ParsedPack p = parsePack(out.bytes, mode);
        if (p.kind == (video ? ParsedPack::Video : ParsedPack::Audio))
            result.insert(result.end(), out.bytes.begin() + static_cast<long>(p.payloadOffset),
                          out.bytes.begin() + static_cast<long>(p.payloadOffset + p.payloadSize));
    }
    return result;
}

bool RecordingTrace::contains(std::string_view text) const {
    // Compares whole lines for equality; it does not search for substrings.
    return std::any_of(lines.begin(), lines.end(),
                       [text](const Line& line) { return line.text == text; });
}

} // namespace zentor::test
