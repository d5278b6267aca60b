/*
 * Translates between the filters' media types and GStreamer caps, and from filter merits to
 * element ranks. mediaTypeToCaps picks a family builder by subtype. Each builder copies width,
 * height, frame rate, sample rate and channels from the format block when one is present and
 * readable, and otherwise leaves those fields open. capsToMediaType goes the other way: it reads
 * only the first caps structure and builds a format block through videoInfo or waveFormat.
 * pinTypesToCaps unions mediaTypeToCaps over a pin's types for pad templates. Nothing is shared
 * between calls, and every GstCaps returned belongs to the caller.
 */
#include "gsthost/Caps.h"

#include "filters/Uuids.h"

#include <cstdlib>
#include <cstring>

using namespace filters;

namespace gsthost {
namespace {

constexpr REFERENCE_TIME kUnits = 10000000; // 100-ns units per second

GstCaps* simple(const char* media) {
    return gst_caps_new_empty_simple(media);
}

// Adds nothing for frame time 0 or less, so the framerate field stays open. When neither
// denominator matches, the rate stays the exact 10000000/frameTime.
void setFramerate(GstCaps* caps, REFERENCE_TIME frameTime) {
    if (frameTime <= 0)
        return;
    // Frame times are truncated: 333333 stands for 30/1 and 333667 for 30000/1001, so the
    // nearest rate over 1 or 1001 within one unit is taken.
    int num = int(kUnits);
    int den = int(frameTime);
    for (const int d : {1, 1001}) {
        // Rounds to the nearest numerator. Example: for 333667 with d=1001,
        // n=(10010000000+166833)/333667=30000, and 10010000000/30000=333666 lies within 1, giving
        // 30000/1001. With d=1 that frame time gives n=30, and 333333 misses by 334.
        const int64_t n = (int64_t(kUnits) * d + frameTime / 2) / frameTime;
        if (n > 0 && std::llabs(int64_t(kUnits) * d / n - frameTime) <= 1) {
            num = int(n);
            den = d;
            break;
        }
    }
    gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, num, den, nullptr);
}

// Truncates, so 30000/1001 gives 333666, which setFramerate maps back to 30000/1001. Returns 0
// when the rate is missing or has a zero numerator, such as the 0/1 of variable rate.
REFERENCE_TIME frameTimeOf(const GstStructure* s) {
    int num = 0;
    int den = 1;
    if (gst_structure_get_fraction(s, "framerate", &num, &den) && num > 0)
        return REFERENCE_TIME(den) * kUnits / num;
    return 0;
}

GstCaps* rawVideoCaps(const MediaType& type, const char* format) {
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format, nullptr);
    if (type.formatType == FORMAT_VideoInfo) {
        // A negative biHeight becomes positive here, so caps always carry a positive height.
        if (const auto vih = type.formatAs<VIDEOINFOHEADER>()) {
            gst_caps_set_simple(caps, "width", G_TYPE_INT, vih->bmiHeader.biWidth, "height",
                                G_TYPE_INT, std::abs(vih->bmiHeader.biHeight), nullptr);
            setFramerate(caps, vih->AvgTimePerFrame);
        }
    }
    return caps;
}

GstCaps* mpegVideoCaps(const MediaType& type, int version, bool system) {
    GstCaps* caps = gst_caps_new_simple("video/mpeg", "mpegversion", G_TYPE_INT, version,
                                        "systemstream", G_TYPE_BOOLEAN, system, nullptr);
    // System streams get only mpegversion and systemstream, since their streams carry the picture
    // sizes themselves.
    if (!system && type.formatType == FORMAT_MPEGVideo) {
        if (const auto info = type.formatAs<MPEG1VIDEOINFO>()) {
            // Size is set only when both dimensions are usable. The frame rate below is still
            // taken even when they are not.
            if (info->hdr.bmiHeader.biWidth > 0 && info->hdr.bmiHeader.biHeight != 0)
                gst_caps_set_simple(caps, "width", G_TYPE_INT, info->hdr.bmiHeader.biWidth,
                                    "height", G_TYPE_INT, std::abs(info->hdr.bmiHeader.biHeight),
                                    nullptr);
            setFramerate(caps, info->hdr.AvgTimePerFrame);
        }
    }
    return caps;
}

