/*
 * Binds the brandol engine's two entry points at construction, records the PCM input format while
 * the pins connect, and derives the MPEG output type from the module's settings and that format.
 * Each start of streaming resets the RingExchange, fills the engine's parameter blocks and runs
 * the encode call on a worker thread; so does each end of a flush that comes while streaming.
 * Receive feeds the ring, and the engine pulls from it through requestSamples and pushes frames
 * out through output. Abort, endInput and engineEnded on the exchange are what let the worker's
 * encode call return, and each path that can leave it running joins it before returning or before
 * a restart.
 */
#include "AudioFilter.h"

#include "AudioSettings.h"
#include "filters/Uuids.h"
#include "platform/ShowMessage.h"
#include "trace/Trace.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>

using namespace filters;

namespace kesprel {
namespace {

constexpr const char* kOutputName = "c:\\out.mpa"; // the engine does not use it

// Casts the library's symbol address to the function type Fn; bindEngine tests the result for null
// to detect a missing entry point.
template <class Fn> Fn entryPoint(const platform::DynamicLibrary& library, const char* name) {
    return reinterpret_cast<Fn>(library.symbol(name));
}

} // namespace

std::unique_ptr<BaseFilter> AudioFilter::CreateInstance(HRESULT* result) {
    return createFilter(result, [](HRESULT* hr) { return new AudioFilter(hr); });
}

AudioFilter::AudioFilter(HRESULT* result)
    : TransformFilter(kAudioFilterName, CLSID_AudioFilter, "Audio Input", "Audio Output") {
    // Created before the engine is bound, so the log object exists on both the success and the
    // failure path.
    m_debug = std::make_unique<DebugMessage>(kAudioFilterName, "Quorvix.ini", "Debug", "EncLogfile",
                                             "c:/HelvaEnc.LOG", nullptr);
    // The bind code picks the message: 1 names the missing library, any other non-zero code
    // (bindEngine gives 4) the missing entry points; both leave *result E_FAIL for the factory.
    switch (bindEngine()) {
    case 0:
        *result = S_OK;
        return;
    case 1:
        platform::ShowMessage(QStringLiteral("brandol.dll not found!\n"), QString());
        break;
    default:
        platform::ShowMessage(QStringLiteral("One or more DLL functions not found\n"), QString());
        break;
    }
    *result = E_FAIL;
}

AudioFilter::~AudioFilter() {
    // The abort comes before the join so that a worker waiting in request wakes at once, gets 0
    // and lets the encode call return; without it the worker would wait out the ring's time limit.
    m_exchange.abort();
    joinEngine();
}

// 0 when bound; 1 library missing; 4 an entry point missing.
int AudioFilter::bindEngine() {
    // Each check returns at the first failure, so m_init stays null when the encode entry point is
    // missing.
    if (!m_engine.load(QStringLiteral("brandol")))
        return 1;
    if (!(m_encodeOpt = entryPoint<brandol::EncodeOptFn>(m_engine, brandol::kEncodeOptSymbol)))
        return 4;
    if (!(m_init = entryPoint<brandol::InitFn>(m_engine, brandol::kInitSymbol)))
        return 4;
    return 0;
}

// ---- connection ----

void AudioFilter::takeInputFormat(const MediaType& type) {
    // Only WAVEFORMATEX blocks are taken; any other format type, or a block formatAs cannot read,
    // leaves the previous m_inputFormat in place.
    if (type.formatType == FORMAT_WaveFormatEx) {
        if (const auto wfx = type.formatAs<WAVEFORMATEX>())
            m_inputFormat = *wfx;
    }
}

// Accepts only audio of the PCM subtype, rejecting any other with S_FALSE; sample rate, channels
// and bit depth are not checked here.
HRESULT AudioFilter::CheckInputType(const MediaType* in) {
    if (!in || in->majorType != MEDIATYPE_Audio || in->subType != MEDIASUBTYPE_PCM)
        return S_FALSE;
    return S_OK;
}

// Records the input format as soon as the transform is checked, so GetMediaType can use its sample
// rate before SetMediaType runs; the output type is not examined.
HRESULT AudioFilter::CheckTransform(const MediaType* in, const MediaType*) {
    if (in)
        takeInputFormat(*in);
    return S_OK;
}

HRESULT AudioFilter::SetMediaType(PinDirection direction, const MediaType* type) {
    // The type checked last need not be the one taken.
    if (direction == PinDirection::Input && type)
        takeInputFormat(*type);
    return TransformFilter::SetMediaType(direction, type);
}

// Offers exactly one output type, at position 0; the input must be connected because the format's
// sample rate is the input's.
HRESULT AudioFilter::GetMediaType(int position, MediaType* type) {
    if (!m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!type)
        return E_POINTER;
    *type = MediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload);
    type->fixedSizeSamples = false;
    type->sampleSize = 0;
    // The platform's pads need the layer, rate and channels of the stream the engine will
    // write; they come from the settings and the input as the next start will take them.
    const brandol::AudioSettings s = audioSettings();
    MPEG1WAVEFORMAT mwf{};
    mwf.wfx.wFormatTag = WAVE_FORMAT_MPEG;
    // Mono input in a two-channel mode is encoded as two equal channels.
    mwf.wfx.nChannels = s.mode == brandol::kModeMono ? 1 : 2;
    mwf.wfx.nSamplesPerSec = m_inputFormat.nSamplesPerSec;
    // bitRate is in kbit/s: 224 gives 224 * 1000 / 8 = 28000 bytes per second, and dwHeadBitrate
    // below gets the same rate in bit/s, 224000.
    mwf.wfx.nAvgBytesPerSec = uint32_t(s.bitRate) * 1000 / 8;
    mwf.wfx.nBlockAlign = 1;
    // cbSize counts only the bytes MPEG1WAVEFORMAT adds after its WAVEFORMATEX header.
    mwf.wfx.cbSize = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
    // Any layer value other than 1 and 3 is written as layer 2.
    mwf.fwHeadLayer = s.layer == 1   ? ACM_MPEG_LAYER1
                      : s.layer == 3 ? ACM_MPEG_LAYER3
                                     : ACM_MPEG_LAYER2;
    mwf.dwHeadBitrate = uint32_t(s.bitRate) * 1000;
    // The head mode is a single flag bit selected by the mode: 0 (stereo) gives 1, 3 (mono) gives
    // 8; the clamp keeps an out-of-range mode within those four bits.
    mwf.fwHeadMode = uint16_t(1u << std::clamp(s.mode, 0, 3));
    try {
        type->setFormatBlock(FORMAT_WaveFormatEx, mwf);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Asks for kOutputBuffers buffers of kOutputBufferSize bytes and refuses an allocator that grants
// fewer or smaller ones, since deliver splits the engine's output into pieces of at most that
// size.
HRESULT AudioFilter::DecideBufferSize(MemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (!allocator || !request)
        return E_POINTER;
    request->cBuffers = kOutputBuffers;
    request->cbBuffer = kOutputBufferSize;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    if (actual.cBuffers < kOutputBuffers || actual.cbBuffer < kOutputBufferSize)
        return E_INVALIDARG;
    return S_OK;
}

// ---- streaming ----

HRESULT AudioFilter::StartStreaming() {
    return startEngine();
}

HRESULT AudioFilter::startEngine() {
    // The exchange must not be restarted under a live worker, which would then read the new ring.
    joinEngine(); // one that ended by itself
    // The ring is fresh and marked busy before the worker starts. m_init is called on the block
    // before the filter's own fields are set, so those fields keep the filter's values.
    m_exchange.restart(kRingCapacity);
    m_init(&m_params);
    // A copy of the module's settings taken now: changes made on the property page during
    // streaming do not reach the running engine.
    m_settings = audioSettings();
    m_wave = {};
    m_wave.channels = m_inputFormat.nChannels;
    // 16-bit input gives 2 bytes per sample; requestSamples multiplies the engine's count by this.
    m_wave.bytesPerSample = m_inputFormat.wBitsPerSample / 8;
    m_wave.two = 2;
    m_wave.samplesPerSecond = int32_t(m_inputFormat.nSamplesPerSec);
    m_wave.zero = 0;
    m_params.outputName = kOutputName;
    m_params.settings = &m_settings;
    m_params.wave = &m_wave;
    m_params.requestSamples = &AudioFilter::requestSamples;
    m_params.output = &AudioFilter::output;
    m_params.callbackMode = 1;
    // The filter itself, which the static callbacks cast back from.
    m_params.callbackContext = this;
    try {
        m_worker = std::thread([this] {
            // engineEnded marks the exchange idle once the encode call returns, so a Receive
            // waiting for room stops and engineRunning reports false.
            const int32_t result = m_encodeOpt(&m_params, 0, 0);
            m_exchange.engineEnded();
            if (result != brandol::kEncodeDone && Site())
                Site()->ReportError(E_FAIL, "the audio encoding engine cannot encode this input "
                                            "with these settings");
        });
    } catch (const std::system_error& e) {
        // No worker exists to mark the exchange idle, so it is done here.
        m_exchange.engineEnded();
        platform::ShowMessage(QStringLiteral("Error starting decode thread"), QString());
        // Packs the low 16 bits of the thread's error code into a failure result of the 0x8007xxxx
        // form.
        return makeResult(0x80070000u | (uint32_t(e.code().value()) & 0xFFFFu));
    }
    return S_OK;
}

void AudioFilter::joinEngine() {
    if (m_worker.joinable())
        m_worker.join();
}

HRESULT AudioFilter::Receive(MediaSample* sample) {
    // The base receive refuses samples while flushing or stopped; only S_OK goes on to the ring.
    const HRESULT hr = m_pInput->baseReceive(sample);
    if (hr != S_OK)
        return hr;
    // Keeps the sample referenced while store waits for room in the ring.
    RefPtr<MediaSample> held(sample);
    uint8_t* data = nullptr;
    sample->GetPointer(&data);
    const long length = sample->GetActualDataLength();
    // Empty samples and samples without a buffer are passed over; store splits a sample larger
    // than the ring into ring-sized pieces.
    if (data && length > 0)
        m_exchange.store(data, int32_t(length)); // false: dropped; the sample is still taken
    return S_OK;
}

HRESULT AudioFilter::EndOfStream() {
    // endInput lets the engine take a final, shorter request; the join waits until the encode call
    // returns, so every frame has gone downstream before the base class passes the end of stream
    // on.
    m_exchange.endInput();
    joinEngine();
    return TransformFilter::EndOfStream();
}

HRESULT AudioFilter::StopStreaming() {
    // The worker's current or next request returns 0, its encode call ends and the thread is
    // joined before this returns.
    m_exchange.abort();
    joinEngine();
    return S_OK;
}

HRESULT AudioFilter::Stop() {
    m_exchange.abort();
    return TransformFilter::Stop();
}

HRESULT AudioFilter::BeginFlush() {
    // What the ring holds is thrown away: the engine ends at its next request. The flush goes
    // downstream first, so that a delivery held there returns and the engine gets to ask.
    m_exchange.abort();
    const HRESULT hr = TransformFilter::BeginFlush();
    // Taking the receive lock waits for a Receive in progress, woken by the abort, to leave before
    // the worker is joined.
    AutoLock receive(m_csReceive);
    joinEngine();
    return hr;
}

HRESULT AudioFilter::EndFlush() {
    // Under the receive lock (the input pin takes it): no sample comes in while the new
    // engine starts.
    if (m_streaming && !m_worker.joinable()) {
        const HRESULT hr = startEngine();
        if (FAILED(hr))
            return hr;
    }
    return TransformFilter::EndFlush();
}

// ---- the engine's callbacks ----

int32_t AudioFilter::requestSamples(void* context, void* buffer, int32_t count) {
    auto* self = static_cast<AudioFilter*>(context);
    // The engine's count is multiplied by the bytes per sample, taken as 1 when 0: 1152 samples of
    // 2 bytes ask for 2304 bytes. No bytes, or more than the ring can hold, go through as a null
    // request, which returns 0 and marks the exchange idle.
    const int64_t bytes = int64_t(count) * std::max<int32_t>(self->m_wave.bytesPerSample, 1);
    if (bytes <= 0 || bytes > kRingCapacity)
        return self->m_exchange.request(nullptr, 0);
    return self->m_exchange.request(static_cast<uint8_t*>(buffer), int32_t(bytes));
}

int32_t AudioFilter::output(void* context, const void* data, int32_t elementSize,
                            int32_t elementCount) {
    return static_cast<AudioFilter*>(context)->deliver(static_cast<const uint8_t*>(data),
                                                       elementSize, elementCount);
}

// The engine reads 0 as success and 1 as failure; any result of deliverElements but Delivered
// counts as failure.
int32_t AudioFilter::deliver(const uint8_t* data, int32_t elementSize, int32_t elementCount) {
    return deliverElements(*m_pOutput, data, elementSize, elementCount, kOutputBufferSize) ==
                   ElementDelivery::Delivered
               ? 0
               : 1;
}

// Replaces the vector's contents with this filter's single property page.
HRESULT AudioFilter::GetPages(std::vector<CLSID>* pages) {
    if (!pages)
        return E_POINTER;
    *pages = {CLSID_AudioFilterProp};
    return S_OK;
}

} // namespace kesprel
