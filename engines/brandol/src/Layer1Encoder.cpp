// Our own layer 1 encoder (ISO/IEC 11172-3 2.4 and annex C): the polyphase filter bank, 12
// samples per subband and frame with one scale factor each, bits allocated by the smallest
// mask-to-noise ratio first, from a masking model over the subband levels.
#include "FrameEncoder.h"
#include "PolyphaseAnalysis.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace brandol {

namespace {

constexpr int kSubbands = 32;
constexpr int kBlock = 12;         // samples per subband in one frame
constexpr int kMaxAllocation = 14; // allocation code 14: 15-bit samples; 15 is forbidden
constexpr int kNoScaleFactor = 62; // the smallest scale factor, for silent subbands

// Scale factors 2^(1 - i/3), i = 0..62 (table B.1).
const std::array<float, 63>& scaleFactors() {
    static const std::array<float, 63> table = [] {
        std::array<float, 63> t{};
        for (int i = 0; i < 63; ++i)
            t[size_t(i)] = float(std::exp2(1.0 - i / 3.0));
        return t;
    }();
    return table;
}

// Signal-to-noise ratio in dB of a uniform quantiser of 2^(a + 1) - 1 levels for a full-scale
// sine (allocation code a), and 0 without samples.
double quantiserSnr(int allocation) {
    if (allocation == 0)
        return 0;
    const double levels = std::exp2(allocation + 1) - 1;
    return 20 * std::log10(levels) + 1.76;
}

// The threshold in quiet (dB, with a full-scale sine at 96 dB) at its lowest within a subband
// `width` Hz wide starting at `low`.
double thresholdInQuiet(double low, double width) {
    double lowest = 1e9;
    for (int step = 0; step <= 4; ++step) {
        const double khz = std::max(0.02, (low + width * step / 4) / 1000);
        const double db = 3.64 * std::pow(khz, -0.8) -
                          6.5 * std::exp(-0.6 * std::pow(khz - 3.3, 2)) + 1e-3 * std::pow(khz, 4);
        lowest = std::min(lowest, db);
    }
    return lowest;
}

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out, size_t bytes) : m_out(out), m_start(out.size()) {
        out.resize(out.size() + bytes, 0);
    }
    void put(uint32_t value, int bits) {
        for (int b = bits - 1; b >= 0; --b) {
            if ((value >> b) & 1)
                m_out[m_start + (m_bit >> 3)] |= uint8_t(0x80 >> (m_bit & 7));
            ++m_bit;
        }
    }

private:
    std::vector<uint8_t>& m_out;
    size_t m_start;
    size_t m_bit = 0;
};

class Layer1Encoder : public FrameEncoder {
public:
    explicit Layer1Encoder(const StreamFormat& format)
        : m_format(format), m_channels(format.channels) {
        // Frame length in 4-byte slots: 12 * bit rate / sampling frequency; the fraction adds a
        // padding slot now and then (2.4.3.1).
        m_slotsNumerator = int64_t(12) * format.bitRate * 1000;
        m_slots = int(m_slotsNumerator / format.sampleRate);
        m_slotRemainder = int(m_slotsNumerator % format.sampleRate);
        m_header = 0xFFF00000u | (format.lsf ? 0u : 1u) << 19 | 3u << 17 | 1u << 16 |
                   uint32_t(bitRateIndex(format)) << 12 |
                   uint32_t(sampleRateIndex(format.sampleRate)) << 10 | uint32_t(format.mode) << 6;
        const double bandWidth = format.sampleRate / 64.0;
        for (int sb = 0; sb < kSubbands; ++sb)
            m_quiet[size_t(sb)] = thresholdInQuiet(sb * bandWidth, bandWidth);
    }

    bool encode(const int16_t* samples, std::vector<uint8_t>& out) override {
        analyse(samples);
        writeFrame(out);
        ++m_frames;
        return true;
    }

    bool finish(int64_t inputSamples, std::vector<uint8_t>& out) override {
        const std::vector<int16_t> silence(size_t(kBlock * kSubbands * m_channels), 0);
        for (int64_t n = tailFrames(m_frames, kBlock * kSubbands, inputSamples); n > 0; --n)
            encode(silence.data(), out);
        return true;
    }

private:
    void analyse(const int16_t* samples) {
        float in[kSubbands];
        for (int ch = 0; ch < m_channels; ++ch) {
            for (int s = 0; s < kBlock; ++s) {
                for (int i = 0; i < kSubbands; ++i)
                    in[i] = samples[(s * kSubbands + i) * m_channels + ch] * (1.0f / 32768);
                m_filter[size_t(ch)].analyse(in, m_subband[size_t(ch)][size_t(s)].data());
            }
        }
    }

    // Scale factor index per subband: the smallest scale factor not below the block's peak.
    void chooseScaleFactors() {
        const auto& sf = scaleFactors();
        for (int ch = 0; ch < m_channels; ++ch) {
            for (int sb = 0; sb < kSubbands; ++sb) {
                float peak = 0;
                double energy = 0;
                for (int s = 0; s < kBlock; ++s) {
                    const float v = m_subband[size_t(ch)][size_t(s)][size_t(sb)];
                    peak = std::max(peak, std::fabs(v));
                    energy += double(v) * v;
                }
                int index = kNoScaleFactor;
                while (index > 0 && sf[size_t(index)] < peak)
                    --index;
                m_scale[size_t(ch)][size_t(sb)] = index;
                // Level in dB with a full-scale sine (mean square 1/2) at 96 dB.
                m_level[size_t(ch)][size_t(sb)] = 10 * std::log10(2 * energy / kBlock + 1e-30) + 96;
            }
        }
    }

