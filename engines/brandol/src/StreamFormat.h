#pragma once
// What one encoding writes, decided from the filter's settings and wave description before any
// callback is called.
#include "brandol/Engine.h"

#include <optional>

namespace brandol {

struct StreamFormat {
    int layer = 2;          // 1, 2 or 3
    int bitRate = 224;      // kbit/s over all channels
    int sampleRate = 0;     // Hz
    bool lsf = false;       // MPEG-2 low sampling frequencies (16, 22.05, 24 kHz)
    int mode = kModeStereo; // the header's mode: never kModeJointStereo on layer 1
    int inputChannels = 0;  // interleaved in each request
    int channels = 0;       // encoded: 1 for mono, else 2

    // Sample values per channel in one request.
    int samplesPerFrame() const { return layer == 1 ? 384 : 1152; }
};

// The stream for these settings, or nothing when they cannot be encoded: a layer other than 1 to
// 3, a bit rate the page does not offer for the layer or the standard forbids for the sampling
// frequency and mode, an unknown mode, a wave that is not 16-bit mono or stereo at an MPEG rate.
//
// The mode decides the stream; the input is adapted to it: mono input in a two-channel mode is
// sent on both channels, stereo input in mono mode is mixed down (mean of the two). Joint stereo
// is written as plain stereo on layer 1 (a stream whose bound includes every subband, which every
// decoder plays): our layer 1 encoder codes no intensity stereo.
std::optional<StreamFormat> streamFormatFor(const AudioSettings& settings,
                                            const WaveDescription& wave);

// The header's 4-bit bit-rate index for the format, or -1.
int bitRateIndex(const StreamFormat& format);
// The header's 2-bit sampling-frequency index, or -1.
int sampleRateIndex(int sampleRate);

} // namespace brandol
