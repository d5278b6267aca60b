#include "zentor/Multiplex.h"

#include "MuxStreams.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace zentor {
namespace {

using test::AudioStream;
using test::Bytes;
using test::Harness;
using test::ParsedPack;
using test::PictureSpec;
using test::VideoStream;

constexpr std::int32_t kPackSize = 2324;
constexpr std::int32_t kMuxRate = 1411200; // bit/s
const std::vector<std::size_t> kBlockSizes = {2048, 777, 5000, 1, 3000, 0, 4096, 123};
constexpr std::int64_t kDts = Multiplex::kDtsOffsetTicks; // the first picture's DTS
constexpr std::int64_t kPts = Multiplex::kPtsOffsetTicks; // the first frame's PTS

std::int64_t expectedScr(std::int64_t packsBefore) {
    return (packsBefore * kPackSize + 10) * 8 * 90000 / kMuxRate + 9000;
}

// Time stamps of the picture a video packet over stream bytes [begin, end) describes: the first
// picture starting in it, else the last one started before it. 25 frames/s = 3600 ticks.
std::pair<std::int64_t, std::int64_t> expectedVideoStamps(const VideoStream& v, std::size_t begin,
                                                          std::size_t end, std::int64_t drop = 0) {
    const VideoStream::Picture* picture = nullptr;
    for (const auto& p : v.pictures) {
        if (p.offset >= end)
            break;
        picture = &p;
        if (p.offset >= begin)
            break;
    }
    const std::int64_t k = picture ? picture->decodeNumber : 1;
    const std::int64_t t = picture ? picture->temporalReference : 0;
    const std::int64_t g = picture ? picture->gopBase : 1;
    return {(drop + g + t - 1) * 3600 + kPts, (drop + k - 1) * 3600 + kDts};
}

// The same for audio: the presentation time of the first frame starting in the packet (frame
// k starts at frameOffsets[k], the opening frame is 0), else of the last one started before it.
std::int64_t expectedAudioPts(const AudioStream& a, std::size_t begin, std::size_t end,
                              std::int64_t sampleRate) {
    std::int64_t frame = 0;
    for (std::size_t k = 0; k < a.frameOffsets.size() && a.frameOffsets[k] < end; ++k) {
        frame = static_cast<std::int64_t>(k);
        if (a.frameOffsets[k] >= begin)
            break;
    }
    return frame * 90000 * 1152 / sampleRate + 1 + kPts;
}

// Whether a picture or an audio frame starts in the payload bytes [begin, end).
bool beginsIn(const VideoStream& v, std::size_t begin, std::size_t end) {
    return std::any_of(v.pictures.begin(), v.pictures.end(),
                       [&](const auto& p) { return p.offset >= begin && p.offset < end; });
}
bool beginsIn(const AudioStream& a, std::size_t begin, std::size_t end) {
    return std::any_of(a.frameOffsets.begin(), a.frameOffsets.end(),
                       [&](std::size_t o) { return o >= begin && o < end; });
}

struct Streams {
    VideoStream video = test::buildTypicalVideo(6);
    AudioStream audio = test::buildAudio(100);
};

const Streams& streams() {
    static const Streams s;
    return s;
}

TEST(Multiplex, TracesItsRateAndTheTicksOfOnePack) {
    test::RecordingTrace trace;
    Multiplex mux(nullptr, kMuxRate, kPackSize, &trace);
    ASSERT_EQ(trace.lines.size(), 2u);
    EXPECT_EQ(trace.lines[0].text, "MuxRate: 1411200");
    EXPECT_EQ(trace.lines[1].text, "Sectorfaktor: 1185");
    EXPECT_EQ(trace.lines[1].type, TraceType::Trace);
    EXPECT_EQ(trace.lines[1].level, 0);
}

// Whole streams through every layout: fixed fields, payload bytes, clock, time stamps,
// scheduling and the return of every borrowed block.
TEST(Multiplex, InterleavesWholeStreamsInEveryLayout) {
    const Streams& s = streams();
    for (MuxMode mode : {MuxMode::Mpeg1Sector, MuxMode::Mpeg2PerStream, MuxMode::Mpeg2Combined,
                         MuxMode::EsToPes}) {
        SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)));
        test::RecordingTrace trace;
        Harness h(mode, kPackSize, kMuxRate, &trace);
        h.feedAll(s.video.bytes, s.audio.bytes, kBlockSizes);
        EXPECT_EQ(h.refused, 0);

        const std::vector<ParsedPack> packs = h.parsed();
        ASSERT_GT(packs.size(), 50u);
        const bool mpeg1 = mode == MuxMode::Mpeg1Sector;
        const std::int32_t videoPayload = mpeg1                      ? kPackSize - 30
                                          : mode == MuxMode::EsToPes ? kPackSize - 19
                                                                     : kPackSize - 33;
        const std::int32_t audioPayload = mpeg1 ? kPackSize - 45 : videoPayload;

        std::vector<std::size_t> systemHeaders;
        std::int64_t lastVideoDts = kDts;
        std::int64_t lastAudioPts = kPts;
        std::size_t videoAt = 0;
        std::size_t audioAt = 0;
        for (std::size_t i = 0; i < packs.size(); ++i) {
            const ParsedPack& p = packs[i];
            SCOPED_TRACE("pack " + std::to_string(i));
            ASSERT_EQ(h.outputs[i].bytes.size(), static_cast<std::size_t>(kPackSize));
            ASSERT_EQ(p.error, "");
            if (p.kind == ParsedPack::SystemHeader) {
                systemHeaders.push_back(i);
                EXPECT_EQ(p.muxRate, 3528u) << "1411200 bit/s in units of 50 bytes/s";
                // Stamped with the SCR held: 9000 at first, else that of the pack before.
                EXPECT_EQ(p.scr, i == 0 ? 9000 : packs[i - 1].scr);
                continue;
            }
            if (mode != MuxMode::EsToPes) {
                EXPECT_EQ(p.muxRate, 3528u);
                EXPECT_EQ(p.scr, expectedScr(static_cast<std::int64_t>(i)));
            }
            const bool bothRunning = !h.outputs[i].anyEnded;
            if (p.kind == ParsedPack::Video) {
                ASSERT_EQ(p.payloadSize, static_cast<std::size_t>(videoPayload));
                const auto [pts, dts] =
                    expectedVideoStamps(s.video, videoAt, videoAt + p.payloadSize);
                // Only a packet in which a picture begins is stamped; the others are still
                // scheduled by the stamps of the picture tracked last.
                const bool begins = beginsIn(s.video, videoAt, videoAt + p.payloadSize);
                EXPECT_EQ(p.pts, begins ? pts : -1);
                EXPECT_EQ(p.dts, begins ? dts : -1);
                if (bothRunning) {
                    EXPECT_LE(lastVideoDts, lastAudioPts) << "video went while ahead of audio";
                }
                lastVideoDts = dts;
                videoAt += p.payloadSize;
            } else {
                ASSERT_EQ(p.payloadSize, static_cast<std::size_t>(audioPayload));
                const std::int64_t pts =
                    expectedAudioPts(s.audio, audioAt, audioAt + p.payloadSize, 48000);
                const bool begins =
                    audioAt == 0 || beginsIn(s.audio, audioAt, audioAt + p.payloadSize);
                EXPECT_EQ(p.pts, begins ? pts : -1);
                if (!mpeg1 && begins) {
                    EXPECT_EQ(p.dts, p.pts) << "audio repeats its PTS as DTS";
                }
                if (bothRunning) {
                    EXPECT_LT(lastAudioPts, lastVideoDts) << "audio went while not behind video";
                }
                lastAudioPts = pts;
                audioAt += p.payloadSize;
            }
        }

        // System headers: the video's opens the stream, at SCR 9000; the audio's follows later,
        // except in the combined layout, which names both streams in one.
        ASSERT_FALSE(systemHeaders.empty());
        EXPECT_EQ(systemHeaders.front(), 0u);
        EXPECT_EQ(systemHeaders.size(), mode == MuxMode::Mpeg2Combined ? 1u : 2u);
        EXPECT_EQ(trace.contains("createPackWithSystemHeader() called for es to pes."),
                  mode == MuxMode::EsToPes);
        EXPECT_TRUE(trace.contains("Samples per Second: 48000"));

        // Every payload byte is the input's, in order; what is left is less than one packet.
        const Bytes video = h.payloadOf(true);
        const Bytes audio = h.payloadOf(false);
        EXPECT_TRUE(std::equal(video.begin(), video.end(), s.video.bytes.begin()));
        EXPECT_TRUE(std::equal(audio.begin(), audio.end(), s.audio.bytes.begin()));
        EXPECT_LT(s.video.bytes.size() - video.size(), static_cast<std::size_t>(videoPayload + 6));
        EXPECT_LT(s.audio.bytes.size() - audio.size(), static_cast<std::size_t>(audioPayload + 2));

        EXPECT_GT(h.releaseOrder.size(), h.blocks.size() / 2) << "blocks go back as they are used";
        h.mux.reset();
        EXPECT_EQ(h.releaseProblems(), "");
    }
}

