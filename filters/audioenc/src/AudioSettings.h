#pragma once
// The audio settings of the module: one record for every filter of the process, written by the
// property page and the element's properties, read at each start of streaming (the engine gets
// a copy). Guarded by a lock of its own: the page runs on the GUI thread, streaming starts on
// the platform's threads.
#include "brandol/Engine.h"

#include <cstdint>
#include <span>

namespace kesprel {

brandol::AudioSettings audioSettings();
void setAudioSettings(const brandol::AudioSettings& settings);

// The bit rates (kbit/s) the page offers for `layer`.
std::span<const int32_t> bitRatesOf(int32_t layer);
// `bitRate` when the layer offers it, else the next lower rate of the layer's list (the lowest
// when none is lower).
int32_t validBitRate(int32_t layer, int32_t bitRate);
// The same, also passing over the rates the mode cannot carry in an MPEG-1 stream (mono layer 2
// above 192 kbit/s, layer 3 above 320); the layer's lowest rate when none is left.
int32_t validBitRate(int32_t layer, int32_t mode, int32_t bitRate);

} // namespace kesprel
