#pragma once
// A reference-counted block of stream data with its times and flags. The last Release hands the
// sample back to whoever made it (an allocator's free list, a wrapped platform buffer, the heap).
// Properties are not locked: one thread fills a sample before it is delivered.
#include "filters/MediaType.h"
#include "filters/RefPtr.h"
#include "filters/Result.h"

#include <atomic>
#include <memory>

namespace filters {

class MediaSample {
public:
    MediaSample(const MediaSample&) = delete;
    MediaSample& operator=(const MediaSample&) = delete;

    unsigned long AddRef();
    unsigned long Release(); // returns the count left; the sample may be gone when it is 0

    HRESULT GetPointer(uint8_t** buffer) const;
    long GetSize() const { return m_size; }
    long GetActualDataLength() const { return m_actual; }
    HRESULT SetActualDataLength(long length); // VFW_E_BUFFER_OVERFLOW beyond GetSize()

    // S_OK with both times, VFW_S_NO_STOP_TIME with the start only (stop = start + 1),
    // VFW_E_SAMPLE_TIME_NOT_SET without times. Times in 100-ns units.
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) const;
    // A null start clears both times; a null stop keeps only the start.
    HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* stop);

    // S_OK when set, S_FALSE when not.
    HRESULT IsSyncPoint() const { return m_syncPoint ? S_OK : S_FALSE; }
    HRESULT SetSyncPoint(bool on);
    HRESULT IsPreroll() const { return m_preroll ? S_OK : S_FALSE; }
    HRESULT SetPreroll(bool on);
    HRESULT IsDiscontinuity() const { return m_discontinuity ? S_OK : S_FALSE; }
    HRESULT SetDiscontinuity(bool on);

    // S_OK and a copy of the new type when the stream's type changes with this sample,
    // S_FALSE when it does not.
    HRESULT GetMediaType(MediaType* type) const;
    HRESULT SetMediaType(const MediaType* type); // null clears the change

    // A sample over its own heap buffer of `size` bytes, freed at the last Release.
    static RefPtr<MediaSample> create(long size);

protected:
    MediaSample(uint8_t* buffer, long size);
    virtual ~MediaSample();
    // Called once the count reaches 0; the default deletes the sample.
    virtual void finalRelease();
    // Back to the state of a fresh sample: no times, flags or type change, full length.
    void resetProperties();
    void setBuffer(uint8_t* buffer, long size);

private:
    std::atomic<unsigned long> m_refs{0};
    uint8_t* m_buffer = nullptr;
    long m_size = 0;   // bytes
    long m_actual = 0; // bytes of valid data
    bool m_hasStart = false;
    bool m_hasStop = false;
    REFERENCE_TIME m_start = 0;
    REFERENCE_TIME m_stop = 0;
    bool m_syncPoint = false;
    bool m_preroll = false;
    bool m_discontinuity = false;
    std::unique_ptr<MediaType> m_typeChange;
};

} // namespace filters
