#pragma once
// One layer's encoder as the engine loop drives it.
#include "StreamFormat.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace brandol {

class FrameEncoder {
public:
    virtual ~FrameEncoder() = default;
    // Encodes one request's worth: StreamFormat::samplesPerFrame() values per channel, interleaved
    // over the stream's channels (not the input's). Appends the bytes of every frame it completes
    // to `out`. False when the encoder failed.
    virtual bool encode(const int16_t* samples, std::vector<uint8_t>& out) = 0;
    // After the last request: appends everything still held back, so that a decoder gives out the
    // first `inputSamples` samples per channel in full.
    virtual bool finish(int64_t inputSamples, std::vector<uint8_t>& out) = 0;
};

// The first `n` bytes of a library's output `buffer` appended to `out`; false when `n` is the
// library's error (negative).
inline bool appendOutput(int n, const std::vector<unsigned char>& buffer,
                         std::vector<uint8_t>& out) {
    if (n < 0)
        return false;
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    return true;
}

// An `Encoder` opened for `format`, or nothing when its open(format) fails.
template <typename Encoder>
std::unique_ptr<FrameEncoder> openedEncoder(const StreamFormat& format) {
    auto encoder = std::make_unique<Encoder>();
    if (!encoder->open(format))
        return nullptr;
    return encoder;
}

// Each returns nothing when its encoder cannot be set up for the format.
std::unique_ptr<FrameEncoder> makeLayer1Encoder(const StreamFormat& format);
std::unique_ptr<FrameEncoder> makeLayer2Encoder(const StreamFormat& format);
std::unique_ptr<FrameEncoder> makeLayer3Encoder(const StreamFormat& format);

// The decoded output of a layer 1 or 2 stream lags its input by the two polyphase filter banks:
// 512 - 32 + 1 samples.
inline constexpr int kFilterBankDelay = 481;

// Frames of silence to append after `framesEncoded` frames of `frameSamples` so that the filter
// banks' delay has passed the end of `inputSamples`.
inline int64_t tailFrames(int64_t framesEncoded, int frameSamples, int64_t inputSamples) {
    const int64_t needed = inputSamples + kFilterBankDelay;
    const int64_t covered = framesEncoded * frameSamples;
    return covered >= needed ? 0 : (needed - covered + frameSamples - 1) / frameSamples;
}

} // namespace brandol