// Zero rate or channel counts are skipped, leaving those caps fields unset rather than fixed to 0.
void setAudioFields(GstCaps* caps, const MediaType& type) {
    if (type.formatType != FORMAT_WaveFormatEx)
        return;
    if (const auto wfx = type.formatAs<WAVEFORMATEX>()) {
        if (wfx->nSamplesPerSec)
            gst_caps_set_simple(caps, "rate", G_TYPE_INT, int(wfx->nSamplesPerSec), nullptr);
        if (wfx->nChannels)
            gst_caps_set_simple(caps, "channels", G_TYPE_INT, int(wfx->nChannels), nullptr);
    }
}

GstCaps* mpegAudioCaps(const MediaType& type, int defaultLayerLow, int defaultLayerHigh) {
    GstCaps* caps = gst_caps_new_simple("audio/mpeg", "mpegversion", G_TYPE_INT, 1, nullptr);
    int layer = 0;
    if (type.formatType == FORMAT_WaveFormatEx) {
        if (const auto mwf = type.formatAs<MPEG1WAVEFORMAT>();
            mwf && mwf->wfx.wFormatTag == WAVE_FORMAT_MPEG) {
            // When several layer bits are set, the lowest layer wins.
            layer = mwf->fwHeadLayer & ACM_MPEG_LAYER1   ? 1
                    : mwf->fwHeadLayer & ACM_MPEG_LAYER2 ? 2
                    : mwf->fwHeadLayer & ACM_MPEG_LAYER3 ? 3
                                                         : 0;
        }
    }
    // Without a layer from the format block, the subtype's default applies. MPEG1 audio gives the
    // range 1 to 2, MPEG2 audio 1 to 3, and MP3 the single value 3. An MP3 block tagged
    // WAVE_FORMAT_MPEGLAYER3 fails the tag test above and also lands here.
    if (layer)
        gst_caps_set_simple(caps, "layer", G_TYPE_INT, layer, nullptr);
    else if (defaultLayerLow == defaultLayerHigh)
        gst_caps_set_simple(caps, "layer", G_TYPE_INT, defaultLayerLow, nullptr);
    else
        gst_caps_set_simple(caps, "layer", GST_TYPE_INT_RANGE, defaultLayerLow, defaultLayerHigh,
                            nullptr);
    setAudioFields(caps, type);
    return caps;
}

GstCaps* pcmCaps(const MediaType& type) {
    // Only a WaveFormatEx block that is not 16-bit PCM is refused, with null. A type with no block
    // gets the family caps.
    if (type.formatType == FORMAT_WaveFormatEx) {
        const auto wfx = type.formatAs<WAVEFORMATEX>();
        if (!wfx || wfx->wFormatTag != WAVE_FORMAT_PCM || wfx->wBitsPerSample != 16)
            return nullptr;
    }
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout",
                                        G_TYPE_STRING, "interleaved", nullptr);
    setAudioFields(caps, type);
    return caps;
}

GstCaps* ac3Caps(const MediaType& type) {
    GstCaps* caps = simple("audio/x-ac3");
    setAudioFields(caps, type);
    // A type with a wave format describes framed AC-3 only. Without one, the DVD private-stream
    // form is added so templates accept both.
    if (type.formatType == FORMAT_WaveFormatEx)
        return caps;
    gst_caps_append(caps, simple("audio/x-private1-ac3"));
    return caps;
}

// Missing width or height leave 0. dwBitRate assumes one uncompressed image per frame. Example:
// 921600 image bytes at frame time 333333 give 7372800*10000000/333333 = 221184221 bits per
// second.
VIDEOINFOHEADER videoInfo(const GstStructure* s, uint16_t bitCount, uint32_t compression) {
    VIDEOINFOHEADER vih{};
    int width = 0;
    int height = 0;
    gst_structure_get_int(s, "width", &width);
    gst_structure_get_int(s, "height", &height);
    vih.rcSource = {0, 0, width, height};
    vih.rcTarget = vih.rcSource;
    vih.AvgTimePerFrame = frameTimeOf(s);
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = bitCount;
    vih.bmiHeader.biCompression = compression;
    vih.bmiHeader.biSizeImage = dibImageSize(width, height, bitCount);
    const uint64_t frameBits = uint64_t(vih.bmiHeader.biSizeImage) * 8;
    if (vih.AvgTimePerFrame > 0)
        vih.dwBitRate = uint32_t(frameBits * kUnits / uint64_t(vih.AvgTimePerFrame));
    return vih;
}

