#pragma once
// The AC-3 decoder filter "Marvost AC3 Audio Decoder(for DVD only)": hands the AC-3 bytes of
// each DVD audio sample to the decoding engine libdorvane.so and delivers the engine's stereo
// PCM, doubled in level.
#include "dorvane/Engine.h"
#include "filters/TransformFilter.h"
#include "platform/DynamicLibrary.h"

#include <cstddef>
#include <memory>
#include <thread>

namespace dorvane {

inline constexpr filters::CLSID CLSID_Ac3AudioDecoder{
    0x516B92E4, 0xE0A8, 0x4F28, {0x8B, 0x7E, 0x1A, 0xC0, 0x55, 0x7D, 0xCD, 0xA4}};
inline constexpr const char* kAc3DecoderName = "Marvost AC3 Audio Decoder(for DVD only)";

inline constexpr long kOutputSampleSize = 24577;   // bytes of each output buffer
inline constexpr int32_t kMaxPcmPerSample = 24576; // bytes; the rest waits in the engine
inline constexpr long kSubstreamHeaderSize = 4;    // substream number, frames, first unit

// Doubles `count` 16-bit samples in place, limited to ±32676.
void DoubleLevel(int16_t* samples, size_t count);

class Ac3AudioDecoder : public filters::TransformFilter {
public:
    // The class factory: null with *result E_FAIL when the engine cannot be bound (after the
    // message the failure calls for).
    static std::unique_ptr<filters::BaseFilter> CreateInstance(filters::HRESULT* result);
    ~Ac3AudioDecoder() override;

    filters::HRESULT CheckInputType(const filters::MediaType* in) override;
    filters::HRESULT GetMediaType(int position, filters::MediaType* type) override;
    filters::HRESULT CheckTransform(const filters::MediaType* in,
                                    const filters::MediaType* out) override;
    filters::HRESULT DecideBufferSize(filters::MemAllocator* allocator,
                                      filters::ALLOCATOR_PROPERTIES* request) override;
    // One engine cycle over the whole sample and at most 24576 PCM bytes into `out`; the rest
    // stays in the engine.
    filters::HRESULT Transform(filters::MediaSample* in, filters::MediaSample* out) override;
    // Feeds the sample to the engine and delivers every PCM byte it yields, in as many output
    // samples as it takes, stamped by the count of samples decoded since the stream began (or
    // since the input last jumped): each starts where the one before it stopped.
    filters::HRESULT Receive(filters::MediaSample* sample) override;
    // A flush empties the engine, so that the first frame after a seek is clean.
    filters::HRESULT EndFlush() override;
    filters::HRESULT Stop() override;

    // Engine cycles run so far (each one a write, event A and a read).
    uint32_t EngineCycles() const;

private:
    explicit Ac3AudioDecoder(filters::HRESULT* result);
    filters::HRESULT outputTypeFor(const filters::MediaType& in, filters::MediaType* out) const;
    filters::HRESULT outputTypeForRate(std::uint32_t rate, filters::MediaType* out) const;
    void stopEngine();
    // Writes `length` compressed bytes and runs one engine cycle; false (after the message)
    // when the engine refuses them.
    bool feedEngine(std::uint8_t* data, std::int32_t length);
    // Copies up to `limit` PCM bytes of the engine into `out`, doubled; the count copied.
    std::int32_t takePcm(std::uint8_t* out, std::int32_t limit);
    // The output's sampling rate in Hz, from its current type.
    std::uint32_t outputRate() const;
    void restartTimes();

    // Output times, guarded by the receive lock. In 100-ns units; -1: not known yet.
    filters::REFERENCE_TIME m_timeBase = -1;
    std::int64_t m_framesSinceBase = 0; // stereo frames delivered since m_timeBase
    std::uint32_t m_timeRate = 0;       // in Hz, of those frames; 0 before the first

    platform::DynamicLibrary m_engine;
    DecodeBufferFn m_decodeBuffer = nullptr;
    ReadOutputBufferFn m_readOutputBuffer = nullptr;
    WriteInputBufferFn m_writeInputBuffer = nullptr;
    GetCorkscrewReadFn m_getCorkscrewRead = nullptr;
    // This instance's own parameter and control blocks: the engine keeps one decoding state
    // per parameter block, so instances never share events or buffers.
    ControlBlock m_control;
    ParameterBlock m_params{-1, -1, -1, &m_control};
    std::thread m_worker; // runs DecodeBuffer(&m_params) from construction to destruction
};

} // namespace dorvane
