#pragma once
// A pull source: one output pin ("Output") that serves byte ranges of a stream object on request,
// asynchronously through a worker thread (Request / WaitForNext) or at once on the caller's
// thread (SyncRead). The stream object is the module's; the reader calls it only between
// LockStream and UnlockStream.
#include "filters/Pins.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace filters {

// Byte positions travel in sample times multiplied by this factor, as the platform's readers do.
inline constexpr REFERENCE_TIME UNITS = 10000000;

class AsyncStream {
public:
    virtual ~AsyncStream() = default;
    // S_FALSE (position kept) when `position` lies beyond the end.
    virtual HRESULT SetStreamPosition(uint64_t position) = 0;
    // Reads from the current position and advances it; *bytesRead may be short at the end.
    virtual HRESULT ReadStream(uint8_t* buffer, uint32_t length, uint32_t* bytesRead) = 0;
    virtual HRESULT StreamSize(int64_t* total, int64_t* available) = 0;
    virtual uint32_t StreamAlignment() = 0; // bytes; reads start at multiples of it
    virtual void LockStream() = 0;
    virtual void UnlockStream() = 0;
};

class AsyncReader;

class AsyncReaderPin : public OutputPin {
public:
    AsyncReaderPin(AsyncReader* reader, CritSec* lock);
    ~AsyncReaderPin() override;

    HRESULT CheckMediaType(const MediaType& type) override; // the reader's major and subtype
    HRESULT GetMediaType(int position, MediaType* type) override;
    HRESULT DecideBufferSize(MemAllocator*, ALLOCATOR_PROPERTIES*) override { return S_OK; }
    HRESULT CompleteConnect(BasePin*) override { return S_OK; } // the puller brings its buffers
    HRESULT Active() override { return S_OK; }
    HRESULT Inactive() override { return S_OK; }

    // Queues a read of the range in the sample's times (bytes × UNITS) into the sample. The
    // reader holds a reference until WaitForNext hands the sample back. VFW_E_WRONG_STATE while
    // flushing, VFW_E_SAMPLE_TIME_NOT_SET without times, VFW_E_BADALIGN off the alignment.
    HRESULT Request(MediaSample* sample, uintptr_t user);
    // The next finished request, with the reference Request took (the caller releases it). Its
    // result: S_OK, S_FALSE for a short read, VFW_E_WRONG_STATE for one cancelled by a flush.
    // VFW_E_TIMEOUT when none finished in time; VFW_E_WRONG_STATE with no sample while flushing
    // and nothing is left. timeoutMs ~0u waits without limit.
    HRESULT WaitForNext(uint32_t timeoutMs, MediaSample** sample, uintptr_t* user);
    // Reads the sample's range at once.
    HRESULT SyncReadAligned(MediaSample* sample);
    // Reads at once into `buffer`; S_FALSE when fewer than `length` bytes were there.
    HRESULT SyncRead(int64_t position, long length, uint8_t* buffer, long* bytesRead = nullptr);
    HRESULT Length(int64_t* total, int64_t* available);
    // Cancels queued requests and refuses new ones until EndFlush.
    HRESULT BeginFlush();
    HRESULT EndFlush();

private:
    struct Request_ {
        MediaSample* sample; // holds a reference
        uintptr_t user;
        HRESULT result;
    };
    void worker();
    HRESULT readRange(int64_t position, long length, uint8_t* buffer, long* bytesRead);
    void stopWorker();

    AsyncReader* m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Request_> m_pending; // guarded by m_mutex
    std::deque<Request_> m_done;    // guarded by m_mutex
    bool m_flushing = false;        // guarded by m_mutex
    bool m_quit = false;            // guarded by m_mutex
    int m_inFlight = 0;             // requests the worker is reading; guarded by m_mutex
    std::thread m_thread;           // started by the first Request
};

class AsyncReader : public BaseFilter {
public:
    // `stream` is not owned and must outlive the reader.
    AsyncReader(std::string name, const CLSID& clsid, AsyncStream* stream, MediaType type);
    ~AsyncReader() override;

    int GetPinCount() override { return 1; }
    BasePin* GetPin(int index) override;
    AsyncReaderPin* OutputPinPtr() const { return m_pin.get(); }
    AsyncStream* Stream() const { return m_stream; }
    const MediaType& ReaderMediaType() const { return m_type; }
    void SetReaderMediaType(const MediaType& type) { m_type = type; }

protected:
    CritSec m_csFilter;

private:
    AsyncStream* m_stream;
    MediaType m_type;
    std::unique_ptr<AsyncReaderPin> m_pin;
};

} // namespace filters
