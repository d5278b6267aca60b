#pragma once
// Input and output pins. An output pin connects to an input pin by agreeing a media type
// (CheckMediaType must return exactly S_OK to accept), then asks DecideBufferSize to size the
// allocator it delivers from. The host of a platform element stands in for the peer with pins
// of its own, so the same negotiation runs in unit tests and in a pipeline.
#include "filters/Allocator.h"
#include "filters/BaseFilter.h"
#include "filters/MediaType.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace filters {

class InputPin;
class OutputPin;

enum class PinDirection { Input, Output };

inline constexpr REFERENCE_TIME MAX_TIME = std::numeric_limits<REFERENCE_TIME>::max();

class BasePin {
public:
    BasePin(BaseFilter* filter, CritSec* lock, std::string name, PinDirection direction);
    virtual ~BasePin();
    BasePin(const BasePin&) = delete;
    BasePin& operator=(const BasePin&) = delete;

    const std::string& Name() const { return m_name; }
    PinDirection Direction() const { return m_direction; }
    BaseFilter* Filter() const { return m_filter; }
    bool IsConnected() const { return m_connected != nullptr; }
    BasePin* ConnectedTo() const { return m_connected; } // the pin itself for an element peer
    // VFW_E_NOT_CONNECTED when not connected.
    HRESULT ConnectionMediaType(MediaType* type) const;
    const MediaType& CurrentMediaType() const { return m_mt; }

    // S_OK accepts; anything else refuses.
    virtual HRESULT CheckMediaType(const MediaType& type) = 0;
    // The preferred types: S_OK for a type at `position`, VFW_S_NO_MORE_ITEMS past the last,
    // E_INVALIDARG below 0. The default offers none.
    virtual HRESULT GetMediaType(int position, MediaType* type);
    virtual HRESULT SetMediaType(const MediaType& type);
    virtual HRESULT CheckConnect(BasePin* peer);
    virtual HRESULT CompleteConnect(BasePin* peer);
    virtual HRESULT BreakConnect();
    // Breaks this side of the connection; an output pin disconnects its receiver as well.
    virtual HRESULT Disconnect();

    // Called on Stopped → Paused and Paused → Stopped for connected pins.
    virtual HRESULT Active();
    virtual HRESULT Inactive();

    // Stores the segment: start and stop in 100-ns units, rate 1.0 for normal play.
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    REFERENCE_TIME SegmentStart() const { return m_segStart; }
    REFERENCE_TIME SegmentStop() const { return m_segStop; }
    double SegmentRate() const { return m_segRate; }

protected:
    friend class OutputPin;
    friend class InputPin;
    bool filterStopped() const;

    BaseFilter* m_filter;
    CritSec* m_lock; // the filter's state lock; not owned
    std::string m_name;
    PinDirection m_direction;
    BasePin* m_connected = nullptr;
    MediaType m_mt; // valid while connected
    REFERENCE_TIME m_segStart = 0;
    REFERENCE_TIME m_segStop = MAX_TIME;
    double m_segRate = 1.0;
};

class InputPin : public BasePin {
public:
    InputPin(BaseFilter* filter, CritSec* lock, std::string name);
    ~InputPin() override;

    // The upstream side of a connection: checks and takes the type. `connector` is null when a
    // platform element stands upstream.
    virtual HRESULT ReceiveConnection(OutputPin* connector, const MediaType& type);
    // Whether the pin would take `type` in place of its current one, the filter reconnecting
    // what depends on it; S_OK when so. The default is CheckMediaType.
    virtual HRESULT QueryAccept(const MediaType& type) { return CheckMediaType(type); }

    // The base checks the state: S_FALSE while flushing, VFW_E_WRONG_STATE while the filter is
    // stopped, VFW_E_INVALIDMEDIATYPE for a type change CheckMediaType refuses (an accepted one
    // becomes the pin's type). Overrides call it first.
    virtual HRESULT Receive(MediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    bool IsFlushing() const { return m_flushing; }

    // The allocator the upstream pin delivers from (created on first use) and the properties
    // this pin needs of it (E_NOTIMPL: none).
    virtual HRESULT GetAllocator(MemAllocator** allocator);
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props);
    virtual HRESULT NotifyAllocator(MemAllocator* allocator, bool readOnly);

    HRESULT BreakConnect() override;

protected:
    bool m_flushing = false;
    RefPtr<MemAllocator> m_allocator;
};

class OutputPin : public BasePin {
public:
    OutputPin(BaseFilter* filter, CritSec* lock, std::string name);
    ~OutputPin() override;

    // Agrees a type with `receiver`: the given type only, or else this pin's types in order,
    // then the receiver's. VFW_E_NO_ACCEPTABLE_TYPES when none is taken by both sides.
    HRESULT Connect(InputPin* receiver, const MediaType* type = nullptr);

    // Sizes the allocator: call allocator->SetProperties and check what was granted.
    // `request` arrives with the receiver's requirements and an alignment of at least 1.
    virtual HRESULT DecideBufferSize(MemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    virtual HRESULT DecideAllocator(InputPin* receiver, MemAllocator** allocator);

    // A sample from the connection's allocator, with a reference for the caller.
    // VFW_E_NOT_CONNECTED without connection; VFW_E_NOT_COMMITTED while inactive.
    virtual HRESULT GetDeliveryBuffer(MediaSample** sample, REFERENCE_TIME* start,
                                      REFERENCE_TIME* stop, unsigned long flags);
    // Hands the sample to the connected pin; the caller keeps (and releases) its reference.
    virtual HRESULT Deliver(MediaSample* sample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    HRESULT CompleteConnect(BasePin* peer) override; // decides the allocator
    HRESULT BreakConnect() override;                 // decommits and drops it
    HRESULT Disconnect() override;
    HRESULT Active() override;   // commits the allocator
    HRESULT Inactive() override; // decommits it
    RefPtr<MemAllocator> Allocator() const;
    InputPin* Receiver() const { return m_receiver; }

protected:
    HRESULT attemptConnection(InputPin* receiver, const MediaType& type);
    void setAllocator(RefPtr<MemAllocator> allocator);

    // Changed only while connecting and disconnecting, which the host never does while a
    // delivery runs on another thread.
    InputPin* m_receiver = nullptr;

private:
    // Its own lock, not the state lock: deliveries take it while the filter's Stop holds the
    // state lock and waits for them.
    mutable std::mutex m_allocatorMutex;
    RefPtr<MemAllocator> m_allocator; // guarded by m_allocatorMutex
};

// How deliverElements ended.
enum class ElementDelivery {
    Delivered, // every element went out
    Refused,   // no element size, a negative count, no data, or elements larger than a sample
    NoBuffer,  // the pin gave no delivery buffer (stopped, flushing); the rest is dropped
    NoPointer, // a delivery buffer without memory; the rest is dropped
};

// Delivers `count` elements of `elementSize` bytes from `data` through `pin`, as many whole
// elements per sample as `sampleBytes` hold, every sample without times and not a sync point.
// `delivered`, when given, learns the bytes of each sample and what Deliver returned.
ElementDelivery
deliverElements(OutputPin& pin, const uint8_t* data, int32_t elementSize, int32_t count,
                long sampleBytes,
                const std::function<void(long bytes, HRESULT result)>& delivered = {});

} // namespace filters