TEST(Multiplex, WaitsForTheSequenceHeaderThenWritesTheSystemHeaderWithoutConsuming) {
    const VideoStream video = test::buildVideo({{{'I', 0, 3000}, {'P', 1, 3000}}});
    Harness h(MuxMode::Mpeg1Sector);
    h.addVideo(video.bytes, 0, 8); // half the sequence header
    EXPECT_FALSE(h.videoCall(true));
    EXPECT_TRUE(h.mux->videoHeaderPending());
    h.addVideo(video.bytes, 8, video.bytes.size());
    const std::int32_t before = h.mux->videoBuffer().available();
    ASSERT_TRUE(h.videoCall(true));
    const ParsedPack header = test::parsePack(h.outputs[0].bytes, MuxMode::Mpeg1Sector);
    EXPECT_EQ(header.kind, ParsedPack::SystemHeader);
    EXPECT_EQ(header.scr, 9000);
    EXPECT_EQ(h.mux->videoBuffer().available(), before);
    EXPECT_DOUBLE_EQ(h.mux->framePeriod(), 400000.0);
    EXPECT_EQ(h.mux->videoBitRate(), 1150000);

    // The first ordinary pack, written after one pack, starts with the first byte of the stream.
    ASSERT_TRUE(h.videoCall(true));
    const ParsedPack first = test::parsePack(h.outputs[1].bytes, MuxMode::Mpeg1Sector);
    EXPECT_EQ(first.kind, ParsedPack::Video);
    EXPECT_EQ(first.scr, expectedScr(1));
    EXPECT_TRUE(
        std::equal(video.bytes.begin(), video.bytes.begin() + 64, h.outputs[1].bytes.begin() + 30));
}

