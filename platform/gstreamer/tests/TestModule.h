#pragma once
// What the hosting tests and their test module share.
#include "filters/FormatBlocks.h"
#include "filters/Guid.h"

#include <cstring>
#include <vector>

namespace testmodule {

inline constexpr filters::Guid kDoublerClsid{
    0x7E1D0A01, 0x4C2B, 0x4F6A, {0x9B, 0x11, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71}};
inline constexpr filters::Guid kThrowerClsid{
    0x7E1D0A02, 0x4C2B, 0x4F6A, {0x9B, 0x11, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71}};
inline constexpr filters::Guid kReaderClsid{
    0x7E1D0A03, 0x4C2B, 0x4F6A, {0x9B, 0x11, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71}};

inline constexpr filters::Guid kComplainerClsid{
    0x7E1D0A04, 0x4C2B, 0x4F6A, {0x9B, 0x11, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71}};
inline constexpr filters::Guid kUnbuildableClsid{
    0x7E1D0A05, 0x4C2B, 0x4F6A, {0x9B, 0x11, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71}};
// What the complainer shows for every sample, and the trace line it writes in three pieces.
inline constexpr const char* kComplaint = "Sample seen twice!";
inline constexpr const char* kComplaintCaption = "Complainer ERROR";
inline constexpr const char* kTracePieces[] = {"Samples = ", "12", "\r\n"};
// What the unbuildable filter shows before its creation fails.
inline constexpr const char* kUnbuildableMessage = "Load library complainer.dll fail...";

inline constexpr uint32_t kWaveDataBytes = 44100 * 4 / 2; // half a second of CD audio

// The audio bytes of the test WAV stream: a ramp that never repeats within a block.
inline uint8_t waveDataByte(uint32_t i) {
    return uint8_t((i * 7 + i / 251) & 0xFF);
}

// A 44-byte RIFF/WAVE header followed by the data bytes.
inline std::vector<uint8_t> waveBytes() {
    std::vector<uint8_t> b;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    auto putText = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    putText("RIFF");
    put32(kWaveDataBytes + 36);
    putText("WAVE");
    putText("fmt ");
    put32(16);
    const filters::WAVEFORMATEX wfx{filters::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    const auto* w = reinterpret_cast<const uint8_t*>(&wfx);
    b.insert(b.end(), w, w + 16);
    putText("data");
    put32(kWaveDataBytes);
    for (uint32_t i = 0; i < kWaveDataBytes; ++i)
        b.push_back(waveDataByte(i));
    return b;
}

} // namespace testmodule
