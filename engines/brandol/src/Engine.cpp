// The MPEG audio encoding engine. One MPEGAudioEncodeOpt call runs a whole encoding on the
// filter's engine thread: it asks for one frame's worth of PCM at a time, adapts it to the
// stream's channels, encodes it, and hands the frames to the output callback.
#include "brandol/Engine.h"

#include "FrameEncoder.h"

#include <algorithm>
#include <cstring>

using namespace brandol;

namespace {

std::unique_ptr<FrameEncoder> makeEncoder(const StreamFormat& format) {
    switch (format.layer) {
    case 1:
        return makeLayer1Encoder(format);
    case 2:
        return makeLayer2Encoder(format);
    default:
        return makeLayer3Encoder(format);
    }
}

// `samples` per channel from `in` (inChannels interleaved) to `out` (outChannels interleaved):
// mono is sent on both channels, stereo is mixed down to its mean.
void adaptChannels(const int16_t* in, int inChannels, int16_t* out, int outChannels, int samples) {
    if (inChannels == outChannels) {
        std::memcpy(out, in, size_t(samples) * size_t(inChannels) * sizeof(int16_t));
    } else if (inChannels == 1) {
        for (int i = 0; i < samples; ++i)
            out[2 * i] = out[2 * i + 1] = in[i];
    } else {
        for (int i = 0; i < samples; ++i)
            out[i] = int16_t((int32_t(in[2 * i]) + int32_t(in[2 * i + 1])) >> 1);
    }
}

// The output callback's answer does not matter here: frames it could not deliver are lost to the
// filter, and the next frames are encoded all the same.
void deliver(const ParameterBlock* block, std::vector<uint8_t>& bytes) {
    if (!bytes.empty() && block->output)
        block->output(block->callbackContext, bytes.data(), 1, int32_t(bytes.size()));
    bytes.clear();
}

} // namespace

int32_t MPEGAudioInit(void* parameterBlock) {
    if (parameterBlock)
        *static_cast<ParameterBlock*>(parameterBlock) = ParameterBlock{};
    return kEngineVersion;
}

int32_t MPEGAudioEncodeOpt(void* parameterBlock, int32_t, int32_t) {
    auto* block = static_cast<ParameterBlock*>(parameterBlock);
    if (!block || !block->settings || !block->wave || !block->requestSamples || !block->output)
        return kEncodeBadSettings;
    const std::optional<StreamFormat> format = streamFormatFor(*block->settings, *block->wave);
    if (!format)
        return kEncodeBadSettings;
    const std::unique_ptr<FrameEncoder> encoder = makeEncoder(*format);
    if (!encoder)
        return kEncodeEncoderFailed;

    const int perChannel = format->samplesPerFrame();
    const int32_t values = perChannel * format->inputChannels;
    std::vector<int16_t> input(size_t(values), 0);
    std::vector<int16_t> frame(size_t(perChannel) * size_t(format->channels), 0);
    std::vector<uint8_t> bytes;
    int64_t taken = 0; // samples per channel the filter gave, without the padding
    for (;;) {
        const int32_t got = block->requestSamples(block->callbackContext, input.data(), values);
        if (got <= 0)
            break;
        // A short answer is the end of the input: the rest of the block is silence.
        const int32_t whole = std::min(got / 2, values) / format->inputChannels;
        std::fill(input.begin() + whole * format->inputChannels, input.end(), int16_t(0));
        taken += whole;
        adaptChannels(input.data(), format->inputChannels, frame.data(), format->channels,
                      perChannel);
        if (!encoder->encode(frame.data(), bytes))
            return kEncodeEncoderFailed;
        deliver(block, bytes);
    }
    if (taken > 0) {
        if (!encoder->finish(taken, bytes))
            return kEncodeEncoderFailed;
        deliver(block, bytes);
    }
    return kEncodeDone;
}
