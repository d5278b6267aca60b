/*
 * Pools fixed-size media samples for one pin connection. SetProperties records the buffer count
 * and rounded buffer size, Commit allocates one aligned block and one PoolSample per buffer, and
 * GetBuffer hands out free samples, blocking while none is free. Each handed-out sample holds a
 * reference on the allocator; when the sample's own count reaches zero, finalRelease routes it
 * back through returnSample instead of deleting it. m_mutex guards all pool state, and Decommit
 * and returnSample free the memory only once every sample is back in m_free.
 */
#include "filters/Allocator.h"

#include <cstdlib>
#include <new>

namespace filters {

// Sample whose storage belongs to the allocator, so it is recycled into the pool rather than
// destroyed.
class MemAllocator::PoolSample final : public MediaSample {
public:
    PoolSample(MemAllocator* owner, uint8_t* data, long size)
        : MediaSample(data, size), m_owner(owner) {}
    // Clears timing, flags, length and any type change left over from the previous holder before
    // the sample is handed out again.
    void reset() { resetProperties(); }
    using MediaSample::AddRef;

private:
    friend class MemAllocator;
    void finalRelease() override { m_owner->returnSample(this); }
    MemAllocator* m_owner;
};

RefPtr<MemAllocator> MemAllocator::create() {
    return RefPtr<MemAllocator>(new MemAllocator);
}

MemAllocator::~MemAllocator() {
    std::lock_guard lock(m_mutex);
    freeMemoryLocked();
}

unsigned long MemAllocator::AddRef() {
    return m_refs.fetch_add(1, std::memory_order_relaxed) + 1;
}

unsigned long MemAllocator::Release() {
    // fetch_sub returns the old count, so subtracting one gives the count left; acq_rel makes
    // other threads' writes visible before the delete.
    const unsigned long left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT MemAllocator::SetProperties(const ALLOCATOR_PROPERTIES* request,
                                    ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (m_committed)
        return VFW_E_ALREADY_COMMITTED;
    // Sizes cannot change while samples are out, since their buffers were built with the old size.
    if (m_all.size() != m_free.size())
        return VFW_E_BUFFERS_OUTSTANDING;
    const long align = request->cbAlign;
    // Power-of-two test: 16 & 15 is 0 and passes, 12 & 11 is 8 and fails; zero and negatives are
    // refused first.
    if (align <= 0 || (align & (align - 1)) != 0)
        return VFW_E_BADALIGN;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0)
        return E_INVALIDARG;
    // Rounds prefix plus buffer up to the alignment and reports the growth in cbBuffer: buffer
    // 100, prefix 10, align 16 gives 110, rest 14, total 112, so cbBuffer becomes 102.
    long total = request->cbBuffer + request->cbPrefix;
    if (const long rest = total % align)
        total += align - rest;
    m_props = *request;
    m_props.cbBuffer = total - request->cbPrefix;
    m_propertiesSet = true;
    *actual = m_props;
    return S_OK;
}

HRESULT MemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) const {
    if (!props)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    *props = m_props;
    return S_OK;
}

HRESULT MemAllocator::Commit() {
    std::lock_guard lock(m_mutex);
    if (m_committed)
        return S_OK;
    // Commit needs a prior SetProperties with a positive count and size.
    if (!m_propertiesSet || m_props.cBuffers <= 0 || m_props.cbBuffer <= 0)
        return VFW_E_SIZENOTSET;
    // A non-empty pool here means Decommit kept memory because samples were out; Commit reuses it.
    if (m_all.empty()) {
        const size_t stride = size_t(m_props.cbPrefix) + size_t(m_props.cbBuffer);
        // Alignment is never below max_align_t, whatever the request asked for.
        const size_t align = size_t(m_props.cbAlign) < alignof(std::max_align_t)
                                 ? alignof(std::max_align_t)
                                 : size_t(m_props.cbAlign);
        // One block per sample keeps each data pointer aligned whatever the prefix.
        for (long i = 0; i < m_props.cBuffers; ++i) {
            // Both parts are rounded to the alignment, so the size is a multiple of it as
            // aligned_alloc requires: prefix 10, buffer 102, align 16 gives 16 + 112 = 128 bytes,
            // with data at block + 16.
            const size_t bytes = (size_t(m_props.cbPrefix) + align - 1) / align * align +
                                 (stride - size_t(m_props.cbPrefix) + align - 1) / align * align;
            auto* block = static_cast<uint8_t*>(std::aligned_alloc(align, bytes));
            if (!block) {
                freeMemoryLocked();
                return E_OUTOFMEMORY;
            }
            m_memory.push_back(block);
            uint8_t* data = block + (size_t(m_props.cbPrefix) + align - 1) / align * align;
            auto* sample = new (std::nothrow) PoolSample(this, data, m_props.cbBuffer);
            if (!sample) {
                freeMemoryLocked();
                return E_OUTOFMEMORY;
            }
            m_all.push_back(sample);
            m_free.push_back(sample);
        }
    }
    m_committed = true;
    return S_OK;
}

HRESULT MemAllocator::Decommit() {
    std::lock_guard lock(m_mutex);
    if (!m_committed)
        return S_OK;
    m_committed = false;
    if (m_free.size() == m_all.size())
        freeMemoryLocked();
    m_sampleFree.notify_all();
    return S_OK;
}

int MemAllocator::waitingRequests() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

HRESULT MemAllocator::GetBuffer(MediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*,
                                unsigned long flags) {
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    PoolSample* taken = nullptr;
    {
        std::unique_lock lock(m_mutex);
        // Loops because another waiter may take the freed sample; Decommit's notify_all ends every
        // wait with VFW_E_NOT_COMMITTED.
        while (m_committed && m_free.empty()) {
            if (flags & AM_GBF_NOWAIT)
                return VFW_E_TIMEOUT;
            ++m_waiting;
            m_sampleFree.wait(lock);
            --m_waiting;
        }
        if (!m_committed)
            return VFW_E_NOT_COMMITTED;
        taken = m_free.back();
        m_free.pop_back();
    }
    // The allocator must outlive every sample it has out; returnSample's Release balances this.
    AddRef(); // released when the sample comes back
    taken->reset();
    // The caller owns this reference; dropping it runs finalRelease, which returns the sample
    // here.
    taken->AddRef();
    *sample = taken;
    return S_OK;
}

void MemAllocator::returnSample(PoolSample* sample) {
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(sample);
        // Finishes a deferred free: Decommit left the memory in place because this sample was
        // still out.
        if (!m_committed && m_free.size() == m_all.size())
            freeMemoryLocked();
        m_sampleFree.notify_one();
    }
    // Released after the lock is dropped because the last Release deletes the allocator, whose
    // destructor locks m_mutex again.
    Release();
}

bool MemAllocator::isCommitted() const {
    std::lock_guard lock(m_mutex);
    return m_committed;
}

int MemAllocator::outstandingSamples() const {
    std::lock_guard lock(m_mutex);
    return int(m_all.size() - m_free.size());
}

// Caller must hold m_mutex; samples are deleted directly, bypassing their reference counts.
void MemAllocator::freeMemoryLocked() {
    for (PoolSample* s : m_all)
        delete s;
    m_all.clear();
    m_free.clear();
    for (uint8_t* block : m_memory)
        std::free(block);
    m_memory.clear();
}

} // namespace filters