TEST(Multiplex, FirstOrdinaryPackAfterNothingWrittenHasScr9005) {
    const VideoStream video = test::buildTypicalVideo(1);
    Harness h(MuxMode::Mpeg1Sector);
    h.mux->markVideoHeaderDone();
    h.mux->setVideoInfo(1150000, 400000);
    h.addVideo(video.bytes, 0, video.bytes.size());
    std::vector<std::int64_t> scrs;
    while (h.videoCall(true))
        scrs.push_back(test::parsePack(h.outputs.back().bytes, MuxMode::Mpeg1Sector).scr);
    ASSERT_GT(scrs.size(), 3u);
    EXPECT_EQ(scrs[0], 9005);
    for (std::size_t i = 1; i < scrs.size(); ++i) {
        const std::int64_t step = scrs[i] - scrs[i - 1];
        EXPECT_TRUE(step == 1185 || step == 1186) << step;
    }
}

TEST(Multiplex, CombinedLayoutWritesOneSystemHeaderNamingBothStreams) {
    const Streams& s = streams();
    // The audio path waits for the video's combined header.
    {
        Harness h(MuxMode::Mpeg2Combined);
        h.addAudio(s.audio.bytes, 0, 20000);
        EXPECT_FALSE(h.audioCall(false));
        EXPECT_FALSE(h.videoCall(false)) << "no sequence header yet";
        h.addVideo(s.video.bytes, 0, 20000);
        ASSERT_TRUE(h.videoCall(false));
        EXPECT_FALSE(h.mux->audioHeaderPending());
        EXPECT_DOUBLE_EQ(h.mux->sampleRate(), 48000.0);
        EXPECT_EQ(h.mux->audioBuffer().frameLength(), 576);
    }
    // Without a video header the audio path writes the combined header itself.
    {
        Harness h(MuxMode::Mpeg2Combined);
        h.mux->markVideoHeaderDone();
        h.addAudio(s.audio.bytes, 0, 20000);
        ASSERT_TRUE(h.audioCall(false));
        const ParsedPack p = test::parsePack(h.outputs[0].bytes, MuxMode::Mpeg2Combined);
        EXPECT_EQ(p.kind, ParsedPack::SystemHeader);
        EXPECT_EQ(p.error, "");
        EXPECT_EQ(h.outputs[0].bytes[18], 0x00);
        EXPECT_EQ(h.outputs[0].bytes[19], 12) << "header length of two stream entries";
    }
}

