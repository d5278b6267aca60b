// The MPEG video encoding engine on libavcodec's MPEG-1 and MPEG-2 video encoders. Pictures
// arrive as planes of 16-bit samples through the filter's getVideo; they are narrowed to 8 bits,
// woven from two fields when interlaced, scaled (libswscale) when the profile fixes a size the
// input does not have, and encoded; every packet goes out through writeStream.
#include "vorant/Engine.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace vorant;

namespace {

constexpr uint8_t kSequenceEndCode[4] = {0x00, 0x00, 0x01, 0xB7};
// Video buffering verifier sizes in bits: a video CD player's 40 KiB, an S-VCD or DVD
// player's 224 KiB.
constexpr int kVcdVbvBits = 40 * 1024 * 8;
constexpr int kDvdVbvBits = 224 * 1024 * 8;

struct Profile {
    int mpegVersion; // 0: the block's own
    int pal[2];      // width, height at 25 fps; 0: the input's size
    int ntsc[2];     // at 29.97 fps
    int bitRate;     // 0: the block's
    int maxRate;     // 0: no limit
    bool constant;   // constant bit rate
    int vbvBits;
    bool intraOnly;
    bool chroma422;
};

const Profile kProfiles[kProfileCount] = {
    {0, {0, 0}, {0, 0}, 0, 0, false, kDvdVbvBits, false, false},
    {1, {352, 288}, {352, 240}, 1150000, 1150000, true, kVcdVbvBits, false, false},
    {2, {480, 576}, {480, 480}, 2040000, 2520000, false, kDvdVbvBits, false, false},
    {2, {0, 0}, {0, 0}, 4000000, 9800000, false, kDvdVbvBits, false, false},
    {2, {0, 0}, {0, 0}, 8000000, 9800000, false, kDvdVbvBits, false, false},
    {2, {0, 0}, {0, 0}, 16000000, 20000000, false, kDvdVbvBits * 4, false, false},
    {2, {0, 0}, {0, 0}, 0, 0, false, kDvdVbvBits * 4, true, false},
    {2, {0, 0}, {0, 0}, 0, 0, false, kDvdVbvBits * 4, true, true},
};

// Frame rates an MPEG-1/2 sequence header can carry, per 1000 s.
AVRational frameRateOf(int32_t perThousand) {
    struct Rate {
        int32_t perThousand;
        AVRational rate;
    } const rates[] = {{23976, {24000, 1001}}, {24000, {24, 1}}, {25000, {25, 1}},
                       {29970, {30000, 1001}}, {30000, {30, 1}}, {50000, {50, 1}},
                       {59940, {60000, 1001}}, {60000, {60, 1}}};
    const Rate* best = &rates[2];
    for (const Rate& r : rates)
        if (std::abs(r.perThousand - perThousand) < std::abs(best->perThousand - perThousand))
            best = &r;
    return best->rate;
}

struct Session : EngineState {
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* input = nullptr;   // the picture at the input's size, 8-bit 4:2:0
    AVFrame* encoded = nullptr; // the picture the encoder takes: `input` or its scaled copy
    SwsContext* scaler = nullptr;
    bool interlaced = false;
    int width = 0, height = 0; // of the input frame
    int gopLength = 12;
    int64_t frames = 0; // frames encoded so far; also the next presentation time
    int64_t frameLimit = 0;
    int32_t pictures = 0;          // pictures asked for so far
    std::vector<uint16_t> y, u, v; // the planes the filter converts into (one field or frame)

    ~Session() {
        sws_freeContext(scaler);
        if (encoded != input)
            av_frame_free(&encoded);
        av_frame_free(&input);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }
};

Session* sessionOf(ParameterBlock* block) {
    return static_cast<Session*>(block->state);
}

void setEncoding(Session* s, bool on) {
    std::atomic_ref<int32_t>(s->encoding).store(on ? 1 : 0);
}

void closeSession(ParameterBlock* block) {
    if (Session* s = sessionOf(block)) {
        setEncoding(s, false);
        block->state = nullptr;
        delete s;
    }
}

bool write(ParameterBlock* block, const void* data, int size) {
    return block->writeStream &&
           block->writeStream(block->callbackContext, data, 1, int32_t(size)) == 0;
}

// Sends every packet the encoder has ready.
void drain(ParameterBlock* block, Session* s) {
    while (avcodec_receive_packet(s->codec, s->packet) == 0) {
        write(block, s->packet->data, s->packet->size);
        av_packet_unref(s->packet);
    }
}

// 16-bit samples (0..255) to bytes; `step` lines apart in the destination.
void narrow(const uint16_t* src, int width, int lines, uint8_t* dst, int linesize, int step) {
    for (int l = 0; l < lines; ++l) {
        uint8_t* out = dst + std::ptrdiff_t(l) * step * linesize;
        const uint16_t* in = src + std::ptrdiff_t(l) * width;
        int x = 0;
#if defined(__x86_64__)
        for (; x + 16 <= width; x += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(a, b));
        }
#endif
        for (; x < width; ++x)
            out[x] = uint8_t(in[x]);
    }
}