    // Signal-to-mask ratio per subband: each subband masks itself and its neighbours, 18 dB
    // below its level within itself, falling off by 25 dB per subband downwards and 15 dB per
    // subband upwards; the threshold in quiet is the floor.
    void maskingRatios() {
        for (int ch = 0; ch < m_channels; ++ch) {
            const auto& level = m_level[size_t(ch)];
            for (int sb = 0; sb < kSubbands; ++sb) {
                double mask = std::pow(10.0, m_quiet[size_t(sb)] / 10);
                for (int j = 0; j < kSubbands; ++j) {
                    const int d = sb - j;
                    const double spread = d >= 0 ? 15.0 * d : 25.0 * -d;
                    if (spread > 100)
                        continue;
                    mask += std::pow(10.0, (level[size_t(j)] - 18 - spread) / 10);
                }
                m_smr[size_t(ch)][size_t(sb)] = level[size_t(sb)] - 10 * std::log10(mask);
            }
        }
    }

    // Raises, one step at a time, the allocation of the subband whose noise is furthest above
    // its mask, while the frame has room (C.1.5.1).
    void allocate(int bits) {
        for (auto& row : m_allocation)
            row.fill(0);
        bits -= 32 + 4 * kSubbands * m_channels; // header and allocation fields
        std::array<std::array<double, kSubbands>, 2> mnr{};
        for (int ch = 0; ch < m_channels; ++ch)
            for (int sb = 0; sb < kSubbands; ++sb)
                mnr[size_t(ch)][size_t(sb)] = -m_smr[size_t(ch)][size_t(sb)];
        for (;;) {
            int bestCh = -1, bestSb = -1;
            double lowest = 1e300;
            for (int ch = 0; ch < m_channels; ++ch) {
                for (int sb = 0; sb < kSubbands; ++sb) {
                    const int a = m_allocation[size_t(ch)][size_t(sb)];
                    const int cost = a == 0 ? 6 + 2 * kBlock : kBlock;
                    if (a < kMaxAllocation && cost <= bits &&
                        mnr[size_t(ch)][size_t(sb)] < lowest) {
                        lowest = mnr[size_t(ch)][size_t(sb)];
                        bestCh = ch;
                        bestSb = sb;
                    }
                }
            }
            if (bestCh < 0)
                break;
            int& a = m_allocation[size_t(bestCh)][size_t(bestSb)];
            bits -= a == 0 ? 6 + 2 * kBlock : kBlock;
            ++a;
            mnr[size_t(bestCh)][size_t(bestSb)] =
                quantiserSnr(a) - m_smr[size_t(bestCh)][size_t(bestSb)];
        }
    }

    void writeFrame(std::vector<uint8_t>& out) {
        m_slotFraction += m_slotRemainder;
        const bool padding = m_slotFraction >= m_format.sampleRate;
        if (padding)
            m_slotFraction -= m_format.sampleRate;
        const int slots = m_slots + (padding ? 1 : 0);
        chooseScaleFactors();
        maskingRatios();
        allocate(slots * 32);

        BitWriter w(out, size_t(slots) * 4);
        w.put(m_header | (padding ? 1u << 9 : 0u), 32);
        for (int sb = 0; sb < kSubbands; ++sb)
            for (int ch = 0; ch < m_channels; ++ch)
                w.put(uint32_t(m_allocation[size_t(ch)][size_t(sb)]), 4);
        for (int sb = 0; sb < kSubbands; ++sb)
            for (int ch = 0; ch < m_channels; ++ch)
                if (m_allocation[size_t(ch)][size_t(sb)])
                    w.put(uint32_t(m_scale[size_t(ch)][size_t(sb)]), 6);
        const auto& sf = scaleFactors();
        for (int s = 0; s < kBlock; ++s) {
            for (int sb = 0; sb < kSubbands; ++sb) {
                for (int ch = 0; ch < m_channels; ++ch) {
                    const int a = m_allocation[size_t(ch)][size_t(sb)];
                    if (!a)
                        continue;
                    // A decoder reads code c of L = 2^(a+1) - 1 levels as (2c + 1 - L) / L of
                    // the scale factor; c is the nearest such level.
                    const int levels = (1 << (a + 1)) - 1;
                    const float x = m_subband[size_t(ch)][size_t(s)][size_t(sb)] /
                                    sf[size_t(m_scale[size_t(ch)][size_t(sb)])];
                    const int code =
                        std::clamp(int(std::floor((x + 1) * levels * 0.5f)), 0, levels - 1);
                    w.put(uint32_t(code), a + 1);
                }
            }
        }
    }

    StreamFormat m_format;
    int m_channels;
    uint32_t m_header = 0; // without the padding bit
    int64_t m_slotsNumerator = 0;
    int m_slots = 0;         // whole 4-byte slots per frame
    int m_slotRemainder = 0; // the fraction, in 1/sampleRate of a slot
    int m_slotFraction = 0;  // accumulated fraction
    int64_t m_frames = 0;
    std::array<double, kSubbands> m_quiet{}; // threshold in quiet per subband, dB
    std::array<PolyphaseAnalysis, 2> m_filter;
    std::array<std::array<std::array<float, kSubbands>, kBlock>, 2> m_subband{}; // [ch][s][sb]
    std::array<std::array<int, kSubbands>, 2> m_scale{};
    std::array<std::array<double, kSubbands>, 2> m_level{}; // dB
    std::array<std::array<double, kSubbands>, 2> m_smr{};   // dB
    std::array<std::array<int, kSubbands>, 2> m_allocation{};
};

} // namespace

std::unique_ptr<FrameEncoder> makeLayer1Encoder(const StreamFormat& format) {
    return std::make_unique<Layer1Encoder>(format);
}

} // namespace brandol
