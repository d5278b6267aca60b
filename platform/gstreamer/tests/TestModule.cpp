// A module for the hosting tests: a level doubler on 16-bit PCM at 44.1 or 48 kHz, a filter that
// throws, and a pull source serving a WAV stream from memory.
#include "TestModule.h"

#include "filters/AsyncReader.h"
#include "filters/Registration.h"
#include "filters/TransformFilter.h"
#include "filters/Uuids.h"
#include "gsthost/Host.h"
#include "platform/ShowMessage.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

using namespace filters;

namespace {

// Accepts only 16-bit PCM audio at 44100 or 48000 Hz, offers its input type unchanged as its
// output type, and doubles each sample with saturation. Thrower and Complainer reuse this type
// negotiation and override only Transform.
class LevelDoubler : public TransformFilter {
public:
    // The defaults register it as the doubler; subclasses pass their own name and class ID.
    LevelDoubler(const char* name = "Tuvo Test Level Doubler",
                 const CLSID& clsid = testmodule::kDoublerClsid)
        : TransformFilter(name, clsid) {}

    HRESULT CheckInputType(const MediaType* in) override {
        if (in->majorType != MEDIATYPE_Audio || in->subType != MEDIASUBTYPE_PCM)
            return VFW_E_TYPE_NOT_ACCEPTED;
        // formatAs can give null, so wfx is checked before its fields are read. The channel count
        // is not checked, so mono and stereo both pass, while 22050 Hz or 8-bit input is refused.
        const auto wfx = in->formatAs<WAVEFORMATEX>();
        const bool rateOk = wfx && (wfx->nSamplesPerSec == 44100 || wfx->nSamplesPerSec == 48000);
        return rateOk && wfx->wBitsPerSample == 16 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Only position 0 exists, and it is the input pin's current type, so the output must equal the
    // input exactly, as CheckTransform demands.
    HRESULT GetMediaType(int position, MediaType* type) override {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = Input()->CurrentMediaType();
        return S_OK;
    }
    HRESULT CheckTransform(const MediaType* in, const MediaType* out) override {
        return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Asks for two 64 KiB buffers. If the allocator settles on smaller buffers, the call fails
    // with E_INVALIDARG even though SetProperties succeeded.
    HRESULT DecideBufferSize(MemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
        props->cBuffers = 2;
        props->cbBuffer = 65536;
        ALLOCATOR_PROPERTIES actual;
        const HRESULT hr = alloc->SetProperties(props, &actual);
        return FAILED(hr) ? hr : (actual.cbBuffer < props->cbBuffer ? E_INVALIDARG : S_OK);
    }
    HRESULT Transform(MediaSample* in, MediaSample* out) override {
        const long n = in->GetActualDataLength();
        // An input longer than the output buffer fails the sample rather than writing past dst.
        if (n > out->GetSize())
            return E_FAIL;
        uint8_t* src = nullptr;
        uint8_t* dst = nullptr;
        in->GetPointer(&src);
        out->GetPointer(&dst);
        // memcpy moves two bytes at a time through an int16_t, so buffer alignment does not
        // matter.
        for (long i = 0; i + 1 < n; i += 2) {
            int16_t s;
            std::memcpy(&s, src + i, 2);
            // Doubling in int avoids int16_t overflow before the clamp. For example, 20000 becomes
            // 40000 and clamps to 32767, -20000 becomes -40000 and clamps to -32768, and 1000
            // simply becomes 2000.
            const int16_t d = int16_t(std::clamp(2 * int(s), -32768, 32767));
            std::memcpy(dst + i, &d, 2);
        }
        return out->SetActualDataLength(n);
    }
};

// Connects exactly like the doubler, then throws std::runtime_error from every Transform instead
// of returning an HRESULT.
class Thrower : public LevelDoubler {
public:
    Thrower() : LevelDoubler("Tuvo Test Thrower", testmodule::kThrowerClsid) {}
    HRESULT Transform(MediaSample*, MediaSample*) override {
        throw std::runtime_error("deliberate failure");
    }
};

// Passes samples on unchanged, showing a message and writing a trace line in pieces for each.
class Complainer : public LevelDoubler {
public:
    Complainer() : LevelDoubler("Tuvo Test Complainer", testmodule::kComplainerClsid) {}
    // The message and the trace pieces come for every sample, before the data is copied, so one
    // message and one trace line appear per buffer.
    HRESULT Transform(MediaSample* in, MediaSample* out) override {
        platform::ShowMessage(QString::fromUtf8(testmodule::kComplaint),
                              QString::fromUtf8(testmodule::kComplaintCaption));
        for (const char* piece : testmodule::kTracePieces)
            gsthost::moduleDebugOutput(piece);
        uint8_t* src = nullptr;
        uint8_t* dst = nullptr;
        in->GetPointer(&src);
        out->GetPointer(&dst);
        std::memcpy(dst, src, size_t(in->GetActualDataLength()));
        return out->SetActualDataLength(in->GetActualDataLength());
    }
};

// Its engine "cannot be loaded": the message, then no filter.
std::unique_ptr<BaseFilter> makeUnbuildable(HRESULT* result) {
    // The caller gets E_FAIL and a null filter, and the message is shown before that.
    platform::ShowMessage(QString::fromUtf8(testmodule::kUnbuildableMessage),
                          QStringLiteral("ERROR"));
    *result = E_FAIL;
    return nullptr;
}

// Serves waveBytes() from memory: 44 header bytes plus 88200 data bytes, 88244 in all, reported as
// both total and available.
class MemoryWave : public AsyncStream {
public:
    MemoryWave() : m_bytes(testmodule::waveBytes()) {}
    // A position equal to the size is allowed and leaves nothing to read. Any larger position
    // returns S_FALSE and keeps the old position.
    HRESULT SetStreamPosition(uint64_t position) override {
        if (position > m_bytes.size())
            return S_FALSE;
        m_pos = position;
        return S_OK;
    }
    HRESULT ReadStream(uint8_t* buffer, uint32_t length, uint32_t* bytesRead) override {
        // Reads stop short at the end. At position 88200, a request for 100 bytes copies 44; at
        // the end it copies 0 and still returns S_OK, so only bytesRead shows the end.
        const size_t n = std::min<size_t>(length, m_bytes.size() - m_pos);
        std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        *bytesRead = uint32_t(n);
        return S_OK;
    }
    HRESULT StreamSize(int64_t* total, int64_t* available) override {
        *total = *available = int64_t(m_bytes.size());
        return S_OK;
    }
    // An alignment of 1 lets the reader ask for any offset and length.
    uint32_t StreamAlignment() override { return 1; }
    // The mutex is taken only through LockStream and UnlockStream; SetStreamPosition and
    // ReadStream take no lock themselves.
    void LockStream() override { m_lock.lock(); }
    void UnlockStream() override { m_lock.unlock(); }

private:
    std::vector<uint8_t> m_bytes;
    uint64_t m_pos = 0;
    std::mutex m_lock;
};

class WaveReader : public AsyncReader {
public:
    WaveReader()
        : AsyncReader("Tuvo Test Wave Reader", testmodule::kReaderClsid, &m_stream,
                      MediaType(MEDIATYPE_Stream, MEDIASUBTYPE_WAVE)) {}

private:
    MemoryWave m_stream; // constructed before use: the reader only keeps the pointer
};

// The factory used by the registration table: it reports S_OK and builds a default-constructed T.
template <class T> std::unique_ptr<BaseFilter> make(HRESULT* result) {
    *result = S_OK;
    return std::make_unique<T>();
}

// The one pin type of every transform entry below, input and output alike.
const RegPinType kPcm{MEDIATYPE_Audio, MEDIASUBTYPE_PCM};

} // namespace

const ModuleRegistration& tuvoModuleRegistration() {
    // As a function-local static, the table is built once, on the first call. It holds five
    // filters: the doubler with merit above preferred; the thrower, complainer and unbuildable
    // filter with MERIT_DO_NOT_USE; and the reader with MERIT_UNLIKELY, whose single pin carries
    // the WAVE stream type.
    static const ModuleRegistration module{
        "tuvotestfilters",
        {
            {testmodule::kDoublerClsid,
             "Tuvo Test Level Doubler",
             MERIT_PREFERRED + 10,
             {{"Input", false, false, false, false, "", {kPcm}},
              {"Output", true, false, false, false, "", {kPcm}}},
             &make<LevelDoubler>,
             "tuvotestdoubler",
             "Filter/Effect/Audio"},
            {testmodule::kThrowerClsid,
             "Tuvo Test Thrower",
             MERIT_DO_NOT_USE,
             {{"Input", false, false, false, false, "", {kPcm}},
              {"Output", true, false, false, false, "", {kPcm}}},
             &make<Thrower>,
             "tuvotestthrower",
             ""},
            {testmodule::kComplainerClsid,
             "Tuvo Test Complainer",
             MERIT_DO_NOT_USE,
             {{"Input", false, false, false, false, "", {kPcm}},
              {"Output", true, false, false, false, "", {kPcm}}},
             &make<Complainer>,
             "tuvotestcomplainer",
             "",
             "Passes 16-bit PCM on, complaining about every buffer"},
            {testmodule::kUnbuildableClsid,
             "Tuvo Test Unbuildable",
             MERIT_DO_NOT_USE,
             {{"Input", false, false, false, false, "", {kPcm}},
              {"Output", true, false, false, false, "", {kPcm}}},
             &makeUnbuildable,
             "tuvotestunbuildable",
             ""},
            {testmodule::kReaderClsid,
             "Tuvo Test Wave Reader",
             MERIT_UNLIKELY,
             {{"Output",
               true,
               false,
               false,
               false,
               "Input",
               {{MEDIATYPE_Stream, MEDIASUBTYPE_WAVE}}}},
             &make<WaveReader>,
             "tuvotestwavereader",
             "Source/File"},
        },
        {},
        nullptr,
    };
    // Every call returns a reference to the same static table.
    return module;
}
