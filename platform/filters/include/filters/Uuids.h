/*
 * Builds the identifier constants at compile time from a few generators, so they can appear in
 * constant expressions and compare with ==. fourccGuid puts a code or tag in Data1 over one fixed
 * tail, and makeFourcc packs four characters into such a code. The detail helpers each fix Data2,
 * Data3 and Data4 for one family, so each constant there supplies only its Data1.
 */
#pragma once
// The well-known media-type identifiers the modules use, with their platform values. Subtypes of
// the form XXXXXXXX-0000-0010-8000-00AA00389B71 carry a FOURCC or wave-format tag in Data1.
#include "filters/Guid.h"

namespace filters {

// Only Data1 varies, so two results are equal exactly when their Data1 values are equal.
constexpr Guid fourccGuid(uint32_t fourccOrTag) {
    return Guid{fourccOrTag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
// The first character goes to bits 0–7 and the last to bits 24–31, so makeFourcc('Y','U','Y','2')
// holds 'Y' in its lowest byte. Each char is cast to uint8_t first, so a char with its top bit set
// cannot sign-extend into the higher bytes.
constexpr uint32_t makeFourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

namespace detail {
// The three families of platform-defined identifiers share their last 8 bytes.
constexpr Guid streamGuid(uint32_t d1) {
    // MEDIATYPE_Stream and the MPEG1 and RGB subtypes below come from here and differ only in
    // Data1.
    return Guid{d1, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
}
constexpr Guid mpeg2Guid(uint32_t d1) {
    return Guid{d1, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
}
constexpr Guid formatGuid(uint32_t d1) {
    return Guid{d1, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
}
} // namespace detail

// Major types also take the FOURCC form, so each equals fourccGuid of the same packed code.
inline constexpr Guid MEDIATYPE_Video = fourccGuid(makeFourcc('v', 'i', 'd', 's'));
inline constexpr Guid MEDIATYPE_Audio = fourccGuid(makeFourcc('a', 'u', 'd', 's'));
inline constexpr Guid MEDIATYPE_Stream = detail::streamGuid(0xE436EB83);
inline constexpr Guid MEDIATYPE_MPEG2_PES = detail::mpeg2Guid(0xE06D8020);

// Being GUID_NULL, this subtype is the one matchesPattern and RegPinType treat as matching any
// subtype.
inline constexpr Guid MEDIASUBTYPE_NULL = GUID_NULL;
inline constexpr Guid MEDIASUBTYPE_MPEG1Packet = detail::streamGuid(0xE436EB80);
inline constexpr Guid MEDIASUBTYPE_MPEG1Payload = detail::streamGuid(0xE436EB81);
inline constexpr Guid MEDIASUBTYPE_MPEG1System = detail::streamGuid(0xE436EB84);
inline constexpr Guid MEDIASUBTYPE_MPEG1VideoCD = detail::streamGuid(0xE436EB85);
inline constexpr Guid MEDIASUBTYPE_MPEG1Video = detail::streamGuid(0xE436EB86);
inline constexpr Guid MEDIASUBTYPE_MPEG1Audio = detail::streamGuid(0xE436EB87);
inline constexpr Guid MEDIASUBTYPE_WAVE = detail::streamGuid(0xE436EB8B);
inline constexpr Guid MEDIASUBTYPE_RGB8 = detail::streamGuid(0xE436EB7A);
inline constexpr Guid MEDIASUBTYPE_RGB565 = detail::streamGuid(0xE436EB7B);
inline constexpr Guid MEDIASUBTYPE_RGB555 = detail::streamGuid(0xE436EB7C);
inline constexpr Guid MEDIASUBTYPE_RGB24 = detail::streamGuid(0xE436EB7D);
inline constexpr Guid MEDIASUBTYPE_RGB32 = detail::streamGuid(0xE436EB7E);
inline constexpr Guid MEDIASUBTYPE_YUY2 = fourccGuid(makeFourcc('Y', 'U', 'Y', '2'));
inline constexpr Guid MEDIASUBTYPE_UYVY = fourccGuid(makeFourcc('U', 'Y', 'V', 'Y'));
inline constexpr Guid MEDIASUBTYPE_YV12 = fourccGuid(makeFourcc('Y', 'V', '1', '2'));
inline constexpr Guid MEDIASUBTYPE_IYUV = fourccGuid(makeFourcc('I', 'Y', 'U', 'V'));
// Audio subtypes pass a wave-format tag straight into Data1 rather than a makeFourcc value.
inline constexpr Guid MEDIASUBTYPE_PCM = fourccGuid(0x0001);
inline constexpr Guid MEDIASUBTYPE_MPEG1AudioPayload = fourccGuid(0x0050);
inline constexpr Guid MEDIASUBTYPE_MP3 = fourccGuid(0x0055);
inline constexpr Guid MEDIASUBTYPE_DOLBY_AC3_SPDIF = fourccGuid(0x0092);
inline constexpr Guid MEDIASUBTYPE_MPEG2_PROGRAM = detail::mpeg2Guid(0xE06D8022);
inline constexpr Guid MEDIASUBTYPE_MPEG2_TRANSPORT = detail::mpeg2Guid(0xE06D8023);
inline constexpr Guid MEDIASUBTYPE_MPEG2_VIDEO = detail::mpeg2Guid(0xE06D8026);
inline constexpr Guid MEDIASUBTYPE_MPEG2_AUDIO = detail::mpeg2Guid(0xE06D802B);
inline constexpr Guid MEDIASUBTYPE_DOLBY_AC3 = detail::mpeg2Guid(0xE06D802C);
inline constexpr Guid MEDIASUBTYPE_DVD_LPCM_AUDIO = detail::mpeg2Guid(0xE06D8032);
inline constexpr Guid MEDIASUBTYPE_DTS = detail::mpeg2Guid(0xE06D8033);

// Belongs to none of the helper families, so all of its fields are written out; FORMAT_VideoInfo2
// is built the same way.
inline constexpr Guid FORMAT_None =
    Guid{0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Guid FORMAT_VideoInfo = detail::formatGuid(0x05589F80);
inline constexpr Guid FORMAT_WaveFormatEx = detail::formatGuid(0x05589F81);
inline constexpr Guid FORMAT_MPEGVideo = detail::formatGuid(0x05589F82);
inline constexpr Guid FORMAT_MPEGStreams = detail::formatGuid(0x05589F83);
inline constexpr Guid FORMAT_VideoInfo2 =
    Guid{0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
inline constexpr Guid FORMAT_MPEG2Video = detail::mpeg2Guid(0xE06D80E3);

} // namespace filters
