/*
 * Tests conversion between GStreamer caps and the filter library's MediaType in both directions,
 * the caps templates built from registered pin types, and the mapping from filter merit to element
 * rank. Each test parses caps text, converts it with capsToMediaType, mediaTypeToCaps or
 * pinTypesToCaps, and compares either the resulting type fields and format block or caps equality.
 * GStreamer is initialised by a namespace-scope object before any test runs. capsText consumes the
 * reference it is given, so callers hand it an extra one from gst_caps_ref.
 */
#include "gsthost/Caps.h"

#include "filters/Registration.h"
#include "filters/Uuids.h"

#include <gtest/gtest.h>

using namespace filters;
using gsthost::capsToMediaType;
using gsthost::mediaTypeToCaps;

namespace {

// The constructor runs during static initialisation of this file, so gst_init is done before gtest
// starts any test; null argc and argv mean no command-line options are parsed.
struct GstInit {
    GstInit() { gst_init(nullptr, nullptr); }
};
const GstInit g_gst;

// Turns caps into text for failure messages and drops the reference passed in, so a caller that
// keeps its caps must pass gst_caps_ref of them. Null gives "(null)".
std::string capsText(GstCaps* caps) {
    if (!caps)
        return "(null)";
    gchar* text = gst_caps_to_string(caps);
    std::string s = text;
    g_free(text);
    gst_caps_unref(caps);
    return s;
}

// Records a non-fatal failure naming the caps text when the conversion is refused, but still
// returns whatever capsToMediaType left in mt.
MediaType fromCaps(const char* text) {
    GstCaps* caps = gst_caps_from_string(text);
    MediaType mt;
    EXPECT_TRUE(capsToMediaType(caps, &mt)) << text;
    gst_caps_unref(caps);
    return mt;
}

} // namespace

TEST(Caps, FixedCapsBecomeMediaTypesAndBack) {
    struct Case {
        const char* caps;
        Guid major, sub, format;
    };
    // Layers 1 and 2 of MPEG-1 audio share one subtype while layer 3 maps to MP3; MPEG system
    // streams and audio/x-wav become MEDIATYPE_Stream with a GUID_NULL format type.
    const Case cases[] = {
        {"audio/x-raw, format=S16LE, layout=interleaved, rate=48000, channels=2", MEDIATYPE_Audio,
         MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx},
        {"video/x-raw, format=YUY2, width=352, height=288, framerate=25/1", MEDIATYPE_Video,
         MEDIASUBTYPE_YUY2, FORMAT_VideoInfo},
        {"video/x-raw, format=BGR, width=320, height=240, framerate=30/1", MEDIATYPE_Video,
         MEDIASUBTYPE_RGB24, FORMAT_VideoInfo},
        {"video/mpeg, mpegversion=1, systemstream=false", MEDIATYPE_Video,
         MEDIASUBTYPE_MPEG1Payload, FORMAT_MPEGVideo},
        {"video/mpeg, mpegversion=2, systemstream=false", MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO,
         FORMAT_MPEG2Video},
        {"video/mpeg, mpegversion=1, systemstream=true", MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1System,
         GUID_NULL},
        {"video/mpeg, mpegversion=2, systemstream=true", MEDIATYPE_Stream,
         MEDIASUBTYPE_MPEG2_PROGRAM, GUID_NULL},
        {"audio/mpeg, mpegversion=1, layer=2, rate=44100, channels=2", MEDIATYPE_Audio,
         MEDIASUBTYPE_MPEG1AudioPayload, FORMAT_WaveFormatEx},
        {"audio/mpeg, mpegversion=1, layer=1, rate=32000, channels=1", MEDIATYPE_Audio,
         MEDIASUBTYPE_MPEG1AudioPayload, FORMAT_WaveFormatEx},
        {"audio/mpeg, mpegversion=1, layer=3, rate=44100, channels=2", MEDIATYPE_Audio,
         MEDIASUBTYPE_MP3, FORMAT_WaveFormatEx},
        {"audio/x-ac3, rate=48000, channels=6", MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3,
         FORMAT_WaveFormatEx},
        {"audio/x-wav", MEDIATYPE_Stream, MEDIASUBTYPE_WAVE, GUID_NULL},
    };
    for (const Case& c : cases) {
        const MediaType mt = fromCaps(c.caps);
        EXPECT_EQ(mt.majorType, c.major) << c.caps;
        EXPECT_EQ(mt.subType, c.sub) << c.caps;
        EXPECT_EQ(mt.formatType, c.format) << c.caps;
        // Back to caps that describe the same stream.
        GstCaps* original = gst_caps_from_string(c.caps);
        GstCaps* back = mediaTypeToCaps(mt);
        ASSERT_NE(back, nullptr) << c.caps;
        // Equality needs the same fields, not just compatible ones, so mediaTypeToCaps must write
        // back exactly the fields each row lists, e.g. layout=interleaved for PCM and no rate for
        // the MPEG video rows.
        EXPECT_TRUE(gst_caps_is_equal(original, back))
            << c.caps << " came back as " << capsText(gst_caps_ref(back));
        gst_caps_unref(original);
        gst_caps_unref(back);
    }
}

