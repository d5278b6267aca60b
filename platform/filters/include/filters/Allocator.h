#pragma once
// A pool of equal media samples that an output pin fills and delivers. GetBuffer blocks until a
// sample comes back or the allocator is decommitted. The allocator is reference counted; every
// sample handed out holds a reference, so the pool outlives samples still held downstream.
#include "filters/MediaSample.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace filters {

struct ALLOCATOR_PROPERTIES {
    long cBuffers = 0; // number of samples
    long cbBuffer = 0; // bytes of each sample's data
    long cbAlign = 0;  // alignment of the data in bytes, a power of two
    long cbPrefix = 0; // bytes reserved before the data of each sample
};

// GetBuffer flag: fail with VFW_E_TIMEOUT instead of waiting for a free sample.
inline constexpr unsigned long AM_GBF_NOWAIT = 4;

class MemAllocator {
public:
    static RefPtr<MemAllocator> create();

    unsigned long AddRef();
    unsigned long Release();

    // Records the request (the data size rounded up so that every sample stays aligned) and
    // reports what was granted. VFW_E_ALREADY_COMMITTED while committed, VFW_E_BADALIGN for an
    // alignment that is not a power of two, VFW_E_BUFFERS_OUTSTANDING while samples are out.
    HRESULT SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual);
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) const;
    // Allocates the samples. VFW_E_SIZENOTSET before SetProperties; S_OK when already committed.
    HRESULT Commit();
    // Wakes every waiting GetBuffer (VFW_E_NOT_COMMITTED); memory is freed once all samples are
    // back. Samples out stay valid until released.
    HRESULT Decommit();
    // One free sample with a reference for the caller, its properties reset. The times are
    // hints only and are not set on the sample.
    HRESULT GetBuffer(MediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                      unsigned long flags);

    bool isCommitted() const;
    int outstandingSamples() const; // samples handed out and not yet released
    int waitingRequests() const;    // GetBuffer calls waiting for a free sample now

private:
    class PoolSample;
    MemAllocator() = default;
    ~MemAllocator();
    void returnSample(PoolSample* sample);
    void freeMemoryLocked();

    std::atomic<unsigned long> m_refs{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_sampleFree;
    ALLOCATOR_PROPERTIES m_props;    // guarded by m_mutex
    bool m_propertiesSet = false;    // guarded by m_mutex
    bool m_committed = false;        // guarded by m_mutex
    int m_waiting = 0;               // guarded by m_mutex
    std::vector<PoolSample*> m_all;  // owned; guarded by m_mutex
    std::vector<PoolSample*> m_free; // guarded by m_mutex
    std::vector<uint8_t*> m_memory;  // owned (aligned_alloc); guarded by m_mutex
};

} // namespace filters
