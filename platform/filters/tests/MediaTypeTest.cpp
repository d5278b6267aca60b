/*
 * Checks the byte layouts of WAVEFORMATEX and VIDEOINFOHEADER by copying them into byte vectors
 * and reading little-endian fields at fixed offsets. It also checks that dibImageSize pads rows,
 * and which MediaType fields take part in equality.
 */
#include "filters/MediaType.h"

#include "filters/Uuids.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace filters;

namespace {

// Copies the raw object bytes, padding included, so the vector's size is sizeof the type.
template <class T> std::vector<uint8_t> bytesOf(const T& block) {
    std::vector<uint8_t> bytes(sizeof block);
    std::memcpy(bytes.data(), &block, sizeof block);
    return bytes;
}

// Reads 4 bytes starting at the given offset as a little-endian value.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

} // namespace

TEST(FormatBlocks, WaveFormatIsTheEighteenBytePlatformLayout) {
    // CD audio: PCM, 2 channels, 44100 Hz, 176400 bytes/s, block 4, 16 bits, no extra bytes.
    const WAVEFORMATEX wfx{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    // 44100 is 0xAC44, so its bytes are 44 AC, and 176400 is 0x2B110, so its bytes are 10 B1 02
    // 00. Eighteen bytes for seven fields means no padding at all.
    const std::vector<uint8_t> expected = {0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10,
                                           0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 0x00, 0x00};
    EXPECT_EQ(bytesOf(wfx), expected);
}

TEST(FormatBlocks, VideoInfoHeaderFieldsSitAtTheirOffsets) {
    VIDEOINFOHEADER vih{};
    vih.rcSource = {1, 2, 3, 4};
    vih.dwBitRate = 5000;
    vih.AvgTimePerFrame = 400000;
    vih.bmiHeader.biSize = 40;
    vih.bmiHeader.biWidth = 352;
    vih.bmiHeader.biHeight = 288;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = 24;
    vih.bmiHeader.biSizeImage = dibImageSize(352, 288, 24);
    const std::vector<uint8_t> b = bytesOf(vih);
    // Two 16-byte rectangles, then dwBitRate at 32, 4 more bytes, AvgTimePerFrame as 8 bytes at
    // 40, and the 40-byte bitmap header at 48.
    ASSERT_EQ(b.size(), 88u);
    EXPECT_EQ(le32(b, 0), 1u);
    EXPECT_EQ(le32(b, 12), 4u);
    EXPECT_EQ(le32(b, 32), 5000u);
    EXPECT_EQ(le32(b, 40), 400000u);
    EXPECT_EQ(le32(b, 44), 0u);
    EXPECT_EQ(le32(b, 48), 40u);
    EXPECT_EQ(le32(b, 52), 352u);
    EXPECT_EQ(le32(b, 56), 288u);
    EXPECT_EQ(b[60], 1);
    EXPECT_EQ(b[62], 24);
    // A row of 352 pixels at 3 bytes is 1056 bytes, which is already a multiple of 4.
    EXPECT_EQ(le32(b, 68), 352u * 3 * 288);
}

TEST(FormatBlocks, ImageSizePadsRowsToFourBytes) {
    // At 16 bits, 4 pixels make 8 bytes, and at 32 bits, 5 pixels make 20. Neither needs padding,
    // and a negative height counts by its absolute value.
    EXPECT_EQ(dibImageSize(3, 2, 24), 12u * 2); // 9 bytes a row padded to 12
    EXPECT_EQ(dibImageSize(4, -2, 16), 8u * 2); // top-down height counts the same
    EXPECT_EQ(dibImageSize(5, 1, 32), 20u);
}

TEST(MediaType, EqualityComparesTypesAndFormatBytesOnly) {
    MediaType a(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    a.setFormatBlock(FORMAT_WaveFormatEx, WAVEFORMATEX{1, 2, 48000, 192000, 4, 16, 0});
    MediaType b = a;
    b.sampleSize = 24577;
    b.fixedSizeSamples = false;
    // Equality ignores sampleSize and fixedSizeSamples.
    EXPECT_EQ(a, b);

    MediaType otherRate = a;
    otherRate.setFormatBlock(FORMAT_WaveFormatEx, WAVEFORMATEX{1, 2, 44100, 176400, 4, 16, 0});
    EXPECT_FALSE(a == otherRate);
    MediaType otherSub = a;
    otherSub.subType = MEDIASUBTYPE_DOLBY_AC3;
    EXPECT_FALSE(a == otherSub);
    MediaType noFormat = a;
    noFormat.clearFormat();
    EXPECT_FALSE(a == noFormat);

    EXPECT_EQ(a.formatAs<WAVEFORMATEX>()->nSamplesPerSec, 48000u);
    // The 18-byte wave block is shorter than the 88-byte video header, so formatAs returns null.
    EXPECT_FALSE(a.formatAs<VIDEOINFOHEADER>()); // block too short
    // A GUID_NULL subtype matches any subtype, but the major type must still match.
    EXPECT_TRUE(a.matchesPattern(MEDIATYPE_Audio, GUID_NULL));
    EXPECT_FALSE(a.matchesPattern(MEDIATYPE_Video, GUID_NULL));
}