// Asks the filter for one picture (a frame, or a field) into the session's planes and narrows
// it into lines `first`, `first + step`, ... of the input frame. The filter's answer.
int32_t takePicture(ParameterBlock* block, Session* s, int lines, int first, int step) {
    uint16_t* y = s->y.data();
    uint16_t* u = s->u.data();
    uint16_t* v = s->v.data();
    const int32_t result = block->getVideo
                               ? block->getVideo(block->callbackContext, s->pictures++, &y, &u, &v)
                               : kPictureEndOfInput;
    if (result != kPictureGiven)
        return result;
    const int cw = (s->width + 1) / 2, cl = (lines + 1) / 2;
    AVFrame* f = s->input;
    narrow(y, s->width, lines, f->data[0] + first * f->linesize[0], f->linesize[0], step);
    // A field's chroma lines go to the frame's chroma lines of that field's parity.
    narrow(u, cw, cl, f->data[1] + first * f->linesize[1], f->linesize[1], step);
    narrow(v, cw, cl, f->data[2] + first * f->linesize[2], f->linesize[2], step);
    return kPictureGiven;
}

AVFrame* newFrame(AVPixelFormat format, int width, int height) {
    AVFrame* f = av_frame_alloc();
    if (!f)
        return nullptr;
    f->format = format;
    f->width = width;
    f->height = height;
    if (av_frame_get_buffer(f, 0) < 0)
        av_frame_free(&f);
    return f;
}

bool renewBuffer(AVFrame* f) {
    const AVPixelFormat format = AVPixelFormat(f->format);
    const int width = f->width, height = f->height;
    av_frame_unref(f);
    f->format = format;
    f->width = width;
    f->height = height;
    return av_frame_get_buffer(f, 0) == 0;
}