TEST(Multiplex, OnEqualTimeStampsVideoGoesFirst) {
    // One picture per video packet, with 27001 ticks per frame: the second video packet's DTS
    // is 36001, the first audio packet's PTS too.
    std::vector<PictureSpec> gop;
    for (int i = 0; i < 6; ++i)
        gop.push_back({i == 0 ? 'I' : 'P', i, kPackSize - 30});
    VideoStream video = test::buildVideo({gop});
    video.bytes.erase(video.bytes.begin(), video.bytes.begin() + 20); // sequence and GOP headers
    const AudioStream audio = test::buildAudio(20);

    Harness h(MuxMode::Mpeg1Sector);
    h.mux->markVideoHeaderDone();
    h.mux->setVideoInfo(0, 27001 * 1e7 / 90000);
    h.addVideo(video.bytes, 0, video.bytes.size());
    h.addAudio(audio.bytes, 0, audio.bytes.size());
    ASSERT_TRUE(h.videoCall(false)); // DTS kDts
    ASSERT_TRUE(h.audioCall(false)); // audio system header
    ASSERT_TRUE(h.videoCall(false)); // DTS kDts + 27001
    ASSERT_TRUE(h.audioCall(false)); // PTS kPts + 1, the same
    EXPECT_EQ(h.mux->videoDts(), h.mux->audioPts());
    EXPECT_EQ(h.mux->audioPts().low(), kPts + 1);
    EXPECT_FALSE(h.audioCall(false));
    EXPECT_TRUE(h.videoCall(false));
}

// Once a stream has ended and cannot make another pack, the other one no longer waits for it;
// that includes a rest of one payload that lacks the look-ahead margin, and a stream whose
// header never came.
TEST(Multiplex, AnEndedStreamThatCannotMakeAPackHoldsNothingBack) {
    const Streams& s = streams();
    const std::size_t audioPayload = kPackSize - 45;
    const std::size_t videoPayload = kPackSize - 30;
    const Bytes junk(5000, 0x11); // no header in it
    struct Case {
        bool audioEnds; // else video ends
        std::size_t endedBytes;
        bool junk = false;
    };
    const Case cases[] = {
        {true, 0},
        {true, 100},
        {true, audioPayload},
        {true, audioPayload + 1},
        {true, audioPayload + 2},
        {true, 5000, true},
        {false, 0},
        {false, 500},
        {false, videoPayload + 5},
        {false, videoPayload + 6},
        {false, 5000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.audioEnds ? "audio" : "video") + " ends after " +
                     std::to_string(c.endedBytes) + (c.junk ? " bytes of junk" : ""));
        Harness h(MuxMode::Mpeg1Sector);
        const Bytes& ending = c.junk ? junk : c.audioEnds ? s.audio.bytes : s.video.bytes;
        const Bytes& going = c.audioEnds ? s.video.bytes : s.audio.bytes;
        if (c.endedBytes > 0) {
            if (c.audioEnds)
                h.addAudio(ending, 0, c.endedBytes);
            else
                h.addVideo(ending, 0, c.endedBytes);
        }
        for (std::size_t at = 0; at < going.size(); at += 4096) {
            const std::size_t end = std::min(going.size(), at + 4096);
            if (c.audioEnds)
                h.addVideo(going, at, end);
            else
                h.addAudio(going, at, end);
            h.pump(!c.audioEnds, c.audioEnds);
        }
        const std::size_t margin = c.audioEnds ? videoPayload + 6 : audioPayload + 2;
        EXPECT_LT(going.size() - h.payloadOf(c.audioEnds ? true : false).size(), margin)
            << "the going stream was held back";
        h.mux.reset();
        EXPECT_EQ(h.releaseProblems(), "");
    }
}

