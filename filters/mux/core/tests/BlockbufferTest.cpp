/*
 * Exercises Blockbuffer, a ring of a fixed number of caller-owned blocks from which payload bytes
 * are copied out while picture and GOP start codes or audio syncs are counted. Blocks go in with
 * addBlock and an owner token. Each read copies across block edges and hands a block's owner to
 * the release callback only once a byte after that block has been read. A set number of trailing
 * bytes is held back as look-ahead. The header searches read without consuming, and
 * test::buildVideo and test::buildAudio supply generated streams as input.
 */
#include "zentor/Blockbuffer.h"

#include "MuxStreams.h"

#include <gtest/gtest.h>
#include <map>

namespace zentor {
namespace {

using test::Bytes;

// Owner tokens are 1-based block numbers; the map counts releases per token.
struct Releases {
    // Per-token tally; the release-all test checks every value is exactly 1, which catches a block
    // given back twice.
    std::map<std::uintptr_t, int> count;
    // Every release in call order, used to check that blocks come back in the order they were
    // added.
    std::vector<std::uintptr_t> order;
    // The callback captures this, so a Releases must outlive each buffer built from it, which lets
    // the destructor's releases still be recorded.
    ReleaseCallback callback() {
        return [this](void* owner) {
            const auto token = reinterpret_cast<std::uintptr_t>(owner);
            ++count[token];
            order.push_back(token);
        };
    }
};

// The tests only compare these pointers as integers, so small numbers serve as distinct owners.
void* token(std::uintptr_t n) {
    return reinterpret_cast<void*>(n);
}

TEST(Blockbuffer, RefusesNullDataNegativeSizesAndTheBlockBeyondTheRing) {
    Releases releases;
    Blockbuffer buffer(releases.callback());
    const std::uint8_t byte = 0x42;
    // A refused block returns 1 and an accepted one 0; the two refused calls must not take a slot,
    // or the loop below could not fill all kSlots.
    EXPECT_EQ(buffer.addBlock(nullptr, 1, token(1)), 1);
    EXPECT_EQ(buffer.addBlock(&byte, -1, token(1)), 1);
    for (int i = 0; i < Blockbuffer::kSlots; ++i)
        ASSERT_EQ(buffer.addBlock(&byte, 1, token(i + 1)), 0) << i;
    // With every slot in use the next block is refused and nothing is released.
    EXPECT_EQ(buffer.addBlock(&byte, 1, token(99999)), 1);
    EXPECT_EQ(buffer.available(), Blockbuffer::kSlots);
    EXPECT_TRUE(releases.order.empty());

    // Consuming the first byte and reading into the second block gives the first slot back.
    std::uint8_t out[3];
    AudioScanResult scan;
    // Two bytes reach into the second one-byte block, which frees exactly the first slot, so one
    // more block fits and the one after it is refused again.
    ASSERT_TRUE(buffer.readAudioPayload(out, 2, scan));
    EXPECT_EQ(releases.order, std::vector<std::uintptr_t>{1});
    EXPECT_EQ(buffer.addBlock(&byte, 1, token(10001)), 0);
    EXPECT_EQ(buffer.addBlock(&byte, 1, token(10002)), 1);
}

TEST(Blockbuffer, ReleasesABlockWhenTheByteAfterItIsReadAndPassesEmptyBlocks) {
    Releases releases;
    Blockbuffer buffer(releases.callback());
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    buffer.addBlock(data.data(), 3, token(1));
    // Zero-length blocks are accepted and given back together with the block before them.
    buffer.addBlock(data.data() + 3, 0, token(2));
    buffer.addBlock(data.data() + 3, 0, token(3));
    buffer.addBlock(data.data() + 3, 4, token(4));
    buffer.addBlock(data.data() + 7, 5, nullptr); // nothing to release for a null owner
    ASSERT_EQ(buffer.available(), 12);

    Bytes out(12);
    AudioScanResult scan;
    ASSERT_TRUE(buffer.readAudioPayload(out.data(), 3, scan));
    EXPECT_TRUE(releases.order.empty()) << "the block's last byte is read, not the one after";
    // Reading the first byte of block 4 moves past block 1 and both empty blocks at once, and they
    // are released in the order they were added.
    ASSERT_TRUE(buffer.readAudioPayload(out.data() + 3, 1, scan));
    EXPECT_EQ(releases.order, (std::vector<std::uintptr_t>{1, 2, 3}));
    // Six more bytes end at byte 10, inside the last block, so block 4 is released; 12 - 10 leaves
    // 2 bytes, all of them look-ahead.
    ASSERT_TRUE(buffer.readAudioPayload(out.data() + 4, 6, scan));
    EXPECT_EQ(releases.order, (std::vector<std::uintptr_t>{1, 2, 3, 4}));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 10), Bytes(data.begin(), data.begin() + 10));
    EXPECT_EQ(buffer.available(), 2);
    EXPECT_FALSE(buffer.readAudioPayload(out.data(), 1, scan)) << "two bytes of look-ahead";
}

