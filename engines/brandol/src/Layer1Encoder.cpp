// Our own layer 1 encoder (ISO/IEC 11172-3 2.4 and annex C): the polyphase filter bank, 12
// samples per subband and frame with one scale factor each, bits allocated by the smallest
// mask-to-noise ratio first, from a masking model over the subband levels.
#include "FrameEncoder.h"
#include "PolyphaseAnalysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <queue>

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
// sine, by allocation code a (0: no samples).
const std::array<double, kMaxAllocation + 1>& quantiserSnr() {
    static const std::array<double, kMaxAllocation + 1> table = [] {
        std::array<double, kMaxAllocation + 1> t{};
        for (int a = 1; a <= kMaxAllocation; ++a)
            t[size_t(a)] = 20 * std::log10(std::exp2(a + 1) - 1) + 1.76;
        return t;
    }();
    return table;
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

// Writes fields most significant bit first into a frame of zeroed bytes.
class BitWriter {
public:
    explicit BitWriter(uint8_t* frame) : m_next(frame) {}
    // Writes out the last, partial byte.
    void finish() {
        if (m_count > 0)
            *m_next = uint8_t(m_bits << (8 - m_count));
        m_count = 0;
    }
    void put(uint32_t value, int bits) {
        m_bits = m_bits << bits | value;
        m_count += bits;
        while (m_count >= 8) {
            m_count -= 8;
            *m_next++ = uint8_t(m_bits >> m_count);
        }
    }

private:
    uint8_t* m_next;
    uint64_t m_bits = 0; // the low m_count bits are not written yet
    int m_count = 0;
};

class Layer1Encoder : public FrameEncoder {
public:
    explicit Layer1Encoder(const StreamFormat& format)
        : m_format(format), m_channels(format.channels) {
        // Frame length in 4-byte slots: 12 * bit rate / sampling frequency; the fraction adds a
        // padding slot now and then (2.4.3.1).
        const int64_t slotsTimesRate = int64_t(12) * format.bitRate * 1000;
        m_slots = int(slotsTimesRate / format.sampleRate);
        m_slotRemainder = int(slotsTimesRate % format.sampleRate);
        m_header = 0xFFF00000u | (format.lsf ? 0u : 1u) << 19 | 3u << 17 | 1u << 16 |
                   uint32_t(bitRateIndex(format)) << 12 |
                   uint32_t(sampleRateIndex(format.sampleRate)) << 10 | uint32_t(format.mode) << 6;
        const double bandWidth = format.sampleRate / 64.0;
        for (int sb = 0; sb < kSubbands; ++sb)
            m_quietPower[size_t(sb)] =
                std::pow(10.0, thresholdInQuiet(sb * bandWidth, bandWidth) / 10);
        for (int d = -(kSubbands - 1); d < kSubbands; ++d) {
            const double fall = d >= 0 ? 15.0 * d : 25.0 * -d;
            m_spread[size_t(d + kSubbands - 1)] =
                fall > 100 ? 0 : std::pow(10.0, -(18 + fall) / 10);
        }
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
            double power[kSubbands];
            for (int j = 0; j < kSubbands; ++j)
                power[j] = std::pow(10.0, level[size_t(j)] / 10);
            for (int sb = 0; sb < kSubbands; ++sb) {
                double mask = m_quietPower[size_t(sb)];
                for (int j = 0; j < kSubbands; ++j)
                    mask += power[j] * m_spread[size_t(sb - j + kSubbands - 1)];
                m_smr[size_t(ch)][size_t(sb)] = level[size_t(sb)] - 10 * std::log10(mask);
            }
        }
    }

    // Raises, one step at a time, the allocation of the subband whose noise is furthest above
    // its mask, while the frame has room (C.1.5.1). A step that does not fit now never will:
    // the room only shrinks.
    void allocate(int bits) {
        for (auto& row : m_allocation)
            row.fill(0);
        bits -= 32 + 4 * kSubbands * m_channels; // header and allocation fields
        const auto& snr = quantiserSnr();
        using Candidate = std::pair<double, int>; // mask-to-noise ratio, ch * 32 + sb
        std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> lowest;
        for (int ch = 0; ch < m_channels; ++ch)
            for (int sb = 0; sb < kSubbands; ++sb)
                lowest.emplace(-m_smr[size_t(ch)][size_t(sb)], ch * kSubbands + sb);
        while (!lowest.empty()) {
            const int ch = lowest.top().second / kSubbands, sb = lowest.top().second % kSubbands;
            lowest.pop();
            int& a = m_allocation[size_t(ch)][size_t(sb)];
            // The first step also costs the scale factor.
            const int cost = a == 0 ? 6 + 2 * kBlock : kBlock;
            if (cost > bits)
                continue;
            bits -= cost;
            ++a;
            if (a < kMaxAllocation)
                lowest.emplace(snr[size_t(a)] - m_smr[size_t(ch)][size_t(sb)], ch * kSubbands + sb);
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

        const size_t start = out.size();
        out.resize(start + size_t(slots) * 4, 0);
        BitWriter w(out.data() + start);
        w.put(m_header | (padding ? 1u << 9 : 0u), 32);
        for (int sb = 0; sb < kSubbands; ++sb)
            for (int ch = 0; ch < m_channels; ++ch)
                w.put(uint32_t(m_allocation[size_t(ch)][size_t(sb)]), 4);
        const auto& sf = scaleFactors();
        float gain[2][kSubbands]; // levels / 2 / scale factor
        for (int sb = 0; sb < kSubbands; ++sb) {
            for (int ch = 0; ch < m_channels; ++ch) {
                const int a = m_allocation[size_t(ch)][size_t(sb)];
                if (!a)
                    continue;
                const int index = m_scale[size_t(ch)][size_t(sb)];
                w.put(uint32_t(index), 6);
                gain[ch][sb] = float((1 << (a + 1)) - 1) * 0.5f / sf[size_t(index)];
            }
        }
        // A decoder reads code c of L = 2^(a+1) - 1 levels as (2c + 1 - L) / L of the scale
        // factor; c is the nearest such level: floor((x + 1) L / 2) for x in units of the scale
        // factor.
        for (int s = 0; s < kBlock; ++s) {
            for (int sb = 0; sb < kSubbands; ++sb) {
                for (int ch = 0; ch < m_channels; ++ch) {
                    const int a = m_allocation[size_t(ch)][size_t(sb)];
                    if (!a)
                        continue;
                    const int top = (1 << (a + 1)) - 2;
                    const float half = float(top + 1) * 0.5f;
                    const int code = int(std::floor(
                        m_subband[size_t(ch)][size_t(s)][size_t(sb)] * gain[ch][sb] + half));
                    w.put(uint32_t(std::clamp(code, 0, top)), a + 1);
                }
            }
        }
        w.finish();
    }

    StreamFormat m_format;
    int m_channels;
    uint32_t m_header = 0;   // without the padding bit
    int m_slots = 0;         // whole 4-byte slots per frame
    int m_slotRemainder = 0; // the fraction, in 1/sampleRate of a slot
    int m_slotFraction = 0;  // accumulated fraction
    int64_t m_frames = 0;
    std::array<double, kSubbands> m_quietPower{}; // threshold in quiet per subband, as power
    // Power of a masker j seen in subband sb, relative to the masker's, at [sb - j + 31].
    std::array<double, 2 * kSubbands - 1> m_spread{};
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
