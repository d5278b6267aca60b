#pragma once
// The engine library bound the way the filter binds it, and a filter side for its callbacks.
#include "brandol/Engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace brandol::test {

// The build tree: TUVO_BUILD_DIR, else `fallback`.
inline std::string buildDir(const char* fallback = ".") {
    const char* build = std::getenv("TUVO_BUILD_DIR");
    return build ? build : fallback;
}

struct EngineLibrary {
    void* handle = nullptr;
    InitFn init = nullptr;
    EncodeOptFn encodeOpt = nullptr;

    explicit EngineLibrary(const std::string& build = buildDir()) {
        const std::string path = build + "/lib/engines/libbrandol.so";
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            init = reinterpret_cast<InitFn>(dlsym(handle, kInitSymbol));
            encodeOpt = reinterpret_cast<EncodeOptFn>(dlsym(handle, kEncodeOptSymbol));
        }
    }
    ~EngineLibrary() {
        if (handle)
            dlclose(handle);
    }
    bool loaded() const { return init && encodeOpt; }
};

// The filter's side of one encoding: hands out `pcm` (interleaved values) and records every call.
struct FakeFilter {
    std::vector<int16_t> pcm;
    size_t position = 0;                 // values handed out so far
    std::vector<int32_t> requestCounts;  // `count` of each request, in order
    std::vector<int32_t> requestAnswers; // bytes each request gave
    std::vector<char> calls;             // 'r' request, 'o' output, in order
    std::vector<uint8_t> stream;         // every byte offered to output
    std::vector<int32_t> outputSizes;    // bytes per output call
    int32_t outputAnswer = 0;            // what output returns
    bool wrongContext = false;           // a callback saw a context other than this

    AudioSettings settings;
    WaveDescription wave;
    ParameterBlock block;

    static int32_t request(void* context, void* buffer, int32_t count) {
        auto* self = static_cast<FakeFilter*>(context);
        self->wrongContext |= context != self->block.callbackContext;
        self->calls.push_back('r');
        self->requestCounts.push_back(count);
        const size_t n = std::min(size_t(count), self->pcm.size() - self->position);
        if (n > 0)
            std::memcpy(buffer, self->pcm.data() + self->position, n * sizeof(int16_t));
        self->position += n;
        self->requestAnswers.push_back(int32_t(n * sizeof(int16_t)));
        return int32_t(n * sizeof(int16_t));
    }

    static int32_t output(void* context, const void* data, int32_t elementSize,
                          int32_t elementCount) {
        auto* self = static_cast<FakeFilter*>(context);
        self->calls.push_back('o');
        const auto* bytes = static_cast<const uint8_t*>(data);
        const size_t n = size_t(elementSize) * size_t(elementCount);
        self->stream.insert(self->stream.end(), bytes, bytes + n);
        self->outputSizes.push_back(int32_t(n));
        return self->outputAnswer;
    }

    // Fills the block the way the filter does after MPEGAudioInit.
    void bind(EngineLibrary& engine, int channels, int rate) {
        engine.init(&block);
        wave = {channels, 2, 2, rate, 0};
        block.outputName = "c:\\out.mpa";
        block.settings = &settings;
        block.wave = &wave;
        block.requestSamples = &request;
        block.output = &output;
        block.callbackMode = 1;
        block.callbackContext = this;
    }

    int32_t run(EngineLibrary& engine) { return engine.encodeOpt(&block, 0, 0); }
};

// The fields of one MPEG audio frame header, as a decoder reads them.
struct FrameHeader {
    int layer = 0;
    bool lsf = false;
    int bitRate = 0; // kbit/s
    int sampleRate = 0;
    int mode = 0;
    int bytes = 0; // the whole frame
};

// Whether a frame's header mode is what the engine may write for the mode asked: joint stereo is
// plain stereo on layer 1, and a joint-stereo stream may hold plain stereo frames.
inline bool modeFits(int frameMode, int asked, int layer) {
    if (asked == kModeJointStereo)
        return frameMode == kModeStereo || (frameMode == kModeJointStereo && layer != 1);
    return frameMode == asked;
}

// Every frame of an MPEG audio elementary stream; stops at the first byte that is not a frame.
// `rest` gets the number of bytes left over.
inline std::vector<FrameHeader> framesOf(const std::vector<uint8_t>& s, size_t* rest = nullptr) {
    static const int rates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int frequencies[3] = {44100, 48000, 32000};
    std::vector<FrameHeader> frames;
    size_t at = 0;
    while (at + 4 <= s.size()) {
        const uint8_t* h = &s[at];
        if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0)
            break;
        FrameHeader f;
        f.lsf = !(h[1] & 0x08);
        f.layer = 4 - ((h[1] >> 1) & 3);
        const int rateIndex = h[2] >> 4, frequencyIndex = (h[2] >> 2) & 3;
        if (f.layer == 4 || rateIndex == 0 || rateIndex == 15 || frequencyIndex == 3)
            break;
        f.bitRate = rates[f.lsf][f.layer - 1][rateIndex];
        f.sampleRate = frequencies[frequencyIndex] / (f.lsf ? 2 : 1);
        f.mode = h[3] >> 6;
        const int padding = (h[2] >> 1) & 1;
        if (f.layer == 1)
            f.bytes = (12 * f.bitRate * 1000 / f.sampleRate + padding) * 4;
        else
            f.bytes =
                (f.layer == 3 && f.lsf ? 72 : 144) * f.bitRate * 1000 / f.sampleRate + padding;
        if (at + size_t(f.bytes) > s.size())
            break;
        frames.push_back(f);
        at += size_t(f.bytes);
    }
    if (rest)
        *rest = s.size() - at;
    return frames;
}

} // namespace brandol::test
