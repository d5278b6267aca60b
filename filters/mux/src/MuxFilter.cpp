/*
 * Joins an MPEG video input and an MPEG audio input into one system stream of fixed-size packs.
 * Each input pin's Receive hands its sample to the filter's receive, which lends the sample's
 * bytes to a ring of the Multiplex object and runs the pack loop. Every pack made is copied into
 * output samples and delivered under the receive lock. The pins share per-stream flags (live,
 * ended, end of stream, connecting), written under m_endMutex and signalled through two condition
 * variables. This lets a video end of stream wait for the audio, and lets a pusher held on a full
 * ring resume once packs free room. The video end, or the audio end when no video pin is
 * connected, writes the tail packs and the end code and passes end of stream downstream.
 */
#include "zentor/MuxFilter.h"

#include "filters/Uuids.h"
#include "trace/Trace.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace filters;

namespace zentor {
namespace {

// Release callback given to the multiplexer: the owner is the MediaSample passed to addBlock, and
// this drops the reference that receive took with AddRef.
void releaseSample(void* owner) {
    static_cast<MediaSample*>(owner)->Release();
}

} // namespace

// ---- pins ----

MuxVideoPin::MuxVideoPin(HelvaneMP2MFilter* filter)
    : InputPin(filter, &filter->m_filterLock, "MPEG Video In"), m_mux(filter) {}

HRESULT MuxVideoPin::ReceiveConnection(OutputPin* connector, const MediaType& type) {
    // Raised around the base connection so that videoDone answers not done while the type is being
    // set; it is cleared again whatever the result.
    m_mux->m_videoConnecting = true;
    const HRESULT hr = InputPin::ReceiveConnection(connector, type);
    m_mux->m_videoConnecting = false;
    return hr;
}

HRESULT MuxVideoPin::CheckMediaType(const MediaType& type) {
    if (type.majorType != MEDIATYPE_Video)
        return S_FALSE;
    // An MPEG video format is refused when its block can't be read as MPEG1VIDEOINFO; any other
    // video format is accepted without its block being read.
    if (type.formatType == FORMAT_MPEGVideo && !type.formatAs<MPEG1VIDEOINFO>())
        return S_FALSE;
    return S_OK;
}

// The stream's description goes to the multiplexer only when a type is really taken, not when
// one is merely checked.
HRESULT MuxVideoPin::SetMediaType(const MediaType& type) {
    const HRESULT hr = InputPin::SetMediaType(type);
    if (FAILED(hr))
        return hr;
    AutoLock lock(m_mux->m_receiveLock);
    const auto info =
        type.formatType == FORMAT_MPEGVideo ? type.formatAs<MPEG1VIDEOINFO>() : std::nullopt;
    // Without a frame time the format block cannot time the pictures; the sequence header
    // in the stream then does, as for any other format.
    if (info && info->hdr.AvgTimePerFrame > 0) {
        m_mux->m_mux->setVideoInfo(std::int32_t(info->hdr.dwBitRate),
                                   double(info->hdr.AvgTimePerFrame));
        // With the frame time taken from the format block, the multiplexer's wait for a sequence
        // header is marked done.
        m_mux->m_mux->markVideoHeaderDone();
    } else {
        // Reached both for a non-MPEG format block and for a zero frame time.
        m_mux->m_mux->setVideoInfo(1152000, 400000);
    }
    // Live marks a pin whose type was taken; releaseStream uses it to decide whether a flushed
    // stream counts as ended.
    m_mux->m_videoLive = true;
    // Clearing the ended flag makes the other stream's end, and the pack loop, wait for this one.
    m_mux->setEnded(m_mux->m_videoEnded, false);
    return S_OK;
}

HRESULT MuxVideoPin::GetMediaType(int, MediaType*) {
    // The input pin proposes no types of its own; it takes only what upstream offers.
    return E_UNEXPECTED;
}

HRESULT MuxVideoPin::BreakConnect() {
    // A disconnected stream counts as ended, so neither the other pin's end of stream nor the pack
    // loop waits for it.
    m_mux->m_videoLive = false;
    m_mux->setEnded(m_mux->m_videoEnded, true);
    return InputPin::BreakConnect();
}

HRESULT MuxVideoPin::Receive(MediaSample* sample) {
    const HRESULT hr = InputPin::Receive(sample);
    // An E_POINTER from the base Receive is reported as S_FALSE; any other result other than S_OK
    // passes through unchanged.
    if (hr != S_OK)
        return hr == E_POINTER ? S_FALSE : hr;
    return m_mux->receive(true, sample);
}

HRESULT MuxVideoPin::EndOfStream() {
    const HRESULT hr = InputPin::EndOfStream();
    if (hr != S_OK)
        return hr;
    // Both flags are needed: videoDone checks the ended flag and then accepts end of stream as one
    // of its reasons.
    m_mux->m_videoEos = true;
    m_mux->setEnded(m_mux->m_videoEnded, true);
    // Blocks this streaming thread until the audio is done; a stop or flush ends the wait with
    // S_FALSE, and then no tail is written.
    if (!m_mux->waitForAudioEnd())
        return S_FALSE;
    return m_mux->endStream();
}

HRESULT MuxVideoPin::BeginFlush() {
    // Both waits are woken so that a blocked end of stream or a full-ring Receive sees the
    // flushing pin and returns.
    InputPin::BeginFlush();
    m_mux->m_endWake.notify_all();
    m_mux->m_roomWake.notify_all();
    // Downstream first: a Receive blocked in delivery holds the receive lock until it returns.
    m_mux->m_outputPin->DeliverBeginFlush();
    return S_OK;
}

HRESULT MuxVideoPin::EndFlush() {
    // This stream's blocks are removed and their samples returned before downstream ends its flush
    // and the pin takes data again.
    m_mux->releaseStream(true);
    m_mux->m_outputPin->DeliverEndFlush();
    return InputPin::EndFlush();
}

MuxAudioPin::MuxAudioPin(HelvaneMP2MFilter* filter)
    : InputPin(filter, &filter->m_filterLock, "MPEG Audio In"), m_mux(filter) {}

HRESULT MuxAudioPin::ReceiveConnection(OutputPin* connector, const MediaType& type) {
    m_mux->m_audioConnecting = true;
    const HRESULT hr = InputPin::ReceiveConnection(connector, type);
    m_mux->m_audioConnecting = false;
    return hr;
}

HRESULT MuxAudioPin::CheckMediaType(const MediaType&) {
    // Any type is accepted here; only SetMediaType decides whether the type makes an audio stream.
    return S_OK;
}

HRESULT MuxAudioPin::SetMediaType(const MediaType& type) {
    const HRESULT hr = InputPin::SetMediaType(type);
    // A non-audio type is taken but leaves the audio stream ended, so nothing waits for it.
    if (FAILED(hr) || type.majorType != MEDIATYPE_Audio)
        return hr;
    AutoLock lock(m_mux->m_receiveLock);
    if (type.formatType == FORMAT_WaveFormatEx) {
        // Only a WAVEFORMATEX block passes a rate to the multiplexer; with any other block no rate
        // is set here.
        if (const auto wfx = type.formatAs<WAVEFORMATEX>())
            m_mux->m_mux->setAudioRate(double(wfx->nSamplesPerSec));
    }
    m_mux->m_audioLive = true;
    m_mux->setEnded(m_mux->m_audioEnded, false);
    return S_OK;
}

HRESULT MuxAudioPin::GetMediaType(int, MediaType*) {
    return E_UNEXPECTED;
}

HRESULT MuxAudioPin::BreakConnect() {
    m_mux->m_audioLive = false;
    m_mux->setEnded(m_mux->m_audioEnded, true);
    return InputPin::BreakConnect();
}

HRESULT MuxAudioPin::Receive(MediaSample* sample) {
    const HRESULT hr = InputPin::Receive(sample);
    if (hr != S_OK)
        return hr == E_POINTER ? S_FALSE : hr;
    return m_mux->receive(false, sample);
}

HRESULT MuxAudioPin::EndOfStream() {
    const HRESULT hr = InputPin::EndOfStream();
    if (hr != S_OK)
        return hr;
    m_mux->m_audioEos = true;
    m_mux->setEnded(m_mux->m_audioEnded, true);
    // With no video stream there is no video end to wait for it; the audio ends the output.
    if (!m_mux->m_videoPin->IsConnected() && m_mux->videoDone())
        return m_mux->endStream();
    return S_OK;
}

HRESULT MuxAudioPin::BeginFlush() {
    // Only the room wait is woken: the audio pin's end of stream never waits.
    InputPin::BeginFlush();
    m_mux->m_roomWake.notify_all();
    m_mux->m_outputPin->DeliverBeginFlush();
    return S_OK;
}

HRESULT MuxAudioPin::EndFlush() {
    m_mux->releaseStream(false);
    m_mux->m_outputPin->DeliverEndFlush();
    return InputPin::EndFlush();
}

MuxOutputPin::MuxOutputPin(HelvaneMP2MFilter* filter)
    : OutputPin(filter, &filter->m_filterLock, "MPEG Stream Out"), m_mux(filter) {}

HRESULT MuxOutputPin::CheckMediaType(const MediaType&) {
    return S_OK;
}

HRESULT MuxOutputPin::GetMediaType(int position, MediaType* type) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!type)
        return E_POINTER;
    *type = MediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG1System);
    return S_OK;
}

