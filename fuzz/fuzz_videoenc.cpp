// The video encoder's input: frames of arbitrary sizes and bytes, first through the converters
// alone, then through the encoder filter and its real engine to the end of the stream.
//
// Input: byte 0 width - 1 (1..64), byte 1 height - 1 (1..64), byte 2 flags (bit 0 RGB24 else
// YUY2, bit 1 interlaced, bits 2..4 profile), then samples of two length bytes (big-endian,
// taken modulo 16384) and that many bytes; the last sample takes what is left. Every input
// gets a fresh filter, so that a crash replays from its input alone.
#include "ColorFormats.h"
#include "filters/Uuids.h"
#include "m2vEncoderFilter.h"
#include "platform/ShowMessage.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace filters;

namespace {

class Sink final : public InputPin {
public:
    Sink() : InputPin(nullptr, &m_lock, "sink") {}
    HRESULT CheckMediaType(const MediaType&) override { return S_OK; }
    HRESULT Receive(MediaSample*) override { return S_OK; }
    HRESULT EndOfStream() override { return S_OK; }

private:
    CritSec m_lock;
};

// Every converter on the sample as a picture of the given size, within the sample's bytes.
void convertAll(const std::vector<uint8_t>& bytes, int width, int height) {
    const int cw = vorant::chromaSize(width), ch = vorant::chromaSize(height);
    std::vector<uint16_t> y(size_t(width) * height), u(size_t(cw) * ch), v(u.size());
    const vorant::Planes planes{y.data(), u.data(), v.data()};
    const std::ptrdiff_t rgbRow = 3 * width, yuy2Row = 4 * cw;
    if (bytes.size() >= size_t(rgbRow) * height) {
        vorant::RGB24toYUV420(width, height, bytes.data(), y.data(), u.data(), v.data(), 1);
        vorant::convertRgb24Field({bytes.data(), rgbRow, width, height}, planes,
                                  vorant::Field::Bottom, height % vorant::kMatrixCount);
    }
    if (bytes.size() >= size_t(yuy2Row) * height) {
        vorant::YUY2toYUV420(width, height, bytes.data(), y.data(), u.data(), v.data());
        vorant::YUY2toYUV420Field(width, height, bytes.data(), y.data(), u.data(), v.data(), 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        platform::setMessageCaptureHook(
            [](const QString&, const QString&, platform::MessageButtons) {
                return platform::MessageResult::Ok;
            });
        return true;
    }();
    (void)quiet;
    if (size < 3)
        return 0;
    const int width = data[0] % 64 + 1, height = data[1] % 64 + 1, flags = data[2];
    std::vector<std::vector<uint8_t>> samples;
    for (size_t pos = 3; pos < size && samples.size() < 12;) {
        size_t length = size - pos;
        if (length >= 2) {
            length = std::min<size_t>((data[pos] << 8 | data[pos + 1]) % 16384, size - pos - 2);
            pos += 2;
        }
        samples.emplace_back(data + pos, data + pos + length);
        pos += length;
    }
    for (const auto& s : samples)
        convertAll(s, width, height);

    vorant::setEncoderSettings(
        {1 + (flags >> 5 & 1), flags >> 2 & 7, 800000, 12, 3, 11, 1, 25, flags >> 1 & 1});
    HRESULT hr = E_FAIL;
    std::unique_ptr<BaseFilter> filter = vorant::M2VDSEncodeFilter::CreateInstance(&hr);
    if (!filter)
        __builtin_trap(); // the engine library is not where the build put it
    auto* encoder = static_cast<vorant::M2VDSEncodeFilter*>(filter.get());
    VIDEOINFOHEADER info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = flags & 1 ? 24 : 16;
    MediaType type(MEDIATYPE_Video, flags & 1 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_YUY2);
    type.setFormatBlock(FORMAT_VideoInfo, info);
    Sink sink;
    if (encoder->Input()->ReceiveConnection(nullptr, type) != S_OK ||
        encoder->Output()->Connect(&sink) != S_OK || encoder->Run(0) != S_OK)
        return 0;
    for (const auto& s : samples) {
        const RefPtr<MediaSample> sample = MediaSample::create(long(std::max<size_t>(s.size(), 1)));
        uint8_t* bytes = nullptr;
        sample->GetPointer(&bytes);
        if (!s.empty())
            std::memcpy(bytes, s.data(), s.size());
        sample->SetActualDataLength(long(s.size()));
        if (encoder->Input()->Receive(sample.get()) != S_OK)
            break;
    }
    encoder->Input()->EndOfStream();
    encoder->Stop();
    return 0;
}
