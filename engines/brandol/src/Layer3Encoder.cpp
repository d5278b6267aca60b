// Layer 3 on LAME, at a constant bit rate and the input's sampling frequency. LAME cuts its
// output where it likes, not at frame boundaries, and keeps samples back until it is flushed.
#include "FrameEncoder.h"

#include <lame/lame.h>

namespace brandol {

namespace {

MPEG_mode lameMode(int mode) {
    switch (mode) {
    case kModeJointStereo:
        return JOINT_STEREO;
    case kModeDualChannel:
        return DUAL_CHANNEL;
    case kModeMono:
        return MONO;
    default:
        return STEREO;
    }
}

class Layer3Encoder : public FrameEncoder {
public:
    ~Layer3Encoder() override {
        if (m_lame)
            lame_close(m_lame);
    }

    bool open(const StreamFormat& format) {
        m_channels = format.channels;
        m_samples = format.samplesPerFrame();
        // LAME's constant-rate presets lower the level by a factor that depends on the bit rate
        // (0.95 to 1): headroom against clipping, bought with a level error that caps the SNR of
        // any tone near 30 dB. A first set-up tells the factor; the encoder undoes it.
        const lame_t probe = configured(format);
        if (!probe)
            return false;
        const float presetScale = lame_get_scale(probe);
        lame_close(probe);
        m_lame = configured(format, presetScale > 0 ? 1.0f / presetScale : 1.0f);
        if (!m_lame)
            return false;
        // LAME's own bound for one call's output.
        m_buffer.resize(size_t(m_samples) * 5 / 4 + 7200);
        return true;
    }

    bool encode(const int16_t* samples, std::vector<uint8_t>& out) override {
        const int n =
            m_channels == 2
                ? lame_encode_buffer_interleaved(m_lame, const_cast<short*>(samples), m_samples,
                                                 m_buffer.data(), int(m_buffer.size()))
                : lame_encode_buffer(m_lame, samples, samples, m_samples, m_buffer.data(),
                                     int(m_buffer.size()));
        return appendOutput(n, m_buffer, out);
    }

    bool finish(int64_t, std::vector<uint8_t>& out) override {
        const int n = lame_encode_flush(m_lame, m_buffer.data(), int(m_buffer.size()));
        return appendOutput(n, m_buffer, out);
    }

private:
    // A LAME set up for the format with `scale` on the input, or nothing.
    static lame_t configured(const StreamFormat& format, float scale = 1.0f) {
        lame_t lame = lame_init();
        if (!lame)
            return nullptr;
        lame_set_in_samplerate(lame, format.sampleRate);
        lame_set_out_samplerate(lame, format.sampleRate);
        lame_set_num_channels(lame, format.channels);
        lame_set_mode(lame, lameMode(format.mode));
        lame_set_VBR(lame, vbr_off);
        lame_set_brate(lame, format.bitRate);
        lame_set_scale(lame, scale);
        // No Info tag: it would need the first frame rewritten once the stream has ended.
        lame_set_bWriteVbrTag(lame, 0);
        if (lame_init_params(lame) < 0) {
            lame_close(lame);
            return nullptr;
        }
        return lame;
    }

    lame_t m_lame = nullptr;
    int m_channels = 2;
    int m_samples = 1152; // per channel in each encode call
    std::vector<unsigned char> m_buffer;
};

} // namespace

std::unique_ptr<FrameEncoder> makeLayer3Encoder(const StreamFormat& format) {
    return openedEncoder<Layer3Encoder>(format);
}

} // namespace brandol