HRESULT MuxOutputPin::DecideBufferSize(MemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (!allocator || !request)
        return E_POINTER;
    // kOutputBuffers buffers of one pack each; deliverPack never copies more than kPackSize into
    // one sample.
    request->cBuffers = kOutputBuffers;
    request->cbBuffer = kPackSize;
    TraceLog(LOG_TRACE, 0, "HMP2MF::DecideBufferSize (%d Bytes)", int(kPackSize));
    ALLOCATOR_PROPERTIES actual;
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator that grants fewer or smaller buffers than requested is refused.
    if (actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT MuxOutputPin::EndOfStream() {
    // Holding the receive lock orders the downstream end of stream after any pack delivery already
    // in progress.
    AutoLock lock(m_mux->m_receiveLock);
    return DeliverEndOfStream();
}

HRESULT MuxOutputPin::BeginFlush() {
    // Flushes are passed downstream by the input pins, not through the output pin.
    return E_UNEXPECTED;
}

HRESULT MuxOutputPin::EndFlush() {
    return E_UNEXPECTED;
}

// ---- filter ----

void HelvaneMP2MFilter::TraceForwarder::traceLog(TraceType type, int level,
                                                 std::string_view message) {
    // A string_view need not be terminated, so its length is passed through %.*s.
    TraceLog(static_cast<uint32_t>(type), uint32_t(level), "%.*s", int(message.size()),
             message.data());
}

std::unique_ptr<BaseFilter> HelvaneMP2MFilter::CreateInstance(HRESULT* result) {
    TraceOut(0, "HelvaneMP2MFilter::CreateInstance");
    try {
        auto filter = std::make_unique<HelvaneMP2MFilter>();
        // Construction and header setup both run inside the try: an allocation failure gives
        // E_OUTOFMEMORY, any other exception gives E_FAIL, and either returns nullptr.
        filter->createVideoInfoHeader();
        if (result)
            *result = S_OK;
        return filter;
    } catch (const std::bad_alloc&) {
        if (result)
            *result = E_OUTOFMEMORY;
    } catch (...) {
        if (result)
            *result = E_FAIL;
    }
    return nullptr;
}

HelvaneMP2MFilter::HelvaneMP2MFilter()
    : BaseFilter(kMuxFilterName, CLSID_HelvaneMP2MFilter, &m_filterLock) {
    DbgInitialize(nullptr);
    TraceOut(0, "HelvaneMP2MFilter::HelvaneMP2MFilter");
    m_debugMessage = std::make_unique<DebugMessage>(kMuxFilterName, "Quorvix.ini", "Debug",
                                                    "Logfile", "c:/HelvaMux.LOG", "mux");
    m_videoPin = std::make_unique<MuxVideoPin>(this);
    m_audioPin = std::make_unique<MuxAudioPin>(this);
    m_outputPin = std::make_unique<MuxOutputPin>(this);
    // The multiplexer gets the release callback, the fixed mux rate and pack size, and the trace
    // forwarder.
    m_mux = std::make_unique<Multiplex>(&releaseSample, kMuxRate, kPackSize, &m_trace);
}

HelvaneMP2MFilter::~HelvaneMP2MFilter() {
    // The multiplexer gives back what it still holds before the pins go.
    m_mux.reset();
}

void HelvaneMP2MFilter::createVideoInfoHeader() {
    TraceOut(0, "HMP2MF::createVideoInfoHeader");
    // A fixed description served through IMuxInfo to the property page; it does not come from the
    // connected streams.
    VIDEOINFOHEADER info{};
    info.dwBitRate = 5000;
    info.dwBitErrorRate = 0;
    info.AvgTimePerFrame = 3600;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 0;
    info.bmiHeader.biHeight = 0;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = dibImageSize(0, 0, 24);
    m_videoInfo = info;
}

BasePin* HelvaneMP2MFilter::GetPin(int index) {
    // Index 0 is video and 2 is the output; every other index, including 1 and any out of range,
    // returns the audio pin.
    if (index == 0)
        return m_videoPin.get();
    if (index == 2)
        return m_outputPin.get();
    return m_audioPin.get();
}

HRESULT HelvaneMP2MFilter::Pause() {
    AutoLock lock(m_filterLock);
    void* source = nullptr;
    // The dropped-frame source is looked up again on every Pause; without a site or the interface
    // it is cleared.
    if (GraphSite* site = Site();
        !site || site->FindFilterInterface(this, IID_IAMDroppedFrames, &source) != S_OK)
        source = nullptr;
    m_dropSource = static_cast<IAMDroppedFrames*>(source);
    // Only a pause from Stopped resets the per-run state. The receive lock keeps a Receive from
    // seeing it half reset.
    if (GetState() == FilterState::Stopped) {
        AutoLock receiving(m_receiveLock);
        m_streamEnded = false;
        m_inputError = false;
        m_videoWatch = {};
        m_videoEos = false;
        m_audioEos = false;
    }
    return BaseFilter::Pause();
}

HRESULT HelvaneMP2MFilter::Stop() {
    // The state becomes Stopped before the wake-ups, so every woken wait sees it and returns.
    const HRESULT hr = BaseFilter::Stop();
    m_endWake.notify_all();
    m_roomWake.notify_all();
    // A Receive that got past its state check finishes first; later ones see Stopped.
    AutoLock lock(m_receiveLock);
    // Returns every sample still lent to either ring.
    m_mux->releaseBuffered();
    return hr;
}

HRESULT HelvaneMP2MFilter::QueryInterface(const IID& iid, void** object) {
    TraceOut(0, "Mux::NonDelegatingQueryInterface");
    if (!object)
        return E_POINTER;
    if (iid == IID_IMuxInfo) {
        *object = static_cast<IMuxInfo*>(this);
        return S_OK;
    }
    return BaseFilter::QueryInterface(iid, object);
}

HRESULT HelvaneMP2MFilter::GetPages(std::vector<CLSID>* pages) {
    TraceOut(0, "Mux::GetPages");
    if (!pages)
        return E_POINTER;
    pages->assign({CLSID_MuxPropertyPage});
    return S_OK;
}

HRESULT HelvaneMP2MFilter::getVideoInfoHeader(VIDEOINFOHEADER* info) {
    TraceOut(0, "Mux::getVideoInfoHeader");
    if (!info)
        return E_POINTER;
    *info = m_videoInfo;
    return S_OK;
}

std::int32_t HelvaneMP2MFilter::blocksHeld() {
    // Counts the blocks in both rings under the receive lock, so the count is not taken in the
    // middle of a Receive.
    AutoLock lock(m_receiveLock);
    return m_mux->videoBuffer().blocksHeld() + m_mux->audioBuffer().blocksHeld();
}

void HelvaneMP2MFilter::setEnded(std::atomic<bool>& flag, bool ended) {
    {
        // The flag is written under m_endMutex so that waitForAudioEnd, which checks it under that
        // mutex, cannot miss the change between its check and its wait. Both condition variables
        // are woken because either wait may depend on the flag.
        std::lock_guard<std::mutex> lock(m_endMutex);
        flag = ended;
    }
    m_endWake.notify_all();
    m_roomWake.notify_all();
}

// Read in this order: a pin seen connected is either still connecting, or its type has set
// the flags that follow.
bool HelvaneMP2MFilter::videoDone() {
    const bool connected = m_videoPin->IsConnected();
    if (m_videoConnecting)
        return false;
    GraphSite* site = Site();
    // Done needs the ended flag plus one of these: a connected pin (its type then sets the flag),
    // an end of stream, no site, or no upstream. For example, a stream that is ended and
    // unconnected, with no end of stream, is not done while the site reports an upstream.
    return m_videoEnded &&
           (connected || m_videoEos || !site || !site->HasUpstream(m_videoPin.get()));
}

bool HelvaneMP2MFilter::audioDone() {
    const bool connected = m_audioPin->IsConnected();
    if (m_audioConnecting)
        return false;
    GraphSite* site = Site();
    return m_audioEnded &&
           (connected || m_audioEos || !site || !site->HasUpstream(m_audioPin.get()));
}

bool HelvaneMP2MFilter::waitForAudioEnd() {
    std::unique_lock<std::mutex> lock(m_endMutex);
    // Also polls every 100 ms, because state and flushing change without m_endMutex.
    while (!audioDone()) {
        if (GetState() == FilterState::Stopped || m_videoPin->IsFlushing())
            return false;
        m_endWake.wait_for(lock, std::chrono::milliseconds(100));
    }
    return true;
}

HRESULT HelvaneMP2MFilter::receive(bool video, MediaSample* sample) {
    // The whole sample is handled under the receive lock, which serialises the two input pins and
    // pack delivery.
    std::unique_lock<CritSec> lock(m_receiveLock);
    if (!sample)
        return S_FALSE;
    if (GetState() == FilterState::Stopped)
        return VFW_E_WRONG_STATE;
    // Once an input has been judged not to be MPEG, every later sample is refused until a Pause
    // from Stopped.
    if (m_inputError)
        return VFW_E_INVALIDMEDIATYPE;
    uint8_t* data = nullptr;
    sample->GetPointer(&data);
    const long length = sample->GetActualDataLength();
    if (!m_mux)
        return S_OK;
    if (length == 0)
        return S_OK; // nothing to add; an empty block would only take a slot
    if (!data)
        return S_FALSE;
    if (video) {
        // The dropped count is read once per video sample, before the packs that sample yields are
        // made.
        readDroppedFrames();
        // Only video is scanned for its header bytes; the audio is judged through the multiplexer
        // in checkInputKinds.
        m_videoWatch.feed(data, length);
    }
    Blockbuffer& ring = video ? m_mux->videoBuffer() : m_mux->audioBuffer();
    InputPin* pin = video ? static_cast<InputPin*>(m_videoPin.get()) : m_audioPin.get();
    // A full ring holds the pushing thread back until packs have made room: the other stream
    // has to bring its data first. Nothing is dropped.
    while (ring.addBlock(data, std::int32_t(length), sample) != 0) {
        // Packing can consume blocks of either ring; the sample's length sets the dropped-frame
        // step.
        packLoop(length);
        if (m_inputError)
            return VFW_E_INVALIDMEDIATYPE;
        // Retrying right after packing avoids a wait when the loop has already freed a slot.
        if (ring.addBlock(data, std::int32_t(length), sample) == 0)
            break;
        // Bounded: the flags that end the wait are also set without the receive lock.
        m_roomWake.wait_for(lock, std::chrono::milliseconds(50));
        // A stop or flush empties the ring; the sample must not slip in after it.
        if (GetState() == FilterState::Stopped)
            return VFW_E_WRONG_STATE;
        if (pin->IsFlushing())
            return S_FALSE;
    }
    // The multiplexer's reference: the release callback drops it once the block is used up.
    sample->AddRef();
    // Makes right away whatever packs the new block allows.
    packLoop(length);
    // A mid-stream check with the search limit; a failure reports the error and makes later
    // samples fail too.
    if (!checkInputKinds(false))
        return VFW_E_INVALIDMEDIATYPE;
    return S_OK;
}

void HelvaneMP2MFilter::SequenceWatch::feed(const std::uint8_t* data, long length) {
    // window keeps the last four bytes across calls, so a start code split between two samples is
    // still found. Scanning stops at the first match, but bytes keeps counting.
    for (long i = 0; i < length && !found; ++i) {
        window = window << 8 | data[i];
        found = window == 0x000001B3; // sequence header start code
    }
    bytes += length;
}

bool HelvaneMP2MFilter::checkInputKinds(bool atEnd) {
    if (m_inputError)
        return false;
    const char* problem = nullptr;
    // At the end, a single byte without a header fails the check; mid-stream, up to
    // kHeaderSearchLimit bytes may pass first. For example, video of 1 byte with no header fails
    // only when atEnd is true.
    const std::int32_t limit = atEnd ? 0 : kHeaderSearchLimit;
    if (!m_videoWatch.found && m_videoWatch.bytes > limit)
        problem = "The video input is not an MPEG-1 or MPEG-2 video stream.";
    else if (m_mux->audioHeaderPending() && m_mux->audioBuffer().available() > limit &&
             !m_mux->audioCanProduce(m_mode))
        problem = "The audio input is not an MPEG audio stream.";
    if (!problem)
        return true;
    // The error is latched; only a Pause from Stopped clears it.
    m_inputError = true;
    TraceLog(LOG_ERROR, 0, "%s", problem);
    if (GraphSite* site = Site())
        site->ReportError(VFW_E_INVALIDMEDIATYPE, problem);
    return false;
}

void HelvaneMP2MFilter::readDroppedFrames() {
    // Pause sets the source under the filter lock while this reads it under the receive lock, so
    // it is loaded atomically.
    if (IAMDroppedFrames* source = m_dropSource.load()) {
        long dropped = 0;
        long notDropped = 0;
        long frames[30] = {};
        long copied = 0;
        if (SUCCEEDED(source->GetNumDropped(&dropped)))
            m_droppedFrames = std::uint32_t(dropped);
        source->GetNumNotDropped(&notDropped);
        source->GetDroppedInfo(30, frames, &copied);
    }
    // Printed on every video sample, whether or not a source exists.
    trace::debuggerOutput("Dropped Frames = ");
    trace::debuggerOutput(std::to_string(m_droppedFrames));
    trace::debuggerOutput("\n");
}

bool HelvaneMP2MFilter::streamsReady() {
    // Packs are made only when each stream is either done or able to produce a pack, so neither
    // stream is packed while the other could still contribute.
    return (videoDone() || m_mux->videoCanProduce(m_mode)) &&
           (audioDone() || m_mux->audioCanProduce(m_mode));
}

// A rise of the dropped-frame count is spread over the packs this sample yields (about
// length / 2324 of them), so the video time stamps move later gradually, not in one jump.
void HelvaneMP2MFilter::packLoop(long length) {
    const std::uint32_t rise = m_droppedFrames - m_smoothDrop;
    // The step per pack is rise × kPackSize / length. For example, 10 drops over a 4648-byte
    // sample give 10 × 2324 / 4648 = 5, so the count goes 5, then 10.
    const float step = length > 0 ? float(double(rise) * kPackSize / double(length)) : 0.0f;
    bool madeRoom = false;
    for (;;) {
        if (m_smoothDrop < m_droppedFrames) {
            // Never past the count itself: a larger step would stamp pictures later than the
            // drops justify and the difference would then wrap.
            const double next = std::floor(double(m_smoothDrop) + double(step));
            m_smoothDrop = next >= double(m_droppedFrames) ? m_droppedFrames : std::uint32_t(next);
        }
        // One line per run of the loop, including the final run that makes no pack.
        trace::debuggerOutput("g_smoothDrop = ");
        trace::debuggerOutput(std::to_string(m_smoothDrop));
        trace::debuggerOutput("\n");
        if (m_inputError || !streamsReady())
            break;
        const std::uint8_t* pack = nullptr;
        std::int32_t packLength = 0;
        bool any = false;
        // Each run tries one video pack and one audio pack, each told whether the other stream is
        // done.
        if (m_mux->makeVideoPack(audioDone(), pack, packLength, m_mode, m_smoothDrop) == 1) {
            deliverPack(pack, packLength);
            any = true;
        }
        if (m_mux->makeAudioPack(videoDone(), pack, packLength, m_mode, 0) == 1) {
            deliverPack(pack, packLength);
            any = true;
        }
        // The loop ends on the first run in which neither stream yields a pack.
        if (!any)
            break;
        madeRoom = true;
    }
    // Wakes any pusher held back on a full ring.
    if (madeRoom)
        m_roomWake.notify_all();
}

void HelvaneMP2MFilter::deliverPack(const std::uint8_t* data, std::int32_t length) {
    // Splits the data into kPackSize chunks, each copied into its own output sample with no times
    // and no sync point; if a buffer can't be got or is too small, the remaining bytes are not
    // delivered.
    AutoLock lock(m_receiveLock);
    while (length > 0) {
        const std::int32_t chunk = std::min(length, kPackSize);
        MediaSample* sample = nullptr;
        if (FAILED(m_outputPin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0)) || !sample)
            return;
        uint8_t* buffer = nullptr;
        if (FAILED(sample->GetPointer(&buffer)) || !buffer || sample->GetSize() < chunk) {
            sample->Release();
            return;
        }
        std::memcpy(buffer, data, size_t(chunk));
        sample->SetActualDataLength(chunk);
        sample->SetSyncPoint(false);
        sample->SetTime(nullptr, nullptr);
        m_outputPin->Deliver(sample);
        // Drops this filter's reference once Deliver has returned.
        sample->Release();
        data += chunk;
        length -= chunk;
    }
}

HRESULT HelvaneMP2MFilter::endStream() {
    AutoLock lock(m_receiveLock);
    // Only the first end, whether from the video or the audio path, writes the tail; a Pause from
    // Stopped or a flush clears the flag.
    if (m_streamEnded)
        return S_OK;
    m_streamEnded = true;
    // With kPackSize as the length, the step is the whole remaining rise, so any outstanding drops
    // are applied on the first run.
    packLoop(kPackSize);
    // The tail is written only if the inputs pass the strict end check; end of stream goes
    // downstream either way.
    if (checkInputKinds(true))
        writeTail();
    m_mux->releaseBuffered();
    m_roomWake.notify_all();
    return m_outputPin->EndOfStream();
}

// The bytes left in the rings, fewer than a payload each, go into packs filled up with padding,
// the stream whose last time stamp is smaller first; the last pack carries the end code. Each
// pack is held back until the next one exists, since only the last one gets the end code.
void HelvaneMP2MFilter::writeTail() {
    std::vector<std::uint8_t> last;
    auto hold = [&](const std::uint8_t* pack, std::int32_t length) {
        if (!last.empty())
            deliverPack(last.data(), std::int32_t(last.size()));
        last.assign(pack, pack + length);
    };
    const std::uint8_t* pack = nullptr;
    std::int32_t length = 0;
    // Video goes first when the audio time stamp is not less than the video one.
    const bool videoFirst = !m_mux->audioPts().isLessThan(m_mux->videoDts());
    for (int pass = 0; pass < 2; ++pass) {
        if ((pass == 0) == videoFirst) {
            while (m_mux->makeVideoTailPack(pack, length, m_mode, m_smoothDrop) == 1)
                hold(pack, length);
        } else {
            while (m_mux->makeAudioTailPack(pack, length, m_mode) == 1)
                hold(pack, length);
        }
    }
    // When nothing at all was written, no end code is emitted.
    if (m_mux->bytesWritten() == 0)
        return;
    // When putEndCode accepts the held last pack, it goes out carrying the end code; otherwise
    // that pack goes out unchanged and a separate end pack follows.
    if (!last.empty() && m_mux->putEndCode(last, m_mode)) {
        deliverPack(last.data(), std::int32_t(last.size()));
        return;
    }
    if (!last.empty())
        deliverPack(last.data(), std::int32_t(last.size()));
    if (m_mux->makeEndPack(pack, length, m_mode) == 1)
        deliverPack(pack, length);
}

void HelvaneMP2MFilter::releaseStream(bool video) {
    AutoLock lock(m_receiveLock);
    (video ? m_mux->videoBuffer() : m_mux->audioBuffer()).releaseAll();
    // A flushed stream starts again; one whose pin has no live type stays ended.
    if (video) {
        m_videoEos = false;
        // The search for the sequence header starts anew.
        m_videoWatch = {};
        setEnded(m_videoEnded, !m_videoLive);
    } else {
        m_audioEos = false;
        setEnded(m_audioEnded, !m_audioLive);
    }
    // A later end of stream may write a tail again.
    m_streamEnded = false;
}

} // namespace zentor
