#pragma once
// Format blocks carried by media types, byte for byte as the platform lays them out: packed,
// little-endian, with the offsets checked below. They are copied in and out of the format bytes
// of a MediaType (never cast in place: the bytes have no alignment guarantee).
#include <bit>
#include <cstddef>
#include <cstdint>

namespace filters {

static_assert(std::endian::native == std::endian::little,
              "format blocks are stored in host order and must be little-endian");

using REFERENCE_TIME = int64_t; // 100-ns units

inline constexpr uint16_t WAVE_FORMAT_PCM = 0x0001;
inline constexpr uint16_t WAVE_FORMAT_MPEG = 0x0050;
inline constexpr uint16_t WAVE_FORMAT_MPEGLAYER3 = 0x0055;
inline constexpr uint16_t WAVE_FORMAT_DOLBY_AC3_SPDIF = 0x0092;
inline constexpr uint16_t WAVE_FORMAT_DOLBY_AC3 = 0x2000;

// fwHeadLayer bits of MPEG1WAVEFORMAT.
inline constexpr uint16_t ACM_MPEG_LAYER1 = 0x0001;
inline constexpr uint16_t ACM_MPEG_LAYER2 = 0x0002;
inline constexpr uint16_t ACM_MPEG_LAYER3 = 0x0004;

inline constexpr uint32_t BI_RGB = 0;

#pragma pack(push, 1)

struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec; // bytes per second
    uint16_t nBlockAlign;     // bytes per sample frame (all channels)
    uint16_t wBitsPerSample;
    uint16_t cbSize; // bytes of extra format data after this structure
};

struct MPEG1WAVEFORMAT {
    WAVEFORMATEX wfx;
    uint16_t fwHeadLayer;   // ACM_MPEG_LAYER*
    uint32_t dwHeadBitrate; // bit/s
    uint16_t fwHeadMode;
    uint16_t fwHeadModeExt;
    uint16_t wHeadEmphasis;
    uint16_t fwHeadFlags;
    uint32_t dwPTSLow;
    uint32_t dwPTSHigh;
};

struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct BITMAPINFOHEADER {
    uint32_t biSize; // 40
    int32_t biWidth;
    int32_t biHeight; // positive: bottom-up rows for RGB
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression; // BI_RGB or a FOURCC
    uint32_t biSizeImage;   // bytes of one frame
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    uint32_t dwBitRate; // bit/s
    uint32_t dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame; // 100-ns units
    BITMAPINFOHEADER bmiHeader;
};

struct VIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    uint32_t dwBitRate;
    uint32_t dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    uint32_t dwInterlaceFlags;
    uint32_t dwCopyProtectFlags;
    uint32_t dwPictAspectRatioX;
    uint32_t dwPictAspectRatioY;
    uint32_t dwControlFlags;
    uint32_t dwReserved2;
    BITMAPINFOHEADER bmiHeader;
};

// Followed in the format block by cbSequenceHeader bytes of sequence header.
struct MPEG1VIDEOINFO {
    VIDEOINFOHEADER hdr;
    uint32_t dwStartTimeCode;
    uint32_t cbSequenceHeader;
};

// Followed in the format block by cbSequenceHeader bytes of sequence header.
struct MPEG2VIDEOINFO {
    VIDEOINFOHEADER2 hdr;
    uint32_t dwStartTimeCode;
    uint32_t cbSequenceHeader;
    uint32_t dwProfile;
    uint32_t dwLevel;
    uint32_t dwFlags;
};

#pragma pack(pop)

static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4);
static_assert(offsetof(WAVEFORMATEX, nBlockAlign) == 12);
static_assert(offsetof(WAVEFORMATEX, cbSize) == 16);
static_assert(sizeof(MPEG1WAVEFORMAT) == 40);
static_assert(offsetof(MPEG1WAVEFORMAT, dwHeadBitrate) == 20);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(offsetof(VIDEOINFOHEADER, dwBitRate) == 32);
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);
static_assert(sizeof(VIDEOINFOHEADER2) == 112);
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);
// The sequence header starts at the offset of the platform's bSequenceHeader member.
static_assert(sizeof(MPEG1VIDEOINFO) == 96);
static_assert(sizeof(MPEG2VIDEOINFO) == 132);

// Bytes of one frame of a packed RGB or YUV image: rows padded to 4 bytes.
constexpr uint32_t dibImageSize(int32_t width, int32_t height, uint16_t bitCount) {
    const uint32_t stride = ((uint32_t(width < 0 ? -width : width) * bitCount + 31) / 32) * 4;
    return stride * uint32_t(height < 0 ? -height : height);
}

} // namespace filters
