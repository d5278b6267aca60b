#pragma once
// The MPEG audio encoding engine libbrandol.so as the kesprel filter binds it.
//
// The filter calls MPEGAudioInit on a parameter block, then writes its own fields (output name,
// settings, wave description, the two callbacks, the callback mode) and calls MPEGAudioEncodeOpt
// once on its engine thread. Inside that call the engine pulls PCM through requestSamples and
// pushes MPEG audio frames through output until a request gives 0.
//
// The designed block is a row of 32-bit words; pointers do not fit in 32 bits here, so the block
// keeps the designed word numbers as pointer-sized slots in the same order.
#include <cstddef>
#include <cstdint>

namespace brandol {

// One record for the whole module; the engine reads it through ParameterBlock::settings.
struct AudioSettings {
    int32_t layer = 2;     // word 0: 1, 2 or 3
    int32_t bitRate = 224; // word 1: kbit/s, total over all channels
    int32_t mode = 0;      // word 2: one of the kMode... values
    int32_t reserved3 = 0; // words 3..5: unused
    int32_t reserved4 = 0;
    int32_t reserved5 = 0;
    int32_t option6 = 0; // words 6..8: further options, 0
    int32_t option7 = 0;
    int32_t option8 = 0;
};
inline constexpr int32_t kModeStereo = 0;
inline constexpr int32_t kModeJointStereo = 1;
inline constexpr int32_t kModeDualChannel = 2;
inline constexpr int32_t kModeMono = 3;

// Taken from the input format when streaming starts.
struct WaveDescription {
    int32_t channels = 0;         // 1 or 2
    int32_t bytesPerSample = 0;   // bits per sample / 8, truncating (2 for S16LE)
    int32_t two = 2;              // always 2
    int32_t samplesPerSecond = 0; // 32000, 44100, 48000; 16000, 22050, 24000 for MPEG-2 LSF
    int32_t zero = 0;
};

// Asks for `count` interleaved sample values (all channels; count * bytesPerSample bytes) into
// `buffer`. Returns the number of bytes stored. Fewer bytes than asked come only at the end of
// the input: the engine pads that last block with silence, encodes it, and asks again. 0 ends
// the encoding (MPEGAudioEncodeOpt then returns).
using SampleRequestFn = int32_t (*)(void* context, void* buffer, int32_t count);

// `elementCount` elements of `elementSize` bytes of MPEG audio frames, in stream order. 0 when
// all were delivered, 1 when delivery stopped early (the rest is dropped; the engine goes on).
using OutputFn = int32_t (*)(void* context, const void* data, int32_t elementSize,
                             int32_t elementCount);

struct ParameterBlock {
    const char* outputName = nullptr;         // word 0: a file name the engine does not use
    AudioSettings* settings = nullptr;        // word 1
    WaveDescription* wave = nullptr;          // word 2
    void* reserved3 = nullptr;                // word 3
    SampleRequestFn requestSamples = nullptr; // word 4
    void* reserved5 = nullptr;                // word 5
    OutputFn output = nullptr;                // word 6
    intptr_t callbackMode = 0;       // word 7: 1, samples and frames go through the callbacks
    void* callbackContext = nullptr; // passed to both callbacks
    void* engineState = nullptr;     // the engine's own; the filter never touches it
};

// Bit rates the property page offers (kbit/s).
inline constexpr int32_t kLayer1BitRates[] = {64, 96, 128, 192, 256, 320, 384, 448};
inline constexpr int32_t kLayer23BitRates[] = {64, 96, 112, 128, 160, 192, 224, 256, 320, 384};

// Whether an MPEG-1 stream (32, 44.1 or 48 kHz) of the layer and mode can carry the bit rate:
// layer 3 reaches 320 kbit/s; layer 2 carries 224 kbit/s and more only in two channels, and 32,
// 48, 56 and 80 only in mono. The engine refuses settings that fail this.
inline constexpr bool mpeg1CarriesBitRate(int32_t layer, int32_t mode, int32_t bitRate) {
    if (layer == 3)
        return bitRate <= 320;
    if (layer == 2)
        return mode == kModeMono ? bitRate <= 192 : bitRate >= 64 && bitRate != 80;
    return true;
}

inline constexpr int32_t kEngineVersion = 100; // what MPEGAudioInit returns

// Results of MPEGAudioEncodeOpt.
inline constexpr int32_t kEncodeDone = 0;           // input ended (a request gave 0)
inline constexpr int32_t kEncodeBadSettings = -1;   // layer, rate, mode or wave not encodable
inline constexpr int32_t kEncodeEncoderFailed = -2; // the layer's encoder failed

// The entry points' export names: what the C++ compiler gives the declarations below.
inline constexpr const char* kInitSymbol = "_Z13MPEGAudioInitPv";
inline constexpr const char* kEncodeOptSymbol = "_Z18MPEGAudioEncodeOptPvii";

} // namespace brandol

#define BRANDOL_ENTRY __attribute__((visibility("default")))

// Both take a brandol::ParameterBlock*.
// Clears the block and points nothing; returns kEngineVersion.
BRANDOL_ENTRY int32_t MPEGAudioInit(void* parameterBlock);
// Encodes the whole input (see above); the two integers are unused (0). Returns kEncode....
BRANDOL_ENTRY int32_t MPEGAudioEncodeOpt(void* parameterBlock, int32_t, int32_t);

namespace brandol {
using InitFn = int32_t (*)(void*);
using EncodeOptFn = int32_t (*)(void*, int32_t, int32_t);
} // namespace brandol
