#include "Ac3AudioDecoder.h"

#include "filters/Uuids.h"
#include "platform/ShowMessage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <system_error>

using namespace filters;

namespace dorvane {
namespace {

// Not the full 16-bit range: the doubled signal keeps this much headroom.
constexpr int kDoubledLimit = 32676;

template <class Fn> Fn entryPoint(const platform::DynamicLibrary& library, const char* name) {
    return reinterpret_cast<Fn>(library.symbol(name));
}

} // namespace

void DoubleLevel(int16_t* samples, size_t count) {
    for (size_t i = 0; i < count; ++i)
        samples[i] = int16_t(std::clamp(2 * int(samples[i]), -kDoubledLimit, kDoubledLimit));
}

std::unique_ptr<BaseFilter> Ac3AudioDecoder::CreateInstance(HRESULT* result) {
    HRESULT hr = S_OK;
    std::unique_ptr<Ac3AudioDecoder> filter;
    try {
        filter.reset(new Ac3AudioDecoder(&hr));
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
        hr = E_FAIL;
    }
    if (result)
        *result = hr;
    if (FAILED(hr))
        return nullptr;
    return filter;
}

Ac3AudioDecoder::Ac3AudioDecoder(HRESULT* result)
    : TransformFilter(kAc3DecoderName, CLSID_Ac3AudioDecoder) {
    if (!m_engine.load(QStringLiteral("dorvane"))) {
        platform::ShowMessage(QStringLiteral("Load library dorvane.dll fail..."),
                              QStringLiteral("ERROR"));
        *result = E_FAIL;
        return;
    }
    HRESULT hr = S_OK;
    m_decodeBuffer = entryPoint<DecodeBufferFn>(m_engine, kDecodeBufferSymbol);
    if (!m_decodeBuffer) {
        platform::ShowMessage(QStringLiteral("Funct Decode"), QString());
        hr = E_FAIL;
    }
    m_readOutputBuffer = entryPoint<ReadOutputBufferFn>(m_engine, kReadOutputBufferSymbol);
    if (!m_readOutputBuffer) {
        platform::ShowMessage(QStringLiteral("read"), QString());
        hr = E_FAIL;
    }
    m_writeInputBuffer = entryPoint<WriteInputBufferFn>(m_engine, kWriteInputBufferSymbol);
    if (!m_writeInputBuffer) {
        platform::ShowMessage(QStringLiteral("write"), QString());
        hr = E_FAIL;
    }
    m_getCorkscrewRead = entryPoint<GetCorkscrewReadFn>(m_engine, kGetCorkscrewReadSymbol);
    if (!m_getCorkscrewRead)
        hr = E_FAIL;
    if (FAILED(hr)) {
        *result = hr;
        return;
    }

    m_params.inputWritten = createEvent();
    m_params.outputReady = createEvent();
    m_params.cycleDone = createEvent();
    if (m_params.inputWritten < 0 || m_params.outputReady < 0 || m_params.cycleDone < 0) {
        *result = E_FAIL;
        return;
    }
    try {
        m_worker = std::thread(m_decodeBuffer, &m_params);
    } catch (const std::system_error&) {
        stopEngine(); // no thread: the events and the library go now
        *result = E_FAIL;
        return;
    }
    *result = S_OK;
}

Ac3AudioDecoder::~Ac3AudioDecoder() {
    stopEngine();
}

// The loop ends at its next event A; after the join no engine code runs for this instance, so
// the library can go (the platform unloads it with the last instance that holds it).
void Ac3AudioDecoder::stopEngine() {
    if (m_worker.joinable()) {
        std::atomic_ref<int32_t>(m_control.stopRequested).store(1);
        setEvent(m_params.inputWritten);
        m_worker.join();
    }
    closeEvent(m_params.inputWritten);
    closeEvent(m_params.outputReady);
    closeEvent(m_params.cycleDone);
    m_params.inputWritten = m_params.outputReady = m_params.cycleDone = -1;
    m_engine.unload();
}

uint32_t Ac3AudioDecoder::EngineCycles() const {
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(m_control.cyclesDone)).load();
}

