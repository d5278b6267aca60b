/*
 * Decides from the filter's settings and the wave description which stream an encoding writes, or
 * refuses it, and gives the header's two index fields. streamFormatFor checks layer, page offer,
 * wave shape and rate first, then derives lsf, mode and channel count, and only then checks the
 * bit rate against the header table and the MPEG-1 per-mode combinations.
 */
#include "StreamFormat.h"

#include <algorithm>
#include <iterator>

namespace brandol {

namespace {

// Header bit-rate tables (kbit/s) by bit-rate index 1..14, ISO/IEC 11172-3 2.4.2.3 and
// ISO/IEC 13818-3 2.4.2.3.
constexpr int kMpeg1Rates[3][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
constexpr int kLsfLayer1Rates[14] = {32,  48,  56,  64,  80,  96,  112,
                                     128, 144, 160, 176, 192, 224, 256};
constexpr int kLsfLayer23Rates[14] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// Needs a layer of 1 to 3, or it reads outside kMpeg1Rates; under lsf, layers 2 and 3 share one
// table.
const int* rateTable(int layer, bool lsf) {
    if (lsf)
        return layer == 1 ? kLsfLayer1Rates : kLsfLayer23Rates;
    return kMpeg1Rates[layer - 1];
}

bool offeredByPage(int layer, int bitRate) {
    if (layer == 1)
        return std::ranges::find(kLayer1BitRates, bitRate) != std::end(kLayer1BitRates);
    return std::ranges::find(kLayer23BitRates, bitRate) != std::end(kLayer23BitRates);
}

} // namespace

// A rate and its half share an index; the header's lsf bit tells them apart, so 22050 gives 0 like
// 44100.
int sampleRateIndex(int sampleRate) {
    switch (sampleRate) {
    case 44100:
    case 22050:
        return 0;
    case 48000:
    case 24000:
        return 1;
    case 32000:
    case 16000:
        return 2;
    default:
        return -1;
    }
}

// Position plus one, since index 0 (free format) has no entry: MPEG-1 layer 2 at 192 kbit/s is
// position 9, index 10.
int bitRateIndex(const StreamFormat& format) {
    const int* rates = rateTable(format.layer, format.lsf);
    for (int i = 0; i < 14; ++i)
        if (rates[i] == format.bitRate)
            return i + 1;
    return -1;
}

std::optional<StreamFormat> streamFormatFor(const AudioSettings& settings,
                                            const WaveDescription& wave) {
    StreamFormat f;
    f.layer = settings.layer;
    f.bitRate = settings.bitRate;
    f.sampleRate = wave.samplesPerSecond;
    f.inputChannels = wave.channels;
    // Checked first so that rateTable never sees a layer outside 1 to 3.
    if (f.layer < 1 || f.layer > 3 || !offeredByPage(f.layer, f.bitRate))
        return std::nullopt;
    if (wave.bytesPerSample != 2 || (wave.channels != 1 && wave.channels != 2))
        return std::nullopt;
    if (sampleRateIndex(f.sampleRate) < 0)
        return std::nullopt;
    f.lsf = f.sampleRate < 32000;
    switch (settings.mode) {
    case kModeStereo:
    case kModeDualChannel:
        f.mode = settings.mode;
        break;
    case kModeJointStereo:
        f.mode = f.layer == 1 ? kModeStereo : kModeJointStereo;
        break;
    case kModeMono:
        f.mode = kModeMono;
        break;
    default:
        return std::nullopt;
    }
    f.channels = f.mode == kModeMono ? 1 : 2;
    // Catches a rate the page offers but the header table lacks, e.g. layer 2 at 192 kbit/s and
    // 22050 Hz, where the lsf table ends at 160.
    if (bitRateIndex(f) < 0)
        return std::nullopt;
    // Layer 2 of MPEG-1 allows only some bit rates per mode (11172-3 2.4.2.3, "allowed
    // combinations").
    if (!f.lsf && !mpeg1CarriesBitRate(f.layer, f.mode, f.bitRate))
        return std::nullopt;
    return f;
}

} // namespace brandol
