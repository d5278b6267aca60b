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
    return createFilter(result, [](HRESULT* hr) { return new Ac3AudioDecoder(hr); });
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
    return outputTypeForRate(wfxIn->nSamplesPerSec, out);
}

HRESULT Ac3AudioDecoder::outputTypeForRate(uint32_t rate, MediaType* out) const {
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = rate;
    wfx.nAvgBytesPerSec = rate * 4;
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

bool Ac3AudioDecoder::feedEngine(uint8_t* data, int32_t length) {
    if (m_writeInputBuffer(&m_params, data, length) == 0) {
        platform::ShowMessage(QStringLiteral("Input buffer full!\n"),
                              QStringLiteral("DecoderAC3 ....ERROR"));
        return false;
    }
    setEvent(m_params.inputWritten);
    waitEvent(m_params.cycleDone);
    waitEvent(m_params.outputReady);
    return true;
}

int32_t Ac3AudioDecoder::takePcm(uint8_t* dst, int32_t limit) {
    int32_t ready = 0;
    m_readOutputBuffer(&m_params, nullptr, &ready);
    ready = std::min(ready, limit);
    if (ready <= 0)
        return 0;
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
    return copied;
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
    if (!feedEngine(src + kSubstreamHeaderSize, int32_t(n - kSubstreamHeaderSize)))
        return S_FALSE;
    // An allocator may grant less than asked; never write past the buffer it gave.
    const int32_t copied = takePcm(dst, std::min(kMaxPcmPerSample, int32_t(out->GetSize())));
    if (copied <= 0)
        return S_FALSE;
    out->SetActualDataLength(copied);
    return S_OK;
}

uint32_t Ac3AudioDecoder::outputRate() const {
    const auto wfx = Output()->CurrentMediaType().formatAs<WAVEFORMATEX>();
    return wfx ? wfx->nSamplesPerSec : 0;
}

void Ac3AudioDecoder::restartTimes() {
    m_timeBase = -1;
    m_framesSinceBase = 0;
    m_timeRate = 0;
}

HRESULT Ac3AudioDecoder::Stop() {
    const HRESULT hr = TransformFilter::Stop();
    AutoLock lock(m_csReceive);
    restartTimes();
    return hr;
}

HRESULT Ac3AudioDecoder::EndFlush() {
    std::atomic_ref<int32_t>(m_control.resetRequested).store(1);
    restartTimes();
    return TransformFilter::EndFlush();
}

HRESULT Ac3AudioDecoder::Receive(MediaSample* in) {
    HRESULT hr = Input()->baseReceive(in);
    if (hr != S_OK)
        return hr;
    if (!Output()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    const long n = in->GetActualDataLength();
    uint8_t* src = nullptr;
    in->GetPointer(&src);
    if (n <= kSubstreamHeaderSize || !src)
        return S_OK;

    // The input's time places the output only where the output has no time of its own yet: at
    // the start and after a flush. From there the times follow the samples decoded; the input's
    // own times may jump where they are estimates (a parser re-timing frames at a rate change).
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    if (m_timeBase < 0 && SUCCEEDED(in->GetTime(&start, &stop))) {
        m_timeBase = start;
        m_framesSinceBase = 0;
    }
    if (m_timeBase < 0)
        m_timeBase = 0;

    // In pieces the engine's input buffer always takes, whatever the sample's size.
    constexpr int32_t kPiece = 16 * 1024;
    uint8_t* data = src + kSubstreamHeaderSize;
    int32_t left = int32_t(n - kSubstreamHeaderSize);
    bool first = true;
    while (left > 0) {
        const int32_t piece = std::min(left, kPiece);
        if (!feedEngine(data, piece))
            return S_OK; // the message is out; streaming goes on with the next sample
        data += piece;
        left -= piece;
        for (;;) {
            RefPtr<MediaSample> out;
            hr = InitializeOutputSample(in, out.put());
            if (FAILED(hr))
                return hr;
            uint8_t* dst = nullptr;
            out->GetPointer(&dst);
            if (!dst)
                return E_POINTER;
            const int32_t copied =
                takePcm(dst, std::min(kMaxPcmPerSample, int32_t(out->GetSize())));
            if (copied <= 0)
                break;
            // The engine counts PCM of one rate at a time; a new rate changes the output's
            // type in place.
            const int32_t rate = std::atomic_ref<int32_t>(m_control.outputRate).load();
            const uint32_t current = outputRate();
            out->SetMediaType(nullptr);
            if (rate > 0 && uint32_t(rate) != current) {
                MediaType changed;
                if (SUCCEEDED(outputTypeForRate(uint32_t(rate), &changed))) {
                    out->SetMediaType(&changed);
                    Output()->SetMediaType(changed);
                }
            }
            // The times go on from where the samples of the old rate stopped, whether the new
            // rate came with the input's type or from the engine.
            const uint32_t outRate = outputRate();
            if (outRate != m_timeRate) {
                if (m_timeRate > 0)
                    m_timeBase += REFERENCE_TIME(m_framesSinceBase * 10000000 / m_timeRate);
                m_framesSinceBase = 0;
                m_timeRate = outRate;
            }
            const int64_t frames = copied / 4;
            out->SetActualDataLength(copied);
            if (outRate > 0) {
                REFERENCE_TIME t0 =
                    m_timeBase + REFERENCE_TIME(m_framesSinceBase * 10000000 / outRate);
                REFERENCE_TIME t1 =
                    m_timeBase + REFERENCE_TIME((m_framesSinceBase + frames) * 10000000 / outRate);
                out->SetTime(&t0, &t1);
            }
            m_framesSinceBase += frames;
            out->SetDiscontinuity(first && in->IsDiscontinuity() == S_OK);
            first = false;
            hr = Output()->Deliver(out.get());
            if (hr != S_OK)
                return hr;
        }
    }
    return S_OK;
}

} // namespace dorvane
