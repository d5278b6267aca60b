/*
 * Exposes an AsyncStream through one output pin that serves byte-range reads, either synchronously
 * or through a queue served by a single background thread. Request checks a sample whose start and
 * stop times, divided by UNITS, name the byte range, takes a reference and queues it in m_pending.
 * The worker moves each request through readRange into m_done, and WaitForNext hands finished ones
 * back together with that reference. BeginFlush fails all pending requests straight into m_done,
 * and stopWorker ends the thread and releases whatever was never collected. m_mutex and m_changed
 * guard and signal all queue state.
 */
#include "filters/AsyncReader.h"

#include <chrono>

namespace filters {

AsyncReaderPin::AsyncReaderPin(AsyncReader* reader, CritSec* lock)
    : OutputPin(reader, lock, "Output"), m_reader(reader) {}

AsyncReaderPin::~AsyncReaderPin() {
    stopWorker();
}

// m_quit is set under the lock so the worker's wait predicate sees it; the join happens outside
// the lock because the worker needs it to wake.
void AsyncReaderPin::stopWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_changed.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    // After the join no thread touches the queues, so requests never collected lose the reference
    // Request took.
    for (auto* queue : {&m_pending, &m_done}) {
        for (Request_& r : *queue)
            r.sample->Release();
        queue->clear();
    }
}

HRESULT AsyncReaderPin::CheckMediaType(const MediaType& type) {
    const MediaType& mine = m_reader->ReaderMediaType();
    // Only major and sub types are compared; the format block is ignored.
    return type.majorType == mine.majorType && type.subType == mine.subType ? S_OK : S_FALSE;
}

HRESULT AsyncReaderPin::GetMediaType(int position, MediaType* type) {
    if (position < 0)
        return E_INVALIDARG;
    // Exactly one type is offered, at position 0.
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *type = m_reader->ReaderMediaType();
    return S_OK;
}

HRESULT AsyncReaderPin::readRange(int64_t position, long length, uint8_t* buffer, long* bytesRead) {
    AsyncStream* stream = m_reader->Stream();
    if (bytesRead)
        *bytesRead = 0;
    if (position < 0 || length < 0)
        return E_INVALIDARG;
    const uint32_t align = stream->StreamAlignment();
    // With an alignment of 512, position 1024 passes and 1000 is refused.
    if (align > 1 && position % align != 0)
        return VFW_E_BADALIGN;
    // The stream stays locked across seek and read so another caller cannot move the position
    // between them.
    stream->LockStream();
    uint32_t read = 0;
    HRESULT hr = stream->SetStreamPosition(uint64_t(position));
    if (hr == S_OK)
        hr = stream->ReadStream(buffer, uint32_t(length), &read);
    stream->UnlockStream();
    if (FAILED(hr))
        return hr;
    if (bytesRead)
        *bytesRead = long(read);
    // A short read succeeds with S_FALSE and the byte count in bytesRead.
    return long(read) == length ? S_OK : S_FALSE;
}

HRESULT AsyncReaderPin::Request(MediaSample* sample, uintptr_t user) {
    if (!sample)
        return E_POINTER;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    // A sample with a start time but no stop time gets VFW_S_NO_STOP_TIME from GetTime and is
    // refused here as well.
    if (sample->GetTime(&start, &stop) != S_OK)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    const uint32_t align = m_reader->Stream()->StreamAlignment();
    // Times carry bytes times UNITS: a start of 1024 * UNITS means byte 1024.
    if (align > 1 && (start / UNITS) % align != 0)
        return VFW_E_BADALIGN;
    if (stop / UNITS - start / UNITS > sample->GetSize())
        return VFW_E_BUFFER_OVERFLOW;
    std::lock_guard lock(m_mutex);
    if (m_flushing)
        return VFW_E_WRONG_STATE;
    // The worker thread starts lazily on the first queued request.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { worker(); });
    // The reference is held until WaitForNext hands the sample back or stopWorker releases it.
    sample->AddRef();
    m_pending.push_back({sample, user, S_OK});
    m_changed.notify_all();
    return S_OK;
}