TEST(Caps, FormatBlocksCarryTheStreamParameters) {
    const auto wfx =
        fromCaps("audio/x-raw, format=S16LE, layout=interleaved, rate=44100, channels=2")
            .formatAs<WAVEFORMATEX>();
    ASSERT_TRUE(wfx);
    EXPECT_EQ(wfx->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wfx->nChannels, 2);
    EXPECT_EQ(wfx->nSamplesPerSec, 44100u);
    // 44100 samples a second times 2 channels times 2 bytes gives 176400 bytes a second; a block
    // is 2 channels times 2 bytes, 4.
    EXPECT_EQ(wfx->nAvgBytesPerSec, 176400u);
    EXPECT_EQ(wfx->nBlockAlign, 4);
    EXPECT_EQ(wfx->wBitsPerSample, 16);

    const auto vih = fromCaps("video/x-raw, format=BGR, width=322, height=240, framerate=25/1")
                         .formatAs<VIDEOINFOHEADER>();
    ASSERT_TRUE(vih);
    // The frame time is in 100 ns units: 10,000,000 / 25 = 400000.
    EXPECT_EQ(vih->AvgTimePerFrame, 400000);
    EXPECT_EQ(vih->bmiHeader.biWidth, 322);
    EXPECT_EQ(vih->bmiHeader.biHeight, 240);
    EXPECT_EQ(vih->bmiHeader.biBitCount, 24);
    EXPECT_EQ(vih->bmiHeader.biCompression, BI_RGB);
    // 322 pixels times 3 bytes is 966 bytes, rounded up to the next multiple of 4 for the row.
    EXPECT_EQ(vih->bmiHeader.biSizeImage, 968u * 240); // 966 bytes a row, padded to 968

    const auto yuy2 = fromCaps("video/x-raw, format=YUY2, width=4, height=2, framerate=30000/1001")
                          .formatAs<VIDEOINFOHEADER>();
    ASSERT_TRUE(yuy2);
    EXPECT_EQ(yuy2->bmiHeader.biCompression, makeFourcc('Y', 'U', 'Y', '2'));
    // 10,000,000 × 1001 / 30000 is 333666.67, so the conversion truncates rather than rounds.
    EXPECT_EQ(yuy2->AvgTimePerFrame, 333666);

    const auto mpa = fromCaps("audio/mpeg, mpegversion=1, layer=2, rate=48000, channels=2")
                         .formatAs<MPEG1WAVEFORMAT>();
    ASSERT_TRUE(mpa);
    EXPECT_EQ(mpa->wfx.wFormatTag, WAVE_FORMAT_MPEG);
    // 22 is the size of MPEG1WAVEFORMAT beyond its leading WAVEFORMATEX.
    EXPECT_EQ(mpa->wfx.cbSize, 22);
    EXPECT_EQ(mpa->fwHeadLayer, ACM_MPEG_LAYER2);

    // These caps carry no rate or channels, yet still convert, with the rate filled in as 48000.
    const MediaType dvdAc3 = fromCaps("audio/x-private1-ac3");
    EXPECT_EQ(dvdAc3.subType, MEDIASUBTYPE_DOLBY_AC3);
    const auto dvdWfx = dvdAc3.formatAs<WAVEFORMATEX>();
    ASSERT_TRUE(dvdWfx);
    EXPECT_EQ(dvdWfx->nSamplesPerSec, 48000u); // named by no DVD demultiplexer: always 48 kHz
}

