// The AC-3 decoder filter and its engine: arbitrary bytes cut into input samples. Each sample
// is two length bytes (big-endian, taken modulo 4096) followed by that many bytes, the DVD
// substream header included; the last sample takes what is left. Every input gets a fresh
// filter, so that a crash replays from its input alone.
#include "Ac3AudioDecoder.h"
#include "filters/Uuids.h"
#include "platform/ShowMessage.h"

#include <cstring>

using namespace filters;

namespace {

std::unique_ptr<BaseFilter> newDecoder() {
    HRESULT hr = E_FAIL;
    std::unique_ptr<BaseFilter> filter = dorvane::Ac3AudioDecoder::CreateInstance(&hr);
    if (!filter)
        return nullptr;
    MediaType ac3(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3);
    ac3.setFormatBlock(FORMAT_WaveFormatEx,
                       WAVEFORMATEX{WAVE_FORMAT_DOLBY_AC3, 6, 48000, 0, 1, 0, 0});
    auto* decoder = static_cast<dorvane::Ac3AudioDecoder*>(filter.get());
    if (decoder->Input()->ReceiveConnection(nullptr, ac3) != S_OK)
        return nullptr;
    return filter;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Keeps the engine library loaded for the whole run, and to the end of the process: the
    // messages (input buffer full) are expected and not worth a line each.
    static BaseFilter* const keeper = [] {
        platform::setMessageCaptureHook(
            [](const QString&, const QString&, platform::MessageButtons) {
                return platform::MessageResult::Ok;
            });
        return newDecoder().release();
    }();
    if (!keeper)
        __builtin_trap(); // the engine library is not where the build put it
    const std::unique_ptr<BaseFilter> filter = newDecoder();
    auto* decoder = static_cast<dorvane::Ac3AudioDecoder*>(filter.get());
    const RefPtr<MediaSample> out = MediaSample::create(dorvane::kOutputSampleSize);
    size_t pos = 0;
    while (pos < size) {
        size_t length = size - pos;
        if (length >= 2) {
            length =
                std::min<size_t>(((size_t(data[pos]) << 8) | data[pos + 1]) % 4096, size - pos - 2);
            pos += 2;
        }
        const RefPtr<MediaSample> in = MediaSample::create(long(length));
        uint8_t* bytes = nullptr;
        in->GetPointer(&bytes);
        if (length)
            std::memcpy(bytes, data + pos, length);
        in->SetActualDataLength(long(length));
        pos += length;
        out->SetActualDataLength(out->GetSize());
        if (decoder->Transform(in.get(), out.get()) == S_OK &&
            (out->GetActualDataLength() > dorvane::kMaxPcmPerSample ||
             out->GetActualDataLength() % 4 != 0))
            __builtin_trap(); // never more than the limit, always whole stereo frames
    }
    return 0;
}