// Coded black pictures end in long runs of zero bytes. When such a run reaches past the end of
// a packet that opened a new GOP, the scan of that packet stops early; the packet's stamps must
// still count from the new GOP, not from the one before (whose I picture would then get the
// first GOP's presentation time again).
TEST(Multiplex, AZeroRunPastThePacketEndKeepsTheNewGopsBase) {
    constexpr std::size_t payload = kPackSize - 30; // of an MPEG-1 video packet
    const std::vector<PictureSpec> gop = {{'I', 2, 400}, {'B', 0, 200}, {'B', 1, 200},
                                          {'P', 5, 300}, {'B', 3, 200}, {'B', 4, 200}};
    VideoStream v = test::buildVideo({gop, gop, gop});
    // Grow the first GOP's last picture so that the second GOP header opens packet 2 ...
    const auto firstOfGop = [&v](int decodeNumber) {
        return std::find_if(v.pictures.begin(), v.pictures.end(),
                            [&](const auto& p) { return p.decodeNumber == decodeNumber; });
    };
    const std::size_t gopHeader = firstOfGop(7)->offset - 8;
    ASSERT_LT(gopHeader, payload);
    std::vector<PictureSpec> longer = gop;
    longer.back().size += static_cast<int>(payload - gopHeader);
    std::vector<PictureSpec> bigIntra = gop;
    bigIntra.front().size = 2600; // runs past packet 2
    v = test::buildVideo({longer, bigIntra, gop});
    ASSERT_EQ(firstOfGop(7)->offset - 8, payload);
    // ... and packet 2 ends inside a zero run of a picture body that goes on past it.
    const std::size_t end = 2 * payload;
    ASSERT_GT(firstOfGop(8)->offset, end + 8);
    std::fill(v.bytes.begin() + static_cast<long>(end - 3),
              v.bytes.begin() + static_cast<long>(end + 4), 0x00);

    Harness h(MuxMode::Mpeg1Sector);
    h.mux->markVideoHeaderDone();
    h.mux->setVideoInfo(1150000, 400000);
    h.addVideo(v.bytes, 0, v.bytes.size());
    ASSERT_TRUE(h.videoCall(true, 0));
    ASSERT_TRUE(h.videoCall(true, 0));
    const ParsedPack p = test::parsePack(h.outputs[1].bytes, MuxMode::Mpeg1Sector);
    ASSERT_EQ(p.error, "");
    const auto [pts, dts] = expectedVideoStamps(v, payload, end);
    EXPECT_EQ(dts, 6 * 3600 + kDts);
    EXPECT_EQ(pts, (7 + 2 - 1) * 3600 + kPts);
    EXPECT_EQ(p.dts, dts);
    EXPECT_EQ(p.pts, pts) << "the I picture of the second GOP";
}