WAVEFORMATEX waveFormat(const GstStructure* s, uint16_t tag, uint16_t bits) {
    int rate = 0;
    int channels = 0;
    gst_structure_get_int(s, "rate", &rate);
    gst_structure_get_int(s, "channels", &channels);
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = tag;
    wfx.nChannels = uint16_t(channels);
    wfx.nSamplesPerSec = uint32_t(rate);
    wfx.wBitsPerSample = bits;
    // Compressed formats pass bits 0, giving block align 1 and no byte rate. 16-bit stereo at
    // 48000 gives block 4 and 192000 bytes per second.
    wfx.nBlockAlign = bits ? uint16_t(channels * bits / 8) : 1;
    wfx.nAvgBytesPerSec = bits ? wfx.nSamplesPerSec * wfx.nBlockAlign : 0;
    return wfx;
}

} // namespace

GstCaps* mediaTypeToCaps(const MediaType& type) {
    const Guid& sub = type.subType;
    const Guid& major = type.majorType;
    if (sub == MEDIASUBTYPE_MPEG1System)
        return mpegVideoCaps(type, 1, true);
    if (sub == MEDIASUBTYPE_MPEG2_PROGRAM)
        return mpegVideoCaps(type, 2, true);
    // The payload, packet and video subtypes of MPEG-1 all become the same elementary video caps.
    if (sub == MEDIASUBTYPE_MPEG1Payload || sub == MEDIASUBTYPE_MPEG1Packet ||
        sub == MEDIASUBTYPE_MPEG1Video)
        return mpegVideoCaps(type, 1, false);
    if (sub == MEDIASUBTYPE_MPEG2_VIDEO)
        return mpegVideoCaps(type, 2, false);
    if (sub == MEDIASUBTYPE_MPEG1AudioPayload || sub == MEDIASUBTYPE_MPEG1Audio)
        return mpegAudioCaps(type, 1, 2);
    if (sub == MEDIASUBTYPE_MPEG2_AUDIO)
        return mpegAudioCaps(type, 1, 3);
    if (sub == MEDIASUBTYPE_MP3)
        return mpegAudioCaps(type, 3, 3);
    // PCM is mapped only under the audio major type; PCM under any other major type returns null.
    if (sub == MEDIASUBTYPE_PCM && major == MEDIATYPE_Audio)
        return pcmCaps(type);
    if (sub == MEDIASUBTYPE_YUY2)
        return rawVideoCaps(type, "YUY2");
    if (sub == MEDIASUBTYPE_RGB24)
        return rawVideoCaps(type, "BGR");
    if (sub == MEDIASUBTYPE_RGB32)
        return rawVideoCaps(type, "BGRx");
    if (sub == MEDIASUBTYPE_DOLBY_AC3)
        return ac3Caps(type);
    if (sub == MEDIASUBTYPE_WAVE)
        return simple("audio/x-wav");
    // Each recursive call passes a type with no format block, so it yields the open family caps.
    // gst_caps_merge takes ownership of both arguments and returns the result, which is why `all`
    // is reassigned.
    if (sub.isNull() && (major == MEDIATYPE_Audio || major == MEDIATYPE_Video)) {
        // Any subtype of the major type: every family we know of it.
        const Guid* subs[] = {&MEDIASUBTYPE_PCM,         &MEDIASUBTYPE_MPEG1AudioPayload,
                              &MEDIASUBTYPE_MPEG2_AUDIO, &MEDIASUBTYPE_DOLBY_AC3,
                              &MEDIASUBTYPE_YUY2,        &MEDIASUBTYPE_RGB24,
                              &MEDIASUBTYPE_RGB32,       &MEDIASUBTYPE_MPEG1Payload,
                              &MEDIASUBTYPE_MPEG2_VIDEO};
        GstCaps* all = gst_caps_new_empty();
        for (const Guid* s : subs) {
            // Audio and video are told apart by address, so this list must name the same constants
            // as `subs`.
            const bool audio = s == &MEDIASUBTYPE_PCM || s == &MEDIASUBTYPE_MPEG1AudioPayload ||
                               s == &MEDIASUBTYPE_MPEG2_AUDIO || s == &MEDIASUBTYPE_DOLBY_AC3;
            if (audio != (major == MEDIATYPE_Audio))
                continue;
            if (GstCaps* one = mediaTypeToCaps(MediaType(major, *s)))
                all = gst_caps_merge(all, one);
        }
        return all;
    }
    // Stream and other major types with a null subtype also come here.
    return nullptr;
}

