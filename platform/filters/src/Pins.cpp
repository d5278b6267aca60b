/*
 * Connects pins and moves data between them. An OutputPin connects by trying types, its own first
 * and then the receiver's, until both sides accept one; on success it takes an allocator from the
 * input pin, sizes it through DecideBufferSize and keeps it for GetDeliveryBuffer. Active and
 * Inactive commit and decommit that allocator as the filter leaves or enters Stopped. Deliver and
 * the other Deliver calls forward samples and stream events to the connected InputPin, which
 * checks flushing and filter state. Connection fields are guarded by the filter lock, the
 * allocator pointer by its own mutex. deliverElements cuts a flat array into delivered samples.
 */
#include "filters/Pins.h"

#include <algorithm>
#include <cstring>

namespace filters {

// ---- BasePin ----

BasePin::BasePin(BaseFilter* filter, CritSec* lock, std::string name, PinDirection direction)
    : m_filter(filter), m_lock(lock), m_name(std::move(name)), m_direction(direction) {}

BasePin::~BasePin() = default;

HRESULT BasePin::ConnectionMediaType(MediaType* type) const {
    if (!type)
        return E_POINTER;
    AutoLock lock(*m_lock);
    if (!m_connected)
        return VFW_E_NOT_CONNECTED;
    *type = m_mt;
    return S_OK;
}

HRESULT BasePin::GetMediaType(int position, MediaType*) {
    // The base pin offers no types.
    return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT BasePin::SetMediaType(const MediaType& type) {
    m_mt = type;
    return S_OK;
}

HRESULT BasePin::CheckConnect(BasePin* peer) {
    // Input-to-input and output-to-output connections are refused; a null peer passes.
    if (peer && peer->Direction() == m_direction)
        return VFW_E_INVALID_DIRECTION;
    return S_OK;
}

HRESULT BasePin::CompleteConnect(BasePin*) {
    return S_OK;
}

HRESULT BasePin::BreakConnect() {
    return S_OK;
}

HRESULT BasePin::Disconnect() {
    AutoLock lock(*m_lock);
    if (!m_connected)
        return S_FALSE;
    // BreakConnect runs before the fields are cleared so it can still see the connection.
    const HRESULT hr = BreakConnect();
    m_connected = nullptr;
    m_mt = MediaType{};
    return hr;
}

HRESULT BasePin::Active() {
    return S_OK;
}

HRESULT BasePin::Inactive() {
    return S_OK;
}

HRESULT BasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    m_segStart = start;
    m_segStop = stop;
    m_segRate = rate;
    return S_OK;
}

bool BasePin::filterStopped() const {
    return !m_filter || m_filter->GetState() == FilterState::Stopped;
}

// ---- InputPin ----

InputPin::InputPin(BaseFilter* filter, CritSec* lock, std::string name)
    : BasePin(filter, lock, std::move(name), PinDirection::Input) {}

InputPin::~InputPin() = default;

HRESULT InputPin::ReceiveConnection(OutputPin* connector, const MediaType& type) {
    AutoLock lock(*m_lock);
    if (m_connected)
        return VFW_E_ALREADY_CONNECTED;
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr))
        return hr;
    // Refusal still calls BreakConnect so subclass state from CheckConnect is undone.
    if (CheckMediaType(type) != S_OK) {
        BreakConnect();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // A platform element upstream is represented by this pin's own address.
    m_connected = connector ? static_cast<BasePin*>(connector) : this;
    hr = SetMediaType(type);
    if (SUCCEEDED(hr))
        hr = CompleteConnect(connector);
    // Rolls back to unconnected so a failed attempt leaves no half-made connection.
    if (FAILED(hr)) {
        BreakConnect();
        m_connected = nullptr;
        m_mt = MediaType{};
        return hr;
    }
    return S_OK;
}