TEST(Multiplex, DropCountMovesVideoStampsLaterAndWrapsIntoBit32) {
    const VideoStream video = test::buildTypicalVideo(1);
    struct Case {
        std::uint32_t drop;
        std::int64_t pts, dts; // of the first packet: I picture, temporal reference 2
    };
    // 1193046 frames are 4294965600 ticks, 1696 short of 2^32: the tick count wraps, and only
    // the offset added afterwards carries into bit 32.
    const Case cases[] = {
        {0, 2 * 3600 + kPts, kDts},
        {3, 5 * 3600 + kPts, 3 * 3600 + kDts},
        {1193046, (4294965600LL + 2 * 3600) % 4294967296LL + kPts, 4294965600LL + kDts},
        {1193047, (4294965600LL + 3 * 3600) % 4294967296LL + kPts,
         (4294965600LL + 3600) % 4294967296LL + kDts},
    };
    for (const Case& c : cases) {
        Harness h(MuxMode::Mpeg1Sector);
        h.mux->markVideoHeaderDone();
        h.mux->setVideoInfo(1150000, 400000);
        h.addVideo(video.bytes, 0, video.bytes.size());
        ASSERT_TRUE(h.videoCall(true, c.drop));
        const ParsedPack p = test::parsePack(h.outputs[0].bytes, MuxMode::Mpeg1Sector);
        EXPECT_EQ(p.pts, c.pts) << c.drop;
        EXPECT_EQ(p.dts, c.dts) << c.drop;
    }
    // Audio: a drop count moves the audio stamp by as many video frames.
    const AudioStream audio = test::buildAudio(10);
    Harness h(MuxMode::Mpeg1Sector);
    h.mux->markVideoHeaderDone();
    h.mux->setVideoInfo(1150000, 400000);
    h.addAudio(audio.bytes, 0, audio.bytes.size());
    ASSERT_TRUE(h.audioCall(true)); // system header
    ASSERT_TRUE(h.audioCall(true, 2));
    EXPECT_EQ(test::parsePack(h.outputs[1].bytes, MuxMode::Mpeg1Sector).pts, kPts + 1 + 2 * 3600);
}

TEST(Multiplex, ReleaseBufferedGivesEveryBlockBackOnceAndTheStreamGoesOn) {
    const Streams& s = streams();
    Harness h(MuxMode::Mpeg1Sector);
    h.feedAll(Bytes(s.video.bytes.begin(), s.video.bytes.begin() + 40000),
              Bytes(s.audio.bytes.begin(), s.audio.bytes.begin() + 20000), kBlockSizes);
    const std::size_t before = h.outputs.size();
    ASSERT_GT(h.mux->videoBuffer().blocksHeld() + h.mux->audioBuffer().blocksHeld(), 0);
    h.mux->releaseBuffered();
    EXPECT_EQ(h.mux->videoBuffer().available(), 0);
    EXPECT_EQ(h.mux->audioBuffer().available(), 0);
    for (const auto& block : h.blocks)
        EXPECT_EQ(block.releases, 1);

    // A flush then more data: packs carry on from where the clock stood.
    const VideoStream more = test::buildTypicalVideo(1, 5);
    h.addVideo(more.bytes, 0, more.bytes.size());
    h.pump(false, true);
    ASSERT_GT(h.outputs.size(), before);
    const ParsedPack next = test::parsePack(h.outputs[before].bytes, MuxMode::Mpeg1Sector);
    EXPECT_EQ(next.kind, ParsedPack::Video);
    EXPECT_EQ(next.scr, expectedScr(static_cast<std::int64_t>(before)));
    EXPECT_TRUE(std::equal(more.bytes.begin(), more.bytes.begin() + 100,
                           h.outputs[before].bytes.begin() + 30));
    h.mux.reset();
    EXPECT_EQ(h.releaseProblems(), "");
}