HRESULT Ac3AudioDecoder::CheckInputType(const MediaType* in) {
    if (!in || in->majorType != MEDIATYPE_Audio || in->subType != MEDIASUBTYPE_DOLBY_AC3)
        return E_INVALIDARG;
    // The output takes over the sampling rate of the input's wave format.
    if (in->formatType != FORMAT_WaveFormatEx || !in->formatAs<WAVEFORMATEX>())
        return E_INVALIDARG;
    return S_OK;
}

HRESULT Ac3AudioDecoder::outputTypeFor(const MediaType& in, MediaType* out) const {
    const auto wfxIn = in.formatAs<WAVEFORMATEX>();
    if (!wfxIn)
        return E_UNEXPECTED;
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = wfxIn->nSamplesPerSec;
    wfx.nAvgBytesPerSec = wfxIn->nSamplesPerSec * 4;
    wfx.nBlockAlign = 4;
    wfx.wBitsPerSample = 16;
    wfx.cbSize = 0;
    MediaType type(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    try {
        type.setFormatBlock(FORMAT_WaveFormatEx, wfx);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    type.fixedSizeSamples = true;
    type.temporalCompression = false;
    type.sampleSize = uint32_t(kOutputSampleSize);
    *out = std::move(type);
    return S_OK;
}

HRESULT Ac3AudioDecoder::GetMediaType(int position, MediaType* type) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!type)
        return E_POINTER;
    return outputTypeFor(Input()->CurrentMediaType(), type);
}

HRESULT Ac3AudioDecoder::CheckTransform(const MediaType* in, const MediaType* out) {
    if (!in || !out)
        return E_POINTER;
    MediaType offered;
    if (FAILED(outputTypeFor(*in, &offered)))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return *out == offered ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT Ac3AudioDecoder::DecideBufferSize(MemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (!Input()->IsConnected())
        return E_UNEXPECTED;
    if (!allocator || !request)
        return E_POINTER;
    request->cBuffers = 2;
    request->cbBuffer = kOutputSampleSize;
    ALLOCATOR_PROPERTIES actual;
    const HRESULT hr = allocator->SetProperties(request, &actual);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT Ac3AudioDecoder::Transform(MediaSample* in, MediaSample* out) {
    const long n = in->GetActualDataLength();
    if (n <= kSubstreamHeaderSize)
        return S_FALSE;
    uint8_t* src = nullptr;
    uint8_t* dst = nullptr;
    in->GetPointer(&src);
    out->GetPointer(&dst);
    if (!src || !dst)
        return E_POINTER;

    if (m_writeInputBuffer(&m_params, src + kSubstreamHeaderSize,
                           int32_t(n - kSubstreamHeaderSize)) == 0) {
        platform::ShowMessage(QStringLiteral("Input buffer full!\n"),
                              QStringLiteral("DecoderAC3 ....ERROR"));
        return S_FALSE;
    }
    setEvent(m_params.inputWritten);
    waitEvent(m_params.cycleDone);
    waitEvent(m_params.outputReady);

    int32_t ready = 0;
    m_readOutputBuffer(&m_params, nullptr, &ready);
    // An allocator may grant less than asked; never write past the buffer it gave.
    ready = std::min({ready, kMaxPcmPerSample, int32_t(out->GetSize())});
    if (ready <= 0)
        return S_FALSE;
    out->SetActualDataLength(ready);
    int32_t copied = ready;
    m_readOutputBuffer(&m_params, dst, &copied);
    copied = std::clamp(copied, 0, ready);

    const size_t samples = size_t(copied) / sizeof(int16_t);
    // The output buffer carries no alignment promise: doubled through an aligned copy.
    int16_t chunk[2048];
    for (size_t done = 0; done < samples;) {
        const size_t now = std::min(samples - done, std::size(chunk));
        std::memcpy(chunk, dst + done * sizeof(int16_t), now * sizeof(int16_t));
        DoubleLevel(chunk, now);
        std::memcpy(dst + done * sizeof(int16_t), chunk, now * sizeof(int16_t));
        done += now;
    }
    out->SetActualDataLength(copied);
    return S_OK;
}

} // namespace dorvane
