#pragma once
// The AC-3 decoding engine libdorvane.so as the dorvane filter binds it.
//
// Each filter instance owns one parameter block and starts one engine loop on it
// (DecodeBuffer on a thread of the filter's). The other entry points take that same block, so
// that the engine keeps one decoding state per block: any number of filters decode side by side
// in one process.
//
// One cycle, on the filter's streaming thread: write_input_buffer, set event A, wait for C, then
// for B, read_output_buffer. The loop resets A when it wakes, decodes everything written so far
// and sets C, then B. write_input_buffer resets B and C: the filter calls it only after it has
// seen both of the previous cycle, so no set can be lost.
//
// Events are Linux eventfd descriptors used as manual-reset events: set writes to the counter,
// reset drains it, and a wait polls for readability without draining.
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace dorvane {

// The fourth field of the parameter block points here; one per filter instance.
struct ControlBlock {
    int32_t mode = kStereo16;  // the output the filter expects; 10 is the only one
    int32_t stopRequested = 0; // set by the filter before its last event A; read by the loop
    uint32_t cyclesDone = 0;   // cycles run; written by the loop after each one
    // Set by the filter after a flush: the next write_input_buffer first drops everything the
    // engine holds (input, a partial frame, PCM not yet read) and clears it.
    int32_t resetRequested = 0;
    // In Hz: the sampling rate of the PCM that the last read_output_buffer with a null buffer
    // counted; 0 before any PCM. A count never spans a change of rate, so PCM of a new rate
    // is counted only once the old rate's PCM has been read.
    int32_t outputRate = 0;
    static constexpr int32_t kStereo16 = 10; // interleaved 16-bit little-endian stereo
};

struct ParameterBlock {
    intptr_t inputWritten; // event A: set by the filter
    intptr_t outputReady;  // event B: waited for by the filter, second
    intptr_t cycleDone;    // event C: waited for by the filter, first
    ControlBlock* control;
};

// Manual-reset events over eventfd descriptors; -1 when none could be made.
inline intptr_t createEvent() {
    return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}
inline void closeEvent(intptr_t event) {
    if (event >= 0)
        ::close(int(event));
}
inline void setEvent(intptr_t event) {
    const uint64_t one = 1;
    while (::write(int(event), &one, sizeof one) < 0 && errno == EINTR) {
    }
}
inline void resetEvent(intptr_t event) {
    uint64_t count = 0;
    while (::read(int(event), &count, sizeof count) < 0 && errno == EINTR) {
    }
}
inline void waitEvent(intptr_t event) { // without time limit
    pollfd fd{int(event), POLLIN, 0};
    while (::poll(&fd, 1, -1) < 0 && errno == EINTR) {
    }
}

// The entry points' export names: what the C++ compiler gives the declarations below.
inline constexpr const char* kDecodeBufferSymbol = "_Z12DecodeBufferPv";
inline constexpr const char* kReadOutputBufferSymbol = "_Z18read_output_bufferPvPhPi";
inline constexpr const char* kWriteInputBufferSymbol = "_Z18write_input_bufferPvPhi";
inline constexpr const char* kGetCorkscrewReadSymbol = "_Z16GetCorkscrewReadv";

} // namespace dorvane

#define DORVANE_ENTRY __attribute__((visibility("default")))

// The engine loop: runs until the block's stop is requested, then frees the block's decoding
// state and returns 0. `parameterBlock` is a dorvane::ParameterBlock*.
DORVANE_ENTRY uint32_t DecodeBuffer(void* parameterBlock);
// With a null buffer: stores the number of PCM bytes ready at one sampling rate (and that rate
// in the control block). With a buffer: copies up to *count bytes (whole stereo frames, never
// beyond the bytes of that rate) and stores the count copied.
DORVANE_ENTRY void read_output_buffer(void* parameterBlock, uint8_t* buffer, int32_t* count);
// Appends compressed bytes; non-zero when accepted, 0 when the input buffer is full.
DORVANE_ENTRY int32_t write_input_buffer(void* parameterBlock, uint8_t* data, int32_t length);
// Exported for the filter's binding; never called.
DORVANE_ENTRY int32_t GetCorkscrewRead();

namespace dorvane {
using DecodeBufferFn = uint32_t (*)(void*);
using ReadOutputBufferFn = void (*)(void*, uint8_t*, int32_t*);
using WriteInputBufferFn = int32_t (*)(void*, uint8_t*, int32_t);
using GetCorkscrewReadFn = int32_t (*)();
} // namespace dorvane
