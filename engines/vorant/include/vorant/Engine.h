#pragma once
// The MPEG video encoding engine libvorant.so as the vorant filter binds it.
//
// The filter fills a parameter block (m2v_EncoderInit first, then its own fields), calls
// m2v_Encode once on its engine thread and then m2v_EncodeGop while the engine's state says it
// is encoding. The engine asks for pictures through the getVideo callback and hands the
// elementary stream back through writeStream, both on that thread.
//
// The block keeps the designed 32-bit fields at their byte offsets below 192; the callbacks,
// their context and the engine's state pointer, which do not fit in 32 bits here, follow as
// pointers.
#include <cstddef>
#include <cstdint>

namespace vorant {

// Asks for picture `frame` (frames count from 0; fields when encoding interlaced). The filter
// converts it into the engine's planes of 16-bit samples: *y is width x lines, *u and *v are
// ceil(width/2) x ceil(lines/2), rows packed; a field has height/2 lines. Returns one of the
// kPicture... results.
using GetVideoFn = int32_t (*)(void* context, int32_t frame, uint16_t** y, uint16_t** u,
                               uint16_t** v);
inline constexpr int32_t kPictureGiven = 0;
inline constexpr int32_t kPictureStop = 1;       // streaming stopped: end at once, write nothing
inline constexpr int32_t kPictureEndOfInput = 2; // no more pictures: write what is held, end

// `count` elements of `size` bytes of the elementary stream; 0 when all were delivered, 1 when
// delivery stopped early (the rest is dropped).
using WriteStreamFn = int32_t (*)(void* context, const void* data, int32_t size, int32_t count);

// What the filter may read of the engine's state.
struct EngineState {
    int32_t reserved[14];
    int32_t encoding; // byte offset 56: non-zero while encoding goes on; read with atomic_ref
};

struct ParameterBlock {
    int32_t word[48];          // the 32-bit fields, word[offset / 4]
    GetVideoFn getVideo;       // designed offset 192
    WriteStreamFn writeStream; // designed offset 204
    void* callbackContext;     // passed to both callbacks
    EngineState* state;        // designed offset 220; written by the engine
};

// Byte offsets of the fields the filter writes.
namespace field {
inline constexpr int kProgressive = 0;
inline constexpr int kReserved8 = 8;
inline constexpr int kReserved20 = 20;
inline constexpr int kMpegVersion = 24; // 1 or 2 (profile "Custom" only)
inline constexpr int kProfile = 28;     // index into kProfileNames
inline constexpr int kBitRate = 32;     // bit/s (profiles "Custom" and "I-Frame Only...")
inline constexpr int kIFrameDistance = 36;
inline constexpr int kPFrameDistance = 40; // B pictures between anchors + 1
inline constexpr int kFastSearch = 52;     // 1: small search around the predictors
inline constexpr int kQuantBits = 56;      // 16: samples are 16-bit words
inline constexpr int kWideSearch = 60;     // 1: exhaustive search in a wide window
inline constexpr int kCallbacks = 80;      // 1: pictures and stream go through the callbacks
inline constexpr int kSpeed = 84;          // 0 (best) .. 11 (fastest)
inline constexpr int kClosedGop = 88;
inline constexpr int kFrameLimit = 96;   // pictures at most
inline constexpr int kSecondLimit = 104; // seconds at most
inline constexpr int kWidth = 108;
inline constexpr int kHeight = 112;
inline constexpr int kHalfWidth = 116;
inline constexpr int kHalfHeight = 120;
inline constexpr int kInterlaced = 140; // 1: pictures are fields, two per frame, top first
inline constexpr int kTopFirst = 144;
inline constexpr int kFrameRate = 152; // frames per 1000 s (25000, 29970, ...)
} // namespace field

inline int32_t& at(ParameterBlock& block, int offset) {
    return block.word[offset / 4];
}
inline int32_t at(const ParameterBlock& block, int offset) {
    return block.word[offset / 4];
}

inline constexpr int kProfileCount = 8;
inline constexpr const char* kProfileNames[kProfileCount] = {
    "Custom",           "MPEG-1 Video CD",   "MPEG-2 S-VCD", "MPEG-2 4 MBits/s",
    "MPEG-2 8 MBits/s", "MPEG-2 16 MBits/s", "I-Frame Only", "I-Frame Only 422 Profile"};

inline constexpr int32_t kEngineVersion = 3310; // the filter needs at least 3304
inline constexpr int32_t kCommandClose = 0;     // m2v_EncodeCmd: free the state, encode no more

// The entry points' export names: what the C++ compiler gives the declarations below.
inline constexpr const char* kEncoderInitSymbol = "_Z15m2v_EncoderInitPv";
inline constexpr const char* kEncodeSymbol = "_Z10m2v_EncodePv";
inline constexpr const char* kEncodeCmdSymbol = "_Z13m2v_EncodeCmdPvi";
inline constexpr const char* kEncoderOptionsFromArgSymbol = "_Z25m2v_EncoderOptionsFromArgPviPPc";
inline constexpr const char* kEncodeGopSymbol = "_Z13m2v_EncodeGopPv";
inline constexpr const char* kEncoderWindowSymbol = "_Z17m2v_EncoderWindowPv";

} // namespace vorant

#define VORANT_ENTRY __attribute__((visibility("default")))

// Every entry point takes a vorant::ParameterBlock*.
// Fills the block with the engine's defaults (a VCD stream); returns kEngineVersion.
VORANT_ENTRY int32_t m2v_EncoderInit(void* parameterBlock);
// Opens the encoder for the block's settings and sets the state's encoding word; 0 on success.
VORANT_ENTRY int32_t m2v_Encode(void* parameterBlock);
// Encodes up to one group of pictures; at the end of the input (or a stop) it frees the state
// and clears the encoding word. 0, or -1 when nothing is open.
VORANT_ENTRY int32_t m2v_EncodeGop(void* parameterBlock);
// kCommandClose frees the state without writing; 0, or -1 for an unknown command.
VORANT_ENTRY int32_t m2v_EncodeCmd(void* parameterBlock, int32_t command);
// "name=value" arguments over the block's fields ("bitrate", "gop", "bframes", "speed",
// "profile", "fps" in frames per 1000 s); returns how many were taken.
VORANT_ENTRY int32_t m2v_EncoderOptionsFromArg(void* parameterBlock, int32_t argc, char** argv);
// The engine has no window of its own; 0.
VORANT_ENTRY int32_t m2v_EncoderWindow(void* parameterBlock);

namespace vorant {
using EncoderInitFn = int32_t (*)(void*);
using EncodeFn = int32_t (*)(void*);
using EncodeCmdFn = int32_t (*)(void*, int32_t);
using EncoderOptionsFromArgFn = int32_t (*)(void*, int32_t, char**);
using EncodeGopFn = int32_t (*)(void*);
using EncoderWindowFn = int32_t (*)(void*);
} // namespace vorant
