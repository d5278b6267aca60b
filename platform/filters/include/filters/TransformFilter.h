#pragma once
// A filter with one input pin ("XForm In") and one output pin ("XForm Out"), or names of its own,
// that turns each input sample into at most one output sample. A module derives from it and
// supplies the hooks CheckInputType, GetMediaType, CheckTransform, DecideBufferSize and Transform.
//
// Locks: the state lock (m_csFilter) guards connection and state changes; the receive lock
// (m_csReceive) is held for the whole of Receive and by Stop, so Stop returns only after a
// Receive in progress has finished. Order: state lock before receive lock, never the reverse.
#include "filters/Pins.h"

#include <memory>

namespace filters {

class TransformFilter;

class TransformInputPin : public InputPin {
public:
    TransformInputPin(TransformFilter* filter, CritSec* lock, std::string name);
    HRESULT CheckMediaType(const MediaType& type) override; // CheckInputType, then CheckTransform
    // CheckInputType only: a new input type reconnects the output (BreakConnect), which then
    // offers the types that follow from it.
    HRESULT QueryAccept(const MediaType& type) override;
    HRESULT SetMediaType(const MediaType& type) override;
    HRESULT CheckConnect(BasePin* peer) override;
    HRESULT CompleteConnect(BasePin* peer) override;
    HRESULT BreakConnect() override;
    HRESULT Receive(MediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT baseReceive(MediaSample* sample) { return InputPin::Receive(sample); }

private:
    TransformFilter* m_transform;
};

class TransformOutputPin : public OutputPin {
public:
    TransformOutputPin(TransformFilter* filter, CritSec* lock, std::string name);
    HRESULT CheckMediaType(const MediaType& type) override; // needs the input connected
    HRESULT GetMediaType(int position, MediaType* type) override;
    HRESULT SetMediaType(const MediaType& type) override;
    HRESULT CheckConnect(BasePin* peer) override;
    HRESULT CompleteConnect(BasePin* peer) override;
    HRESULT BreakConnect() override;
    HRESULT DecideBufferSize(MemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

private:
    TransformFilter* m_transform;
};

class TransformFilter : public BaseFilter {
public:
    TransformFilter(std::string name, const CLSID& clsid, std::string inputPin = "XForm In",
                    std::string outputPin = "XForm Out");
    ~TransformFilter() override;

    int GetPinCount() override { return 2; }
    BasePin* GetPin(int index) override;
    TransformInputPin* Input() const { return m_pInput.get(); }
    TransformOutputPin* Output() const { return m_pOutput.get(); }

    // ---- the hooks ----
    // S_OK accepts the input type; anything else refuses it.
    virtual HRESULT CheckInputType(const MediaType* in) = 0;
    // The output types offered for the connected input: S_OK, VFW_S_NO_MORE_ITEMS past the
    // last, E_INVALIDARG below 0.
    virtual HRESULT GetMediaType(int position, MediaType* type) = 0;
    // S_OK when `in` can be transformed to `out`.
    virtual HRESULT CheckTransform(const MediaType* in, const MediaType* out) = 0;
    virtual HRESULT DecideBufferSize(MemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    // Fills `out` from `in`; `out` arrives with the input's times and flags and its full size as
    // actual length. S_FALSE drops the output sample without error. The default fails, for
    // filters that override Receive instead.
    virtual HRESULT Transform(MediaSample* in, MediaSample* out);

    // ---- streaming; overrides call the base ----
    virtual HRESULT Receive(MediaSample* sample); // under the receive lock
    // Called under the receive lock when the filter starts to stream with both pins connected,
    // and when it stops (or a pin disconnects) after having started.
    virtual HRESULT StartStreaming();
    virtual HRESULT StopStreaming();
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // ---- connection; overrides call the base ----
    virtual HRESULT SetMediaType(PinDirection direction, const MediaType* type);
    virtual HRESULT CheckConnect(PinDirection direction, BasePin* peer);
    virtual HRESULT CompleteConnect(PinDirection direction, BasePin* peer);
    virtual HRESULT BreakConnect(PinDirection direction);

    HRESULT Stop() override;
    HRESULT Pause() override;

protected:
    friend class TransformInputPin;
    // A delivery buffer with the input's times and flags copied.
    HRESULT InitializeOutputSample(MediaSample* in, MediaSample** out);
    // Starts streaming when the filter is active and both pins are connected.
    HRESULT startStreamingIfReady();
    HRESULT stopStreamingIfStarted();

    CritSec m_csFilter;  // the state lock
    CritSec m_csReceive; // held for the whole of Receive
    std::unique_ptr<TransformInputPin> m_pInput;
    std::unique_ptr<TransformOutputPin> m_pOutput;
    bool m_streaming = false; // StartStreaming succeeded; guarded by m_csReceive
};

} // namespace filters