TEST(Multiplex, UnusableSettingsMakeNoPacksAndStillReleaseEveryBlock) {
    const Streams& s = streams();
    struct Case {
        std::int32_t packSize, muxRate;
        MuxMode mode;
    };
    const Case cases[] = {
        {45, kMuxRate, MuxMode::Mpeg1Sector},
        {0, kMuxRate, MuxMode::Mpeg1Sector},
        {-2324, kMuxRate, MuxMode::Mpeg2PerStream},
        {65542, kMuxRate, MuxMode::EsToPes},
        {kPackSize, 0, MuxMode::Mpeg1Sector},
        {kPackSize, kMuxRate, static_cast<MuxMode>(0)},
        {kPackSize, kMuxRate, static_cast<MuxMode>(5)},
    };
    for (const Case& c : cases) {
        Harness h(c.mode, c.packSize, c.muxRate);
        h.feedAll(Bytes(s.video.bytes.begin(), s.video.bytes.begin() + 30000),
                  Bytes(s.audio.bytes.begin(), s.audio.bytes.begin() + 10000), kBlockSizes);
        EXPECT_TRUE(h.outputs.empty()) << c.packSize << " " << c.muxRate;
        h.mux.reset();
        EXPECT_EQ(h.releaseProblems(), "");
    }
    // The smallest and largest pack sizes work in every layout.
    for (std::int32_t packSize : {Multiplex::kMinPackSize, Multiplex::kMaxPackSize}) {
        for (int mode = 1; mode <= 4; ++mode) {
            Harness h(static_cast<MuxMode>(mode), packSize, kMuxRate);
            h.feedAll(s.video.bytes, s.audio.bytes, kBlockSizes);
            ASSERT_GT(h.outputs.size(), 2u);
            for (const ParsedPack& p : h.parsed()) {
                if (mode != 1) {
                    EXPECT_EQ(p.error, "") << packSize << " mode " << mode;
                }
            }
            const Bytes video = h.payloadOf(true);
            EXPECT_TRUE(std::equal(video.begin(), video.end(), s.video.bytes.begin()));
            h.mux.reset();
            EXPECT_EQ(h.releaseProblems(), "");
        }
    }
}

// One packet of a tail pack as a demultiplexer reads it.
struct TailPacket {
    std::uint8_t stream = 0;
    Bytes payload;
    bool stamped = false;
    std::string error;
};

// Walks the packets of `pack`: the elementary-stream packet, then a padding packet up to the end
// of the pack (MPEG-1 audio: up to its 20 zero bytes), then optionally the end code.
TailPacket readTailPack(const Bytes& pack, MuxMode mode, bool* endCode) {
    TailPacket out;
    const std::size_t ps = pack.size();
    const std::uint8_t* p = pack.data();
    std::size_t pos = mode == MuxMode::Mpeg1Sector ? 12 : (mode == MuxMode::EsToPes ? 0 : 14);
    if (p[pos] != 0 || p[pos + 1] != 0 || p[pos + 2] != 1)
        return out.error = "no packet", out;
    out.stream = p[pos + 3];
    const std::size_t end = pos + 6 + static_cast<std::size_t>(p[pos + 4] << 8 | p[pos + 5]);
    std::size_t at = pos + 6;
    if (mode == MuxMode::Mpeg1Sector) {
        while (p[at] == 0xFF)
            ++at;
        if ((p[at] & 0xC0) == 0x40)
            at += 2;
        out.stamped = (p[at] & 0xE0) == 0x20;
        at += (p[at] & 0xF0) == 0x30 ? 10 : (p[at] & 0xF0) == 0x20 ? 5 : 1;
    } else {
        out.stamped = (p[at + 1] & 0x80) != 0;
        at += 3 + p[at + 2];
    }
    out.payload.assign(pack.begin() + static_cast<long>(at), pack.begin() + static_cast<long>(end));
    if (p[end] != 0 || p[end + 1] != 0 || p[end + 2] != 1 || p[end + 3] != 0xBE)
        return out.error = "no padding packet", out;
    std::size_t after = end + 6 + static_cast<std::size_t>(p[end + 4] << 8 | p[end + 5]);
    while (after < ps - 4 && p[after] == 0)
        ++after;
    *endCode = after == ps - 4 && p[after] == 0 && p[after + 1] == 0 && p[after + 2] == 1 &&
               p[after + 3] == 0xB9;
    if (!*endCode && after != ps)
        out.error = "pack not filled up";
    return out;
}