TEST(Blockbuffer, ReleaseAllGivesEveryHeldBlockBackOnceAndTheRingStartsAgain) {
    Releases releases;
    const Bytes data(100, 0x11);
    {
        Blockbuffer buffer(releases.callback());
        for (int i = 0; i < 5; ++i)
            buffer.addBlock(data.data() + 20 * i, 20, token(i + 1));
        Bytes out(30);
        AudioScanResult scan;
        // 30 bytes span block 1 and half of block 2, so only block 1 is released.
        ASSERT_TRUE(buffer.readAudioPayload(out.data(), 30, scan));
        EXPECT_EQ(releases.order, std::vector<std::uintptr_t>{1});
        // Blocks 2 to 5 are given back in order, block 2 although it is only half read.
        buffer.releaseAll();
        EXPECT_EQ(releases.order, (std::vector<std::uintptr_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(buffer.available(), 0);
        EXPECT_EQ(buffer.blocksHeld(), 0);
        // A second releaseAll finds nothing held and calls back no more.
        buffer.releaseAll();
        EXPECT_EQ(releases.order.size(), 5u);

        // Blocks added after the release are read from their own start.
        const Bytes more = {0xA0, 0xA1, 0xA2, 0xA3};
        ASSERT_EQ(buffer.addBlock(more.data(), 4, token(6)), 0);
        ASSERT_TRUE(buffer.readAudioPayload(out.data(), 2, scan));
        EXPECT_EQ(out[0], 0xA0);
        EXPECT_EQ(out[1], 0xA1);
    } // the destructor releases block 6
    // Across the read, both releaseAll calls and the destructor, each of the six tokens was
    // released exactly once.
    for (const auto& [t, n] : releases.count)
        EXPECT_EQ(n, 1) << "token " << t;
    EXPECT_EQ(releases.count.size(), 6u);
}

TEST(Blockbuffer, FindsTheSequenceHeaderAcrossBlocksWithoutConsuming) {
    const test::VideoStream video = test::buildVideo({{{'I', 0, 100}}}, 4);
    // Other start codes and zero stuffing before the header.
    Bytes stream = {0x00, 0x00, 0x01, 0xB5, 0x12, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    stream.insert(stream.end(), video.bytes.begin(), video.bytes.end());
    // headerEnd counts the 12-byte prefix and the first 12 bytes of the generated stream, where
    // the test expects the sequence header to end.
    const std::size_t headerEnd = 12 + 12;

    Releases releases;
    Blockbuffer buffer(releases.callback());
    VideoSequenceInfo info;
    EXPECT_EQ(buffer.findSequenceHeader(info), -1) << "empty ring";
    // Blocks of 5 at 0, 5, 10 and 15 and a last one of 4 at 20 end exactly at byte 24, so every
    // search before the last add sees the header incomplete and must report -1.
    for (std::size_t at = 0; at < headerEnd; at += 5) {
        EXPECT_EQ(buffer.findSequenceHeader(info), -1) << at;
        buffer.addBlock(stream.data() + at,
                        static_cast<std::int32_t>(std::min<std::size_t>(5, headerEnd - at)),
                        token(at + 1));
    }
    // 0 reports a found header; the search must not consume, so all 24 bytes stay and no block is
    // released.
    ASSERT_EQ(buffer.findSequenceHeader(info), 0);
    EXPECT_EQ(info.horizontalSize, 352);
    EXPECT_EQ(info.verticalSize, 288);
    EXPECT_EQ(info.frameRateCode, 4);
    EXPECT_EQ(info.bitRate, 1150000);
    EXPECT_EQ(info.vbvBufferSize, 20 * 16384);
    // The buffer keeps the bit rate of the header it found.
    EXPECT_EQ(buffer.bitRate(), 1150000);
    EXPECT_EQ(buffer.available(), static_cast<std::int32_t>(headerEnd));
    EXPECT_TRUE(releases.order.empty());
}

TEST(Blockbuffer, ReadsAudioHeadersOfBothVersionsAndEveryLayer) {
    struct Case {
        Bytes bytes;
        int version, layer, kbps;
        double kHz;
        int frameLength, samplesPerFrame;
    };
    // Every case with 1152 samples per frame expects 144 × kbit/s / kHz truncated, e.g. 144 × 128
    // / 44.1 = 417.96 gives 417.
    const Case cases[] = {
        {{0xFF, 0xFD, 0xA4, 0x44}, 1, 2, 192, 48.0, 576, 1152},
        {{0xFF, 0xFD, 0x82, 0x44}, 1, 2, 128, 44.1, 417, 1152}, // padding bit does not count
        {{0xFF, 0xFB, 0xE8, 0x44}, 1, 1, 320, 32.0, 1440, 1152},
        {{0xFF, 0xFF, 0xC0, 0x44}, 1, 3, 384, 44.1, 104, 384}, // 12 x kbit/s / kHz, as designed
        {{0xFF, 0xF5, 0x84, 0x44}, 0, 2, 64, 24.0, 384, 1152},
        {{0xFF, 0xF3, 0x40, 0x44}, 0, 1, 32, 22.05, 208, 1152},
        // Unusable pairs first (bit rate index 15, sampling index 3, layer code 0, free format).
        {{0x12, 0xFF, 0xFD, 0xF4, 0xFF, 0xFD, 0xAC, 0xFF, 0xF9, 0xA4, 0xFF, 0xFD, 0x04, 0xFF, 0xFD,
          0xA4, 0x00},
         1,
         2,
         192,
         48.0,
         576,
         1152},
    };
    for (const Case& c : cases) {
        Releases releases;
        Blockbuffer buffer(releases.callback());
        buffer.addBlock(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()), token(1));
        AudioFrameInfo info;
        // 0 means a usable header was found; in the last case the search passes the unusable
        // candidates before it, and in every case no byte is consumed.
        ASSERT_EQ(buffer.findAudioHeader(info), 0) << int(c.bytes[1]);
        EXPECT_EQ(info.version, c.version);
        EXPECT_EQ(info.layer, c.layer);
        EXPECT_EQ(info.bitRate, c.kbps * 1000);
        EXPECT_DOUBLE_EQ(info.samplingFrequency, c.kHz);
        EXPECT_EQ(info.frameLengthBytes, c.frameLength)
            << int(c.bytes[1]) << " " << int(c.bytes[2]);
        EXPECT_EQ(info.samplesPerFrame, c.samplesPerFrame);
        EXPECT_EQ(buffer.available(), static_cast<std::int32_t>(c.bytes.size()));

        // Arriving a byte at a time, with a look-ahead after each, gives the same header.
        Blockbuffer trickle(nullptr);
        AudioFrameInfo late;
        int found = -1;
        for (const std::uint8_t& byte : c.bytes) {
            trickle.addBlock(&byte, 1, nullptr);
            found = trickle.findAudioHeader(late);
        }
        ASSERT_EQ(found, 0);
        EXPECT_EQ(late.frameLengthBytes, c.frameLength);
        EXPECT_EQ(late.bitRate, c.kbps * 1000);
    }
    // -1 comes back when no usable header can be read in full.
    const Bytes none = {0xFF, 0xFD, 0xF4, 0x00, 0xFF, 0xFD}; // the last header is cut short
    Blockbuffer buffer(nullptr);
    buffer.addBlock(none.data(), 6, nullptr);
    AudioFrameInfo info;
    EXPECT_EQ(buffer.findAudioHeader(info), -1);
}

// Payload windows over a stream of start codes: what the scan counts in each.
TEST(Blockbuffer, CountsAStartCodeInThePacketThatHoldsItsFirstByte) {
    // Filler, picture (tref 5) at 4, GOP at 14, picture (tref 1) at 22, filler.
    const Bytes stream = {0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x01, 0x00, 0x01, 0x4F,
                          0xFF, 0xF8, 0x55, 0x66, 0x00, 0x00, 0x01, 0xB8, 0x80, 0x08,
                          0x08, 0x40, 0x00, 0x00, 0x01, 0x00, 0x00, 0x5F, 0xFF, 0xF8,
                          0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
    // Packets are read one after another from the ring's start, so each case splits the same bytes
    // at different points.
    struct Case {
        std::vector<std::int32_t> packets; // payload lengths, one after the other
        std::vector<int> pictures;         // pictures counted per packet
        std::vector<bool> firstGop;
    };
    // A packet counts a start code whose first byte it holds: case 5 reads bytes 0 to 4 and gets
    // the picture at 4, case 4 reads 0 to 3 and gets none.
    const Case cases[] = {
        {{5, 10, 10}, {1, 0, 1}, {false, true, false}}, // first byte of the picture is last
        {{4, 10, 10}, {0, 1, 1}, {false, false, true}},
        {{12, 8, 10}, {1, 0, 1}, {false, true, false}},  // GOP then picture in one packet
        {{15, 8, 10}, {1, 1, 0}, {false, false, false}}, // GOP's first byte ends a packet
        {{30}, {2}, {false}},
    };
    for (const Case& c : cases) {
        Blockbuffer buffer(nullptr);
        buffer.addBlock(stream.data(), static_cast<std::int32_t>(stream.size()), nullptr);
        Bytes out(stream.size());
        std::size_t at = 0;
        for (std::size_t i = 0; i < c.packets.size(); ++i) {
            VideoScanResult scan;
            ASSERT_TRUE(buffer.readVideoPayload(out.data() + at, c.packets[i], scan));
            EXPECT_TRUE(scan.complete);
            EXPECT_EQ(scan.pictures, c.pictures[i]) << "case " << c.packets[0] << " packet " << i;
            // firstGopMet is expected true only where a GOP begins before the packet's first
            // picture: case 15 holds the GOP at 14 after the picture at 4 and expects false, as
            // does the single 30-byte packet.
            EXPECT_EQ(scan.firstGopMet, c.firstGop[i])
                << "case " << c.packets[0] << " packet " << i;
            at += c.packets[i];
        }
        EXPECT_EQ(Bytes(out.begin(), out.begin() + at), Bytes(stream.begin(), stream.begin() + at));
        // However the bytes are split, the same two pictures and the same GOP are counted in
        // total.
        EXPECT_EQ(buffer.pictureCounter(), 2);
        EXPECT_EQ(buffer.lastGopBase(), 2);
    }

    // Both pictures and the GOP in one packet: first picture at once, GOP after it.
    Blockbuffer buffer(nullptr);
    buffer.addBlock(stream.data(), static_cast<std::int32_t>(stream.size()), nullptr);
    Bytes out(stream.size());
    VideoScanResult scan;
    // In one 30-byte packet the first picture's number and reference come from the picture at 4
    // and the last ones from the picture at 22, with the GOP met between them.
    ASSERT_TRUE(buffer.readVideoPayload(out.data(), 30, scan));
    EXPECT_EQ(scan.firstPictureNumber, 1);
    EXPECT_EQ(scan.firstTemporalReference, 5);
    EXPECT_EQ(scan.lastPictureNumber, 2);
    EXPECT_EQ(scan.lastTemporalReference, 1);
    EXPECT_TRUE(scan.gopMet);
    EXPECT_EQ(scan.lastGopBase, 2);
    // 40 - 30 leaves 10 bytes; 6 are held back, leaving 4, too few for 5.
    EXPECT_FALSE(buffer.readVideoPayload(out.data(), 5, scan)) << "six bytes of look-ahead";
}

TEST(Blockbuffer, AZeroRunNeedingAThirdByteOfLookAheadEndsTheScan) {
    // The payload ends in a zero; four more zeros follow before the 0x01.
    const Bytes stream = {0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                          0x00, 0x5F, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22};
    Blockbuffer buffer(nullptr);
    buffer.addBlock(stream.data(), static_cast<std::int32_t>(stream.size()), nullptr);
    Bytes out(4);
    VideoScanResult scan;
    // The payload is 0x11 and the first zero; that zero may open a start code, so the scan stops
    // unsettled and reports complete false, yet both bytes are taken, leaving 16 - 2 = 14.
    ASSERT_TRUE(buffer.readVideoPayload(out.data(), 2, scan));
    EXPECT_FALSE(scan.complete);
    EXPECT_EQ(scan.pictures, 0);
    EXPECT_EQ(buffer.available(), static_cast<std::int32_t>(stream.size()) - 2);
    // The next packet starts inside the zero run and finds the picture.
    ASSERT_TRUE(buffer.readVideoPayload(out.data(), 4, scan));
    EXPECT_TRUE(scan.complete);
    EXPECT_EQ(scan.pictures, 1);
    EXPECT_EQ(scan.firstTemporalReference, 1);
}

TEST(Blockbuffer, NumbersAudioFramesFromTheFirstSyncAfterTheOpeningFrame) {
    const test::AudioStream padded = test::buildAudio(8, 128, 44100);
    Blockbuffer buffer(nullptr);
    buffer.addBlock(padded.bytes.data(), static_cast<std::int32_t>(padded.bytes.size()), nullptr);
    // 417 is the length the header test expects for 128 kbit/s at 44.1 kHz, the rate these frames
    // are built with.
    buffer.setFrameLength(417);
    // Packets ending on each frame's 0xFF (found through the look-ahead) and in between.
    std::size_t at = 0;
    int frame = 1;
    Bytes out(padded.bytes.size());
    for (std::size_t k = 1; k < padded.frameOffsets.size(); ++k) {
        AudioScanResult scan;
        // Each end lies one byte into frame k, so the packet holds that frame's first byte and the
        // scan numbers it k; the first packet also spans the opening frame yet still reports one
        // sync.
        const std::size_t end = padded.frameOffsets[k] + 1;
        ASSERT_TRUE(
            buffer.readAudioPayload(out.data() + at, static_cast<std::int32_t>(end - at), scan));
        EXPECT_EQ(scan.syncs, 1) << k;
        EXPECT_EQ(scan.firstFrame, frame++);
        at = end;
    }
    // The counter holds the number of the last sync the scans met.
    EXPECT_EQ(buffer.audioFrameCounter(), 7);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(at)),
              Bytes(padded.bytes.begin(), padded.bytes.begin() + static_cast<long>(at)));
}

} // namespace
} // namespace zentor
