/*
 * Implements a filter with one input and one output whose pins forward negotiation and streaming
 * calls to hooks on the owning TransformFilter, which subclasses override. The input pin checks a
 * type with CheckInputType and, once the output is connected, with CheckTransform. The output pin
 * accepts only what CheckTransform allows against the input's current type, so the input must be
 * connected first. Receive takes a buffer from the output's allocator, copies the input's times
 * and flags into it, calls Transform and delivers the result. StartStreaming and StopStreaming are
 * kept paired through m_streaming, which is changed only while holding both m_csFilter and
 * m_csReceive.
 */
#include "filters/TransformFilter.h"

namespace filters {

// ---- TransformInputPin ----

TransformInputPin::TransformInputPin(TransformFilter* filter, CritSec* lock, std::string name)
    : InputPin(filter, lock, std::move(name)), m_transform(filter) {}

// A success code other than S_OK, such as S_FALSE, becomes VFW_E_TYPE_NOT_ACCEPTED, and failure
// codes pass through unchanged. While the output is connected, a new input type must also convert
// to the output's current type.
HRESULT TransformInputPin::CheckMediaType(const MediaType& type) {
    HRESULT hr = m_transform->CheckInputType(&type);
    if (hr != S_OK)
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    TransformOutputPin* out = m_transform->Output();
    if (out->IsConnected()) {
        hr = m_transform->CheckTransform(&type, &out->CurrentMediaType());
        if (hr != S_OK)
            return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

// Unlike CheckMediaType, this checks the input type alone and ignores any connected output type.
HRESULT TransformInputPin::QueryAccept(const MediaType& type) {
    const HRESULT hr = m_transform->CheckInputType(&type);
    return hr == S_OK ? S_OK : (FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED);
}

// The base pin records the type first, and the filter's hook sees it only if that step succeeded.
HRESULT TransformInputPin::SetMediaType(const MediaType& type) {
    const HRESULT hr = InputPin::SetMediaType(type);
    return FAILED(hr) ? hr : m_transform->SetMediaType(PinDirection::Input, &type);
}

HRESULT TransformInputPin::CheckConnect(BasePin* peer) {
    const HRESULT hr = m_transform->CheckConnect(PinDirection::Input, peer);
    return FAILED(hr) ? hr : InputPin::CheckConnect(peer);
}

HRESULT TransformInputPin::CompleteConnect(BasePin* peer) {
    const HRESULT hr = m_transform->CompleteConnect(PinDirection::Input, peer);
    return FAILED(hr) ? hr : InputPin::CompleteConnect(peer);
}

// The filter's hook runs first, and it may disconnect the output before the base pin drops this
// connection.
HRESULT TransformInputPin::BreakConnect() {
    m_transform->BreakConnect(PinDirection::Input);
    return InputPin::BreakConnect();
}

// Receive runs under m_csReceive, which the start and stop paths also take. As a result,
// StartStreaming and StopStreaming never overlap a Transform.
HRESULT TransformInputPin::Receive(MediaSample* sample) {
    AutoLock lock(m_transform->m_csReceive);
    return m_transform->Receive(sample);
}

// Any base result other than exactly S_OK is returned without passing end of stream downstream,
// and this includes success codes.
HRESULT TransformInputPin::EndOfStream() {
    AutoLock lock(m_transform->m_csReceive);
    const HRESULT hr = InputPin::EndOfStream();
    return hr != S_OK ? hr : m_transform->EndOfStream();
}

HRESULT TransformInputPin::BeginFlush() {
    // Not under the receive lock: flushing must reach a Receive that waits downstream.
    const HRESULT hr = InputPin::BeginFlush();
    return FAILED(hr) ? hr : m_transform->BeginFlush();
}

// Downstream is told first, then the base pin leaves its flushing state. The base pin's result is
// ignored.
HRESULT TransformInputPin::EndFlush() {
    AutoLock lock(m_transform->m_csReceive);
    const HRESULT hr = m_transform->EndFlush();
    InputPin::EndFlush();
    return hr;
}

// The base pin's result is ignored, and only the downstream delivery's result is returned.
HRESULT TransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    InputPin::NewSegment(start, stop, rate);
    return m_transform->NewSegment(start, stop, rate);
}

// ---- TransformOutputPin ----

TransformOutputPin::TransformOutputPin(TransformFilter* filter, CritSec* lock, std::string name)
    : OutputPin(filter, lock, std::move(name)), m_transform(filter) {}

// Output types are judged against the input's type, so there is nothing to compare with until the
// input is connected.
HRESULT TransformOutputPin::CheckMediaType(const MediaType& type) {
    TransformInputPin* in = m_transform->Input();
    if (!in->IsConnected())
        return E_INVALIDARG;
    const HRESULT hr = m_transform->CheckTransform(&in->CurrentMediaType(), &type);
    if (hr != S_OK)
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

// Without an input type, the output offers an empty list, so connecting the output first fails to
// find a type.
HRESULT TransformOutputPin::GetMediaType(int position, MediaType* type) {
    if (!m_transform->Input()->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    return m_transform->GetMediaType(position, type);
}

HRESULT TransformOutputPin::SetMediaType(const MediaType& type) {
    const HRESULT hr = OutputPin::SetMediaType(type);
    return FAILED(hr) ? hr : m_transform->SetMediaType(PinDirection::Output, &type);
}

HRESULT TransformOutputPin::CheckConnect(BasePin* peer) {
    if (!m_transform->Input()->IsConnected())
        return E_UNEXPECTED;
    const HRESULT hr = m_transform->CheckConnect(PinDirection::Output, peer);
    return FAILED(hr) ? hr : OutputPin::CheckConnect(peer);
}

// Unlike the input pin, the base completes first. The filter's hook, which may start streaming,
// therefore runs only on a connection the base accepted.
HRESULT TransformOutputPin::CompleteConnect(BasePin* peer) {
    HRESULT hr = OutputPin::CompleteConnect(peer);
    if (FAILED(hr))
        return hr;
    return m_transform->CompleteConnect(PinDirection::Output, peer);
}

HRESULT TransformOutputPin::BreakConnect() {
    m_transform->BreakConnect(PinDirection::Output);
    return OutputPin::BreakConnect();
}

HRESULT TransformOutputPin::DecideBufferSize(MemAllocator* allocator,
                                             ALLOCATOR_PROPERTIES* request) {
    return m_transform->DecideBufferSize(allocator, request);
}

// ---- TransformFilter ----

TransformFilter::TransformFilter(std::string name, const CLSID& clsid, std::string inputPin,
                                 std::string outputPin)
    : BaseFilter(std::move(name), clsid, &m_csFilter),
      m_pInput(std::make_unique<TransformInputPin>(this, &m_csFilter, std::move(inputPin))),
      m_pOutput(std::make_unique<TransformOutputPin>(this, &m_csFilter, std::move(outputPin))) {}

TransformFilter::~TransformFilter() = default;

BasePin* TransformFilter::GetPin(int index) {
    switch (index) {
    case 0:
        return m_pInput.get();
    case 1:
        return m_pOutput.get();
    default:
        return nullptr;
    }
}

// This default fails for every sample, so Receive is usable only in a subclass that overrides
// Transform.
HRESULT TransformFilter::Transform(MediaSample*, MediaSample*) {
    return E_UNEXPECTED;
}

// GetDeliveryBuffer may wait until the downstream allocator has a free sample. For times, S_OK
// copies start and stop, and VFW_S_NO_STOP_TIME copies only the start, so the start 400000 stays
// without a stop downstream. Any other result leaves the output untimed. The caller receives the
// reference that detach gives up.
HRESULT TransformFilter::InitializeOutputSample(MediaSample* in, MediaSample** out) {
    RefPtr<MediaSample> sample;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(sample.put(), nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    hr = in->GetTime(&start, &stop);
    if (hr == S_OK)
        sample->SetTime(&start, &stop);
    else if (hr == VFW_S_NO_STOP_TIME)
        sample->SetTime(&start, nullptr);
    sample->SetSyncPoint(in->IsSyncPoint() == S_OK);
    sample->SetPreroll(in->IsPreroll() == S_OK);
    sample->SetDiscontinuity(in->IsDiscontinuity() == S_OK);
    *out = sample.detach();
    return S_OK;
}

// The base check refuses a stopped filter with VFW_E_WRONG_STATE and a flushing one with S_FALSE,
// and either result is returned before any work. On every path, out drops its reference on return.
HRESULT TransformFilter::Receive(MediaSample* sample) {
    HRESULT hr = m_pInput->baseReceive(sample);
    if (hr != S_OK)
        return hr;
    if (!m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    RefPtr<MediaSample> out;
    hr = InitializeOutputSample(sample, out.put());
    if (FAILED(hr))
        return hr;
    hr = Transform(sample, out.get());
    if (FAILED(hr))
        return hr;
    if (hr == S_FALSE)
        return S_OK; // dropped; `out` goes back to the allocator
    return m_pOutput->Deliver(out.get());
}

HRESULT TransformFilter::StartStreaming() {
    return S_OK;
}

HRESULT TransformFilter::StopStreaming() {
    return S_OK;
}

// With nothing connected downstream, end of stream, flush and segment calls succeed without doing
// anything.
HRESULT TransformFilter::EndOfStream() {
    return m_pOutput->IsConnected() ? m_pOutput->DeliverEndOfStream() : S_OK;
}

HRESULT TransformFilter::BeginFlush() {
    return m_pOutput->IsConnected() ? m_pOutput->DeliverBeginFlush() : S_OK;
}

HRESULT TransformFilter::EndFlush() {
    return m_pOutput->IsConnected() ? m_pOutput->DeliverEndFlush() : S_OK;
}

HRESULT TransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return m_pOutput->IsConnected() ? m_pOutput->DeliverNewSegment(start, stop, rate) : S_OK;
}

HRESULT TransformFilter::SetMediaType(PinDirection, const MediaType*) {
    return S_OK;
}

HRESULT TransformFilter::CheckConnect(PinDirection, BasePin*) {
    return S_OK;
}

// Completing the output connection while paused or running starts streaming immediately.
HRESULT TransformFilter::CompleteConnect(PinDirection direction, BasePin*) {
    if (direction == PinDirection::Output)
        return startStreamingIfReady();
    return S_OK;
}

// Breaking either connection stops streaming first.
HRESULT TransformFilter::BreakConnect(PinDirection direction) {
    stopStreamingIfStarted();
    // A new input type can invalidate the output connection made for the old one.
    if (direction == PinDirection::Input && m_pOutput->IsConnected())
        m_pOutput->Disconnect();
    return S_OK;
}

// Locks are taken in the same order as in stopStreamingIfStarted, m_csFilter and then m_csReceive.
// If StartStreaming fails, m_streaming stays false, so a later call tries again.
HRESULT TransformFilter::startStreamingIfReady() {
    AutoLock lock(m_csFilter);
    if (m_state == FilterState::Stopped || !m_pInput->IsConnected() || !m_pOutput->IsConnected())
        return S_OK;
    AutoLock receive(m_csReceive);
    if (m_streaming)
        return S_OK;
    const HRESULT hr = StartStreaming();
    m_streaming = SUCCEEDED(hr);
    return hr;
}

// m_streaming is cleared before StopStreaming runs, so the filter counts as stopped even if
// StopStreaming fails.
HRESULT TransformFilter::stopStreamingIfStarted() {
    AutoLock lock(m_csFilter);
    AutoLock receive(m_csReceive);
    if (!m_streaming)
        return S_OK;
    m_streaming = false;
    return StopStreaming();
}

// Streaming starts only on the step out of Stopped, so going from Run back to Pause does not call
// StartStreaming again. If starting fails, the base filter is stopped again so its state does not
// claim to be paused.
HRESULT TransformFilter::Pause() {
    AutoLock lock(m_csFilter);
    const bool wasStopped = m_state == FilterState::Stopped;
    HRESULT hr = BaseFilter::Pause();
    if (FAILED(hr) || !wasStopped)
        return hr;
    hr = startStreamingIfReady();
    if (FAILED(hr))
        BaseFilter::Stop();
    return hr;
}

// Stopping twice is harmless, because the second call returns at once without calling
// StopStreaming. An error from stopping the stream is reported in preference to the base Stop's
// result.
HRESULT TransformFilter::Stop() {
    AutoLock lock(m_csFilter);
    if (m_state == FilterState::Stopped)
        return S_OK;
    // The output allocator first: a Receive waiting for a delivery buffer must return before
    // the receive lock can be had.
    m_pInput->Inactive();
    if (m_pOutput->IsConnected())
        m_pOutput->Inactive();
    AutoLock receive(m_csReceive);
    const HRESULT hr = stopStreamingIfStarted();
    const HRESULT base = BaseFilter::Stop();
    return FAILED(hr) ? hr : base;
}

} // namespace filters