TEST(Caps, UnknownStreamsHaveNoMediaType) {
    // Each is refused: float samples, non-interleaved layout, I420, MPEG-4 audio and video, and an
    // unknown media type.
    for (const char* text :
         {"audio/x-raw, format=F32LE, layout=interleaved, rate=44100",
          "audio/x-raw, format=S16LE, layout=non-interleaved",
          "video/x-raw, format=I420, width=2, height=2", "audio/mpeg, mpegversion=4",
          "video/mpeg, mpegversion=4, systemstream=false", "application/x-foo"}) {
        GstCaps* caps = gst_caps_from_string(text);
        MediaType mt;
        EXPECT_FALSE(capsToMediaType(caps, &mt)) << text;
        gst_caps_unref(caps);
    }
    // Refusal also holds the other way: UYVY has no caps, and neither has 8-bit PCM, even with a
    // complete format block.
    EXPECT_EQ(mediaTypeToCaps(MediaType(MEDIATYPE_Video, MEDIASUBTYPE_UYVY)), nullptr);
    MediaType pcm8(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    pcm8.setFormatBlock(FORMAT_WaveFormatEx, WAVEFORMATEX{1, 1, 8000, 8000, 1, 8, 0});
    EXPECT_EQ(mediaTypeToCaps(pcm8), nullptr);
}

TEST(Caps, TemplatesCoverTheRegisteredTypes) {
    struct Case {
        std::vector<RegPinType> types;
        const char* expected;
    };
    // Templates carry no rate or size fields; one subtype can expand to several structures, as
    // AC-3 does, several types are joined with ';', and a lone subtype with no caps mapping gives
    // ANY.
    const Case cases[] = {
        {{{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}},
         "audio/x-raw, format=(string)S16LE, layout=(string)interleaved"},
        {{{MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3}}, "audio/x-ac3; audio/x-private1-ac3"},
        {{{MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload}, {MEDIATYPE_Stream, MEDIASUBTYPE_WAVE}},
         "video/mpeg, mpegversion=(int)1, systemstream=(boolean)false; audio/x-wav"},
        {{{MEDIATYPE_Video, MEDIASUBTYPE_UYVY}}, "ANY"},
    };
    for (const Case& c : cases) {
        GstCaps* expected = gst_caps_from_string(c.expected);
        GstCaps* got = gsthost::pinTypesToCaps(c.types);
        EXPECT_TRUE(gst_caps_is_equal(expected, got)) << capsText(gst_caps_ref(got));
        gst_caps_unref(expected);
        gst_caps_unref(got);
    }
    // Any video subtype: raw and MPEG video alike.
    GstCaps* anyVideo = gsthost::pinTypesToCaps({{MEDIATYPE_Video, GUID_NULL}});
    GstCaps* yuy2 = gst_caps_from_string("video/x-raw, format=YUY2, width=2, height=2");
    EXPECT_TRUE(gst_caps_can_intersect(anyVideo, yuy2));
    GstCaps* pcm = gst_caps_from_string("audio/x-raw, format=S16LE, layout=interleaved");
    EXPECT_FALSE(gst_caps_can_intersect(anyVideo, pcm));
    for (GstCaps* c : {anyVideo, yuy2, pcm})
        gst_caps_unref(c);
}

TEST(Rank, MeritMapsToRankWithOffsetsKept) {
    // Each base merit maps to a base rank and an offset above it is carried over, but an offset
    // large enough to reach the next level is held one below it, so MERIT_NORMAL + 0x1000 gives
    // GST_RANK_PRIMARY - 1.
    const std::pair<uint32_t, int> cases[] = {
        {MERIT_DO_NOT_USE, GST_RANK_NONE},
        {MERIT_UNLIKELY, GST_RANK_MARGINAL},
        {MERIT_NORMAL, GST_RANK_SECONDARY},
        {MERIT_PREFERRED, GST_RANK_PRIMARY},
        {MERIT_PREFERRED + 10, GST_RANK_PRIMARY + 10},
        {MERIT_UNLIKELY + 3, GST_RANK_MARGINAL + 3},
        {MERIT_NORMAL + 0x1000, GST_RANK_PRIMARY - 1}, // kept below the next level
        {MERIT_SW_COMPRESSOR, GST_RANK_NONE},
        {0, GST_RANK_NONE},
    };
    for (const auto& [merit, rank] : cases)
        EXPECT_EQ(gsthost::meritToRank(merit), rank) << std::hex << merit;
}