bool capsToMediaType(const GstCaps* caps, MediaType* type) {
    // On every false return, *type is left untouched. Only the first structure is read, so later
    // alternatives in unfixed caps are ignored.
    if (!caps || !type || gst_caps_is_empty(caps) || gst_caps_is_any(caps))
        return false;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const char* name = gst_structure_get_name(s);
    MediaType mt;
    if (std::strcmp(name, "video/mpeg") == 0) {
        int version = 0;
        gboolean system = FALSE;
        gst_structure_get_int(s, "mpegversion", &version);
        gst_structure_get_boolean(s, "systemstream", &system);
        // A missing systemstream reads as FALSE and a missing mpegversion as 0, which is refused
        // below.
        if (system) {
            if (version != 1 && version != 2)
                return false;
            mt = MediaType(MEDIATYPE_Stream,
                           version == 1 ? MEDIASUBTYPE_MPEG1System : MEDIASUBTYPE_MPEG2_PROGRAM);
        } else if (version == 1) {
            mt = MediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload);
            MPEG1VIDEOINFO info{};
            info.hdr = videoInfo(s, 0, 0);
            // Clears the rate videoInfo derives from an uncompressed image size, which says
            // nothing about a compressed stream.
            info.hdr.dwBitRate = 0;
            mt.setFormatBlock(FORMAT_MPEGVideo, info);
        } else if (version == 2) {
            mt = MediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO);
            MPEG2VIDEOINFO info{};
            // The MPEG-2 header is filled field by field from the VIDEOINFOHEADER. Its bit rate is
            // left at the 0 of value initialisation.
            const VIDEOINFOHEADER vih = videoInfo(s, 0, 0);
            info.hdr.rcSource = vih.rcSource;
            info.hdr.rcTarget = vih.rcTarget;
            info.hdr.AvgTimePerFrame = vih.AvgTimePerFrame;
            info.hdr.bmiHeader = vih.bmiHeader;
            mt.setFormatBlock(FORMAT_MPEG2Video, info);
        } else {
            return false;
        }
        mt.fixedSizeSamples = false;
        // Elementary video is marked temporally compressed; system streams are not.
        mt.temporalCompression = !system;
        mt.sampleSize = 0;
    } else if (std::strcmp(name, "audio/mpeg") == 0) {
        int version = 0;
        int layer = 0;
        gst_structure_get_int(s, "mpegversion", &version);
        // Caps without a layer, or with mpegversion other than 1, are refused rather than guessed.
        if (version != 1 || !gst_structure_get_int(s, "layer", &layer) || layer < 1 || layer > 3)
            return false;
        if (layer == 3) {
            mt = MediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MP3);
            mt.setFormatBlock(FORMAT_WaveFormatEx, waveFormat(s, WAVE_FORMAT_MPEGLAYER3, 0));
        } else {
            mt = MediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload);
            MPEG1WAVEFORMAT mwf{};
            mwf.wfx = waveFormat(s, WAVE_FORMAT_MPEG, 0);
            // cbSize counts the MPEG-specific bytes that follow the WAVEFORMATEX.
            mwf.wfx.cbSize = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
            mwf.fwHeadLayer = layer == 1 ? ACM_MPEG_LAYER1 : ACM_MPEG_LAYER2;
            mt.setFormatBlock(FORMAT_WaveFormatEx, mwf);
        }
        mt.fixedSizeSamples = false;
        mt.sampleSize = 0;
    } else if (std::strcmp(name, "audio/x-raw") == 0) {
        const char* format = gst_structure_get_string(s, "format");
        const char* layout = gst_structure_get_string(s, "layout");
        // A missing layout is accepted as interleaved.
        if (!format || std::strcmp(format, "S16LE") != 0 ||
            (layout && std::strcmp(layout, "interleaved") != 0))
            return false;
        mt = MediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
        const WAVEFORMATEX wfx = waveFormat(s, WAVE_FORMAT_PCM, 16);
        mt.setFormatBlock(FORMAT_WaveFormatEx, wfx);
        // One sample is one block: 4 bytes for 16-bit stereo, or 0 when channels were missing.
        mt.sampleSize = wfx.nBlockAlign;
    } else if (std::strcmp(name, "video/x-raw") == 0) {
        const char* format = gst_structure_get_string(s, "format");
        if (!format)
            return false;
        // Left uninitialised here, but every branch that does not return assigns it.
        VIDEOINFOHEADER vih;
        if (std::strcmp(format, "YUY2") == 0) {
            mt = MediaType(MEDIATYPE_Video, MEDIASUBTYPE_YUY2);
            vih = videoInfo(s, 16, makeFourcc('Y', 'U', 'Y', '2'));
        } else if (std::strcmp(format, "BGR") == 0) {
            mt = MediaType(MEDIATYPE_Video, MEDIASUBTYPE_RGB24);
            vih = videoInfo(s, 24, BI_RGB);
        } else if (std::strcmp(format, "BGRx") == 0) {
            mt = MediaType(MEDIATYPE_Video, MEDIASUBTYPE_RGB32);
            vih = videoInfo(s, 32, BI_RGB);
        } else {
            return false;
        }
        mt.setFormatBlock(FORMAT_VideoInfo, vih);
        // Each sample holds one whole image.
        mt.sampleSize = vih.bmiHeader.biSizeImage;
    } else if (std::strcmp(name, "audio/x-ac3") == 0 ||
               std::strcmp(name, "audio/x-private1-ac3") == 0) {
        mt = MediaType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3);
        WAVEFORMATEX wfx = waveFormat(s, WAVE_FORMAT_DOLBY_AC3, 0);
        // DVD demultiplexers name no rate: AC-3 on a DVD is always 48 kHz.
        if (wfx.nSamplesPerSec == 0 && std::strcmp(name, "audio/x-private1-ac3") == 0)
            wfx.nSamplesPerSec = 48000;
        mt.setFormatBlock(FORMAT_WaveFormatEx, wfx);
        mt.fixedSizeSamples = false;
        mt.sampleSize = 0;
    } else if (std::strcmp(name, "audio/x-wav") == 0) {
        // Carries no format block.
        mt = MediaType(MEDIATYPE_Stream, MEDIASUBTYPE_WAVE);
    } else {
        return false;
    }
    *type = std::move(mt);
    return true;
}

