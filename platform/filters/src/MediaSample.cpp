/*
 * Reference-counted media sample over a byte buffer, carrying actual data length, optional start
 * and stop times, sync, preroll and discontinuity flags, and an optional pending media-type
 * change. When the count reaches zero, Release calls the virtual finalRelease, which deletes by
 * default and which a subclass can override to recycle the sample. create builds a heap-backed
 * sample that owns its storage.
 */
#include "filters/MediaSample.h"

#include <new>

namespace filters {

MediaSample::MediaSample(uint8_t* buffer, long size)
    : m_buffer(buffer), m_size(size), m_actual(size) {}

MediaSample::~MediaSample() = default;

unsigned long MediaSample::AddRef() {
    return m_refs.fetch_add(1, std::memory_order_relaxed) + 1;
}

unsigned long MediaSample::Release() {
    const unsigned long left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        finalRelease();
    return left;
}

void MediaSample::finalRelease() {
    delete this;
}

HRESULT MediaSample::GetPointer(uint8_t** buffer) const {
    if (!buffer)
        return E_POINTER;
    *buffer = m_buffer;
    return S_OK;
}

HRESULT MediaSample::SetActualDataLength(long length) {
    // Lengths from 0 up to the buffer size are accepted.
    if (length < 0 || length > m_size)
        return VFW_E_BUFFER_OVERFLOW;
    m_actual = length;
    return S_OK;
}

HRESULT MediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) const {
    if (!start || !stop)
        return E_POINTER;
    if (!m_hasStart)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = m_start;
    // Without a stop time the caller still gets start + 1 as stop, marked by VFW_S_NO_STOP_TIME.
    if (!m_hasStop) {
        *stop = m_start + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *stop = m_stop;
    return S_OK;
}

HRESULT MediaSample::SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* stop) {
    m_hasStart = start != nullptr;
    // A stop time is kept only with a start time; SetTime(nullptr, &stop) clears both.
    m_hasStop = start && stop;
    m_start = start ? *start : 0;
    m_stop = m_hasStop ? *stop : 0;
    return S_OK;
}

HRESULT MediaSample::SetSyncPoint(bool on) {
    m_syncPoint = on;
    return S_OK;
}

HRESULT MediaSample::SetPreroll(bool on) {
    m_preroll = on;
    return S_OK;
}

HRESULT MediaSample::SetDiscontinuity(bool on) {
    m_discontinuity = on;
    return S_OK;
}

HRESULT MediaSample::GetMediaType(MediaType* type) const {
    if (!type)
        return E_POINTER;
    // S_FALSE means no type change is pending, and *type is left untouched.
    if (!m_typeChange)
        return S_FALSE;
    *type = *m_typeChange;
    return S_OK;
}

HRESULT MediaSample::SetMediaType(const MediaType* type) {
    if (!type) {
        // A null type cancels any pending type change.
        m_typeChange.reset();
        return S_OK;
    }
    m_typeChange = std::make_unique<MediaType>(*type);
    return S_OK;
}

void MediaSample::resetProperties() {
    m_actual = m_size;
    m_hasStart = m_hasStop = false;
    m_start = m_stop = 0;
    m_syncPoint = m_preroll = m_discontinuity = false;
    m_typeChange.reset();
}

void MediaSample::setBuffer(uint8_t* buffer, long size) {
    m_buffer = buffer;
    m_size = size;
    m_actual = size;
}

namespace {

class HeapSample final : public MediaSample {
public:
    explicit HeapSample(long size)
        : MediaSample(nullptr, 0), m_storage(new (std::nothrow) uint8_t[size > 0 ? size : 1]) {
        // On failure the buffer stays null with size 0, which ok reports.
        if (m_storage)
            setBuffer(m_storage.get(), size);
    }
    bool ok() const { return m_storage != nullptr; }

private:
    std::unique_ptr<uint8_t[]> m_storage;
};

} // namespace

RefPtr<MediaSample> MediaSample::create(long size) {
    auto* sample = new (std::nothrow) HeapSample(size);
    if (!sample)
        return {};
    // A storage failure is deleted directly and reported as an empty pointer.
    if (!sample->ok()) {
        delete sample;
        return {};
    }
    return RefPtr<MediaSample>(sample);
}

} // namespace filters