// At the end of both streams the bytes left over (less than a payload each) go into packs of
// their own: shortened packet, padding packet, stamps only where a picture or frame begins, the
// end code in the last pack. Every byte of both streams is written, in order.
TEST(Multiplex, TailPacksWriteTheRestAndEndTheStream) {
    const Streams& s = streams();
    for (MuxMode mode : {MuxMode::Mpeg1Sector, MuxMode::Mpeg2PerStream, MuxMode::Mpeg2Combined,
                         MuxMode::EsToPes}) {
        SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)));
        Harness h(mode);
        h.mux->setVideoInfo(1150000, 400000);
        h.feedAll(s.video.bytes, s.audio.bytes, kBlockSizes);
        h.pump(true, true);
        ASSERT_GT(h.mux->videoBuffer().available(), 0);
        ASSERT_GT(h.mux->audioBuffer().available(), 0);

        std::vector<Bytes> tails;
        const std::uint8_t* pack = nullptr;
        std::int32_t length = 0;
        while (h.mux->makeVideoTailPack(pack, length, mode, 0) == 1)
            tails.emplace_back(pack, pack + length);
        while (h.mux->makeAudioTailPack(pack, length, mode) == 1)
            tails.emplace_back(pack, pack + length);
        ASSERT_FALSE(tails.empty());
        EXPECT_EQ(h.mux->videoBuffer().available(), 0);
        EXPECT_EQ(h.mux->audioBuffer().available(), 0);
        ASSERT_TRUE(h.mux->putEndCode(tails.back(), mode));

        Bytes video = h.payloadOf(true);
        Bytes audio = h.payloadOf(false);
        for (std::size_t i = 0; i < tails.size(); ++i) {
            SCOPED_TRACE("tail pack " + std::to_string(i));
            ASSERT_EQ(tails[i].size(), static_cast<std::size_t>(kPackSize));
            bool endCode = false;
            const TailPacket t = readTailPack(tails[i], mode, &endCode);
            ASSERT_EQ(t.error, "");
            EXPECT_EQ(endCode, i + 1 == tails.size());
            Bytes& into = t.stream == 0xE0 ? video : audio;
            into.insert(into.end(), t.payload.begin(), t.payload.end());
        }
        EXPECT_TRUE(video == s.video.bytes) << video.size() << " of " << s.video.bytes.size();
        EXPECT_TRUE(audio == s.audio.bytes) << audio.size() << " of " << s.audio.bytes.size();
        h.mux->releaseBuffered();
    }
}

// A last pack that is a whole video pack has no room for the end code; a pack of padding
// carries it then.
TEST(Multiplex, EndCodeGoesIntoAPackOfItsOwnWhenTheLastPackIsFull) {
    std::vector<test::PictureSpec> gop;
    for (int i = 0; i < 6; ++i)
        gop.push_back({i == 0 ? 'I' : 'P', i, kPackSize - 30});
    const VideoStream video = test::buildVideo({gop});
    Harness h(MuxMode::Mpeg1Sector);
    h.mux->markVideoHeaderDone();
    h.mux->setVideoInfo(1150000, 400000);
    h.addVideo(video.bytes, 0, video.bytes.size());
    ASSERT_TRUE(h.videoCall(true));
    Bytes full = h.outputs.back().bytes;
    EXPECT_FALSE(h.mux->putEndCode(full, MuxMode::Mpeg1Sector));
    EXPECT_TRUE(full == h.outputs.back().bytes) << "a pack without room stays as it was";

    const std::uint8_t* pack = nullptr;
    std::int32_t length = 0;
    ASSERT_EQ(h.mux->makeEndPack(pack, length, MuxMode::Mpeg1Sector), 1);
    const Bytes end(pack, pack + length);
    ASSERT_EQ(end.size(), static_cast<std::size_t>(kPackSize));
    EXPECT_EQ(test::decodeTimeStamp(&end[4]), expectedScr(1));
    EXPECT_EQ(Bytes(end.begin() + 12, end.begin() + 16), (Bytes{0, 0, 1, 0xBE}));
    EXPECT_EQ((end[16] << 8 | end[17]), kPackSize - 12 - 6 - 4);
    EXPECT_EQ(Bytes(end.end() - 4, end.end()), (Bytes{0, 0, 1, 0xB9}));
    h.mux->releaseBuffered();
}

} // namespace
} // namespace zentor