HRESULT InputPin::Receive(MediaSample* sample) {
    if (!sample)
        return E_POINTER;
    // Samples arriving during a flush are dropped with S_FALSE.
    if (m_flushing)
        return S_FALSE;
    if (filterStopped())
        return VFW_E_WRONG_STATE;
    MediaType changed;
    // A sample carrying a type change must pass CheckMediaType, and the new type is then adopted
    // for the connection.
    if (sample->GetMediaType(&changed) == S_OK) {
        if (CheckMediaType(changed) != S_OK)
            return VFW_E_INVALIDMEDIATYPE;
        const HRESULT hr = SetMediaType(changed);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT InputPin::EndOfStream() {
    if (m_flushing)
        return S_FALSE;
    if (filterStopped())
        return VFW_E_WRONG_STATE;
    return S_OK;
}

HRESULT InputPin::BeginFlush() {
    m_flushing = true;
    return S_OK;
}

HRESULT InputPin::EndFlush() {
    m_flushing = false;
    return S_OK;
}

HRESULT InputPin::GetAllocator(MemAllocator** allocator) {
    if (!allocator)
        return E_POINTER;
    AutoLock lock(*m_lock);
    // The allocator is created on first request; the AddRef gives the caller its own reference.
    if (!m_allocator)
        m_allocator = MemAllocator::create();
    m_allocator->AddRef();
    *allocator = m_allocator.get();
    return S_OK;
}

HRESULT InputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) {
    return E_NOTIMPL;
}

HRESULT InputPin::NotifyAllocator(MemAllocator* allocator, bool) {
    AutoLock lock(*m_lock);
    m_allocator = RefPtr<MemAllocator>(allocator);
    return S_OK;
}

HRESULT InputPin::BreakConnect() {
    // Disconnecting drops the pin's allocator reference.
    m_allocator.reset();
    return S_OK;
}

// ---- OutputPin ----

OutputPin::OutputPin(BaseFilter* filter, CritSec* lock, std::string name)
    : BasePin(filter, lock, std::move(name), PinDirection::Output) {}

OutputPin::~OutputPin() = default;

HRESULT OutputPin::Connect(InputPin* receiver, const MediaType* type) {
    if (!receiver)
        return E_POINTER;
    AutoLock lock(*m_lock);
    if (m_connected)
        return VFW_E_ALREADY_CONNECTED;
    // With a fixed type there is a single attempt, and every failure is reported as
    // VFW_E_TYPE_NOT_ACCEPTED.
    if (type)
        return SUCCEEDED(attemptConnection(receiver, *type)) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    // Each side's list is walked until GetMediaType stops returning S_OK, as with
    // VFW_S_NO_MORE_ITEMS.
    for (BasePin* offering : {static_cast<BasePin*>(this), static_cast<BasePin*>(receiver)}) {
        for (int position = 0;; ++position) {
            MediaType candidate;
            if (offering->GetMediaType(position, &candidate) != S_OK)
                break;
            if (SUCCEEDED(attemptConnection(receiver, candidate)))
                return S_OK;
        }
    }
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT OutputPin::attemptConnection(InputPin* receiver, const MediaType& type) {
    HRESULT hr = CheckConnect(receiver);
    if (FAILED(hr))
        return hr;
    if (CheckMediaType(type) != S_OK) {
        BreakConnect();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Set before ReceiveConnection and CompleteConnect, because CompleteConnect reads m_receiver
    // through DecideAllocator.
    m_connected = receiver;
    m_receiver = receiver;
    hr = SetMediaType(type);
    if (SUCCEEDED(hr))
        hr = receiver->ReceiveConnection(this, type);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(receiver);
        if (FAILED(hr))
            receiver->Disconnect();
    }
    if (FAILED(hr)) {
        BreakConnect();
        m_connected = nullptr;
        m_receiver = nullptr;
        m_mt = MediaType{};
    }
    return hr;
}

HRESULT OutputPin::DecideAllocator(InputPin* receiver, MemAllocator** allocator) {
    ALLOCATOR_PROPERTIES props;
    receiver->GetAllocatorRequirements(&props); // E_NOTIMPL leaves the zeros
    // A zero alignment would fail SetProperties' power-of-two check; 1 places no constraint.
    if (props.cbAlign == 0)
        props.cbAlign = 1;
    RefPtr<MemAllocator> chosen;
    HRESULT hr = receiver->GetAllocator(chosen.put());
    if (FAILED(hr) || !chosen)
        return FAILED(hr) ? hr : VFW_E_NO_ALLOCATOR;
    // DecideBufferSize gets the chosen allocator and the receiver's requirements to settle the
    // buffer sizes.
    hr = DecideBufferSize(chosen.get(), &props);
    if (FAILED(hr))
        return hr;
    hr = receiver->NotifyAllocator(chosen.get(), false);
    if (FAILED(hr))
        return hr;
    *allocator = chosen.detach();
    return S_OK;
}

HRESULT OutputPin::CompleteConnect(BasePin*) {
    RefPtr<MemAllocator> allocator;
    const HRESULT hr = DecideAllocator(m_receiver, allocator.put());
    if (FAILED(hr))
        return hr;
    setAllocator(allocator);
    // Platform elements connect after the filter has paused, so commit at once then.
    if (!filterStopped())
        return allocator->Commit();
    return S_OK;
}

RefPtr<MemAllocator> OutputPin::Allocator() const {
    // A separate mutex lets GetDeliveryBuffer, Active and Inactive read the allocator without
    // taking the filter lock.
    std::lock_guard lock(m_allocatorMutex);
    return m_allocator;
}

void OutputPin::setAllocator(RefPtr<MemAllocator> allocator) {
    std::lock_guard lock(m_allocatorMutex);
    m_allocator = std::move(allocator);
}

HRESULT OutputPin::BreakConnect() {
    // Decommit wakes any thread blocked in GetBuffer before the pin drops the allocator.
    if (RefPtr<MemAllocator> allocator = Allocator())
        allocator->Decommit();
    setAllocator({});
    m_receiver = nullptr;
    return S_OK;
}

HRESULT OutputPin::Disconnect() {
    AutoLock lock(*m_lock);
    // Captured first because BasePin::Disconnect runs BreakConnect, which clears m_receiver.
    InputPin* receiver = m_receiver;
    const HRESULT hr = BasePin::Disconnect();
    if (receiver)
        receiver->Disconnect();
    return hr;
}

HRESULT OutputPin::Active() {
    RefPtr<MemAllocator> allocator = Allocator();
    return allocator ? allocator->Commit() : VFW_E_NO_ALLOCATOR;
}

HRESULT OutputPin::Inactive() {
    RefPtr<MemAllocator> allocator = Allocator();
    return allocator ? allocator->Decommit() : VFW_E_NO_ALLOCATOR;
}

HRESULT OutputPin::GetDeliveryBuffer(MediaSample** sample, REFERENCE_TIME* start,
                                     REFERENCE_TIME* stop, unsigned long flags) {
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    RefPtr<MemAllocator> allocator = Allocator();
    if (!allocator)
        return VFW_E_NOT_CONNECTED;
    // The wait ends when a sample comes back or Stop decommits the allocator.
    return allocator->GetBuffer(sample, start, stop, flags);
}

HRESULT OutputPin::Deliver(MediaSample* sample) {
    // Read once into a local so the check and the call use the same receiver.
    InputPin* receiver = m_receiver;
    if (!receiver)
        return VFW_E_NOT_CONNECTED;
    return receiver->Receive(sample);
}

HRESULT OutputPin::DeliverEndOfStream() {
    InputPin* receiver = m_receiver;
    return receiver ? receiver->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPin::DeliverBeginFlush() {
    InputPin* receiver = m_receiver;
    return receiver ? receiver->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPin::DeliverEndFlush() {
    InputPin* receiver = m_receiver;
    return receiver ? receiver->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    InputPin* receiver = m_receiver;
    return receiver ? receiver->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

// Copies count elements of elementSize bytes into successive samples of at most sampleBytes each,
// delivering them in order and reporting each one's size and result to the callback. Element size
// 4, count 10 and 16-byte samples give chunk 4, so samples of 16, 16 and 8 bytes. Delivery
// failures do not stop the loop; only a missing buffer or pointer ends it early.
ElementDelivery deliverElements(OutputPin& pin, const uint8_t* data, int32_t elementSize,
                                int32_t count, long sampleBytes,
                                const std::function<void(long bytes, HRESULT result)>& delivered) {
    if (elementSize <= 0 || count < 0 || (count > 0 && !data))
        return ElementDelivery::Refused;
    // A sample smaller than one element gives chunk 0, which is refused.
    const int64_t chunk = sampleBytes / elementSize; // elements per sample
    if (chunk <= 0)
        return ElementDelivery::Refused;
    int64_t remaining = count;
    while (remaining > 0) {
        const int64_t n = std::min(chunk, remaining);
        RefPtr<MediaSample> out;
        // Flags 0 make GetBuffer wait until a sample is free or the allocator is decommitted.
        if (FAILED(pin.GetDeliveryBuffer(out.put(), nullptr, nullptr, 0)) || !out)
            return ElementDelivery::NoBuffer;
        uint8_t* buffer = nullptr;
        out->GetPointer(&buffer);
        if (!buffer)
            return ElementDelivery::NoPointer;
        const long bytes = long(n * elementSize);
        std::memcpy(buffer, data, size_t(bytes));
        out->SetActualDataLength(bytes);
        out->SetSyncPoint(false);
        // Samples go out untimed and not marked as sync points.
        out->SetTime(nullptr, nullptr);
        const HRESULT hr = pin.Deliver(out.get());
        if (delivered)
            delivered(bytes, hr);
        data += bytes;
        remaining -= n;
    }
    return ElementDelivery::Delivered;
}

} // namespace filters
