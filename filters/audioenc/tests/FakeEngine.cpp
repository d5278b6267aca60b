// A stand-in for the audio encoding engine, for the filter's tests: it keeps a log of the
// calls the filter makes and "encodes" each block by passing its bytes through unchanged, a
// short last block padded with silence as the real engine does. Settings it cannot take (a
// layer outside 1..3) end the encoding at once, without a single request.
#include "brandol/Engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_mutex;
std::string g_log;

void logLine(const std::string& line) {
    std::lock_guard lock(g_mutex);
    g_log += line;
    g_log += '\n';
}

template <class... Args> std::string format(const char* f, Args... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, f, args...);
    return buffer;
}

} // namespace

// Copies the log since the last call into `out` (at most `size` bytes with the final 0) and
// clears it; returns the log's length.
extern "C" BRANDOL_ENTRY size_t brandolFakeTakeLog(char* out, size_t size) {
    std::lock_guard lock(g_mutex);
    const size_t length = g_log.size();
    if (out && size) {
        const size_t n = std::min(length, size - 1);
        std::memcpy(out, g_log.data(), n);
        out[n] = 0;
    }
    g_log.clear();
    return length;
}

#ifndef BRANDOL_FAKE_NO_INIT
int32_t MPEGAudioInit(void* parameterBlock) {
    *static_cast<brandol::ParameterBlock*>(parameterBlock) = brandol::ParameterBlock{};
    logLine("init");
    return brandol::kEngineVersion;
}
#endif

int32_t MPEGAudioEncodeOpt(void* parameterBlock, int32_t, int32_t) {
    auto* p = static_cast<brandol::ParameterBlock*>(parameterBlock);
    const brandol::AudioSettings& s = *p->settings;
    const brandol::WaveDescription& w = *p->wave;
    logLine(format("encode %s layer %d rate %d mode %d wave %d %d %d %d %d callbacks %d",
                   p->outputName, s.layer, s.bitRate, s.mode, w.channels, w.bytesPerSample, w.two,
                   w.samplesPerSecond, w.zero, int(p->callbackMode)));
    if (s.layer < 1 || s.layer > 3 || w.channels < 1 || w.bytesPerSample < 1) {
        logLine("bad settings");
        return brandol::kEncodeBadSettings;
    }
    const int32_t count = (s.layer == 1 ? 384 : 1152) * w.channels;
    std::vector<uint8_t> block(size_t(count) * size_t(w.bytesPerSample));
    for (;;) {
        const int32_t got = p->requestSamples(p->callbackContext, block.data(), count);
        logLine(format("request %d -> %d", count, got));
        if (got <= 0)
            break;
        std::fill(block.begin() + got, block.end(), uint8_t(0));
        p->output(p->callbackContext, block.data(), 1, int32_t(block.size()));
    }
    logLine("end");
    return brandol::kEncodeDone;
}