HRESULT AsyncReaderPin::SyncReadAligned(MediaSample* sample) {
    if (!sample)
        return E_POINTER;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    if (sample->GetTime(&start, &stop) != S_OK)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    const long length = long(stop / UNITS - start / UNITS);
    if (length > sample->GetSize())
        return VFW_E_BUFFER_OVERFLOW;
    uint8_t* data = nullptr;
    sample->GetPointer(&data);
    long read = 0;
    const HRESULT hr = readRange(start / UNITS, length, data, &read);
    sample->SetActualDataLength(read);
    return hr;
}

HRESULT AsyncReaderPin::SyncRead(int64_t position, long length, uint8_t* buffer, long* bytesRead) {
    if (!buffer)
        return E_POINTER;
    return readRange(position, length, buffer, bytesRead);
}

void AsyncReaderPin::worker() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || !m_pending.empty(); });
        if (m_quit)
            return;
        Request_ request = m_pending.front();
        m_pending.pop_front();
        // m_inFlight counts the request being read while unlocked, so a flush wait in WaitForNext
        // does not finish before it lands in m_done.
        ++m_inFlight;
        // The read runs unlocked so Request, WaitForNext and BeginFlush are not blocked behind
        // I/O.
        lock.unlock();
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        request.sample->GetTime(&start, &stop);
        uint8_t* data = nullptr;
        request.sample->GetPointer(&data);
        long read = 0;
        request.result = readRange(start / UNITS, long(stop / UNITS - start / UNITS), data, &read);
        request.sample->SetActualDataLength(read);
        lock.lock();
        --m_inFlight;
        m_done.push_back(request);
        m_changed.notify_all();
    }
}

HRESULT AsyncReaderPin::WaitForNext(uint32_t timeoutMs, MediaSample** sample, uintptr_t* user) {
    if (!sample || !user)
        return E_POINTER;
    *sample = nullptr;
    *user = 0;
    std::unique_lock lock(m_mutex);
    const auto ready = [this] {
        // Ready when a result is waiting, or when a flush has left nothing pending or in flight,
        // in which case the call returns VFW_E_WRONG_STATE with no sample.
        return !m_done.empty() || (m_flushing && m_pending.empty() && m_inFlight == 0);
    };
    // ~0u waits without a time limit.
    if (timeoutMs == ~0u)
        m_changed.wait(lock, ready);
    else if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
        return VFW_E_TIMEOUT;
    if (m_done.empty())
        return VFW_E_WRONG_STATE;
    const Request_ request = m_done.front();
    m_done.pop_front();
    *sample = request.sample;
    *user = request.user;
    // The sample comes back even when the read failed, and the caller now owns its reference.
    return request.result;
}

HRESULT AsyncReaderPin::Length(int64_t* total, int64_t* available) {
    if (!total || !available)
        return E_POINTER;
    return m_reader->Stream()->StreamSize(total, available);
}

HRESULT AsyncReaderPin::BeginFlush() {
    std::lock_guard lock(m_mutex);
    m_flushing = true;
    // Pending requests become failed results rather than being dropped, so their samples still
    // reach WaitForNext and are released there.
    for (Request_& r : m_pending) {
        r.result = VFW_E_WRONG_STATE;
        m_done.push_back(r);
    }
    m_pending.clear();
    m_changed.notify_all();
    return S_OK;
}

HRESULT AsyncReaderPin::EndFlush() {
    std::lock_guard lock(m_mutex);
    m_flushing = false;
    return S_OK;
}

AsyncReader::AsyncReader(std::string name, const CLSID& clsid, AsyncStream* stream, MediaType type)
    : BaseFilter(std::move(name), clsid, &m_csFilter), m_stream(stream), m_type(std::move(type)),
      m_pin(std::make_unique<AsyncReaderPin>(this, &m_csFilter)) {}

AsyncReader::~AsyncReader() = default;

// The reader has a single pin, at index 0.
BasePin* AsyncReader::GetPin(int index) {
    return index == 0 ? m_pin.get() : nullptr;
}

} // namespace filters
