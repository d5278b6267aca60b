#pragma once
// The audio encoder filter "Helvane MPEG Audio Encoder": takes 16-bit PCM, stores it in a byte
// ring, and lets the encoding engine libbrandol.so, running on a thread of its own, pull the
// samples and push MPEG audio frames back, which go out on the output pin in samples of at
// most 8192 bytes.
//
// The engine runs once per stream: from the start of streaming until a sample request gives 0
// (after the end of stream has drained the ring, or a stop or flush). A flush ends it; the end
// of the flush starts a new one for what follows.
#include "RingExchange.h"
#include "brandol/Engine.h"
#include "filters/TransformFilter.h"
#include "platform/DynamicLibrary.h"

#include <memory>
#include <thread>

class DebugMessage;

namespace kesprel {

inline constexpr filters::CLSID CLSID_AudioFilter{
    0xE6A3558A, 0x932A, 0x4720, {0x97, 0xD6, 0xDC, 0x5E, 0xDA, 0x03, 0xA3, 0xF7}};
inline constexpr filters::CLSID CLSID_AudioFilterProp{
    0xB3663E3C, 0xE7CB, 0x4218, {0x81, 0xD4, 0xBB, 0x7B, 0x13, 0x7A, 0x1F, 0x49}};

inline constexpr const char* kAudioFilterName = "Helvane MPEG Audio Encoder";
inline constexpr long kOutputBuffers = 20;
inline constexpr long kOutputBufferSize = 8192; // bytes; also the largest output sample

class AudioFilter final : public filters::TransformFilter {
public:
    // The class factory: null with *result E_FAIL when the engine cannot be bound (after the
    // message the failure calls for).
    static std::unique_ptr<filters::BaseFilter> CreateInstance(filters::HRESULT* result);
    ~AudioFilter() override;

    filters::HRESULT CheckInputType(const filters::MediaType* in) override;
    filters::HRESULT CheckTransform(const filters::MediaType* in,
                                    const filters::MediaType* out) override;
    filters::HRESULT GetMediaType(int position, filters::MediaType* type) override;
    filters::HRESULT DecideBufferSize(filters::MemAllocator* allocator,
                                      filters::ALLOCATOR_PROPERTIES* request) override;
    filters::HRESULT SetMediaType(filters::PinDirection direction,
                                  const filters::MediaType* type) override;

    filters::HRESULT StartStreaming() override;
    // Stores the sample's bytes in the ring, waiting for room (see RingExchange::store).
    filters::HRESULT Receive(filters::MediaSample* sample) override;
    filters::HRESULT StopStreaming() override;
    // Lets the engine encode what the ring holds, the last partial block included, before the
    // end of stream goes downstream: nothing may follow it there.
    filters::HRESULT EndOfStream() override;
    filters::HRESULT BeginFlush() override;
    filters::HRESULT EndFlush() override;
    // Ends the engine's waits before the receive lock is taken, so that a Receive waiting for
    // room or an end of stream waiting for the engine returns at once.
    filters::HRESULT Stop() override;

    filters::HRESULT GetPages(std::vector<filters::CLSID>* pages) override;

    // The engine's callbacks (its thread); `context` is the filter.
    static int32_t requestSamples(void* context, void* buffer, int32_t count);
    static int32_t output(void* context, const void* data, int32_t elementSize,
                          int32_t elementCount);

    // For tests: the clock of the ring's waits; the parameter block of the last start (read it
    // while no engine runs); whether an engine thread runs.
    void setWaitClock(WaitClock& clock) { m_exchange.setClock(clock); }
    const brandol::ParameterBlock& parameterBlock() const { return m_params; }
    const RingExchange& exchange() const { return m_exchange; }
    bool engineRunning() const { return m_exchange.busy(); }

private:
    explicit AudioFilter(filters::HRESULT* result);
    int bindEngine();
    filters::HRESULT startEngine();
    void joinEngine();
    int32_t deliver(const uint8_t* data, int32_t elementSize, int32_t elementCount);
    void takeInputFormat(const filters::MediaType& type);

    std::unique_ptr<DebugMessage> m_debug;
    platform::DynamicLibrary m_engine;
    brandol::InitFn m_init = nullptr;
    brandol::EncodeOptFn m_encodeOpt = nullptr;

    filters::WAVEFORMATEX m_inputFormat{};
    // The engine's blocks of the current stream; written before its thread starts, then only
    // read by it.
    brandol::ParameterBlock m_params;
    brandol::AudioSettings m_settings;
    brandol::WaveDescription m_wave;
    RingExchange m_exchange;
    // Started and joined under the receive lock.
    std::thread m_worker;
};

} // namespace kesprel