bool open(ParameterBlock* block, Session* s) {
    const int32_t profileIndex = std::clamp(at(*block, field::kProfile), 0, kProfileCount - 1);
    const Profile& p = kProfiles[profileIndex];
    s->width = std::max(at(*block, field::kWidth), 2);
    s->height = std::max(at(*block, field::kHeight), 2);
    s->interlaced = at(*block, field::kInterlaced) != 0;
    const int32_t rate = at(*block, field::kFrameRate);
    // A fixed-size profile picks its 29.97 fps size for 29.97 fps or 240-line input.
    const bool ntsc = rate == 29970 || s->height == 240;
    const int* fixed = ntsc ? p.ntsc : p.pal;
    const int outWidth = fixed[0] ? fixed[0] : s->width & ~1;
    const int outHeight = fixed[0] ? fixed[1] : s->height & ~1;
    const int version = p.mpegVersion ? p.mpegVersion : at(*block, field::kMpegVersion);

    const AVCodec* codec = avcodec_find_encoder_by_name(version == 2 ? "mpeg2video" : "mpeg1video");
    s->codec = codec ? avcodec_alloc_context3(codec) : nullptr;
    s->packet = av_packet_alloc();
    if (!s->codec || !s->packet)
        return false;
    AVCodecContext* c = s->codec;
    c->width = outWidth;
    c->height = outHeight;
    c->pix_fmt = p.chroma422 ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_YUV420P;
    c->framerate =
        fixed[0] ? (ntsc ? AVRational{30000, 1001} : AVRational{25, 1}) : frameRateOf(rate);
    c->time_base = av_inv_q(c->framerate);
    c->sample_aspect_ratio = {1, 1};
    const int64_t bitRate = p.bitRate ? p.bitRate : std::max(at(*block, field::kBitRate), 100000);
    c->bit_rate = bitRate;
    if (p.maxRate)
        c->rc_max_rate = std::max<int64_t>(p.maxRate, bitRate);
    if (p.constant)
        c->rc_min_rate = bitRate;
    if (p.maxRate) { // the encoder takes a buffer size only with a maximum rate
        c->rc_buffer_size = p.vbvBits;
        c->rc_initial_buffer_occupancy = p.vbvBits * 3 / 4;
    }
    if (p.intraOnly) {
        c->gop_size = 0;
        c->max_b_frames = 0;
    } else if (fixed[0]) {
        c->gop_size = ntsc ? 18 : 15; // the longest group a disc player is held to
        c->max_b_frames = 2;
    } else {
        c->gop_size = std::clamp(at(*block, field::kIFrameDistance), 1, 300);
        c->max_b_frames = std::clamp(at(*block, field::kPFrameDistance) - 1, 0, 4);
    }
    s->gopLength = std::max(c->gop_size, 1);
    const bool closedGop = at(*block, field::kClosedGop) != 0;
    if (closedGop)
        c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
    if (s->interlaced) {
        c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
        c->field_order = AV_FIELD_TT;
    }
    // The output is one stream written in order; the encoder runs on the engine thread.
    c->thread_count = 1;

    AVDictionary* options = nullptr;
    const int speed = std::clamp(at(*block, field::kSpeed), 0, 11);
    av_dict_set(&options, "mbd", speed <= 2 ? "rd" : speed <= 7 ? "bits" : "simple", 0);
    if (speed <= 1)
        av_dict_set(&options, "trellis", "1", 0);
    if (at(*block, field::kWideSearch))
        av_dict_set(&options, "dia_size", "4", 0);
    else if (at(*block, field::kFastSearch) || speed >= 8)
        av_dict_set(&options, "dia_size", "1", 0);
    if (closedGop) // groups start where the structure says, never at a scene change
        av_dict_set(&options, "sc_threshold", "1000000000", 0);
    if (profileIndex == 2)
        av_dict_set(&options, "scan_offset", "1", 0);
    if (version == 1 && !p.constant)
        av_dict_set(&options, "strict", "-1", 0); // rates beyond the constrained parameters
    const bool opened = avcodec_open2(c, codec, &options) == 0;
    av_dict_free(&options);
    if (!opened)
        return false;

    s->input = newFrame(AV_PIX_FMT_YUV420P, s->width, s->height);
    if (!s->input)
        return false;
    s->encoded = s->input;
    if (s->width != outWidth || s->height != outHeight || c->pix_fmt != AV_PIX_FMT_YUV420P) {
        s->encoded = newFrame(c->pix_fmt, outWidth, outHeight);
        s->scaler = sws_getContext(s->width, s->height, AV_PIX_FMT_YUV420P, outWidth, outHeight,
                                   c->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!s->encoded || !s->scaler)
            return false;
    }
    const int lines = s->interlaced ? s->height / 2 : s->height;
    const size_t cw = size_t(s->width + 1) / 2, cl = size_t(lines + 1) / 2;
    s->y.assign(size_t(s->width) * lines, 0);
    s->u.assign(cw * cl, 128);
    s->v.assign(cw * cl, 128);
    const int64_t frameLimit = at(*block, field::kFrameLimit);
    const int64_t secondLimit = at(*block, field::kSecondLimit);
    s->frameLimit = frameLimit > 0 ? frameLimit : INT64_MAX;
    if (secondLimit > 0)
        s->frameLimit =
            std::min<int64_t>(s->frameLimit, av_rescale_q(secondLimit, {1, 1}, c->time_base));
    return true;
}

// Flushes the encoder, ends the sequence and frees the state.
void finish(ParameterBlock* block, Session* s, bool writeRest) {
    if (writeRest) {
        avcodec_send_frame(s->codec, nullptr);
        drain(block, s);
        write(block, kSequenceEndCode, sizeof kSequenceEndCode);
    }
    closeSession(block);
}

} // namespace

