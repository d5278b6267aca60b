#pragma once
// The encoder settings of the module: one record for every filter of the process, written by
// the options page, IVideoEncoderSettings and the element's properties, read at each start of
// streaming. Guarded by a lock of its own: the pages run on the GUI thread, streaming starts
// on the platform's threads.
#include <cstdint>

namespace vorant {

struct EncoderSettings {
    int32_t mpegVersion = 1;   // 1 or 2
    int32_t profile = 1;       // index into kProfileNames ("MPEG-1 Video CD")
    int32_t bitRate = 1150000; // bit/s
    int32_t iFrameDistance = 12;
    int32_t pFrameDistance = 3;
    int32_t speed = 3;            // 0 (low) .. 11 (high)
    int32_t motionEstimation = 1; // 0..3
    int32_t frameRate = 25;       // frames per second
    int32_t interlaced = 0;       // 1: encode fields
    bool operator==(const EncoderSettings&) const = default;
};

EncoderSettings encoderSettings();
void setEncoderSettings(const EncoderSettings& settings);

// The module's debug-messages flag (check box "Debug"); starts on.
bool debugMessages();
void setDebugMessages(bool on);

// The frame rates the options page offers, in its combo's order.
inline constexpr int32_t kFrameRates[] = {24, 25, 30, 50, 60};

} // namespace vorant
