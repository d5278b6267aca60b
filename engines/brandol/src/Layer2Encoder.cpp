// Layer 2 on libtwolame. Against libavcodec's MP2 encoder at the same bit rate it is as fast and
// far cleaner on tones: a 1 kHz sine at 192 kbit/s stereo comes back at 87 dB SNR against 31 dB,
// music-like input at the same figure (bench/BrandolBench.cpp, "BrandolLayer2Choice").
#include "FrameEncoder.h"

#include <twolame.h>

namespace brandol {

namespace {

TWOLAME_MPEG_mode twolameMode(int mode) {
    switch (mode) {
    case kModeJointStereo:
        return TWOLAME_JOINT_STEREO;
    case kModeDualChannel:
        return TWOLAME_DUAL_CHANNEL;
    case kModeMono:
        return TWOLAME_MONO;
    default:
        return TWOLAME_STEREO;
    }
}

class Layer2Encoder : public FrameEncoder {
public:
    ~Layer2Encoder() override {
        if (m_twolame)
            twolame_close(&m_twolame);
    }

    bool open(const StreamFormat& format) {
        m_twolame = twolame_init();
        if (!m_twolame)
            return false;
        m_channels = format.channels;
        m_samples = format.samplesPerFrame();
        twolame_set_verbosity(m_twolame, 0);
        twolame_set_num_channels(m_twolame, format.channels);
        twolame_set_in_samplerate(m_twolame, format.sampleRate);
        twolame_set_out_samplerate(m_twolame, format.sampleRate);
        twolame_set_version(m_twolame, format.lsf ? TWOLAME_MPEG2 : TWOLAME_MPEG1);
        twolame_set_mode(m_twolame, twolameMode(format.mode));
        twolame_set_bitrate(m_twolame, format.bitRate);
        // Model 0 (from the scale factors and the threshold in quiet) keeps the tone figures of
        // the default model 3 at four times its speed.
        twolame_set_psymodel(m_twolame, 0);
        if (twolame_init_params(m_twolame) != 0)
            return false;
        // One frame's bytes at the highest layer 2 rate, with room to spare.
        m_buffer.resize(16384);
        return true;
    }

    bool encode(const int16_t* samples, std::vector<uint8_t>& out) override {
        ++m_frames;
        const int n = twolame_encode_buffer_interleaved(m_twolame, samples, m_samples,
                                                        m_buffer.data(), int(m_buffer.size()));
        return appendOutput(n, m_buffer, out);
    }

    bool finish(int64_t inputSamples, std::vector<uint8_t>& out) override {
        const int64_t silent = tailFrames(m_frames, m_samples, inputSamples);
        if (silent > 0) {
            const std::vector<int16_t> silence(size_t(m_samples) * size_t(m_channels), 0);
            for (int64_t i = 0; i < silent; ++i)
                if (!encode(silence.data(), out))
                    return false;
        }
        const int n = twolame_encode_flush(m_twolame, m_buffer.data(), int(m_buffer.size()));
        return appendOutput(n, m_buffer, out);
    }

private:
    twolame_options* m_twolame = nullptr;
    int m_channels = 2;
    int m_samples = 1152; // per channel in each encode call
    int64_t m_frames = 0; // encode calls so far
    std::vector<unsigned char> m_buffer;
};

} // namespace

std::unique_ptr<FrameEncoder> makeLayer2Encoder(const StreamFormat& format) {
    return openedEncoder<Layer2Encoder>(format);
}

} // namespace brandol