int32_t m2v_EncoderInit(void* parameterBlock) {
    auto* block = static_cast<ParameterBlock*>(parameterBlock);
    std::memset(block->word, 0, sizeof block->word);
    at(*block, field::kProgressive) = 1;
    at(*block, field::kMpegVersion) = 1;
    at(*block, field::kProfile) = 1;
    at(*block, field::kBitRate) = 1150000;
    at(*block, field::kIFrameDistance) = 12;
    at(*block, field::kPFrameDistance) = 3;
    at(*block, field::kFastSearch) = 1;
    at(*block, field::kQuantBits) = 16;
    at(*block, field::kCallbacks) = 1;
    at(*block, field::kSpeed) = 3;
    at(*block, field::kClosedGop) = 1;
    at(*block, field::kFrameRate) = 25000;
    block->getVideo = nullptr;
    block->writeStream = nullptr;
    block->callbackContext = nullptr;
    block->state = nullptr;
    return kEngineVersion;
}

int32_t m2v_Encode(void* parameterBlock) {
    auto* block = static_cast<ParameterBlock*>(parameterBlock);
    closeSession(block);
    auto* s = new (std::nothrow) Session();
    if (!s)
        return -1;
    block->state = s;
    if (!open(block, s)) {
        closeSession(block);
        return -1;
    }
    setEncoding(s, true);
    return 0;
}

int32_t m2v_EncodeGop(void* parameterBlock) {
    auto* block = static_cast<ParameterBlock*>(parameterBlock);
    Session* s = sessionOf(block);
    if (!s)
        return -1;
    for (int n = 0; n < s->gopLength; ++n) {
        if (s->frames >= s->frameLimit) {
            finish(block, s, true);
            return 0;
        }
        int32_t result = kPictureGiven;
        if (s->interlaced) {
            const int lines = s->height / 2;
            result = takePicture(block, s, lines, 0, 2);
            if (result == kPictureGiven)
                result = takePicture(block, s, lines, 1, 2);
        } else {
            result = takePicture(block, s, s->height, 0, 1);
        }
        if (result != kPictureGiven) {
            finish(block, s, result == kPictureEndOfInput);
            return 0;
        }
        if (s->scaler)
            sws_scale(s->scaler, s->input->data, s->input->linesize, 0, s->height, s->encoded->data,
                      s->encoded->linesize);
        s->encoded->pts = s->frames++;
        s->encoded->interlaced_frame = s->interlaced;
        s->encoded->top_field_first = s->interlaced;
        if (avcodec_send_frame(s->codec, s->encoded) < 0) {
            finish(block, s, false);
            return 0;
        }
        drain(block, s);
        // The encoder keeps references to the pictures it reorders: the next picture gets a
        // buffer of its own (not a copy: every sample of it is written anew).
        if (!av_frame_is_writable(s->encoded) && !renewBuffer(s->encoded)) {
            finish(block, s, false);
            return 0;
        }
    }
    return 0;
}

int32_t m2v_EncodeCmd(void* parameterBlock, int32_t command) {
    if (command != kCommandClose)
        return -1;
    closeSession(static_cast<ParameterBlock*>(parameterBlock));
    return 0;
}

int32_t m2v_EncoderOptionsFromArg(void* parameterBlock, int32_t argc, char** argv) {
    auto* block = static_cast<ParameterBlock*>(parameterBlock);
    struct Option {
        const char* name;
        int offset;
    } const options[] = {{"bitrate", field::kBitRate},        {"gop", field::kIFrameDistance},
                         {"bframes", field::kPFrameDistance}, {"speed", field::kSpeed},
                         {"profile", field::kProfile},        {"fps", field::kFrameRate}};
    int32_t taken = 0;
    for (int32_t i = 0; i < argc && argv && argv[i]; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (eq == std::string::npos)
            continue;
        for (const Option& o : options) {
            if (arg.compare(0, eq, o.name) != 0 || std::strlen(o.name) != eq)
                continue;
            char* end = nullptr;
            const long value = std::strtol(arg.c_str() + eq + 1, &end, 10);
            if (end && *end == 0 && end != arg.c_str() + eq + 1) {
                // "bframes" counts B pictures; the field counts them plus the anchor.
                at(*block, o.offset) =
                    int32_t(o.offset == field::kPFrameDistance ? value + 1 : value);
                ++taken;
            }
        }
    }
    return taken;
}

#ifndef VORANT_OMIT_ENCODER_WINDOW
int32_t m2v_EncoderWindow(void*) {
    return 0;
}
#endif
