/*
 * Holds the single settings record behind a mutex and answers which bit rates a layer offers. Both
 * validBitRate overloads walk the layer's list and keep the last rate not above the request,
 * starting from the first rate so a request below every rate gets the lowest.
 */
#include "AudioSettings.h"

#include <algorithm>
#include <mutex>

namespace kesprel {
namespace {

std::mutex g_mutex;
brandol::AudioSettings g_settings;

} // namespace

brandol::AudioSettings audioSettings() {
    std::lock_guard lock(g_mutex);
    // Returned by value: callers work on a copy taken under the lock.
    return g_settings;
}

void setAudioSettings(const brandol::AudioSettings& settings) {
    std::lock_guard lock(g_mutex);
    g_settings = settings;
}

// Layer 1 has its own list; every other value, including ones outside 1 to 3, gets the layer 2 and
// 3 list.
std::span<const int32_t> bitRatesOf(int32_t layer) {
    if (layer == 1)
        return brandol::kLayer1BitRates;
    return brandol::kLayer23BitRates;
}

int32_t validBitRate(int32_t layer, int32_t bitRate) {
    const std::span<const int32_t> rates = bitRatesOf(layer);
    // The list must not be empty; with it in ascending order, the last rate not above bitRate is
    // the highest such rate.
    int32_t chosen = rates.front();
    for (const int32_t rate : rates) {
        if (rate <= bitRate)
            chosen = rate;
    }
    return chosen;
}

int32_t validBitRate(int32_t layer, int32_t mode, int32_t bitRate) {
    const std::span<const int32_t> rates = bitRatesOf(layer);
    int32_t chosen = rates.front();
    for (const int32_t rate : rates) {
        // A rate the mode cannot carry is passed over even when it is below the request, so the
        // next lower carried rate wins.
        if (rate <= bitRate && brandol::mpeg1CarriesBitRate(layer, mode, rate))
            chosen = rate;
    }
    return chosen;
}

} // namespace kesprel