// Applies the same empty and ANY guards as capsToMediaType and reads only the first structure.
std::vector<uint8_t> missingSampleHeader(const GstCaps* caps) {
    if (!caps || gst_caps_is_empty(caps) || gst_caps_is_any(caps))
        return {};
    const char* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    // Substream number 0x80 (the first AC-3 stream), then the number of frames that begin in
    // the sample and the 1-based offset of the first one after this pointer.
    if (std::strcmp(name, "audio/x-ac3") == 0)
        return {0x80, 0x01, 0x00, 0x01}; // one whole frame per buffer
    if (std::strcmp(name, "audio/x-private1-ac3") == 0)
        return {0x80, 0x00}; // the buffer starts with the pointer; the frame count is unknown
    return {};
}

GstCaps* pinTypesToCaps(const std::vector<RegPinType>& types) {
    GstCaps* all = gst_caps_new_empty();
    for (const RegPinType& t : types) {
        GstCaps* one = mediaTypeToCaps(MediaType(t.majorType, t.subType));
        // One unmappable type widens the whole pin to ANY, and the caps built so far are released.
        if (!one) {
            gst_caps_unref(all);
            return gst_caps_new_any();
        }
        all = gst_caps_merge(all, one);
    }
    // An empty type list also yields ANY rather than caps that match nothing.
    if (gst_caps_is_empty(all)) {
        gst_caps_unref(all);
        return gst_caps_new_any();
    }
    return all;
}

int meritToRank(uint32_t merit) {
    struct Level {
        uint32_t merit;
        int rank;
    };
    // Levels are ordered from highest merit down, so the first level the merit reaches is chosen.
    static constexpr Level levels[] = {{MERIT_PREFERRED, GST_RANK_PRIMARY},
                                       {MERIT_NORMAL, GST_RANK_SECONDARY},
                                       {MERIT_UNLIKELY, GST_RANK_MARGINAL},
                                       {MERIT_DO_NOT_USE, GST_RANK_NONE}};
    for (size_t i = 0; i < std::size(levels); ++i) {
        if (merit < levels[i].merit)
            continue;
        const uint32_t offset = merit - levels[i].merit;
        if (i == 0)
            return levels[i].rank + int(std::min<uint32_t>(offset, 0x7FFF0000u));
        // Stay below the next rank level.
        const int room = levels[i - 1].rank - levels[i].rank - 1;
        return levels[i].rank + int(std::min<uint32_t>(offset, uint32_t(room)));
    }
    // Merits below MERIT_DO_NOT_USE also map to NONE.
    return GST_RANK_NONE;
}

} // namespace gsthost
