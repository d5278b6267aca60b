/*
 * Drives a dynamically loaded encoding engine as a transform filter. Receive puts each input
 * sample into a one-frame slot, and waits on m_slotMutex and m_slotChanged until the slot is free.
 * The engine runs on its own thread, started by StartStreaming and run by engineThread. Through
 * getVideo it takes the slot's frame and converts it into the engine's Y, U and V planes; through
 * writeStream it hands encoded bytes to the output pin. StopStreaming, EndOfStream and the
 * destructor set the stop or end-of-input flag under the slot mutex, wake every waiter and join
 * the thread. Frame conversion and output delivery both hold m_streamLock, so they never
 * interleave.
 */
#include "m2vEncoderFilter.h"

#include "ColorFormats.h"
#include "filters/Uuids.h"
#include "platform/ShowMessage.h"
#include "trace/Trace.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

using namespace filters;

namespace vorant {
namespace {

// How long the frame request waits for a frame before it looks at the stop flag again.
constexpr auto kFrameWait = std::chrono::milliseconds(100);

// Casts the library symbol to the entry point type Fn; bindEngine treats a null result as a
// missing entry point.
template <class Fn> Fn entryPoint(const platform::DynamicLibrary& library, const char* name) {
    return reinterpret_cast<Fn>(library.symbol(name));
}

// Bytes of one picture line: packed, and padded to 4 bytes as bitmaps and the platform store
// them.
std::ptrdiff_t packedRow(InputKind kind, int width) {
    // RGB24 needs 3 bytes a pixel, for example 303 bytes at width 101; otherwise the line is YUY2,
    // 4 bytes per chromaSize(width) unit.
    return kind == InputKind::Rgb24 ? std::ptrdiff_t(3) * width
                                    : std::ptrdiff_t(4) * chromaSize(width);
}
// Rounds up to a multiple of 4: 303 + 3 = 306, masked down to 304.
std::ptrdiff_t paddedRow(InputKind kind, int width) {
    return (packedRow(kind, width) + 3) & ~std::ptrdiff_t(3);
}

// Takes biSizeImage when it is nonzero. Otherwise it uses 4-byte-aligned row bytes times the
// absolute height, capped at INT32_MAX; negative width or bit count count as 0. Example: width 352
// at 24 bits gives (8448 + 31) / 32 * 4 = 1056 bytes a row; at height 288 that is 304128.
uint32_t imageSizeOf(const VIDEOINFOHEADER& info) {
    if (info.bmiHeader.biSizeImage)
        return info.bmiHeader.biSizeImage;
    const int64_t row = (int64_t(std::max(info.bmiHeader.biWidth, 0)) *
                             std::max<int>(info.bmiHeader.biBitCount, 0) +
                         31) /
                        32 * 4;
    return uint32_t(std::min<int64_t>(row * std::abs(int64_t(info.bmiHeader.biHeight)), INT32_MAX));
}

} // namespace

// The factory lambda runs the constructor, which reports its outcome through hr.
std::unique_ptr<BaseFilter> M2VDSEncodeFilter::CreateInstance(HRESULT* result) {
    return createFilter(result, [](HRESULT* hr) { return new M2VDSEncodeFilter(hr); });
}

// Sets up the debug log and a default 24-bit video info, then binds the engine. result is S_OK
// only when the library and all six entry points were found; otherwise a message is shown and
// result is E_FAIL.
M2VDSEncodeFilter::M2VDSEncodeFilter(HRESULT* result)
    : TransformFilter(kEncoderFilterName, CLSID_M2VDSEncodeFilter, "Video Input Pin",
                      "Video Output Pin") {
    trace::debuggerOutput("Encoder is being created...\n");
    DbgInitialize(nullptr);
    m_debug = std::make_unique<DebugMessage>(kEncoderFilterName, "Quorvix.ini", "Debug",
                                             "EncLogfile", "c:/Quorvix.LOG", "enc");
    m_debug->write("::m2vEncode\n");
    m_debug->write("HM2VDS::CreateInstance\n");
    // The video info before any input: 24-bit, no size.
    m_videoInfo.dwBitRate = 5000;
    m_videoInfo.AvgTimePerFrame = 3600;
    m_videoInfo.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    m_videoInfo.bmiHeader.biPlanes = 1;
    m_videoInfo.bmiHeader.biBitCount = 24;
    m_debug->write("HM2VDS::createVideoInfoHeader\n");
    // The output format starts as a copy of the input one and is replaced together with it later.
    m_outputInfo = m_videoInfo;
    switch (bindEngine()) {
    case 0:
        m_debug->write("M2VDLL loaded\n");
        *result = S_OK;
        return;
    case 1:
        platform::ShowMessage(QStringLiteral("vorant.dll not found!\n"), QString());
        break;
    default:
        platform::ShowMessage(QStringLiteral("One or more DLL functions not found\n"), QString());
        break;
    }
    *result = E_FAIL;
}

// Sets m_stop under the slot lock and wakes every waiter so a running engine thread leaves
// takeFrame and its group loop. Then it joins the thread, and only then frees the parameter block
// and unloads the library the thread was calling into.
M2VDSEncodeFilter::~M2VDSEncodeFilter() {
    trace::debuggerOutput("Encoder is destroyed...\n");
    {
        std::lock_guard lock(m_slotMutex);
        m_stop = true;
    }
    m_slotChanged.notify_all();
    joinEngine();
    m_params.reset();
    m_engine.unload();
}

// 0 when bound; 1 library missing; 2..7 the first entry point missing, in lookup order.
int M2VDSEncodeFilter::bindEngine() {
    // Each lookup failure returns its own code; the constructor only tells 1 (no library) apart
    // from the rest.
    if (!m_engine.load(QStringLiteral("vorant")))
        return 1;
    if (!(m_encoderInit = entryPoint<EncoderInitFn>(m_engine, kEncoderInitSymbol)))
        return 2;
    if (!(m_encode = entryPoint<EncodeFn>(m_engine, kEncodeSymbol)))
        return 3;
    if (!(m_encodeCmd = entryPoint<EncodeCmdFn>(m_engine, kEncodeCmdSymbol)))
        return 4;
    if (!(m_optionsFromArg =
              entryPoint<EncoderOptionsFromArgFn>(m_engine, kEncoderOptionsFromArgSymbol)))
        return 5;
    if (!(m_encodeGop = entryPoint<EncodeGopFn>(m_engine, kEncodeGopSymbol)))
        return 6;
    if (!(m_encoderWindow = entryPoint<EncoderWindowFn>(m_engine, kEncoderWindowSymbol)))
        return 7;
    return 0;
}

// ---- connection ----

void M2VDSEncodeFilter::takeInputFormat(const MediaType& type) {
    // Any subtype other than RGB24 is treated as YUY2; CheckInputType admits only these two.
    m_inputKind = type.subType == MEDIASUBTYPE_RGB24 ? InputKind::Rgb24 : InputKind::Yuy2;
    // A type without a VIDEOINFOHEADER format block leaves the previous sizes in place.
    if (const auto info = type.formatAs<VIDEOINFOHEADER>()) {
        m_videoInfo = *info;
        m_outputInfo = *info;
    }
}

HRESULT M2VDSEncodeFilter::CheckInputType(const MediaType* in) {
    m_debug->write("Check Input Type\n");
    if (!in || in->majorType != MEDIATYPE_Video)
        return S_FALSE;
    if (in->subType != MEDIASUBTYPE_YUY2 && in->subType != MEDIASUBTYPE_RGB24)
        return S_FALSE;
    // Checking a type also takes its format; SetMediaType takes it again for the type finally
    // chosen.
    takeInputFormat(*in);
    return S_OK;
}

HRESULT M2VDSEncodeFilter::SetMediaType(PinDirection direction, const MediaType* type) {
    // The type checked last need not be the one taken.
    if (direction == PinDirection::Input && type)
        takeInputFormat(*type);
    return TransformFilter::SetMediaType(direction, type);
}

// Only the output side is checked; the input sizes come from m_videoInfo.
HRESULT M2VDSEncodeFilter::CheckTransform(const MediaType*, const MediaType* out) {
    m_debug->write("check transform:\n");
    m_debug->write("Width: %d   Height: %d\n", m_videoInfo.bmiHeader.biWidth,
                   m_videoInfo.bmiHeader.biHeight);
    if (!out || out->majorType != MEDIATYPE_Video || out->formatType != FORMAT_VideoInfo)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

// Offers exactly one output type, at position 0.
HRESULT M2VDSEncodeFilter::GetMediaType(int position, MediaType* type) {
    TraceLog(LOG_TRACE, 0, "M2VDSEncodeFilter::GetMediaType()");
    TraceLog(LOG_TRACE, 0, "m2enc::GetMediaType (Position %d)", position);
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!type)
        return E_POINTER;
    // The stream the engine will write: MPEG-2 for the MPEG-2 profiles and for "Custom" with
    // version 2.
    const EncoderSettings s = encoderSettings();
    // Example: profile 0 with mpegVersion 2 gives MPEG-2, profile 1 gives MPEG-1, and profiles 2
    // to 7 give MPEG-2.
    const bool mpeg2 = s.profile == 0 ? s.mpegVersion == 2 : s.profile >= 2;
    *type =
        MediaType(MEDIATYPE_Video, mpeg2 ? MEDIASUBTYPE_MPEG2_VIDEO : MEDIASUBTYPE_MPEG1Payload);
    try {
        // Copying the format block may allocate; the allocation failure becomes E_OUTOFMEMORY.
        type->setFormatBlock(FORMAT_VideoInfo, m_outputInfo);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT M2VDSEncodeFilter::DecideBufferSize(MemAllocator* allocator,
                                            ALLOCATOR_PROPERTIES* request) {
    m_debug->write("Decide Buffer\n");
    // Each output buffer is as large as one uncompressed picture of m_outputInfo; deliver splits
    // the stream by the same size.
    const long size = long(imageSizeOf(m_outputInfo));
    TraceLog(LOG_TRACE, 0, "m2enc::DecideBufferSize (%d Bytes)", int(size));
    if (size <= 0)
        return E_INVALIDARG;
    request->cBuffers = kOutputBuffers;
    request->cbBuffer = size;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // The allocator may grant less than requested; fewer or smaller buffers are rejected.
    if (actual.cBuffers < kOutputBuffers || actual.cbBuffer < size)
        return E_INVALIDARG;
    return S_OK;
}

// ---- streaming ----

HRESULT M2VDSEncodeFilter::Receive(MediaSample* sample) {
    trace::debuggerOutput("M2VDSEnc::Receive\n");
    // Any result other than S_OK from the base checks is passed back unchanged.
    HRESULT hr = m_pInput->baseReceive(sample);
    if (hr != S_OK)
        return hr;
    {
        std::unique_lock slot(m_slotMutex);
        // Blocks until the engine has converted the previous frame or its thread has ended. In the
        // second case S_FALSE tells upstream to stop sending.
        m_slotChanged.wait(slot, [&] { return m_slotFree || !m_engineRunning; });
        if (!m_engineRunning)
            return S_FALSE;
    }
    // Only Receive fills the slot, and the receive lock keeps it to one at a time: the slot
    // stays free while this waits for the stream lock.
    AutoLock stream(m_streamLock);
    m_debug->write("+");
    // Only logs the capture filter's dropped and delivered counts when findDroppedFrames found the
    // interface.
    if (m_droppedFrames) {
        long dropped = 0, notDropped = 0, copied = 0;
        long frames[30] = {};
        m_droppedFrames->GetNumDropped(&dropped);
        m_droppedFrames->GetNumNotDropped(&notDropped);
        m_droppedFrames->GetDroppedInfo(30, frames, &copied);
        m_debug->write("Enc: (Not-)Dropped: %d/%d (%d %d %d...)\n", int(notDropped), int(dropped),
                       int(frames[0]), int(frames[1]), int(frames[2]));
    }
    std::unique_lock slot(m_slotMutex);
    // From here the slot is busy, so the next Receive waits until takeFrame has converted this
    // frame and marked it free.
    m_frame = RefPtr<MediaSample>(sample); // a reference of its own until the engine takes it
    m_slotFree = false;
    m_frameReady = true;
    slot.unlock();
    // Wakes takeFrame, which may be waiting in its 100 ms steps.
    m_slotChanged.notify_all();
    return S_OK;
}

bool M2VDSEncodeFilter::framePending() const {
    std::lock_guard lock(m_slotMutex);
    return m_frameReady;
}

void M2VDSEncodeFilter::findDroppedFrames() {
    // Cleared first so a failed lookup leaves null rather than an interface from an earlier run.
    m_droppedFrames = nullptr;
    void* found = nullptr;
    if (Site() && Site()->FindFilterInterface(this, IID_IAMDroppedFrames, &found) == S_OK)
        m_droppedFrames = static_cast<IAMDroppedFrames*>(found);
}

// Resets the slot and starts a new engine thread. The slot stays closed during startEncoder and
// opens only afterwards, even when startEncoder fails. In that case Receive passes its wait and
// returns S_FALSE unless m_engineRunning is set.
HRESULT M2VDSEncodeFilter::StartStreaming() {
    AutoLock lock(m_csFilter);
    const bool debug = debugMessages();
    trace::debuggerOutput("Start Streaming \n");
    m_debug->write("Start Streaming (%d)\n", int(debug));
    m_debug->setEnabled(debug);
    // A thread left over from the previous run must be joined before m_worker is assigned again,
    // since assigning to a joinable std::thread terminates the program.
    joinEngine(); // one that ended by itself
    {
        std::lock_guard slot(m_slotMutex);
        m_stop = false;
        m_endOfInput = false;
        m_frameReady = false;
        m_slotFree = false;
        m_frame.reset();
    }
    findDroppedFrames();
    const HRESULT hr = startEncoder();
    {
        std::lock_guard slot(m_slotMutex);
        // Opens the slot for the first frame.
        m_slotFree = true;
    }
    m_slotChanged.notify_all();
    return hr;
}

// The engine's init call fills the block's defaults and returns its version. The settings, picture
// size, frame rate and callbacks are then written over those defaults before the thread is started
// on the block.
HRESULT M2VDSEncodeFilter::startEncoder() {
    m_debug->write("HM2VDS::startEncoder\n");
    m_params = std::make_unique<ParameterBlock>();
    ParameterBlock& p = *m_params;
    const int32_t version = m_encoderInit(&p);
    if (version < kMinimumEngineVersion) {
        platform::ShowMessage(
            QStringLiteral("m2v_encoder version too old or wrong vorant.dll found!\n"), QString());
        return E_FAIL; // the block is not filled in: no engine runs on it
    }
    const EncoderSettings s = encoderSettings();
    m_width = m_videoInfo.bmiHeader.biWidth;
    // A negative biHeight, as used for top-down rows, still gives a positive line count.
    m_height = std::abs(m_videoInfo.bmiHeader.biHeight);
    // Written only for progressive encoding; with interlaced set, the init call's values for this
    // field and the two search fields stay as they are.
    if (!s.interlaced)
        at(p, field::kProgressive) = 1;
    at(p, field::kReserved8) = 0;
    at(p, field::kReserved20) = 0;
    at(p, field::kMpegVersion) = s.mpegVersion;
    at(p, field::kProfile) = s.profile;
    at(p, field::kBitRate) = s.bitRate;
    at(p, field::kIFrameDistance) = s.iFrameDistance;
    at(p, field::kPFrameDistance) = s.pFrameDistance;
    if (!s.interlaced) {
        // motionEstimation 0 or 1 selects the fast search, 3 the wide search, and 2 neither.
        at(p, field::kFastSearch) = s.motionEstimation <= 1 ? 1 : 0;
        at(p, field::kWideSearch) = s.motionEstimation == 3 ? 1 : 0;
    }
    at(p, field::kQuantBits) = 16;
    at(p, field::kCallbacks) = 1;
    at(p, field::kSpeed) = s.speed;
    at(p, field::kClosedGop) = 1;
    at(p, field::kFrameLimit) = 1000000000;
    at(p, field::kSecondLimit) = 1000000000;
    at(p, field::kWidth) = m_width;
    at(p, field::kHeight) = m_height;
    // Integer halves: 352 by 240 gives 176 and 120.
    at(p, field::kHalfWidth) = m_width / 2;
    at(p, field::kHalfHeight) = m_height / 2;
    at(p, field::kInterlaced) = s.interlaced;
    if (s.interlaced)
        at(p, field::kTopFirst) = 1;
    // Example: profile 1 at height 240 gives 29970, which is 29.97 in thousandths; otherwise
    // frameRate times 1000, so 25 gives 25000.
    at(p, field::kFrameRate) = s.profile == 1 && m_height == 240 ? 29970 : s.frameRate * 1000;
    p.getVideo = &M2VDSEncodeFilter::getVideo;
    p.writeStream = &M2VDSEncodeFilter::writeStream;
    // The engine passes this pointer back as context to getVideo and writeStream.
    p.callbackContext = this;
    m_parity = 0;
    m_reading = m_writing = false;
    // Set before the thread starts so Receive's wait does not take the new run as already ended.
    m_engineRunning = true;
    try {
        m_worker = std::thread(&M2VDSEncodeFilter::engineThread, this);
    } catch (const std::system_error& e) {
        m_engineRunning = false;
        platform::ShowMessage(QStringLiteral("Error starting decode thread"), QString());
        return E_FAIL;
    }
    return S_OK;
}

// Starts the engine with m_encode, then encodes one group a step while the engine reports it is
// encoding and no stop was asked. It then closes the engine's state and clears m_engineRunning,
// waking Receive and StopStreaming.
void M2VDSEncodeFilter::engineThread() {
    ParameterBlock* p = m_params.get();
    if (m_encode(p) != 0 && Site())
        Site()->ReportError(E_FAIL, "the encoding engine cannot encode these settings");
    auto encoding = [p] {
        // The engine's encoding flag is read through atomic_ref, so the load is a single atomic
        // read.
        return p->state && std::atomic_ref<int32_t>(p->state->encoding).load() != 0;
    };
    auto stopped = [this] {
        std::lock_guard lock(m_slotMutex);
        return m_stop;
    };
    // m_stop is looked at only between groups; a group in progress ends sooner when takeFrame
    // returns kPictureStop.
    while (encoding() && !stopped()) {
        m_encodeGop(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Stopped between two groups: the engine's state would otherwise outlive the stream.
    if (p->state)
        m_encodeCmd(p, kCommandClose);
    {
        std::lock_guard lock(m_slotMutex);
        m_engineRunning = false;
    }
    m_slotChanged.notify_all();
}

// Does nothing when no thread was started or it was already joined.
void M2VDSEncodeFilter::joinEngine() {
    if (m_worker.joinable())
        m_worker.join();
}

// Waits until the pending frame has been taken or the engine has ended, then asks the thread to
// stop and joins it.
HRESULT M2VDSEncodeFilter::StopStreaming() {
    AutoLock lock(m_csFilter);
    {
        std::unique_lock slot(m_slotMutex);
        m_slotChanged.wait(slot, [&] { return m_slotFree || !m_engineRunning; });
        trace::debuggerOutput("Stop Streaming\n");
        m_stop = true;
    }
    m_slotChanged.notify_all();
    // Cleared here; findDroppedFrames looks the interface up again at the next start.
    m_droppedFrames = nullptr;
    joinEngine();
    return S_OK;
}

// With a thread running, marks the end of input and joins the thread, so every encoded byte is
// delivered before end-of-stream goes downstream. A frame still in the slot is taken before
// takeFrame returns kPictureEndOfInput.
HRESULT M2VDSEncodeFilter::EndOfStream() {
    if (m_worker.joinable()) {
        {
            std::lock_guard slot(m_slotMutex);
            m_endOfInput = true;
        }
        m_slotChanged.notify_all();
        joinEngine();
    }
    return TransformFilter::EndOfStream();
}

// ---- the engine's callbacks ----

int32_t M2VDSEncodeFilter::getVideo(void* context, int32_t frame, uint16_t** y, uint16_t** u,
                                    uint16_t** v) {
    // context is the filter set in callbackContext by startEncoder.
    auto* self = static_cast<M2VDSEncodeFilter*>(context);
    // A null plane pointer, or a pointer to null, ends the request with kPictureStop.
    if (!y || !u || !v || !*y || !*u || !*v)
        return kPictureStop;
    return self->takeFrame(*y, *u, *v, frame);
}

int32_t M2VDSEncodeFilter::takeFrame(uint16_t* y, uint16_t* u, uint16_t* v, int32_t frame) {
    // m_reading and m_writing only track the switch between reading and writing for the trace
    // message.
    if (!m_reading) {
        trace::debuggerOutput("Encoder is reading...\n");
        m_reading = true;
        m_writing = false;
    }
    RefPtr<MediaSample> sample;
    {
        std::unique_lock slot(m_slotMutex);
        // A ready frame is taken before either flag is checked; stop wins over end of input. The
        // wait runs in kFrameWait steps.
        while (!m_frameReady) {
            if (m_stop)
                return kPictureStop;
            if (m_endOfInput)
                return kPictureEndOfInput;
            m_slotChanged.wait_for(slot, kFrameWait);
        }
        m_frameReady = false;
        // Moves the reference out, leaving the slot's pointer empty.
        sample = std::move(m_frame);
    }
    {
        AutoLock stream(m_streamLock);
        const bool interlaced = m_params && at(*m_params, field::kInterlaced) != 0;
        // The number logged is frame / 2 when encoding fields.
        m_debug->write("getVideo: %d\n", interlaced ? frame / 2 : frame);
        uint8_t* data = nullptr;
        sample->GetPointer(&data);
        const std::ptrdiff_t length = sample->GetActualDataLength();
        const std::ptrdiff_t lines = std::max(m_height, 1);
        // Tries the 4-byte-padded stride first and falls back to the packed one when the sample is
        // too short. Example: RGB24 at width 101 and height 2 needs 608 bytes padded; a 606-byte
        // sample gets stride 303.
        std::ptrdiff_t stride = paddedRow(m_inputKind, m_width);
        if (length < stride * lines)
            stride = packedRow(m_inputKind, m_width);
        // A sample too short for either stride leaves the planes unchanged, but the picture is
        // still reported as given.
        if (data && m_width > 0 && m_height > 0 && length >= stride * lines) {
            const SourceImage image{data, stride, m_width, m_height};
            const Planes planes{y, u, v};
            if (!interlaced) {
                if (m_inputKind == InputKind::Rgb24)
                    convertRgb24(image, planes, kEncoderMatrix);
                else
                    convertYuy2(image, planes);
            } else {
                // m_parity starts at 0 in startEncoder and flips on each call, so successive
                // samples give the top field, then the bottom field, and so on.
                const Field f = m_parity == 0 ? Field::Top : Field::Bottom;
                if (m_inputKind == InputKind::Rgb24)
                    convertRgb24Field(image, planes, f, kEncoderMatrix);
                else
                    convertYuy2Field(image, planes, f);
                m_parity ^= 1;
            }
        } else {
            m_debug->write("getVideo: short frame (%d bytes)\n", int(length));
        }
        // The slot is freed only after conversion, so Receive cannot replace the frame while it is
        // being read.
        std::lock_guard slot(m_slotMutex);
        m_slotFree = true;
    }
    m_slotChanged.notify_all();
    return kPictureGiven;
}

int32_t M2VDSEncodeFilter::writeStream(void* context, const void* data, int32_t size,
                                       int32_t count) {
    return static_cast<M2VDSEncodeFilter*>(context)->deliver(static_cast<const uint8_t*>(data),
                                                             size, count);
}

// Sends the engine's output downstream under the stream lock; it returns 0 when delivered and 1
// for every other outcome.
int32_t M2VDSEncodeFilter::deliver(const uint8_t* data, int32_t size, int32_t count) {
    AutoLock stream(m_streamLock);
    m_debug->write("write: %d %d\n", size, count);
    if (!m_writing) {
        trace::debuggerOutput("Encoder is writing...\n");
        m_writing = true;
        m_reading = false;
    }
    m_debug->write("GDB\n");
    const auto sent = [this](long bytes, HRESULT hr) {
        m_debug->write("Sending %d Bytes\n", int(bytes));
        if (hr != S_OK)
            m_debug->write("Some Error occured (%d)\n", int(hr));
    };
    // deliverElements splits the data into output samples no larger than one picture of
    // m_outputInfo; sent logs each one.
    switch (deliverElements(*m_pOutput, data, size, count, long(imageSizeOf(m_outputInfo)), sent)) {
    case ElementDelivery::Delivered:
        return 0;
    case ElementDelivery::NoBuffer:
        m_debug->write("\n----- No delivery buffer\n\n");
        return 1;
    case ElementDelivery::NoPointer:
        m_debug->write("No output sample\n");
        platform::ShowMessage(QStringLiteral("CBWRITE NO SAM"), QString());
        return 1;
    // A refused delivery falls through to the final return of 1.
    case ElementDelivery::Refused:
        break;
    }
    return 1;
}

// ---- interfaces ----

HRESULT M2VDSEncodeFilter::QueryInterface(const IID& iid, void** object) {
    TraceLog(LOG_TRACE, 0, "m2enc::NonDelegatingQueryInterface");
    if (!object)
        return E_POINTER;
    // The filter itself provides both extra interfaces; other IDs go to the base class.
    if (iid == IID_IVideoInfo) {
        *object = static_cast<IVideoInfo*>(this);
        return S_OK;
    }
    if (iid == IID_IVideoEncoderSettings) {
        *object = static_cast<IVideoEncoderSettings*>(this);
        return S_OK;
    }
    return TransformFilter::QueryInterface(iid, object);
}

// Lists the property page first, then the options page.
HRESULT M2VDSEncodeFilter::GetPages(std::vector<CLSID>* pages) {
    TraceLog(LOG_TRACE, 0, "m2enc::GetPages");
    if (!pages)
        return E_POINTER;
    *pages = {CLSID_VideoPropertyPage, CLSID_VideoOptionsPage};
    return S_OK;
}

// Hands out a pointer to the filter's own member, valid only while the filter lives.
HRESULT M2VDSEncodeFilter::getVideoInfoHeader(VIDEOINFOHEADER** info) {
    TraceLog(LOG_TRACE, 0, "m2enc::getVideoInfoHeader");
    if (!info)
        return E_POINTER;
    *info = &m_videoInfo;
    return S_OK;
}

// Replaces the shared record for every filter in the process; startEncoder reads it at the next
// StartStreaming and GetMediaType at its next call.
HRESULT M2VDSEncodeFilter::SetEncoderSettings(int32_t mpegVersion, int32_t profile, int32_t bitRate,
                                              int32_t iFrameDistance, int32_t pFrameDistance,
                                              int32_t speed, int32_t motionEstimation,
                                              int32_t frameRate, int32_t interlaced) {
    setEncoderSettings({mpegVersion, profile, bitRate, iFrameDistance, pFrameDistance, speed,
                        motionEstimation, frameRate, interlaced});
    return S_OK;
}

} // namespace vorant
