/*
 * Drives the shared filter state machine: Stop, Pause and Run move between Stopped, Paused and
 * Running under the filter lock, calling Active or Inactive on each connected pin as the filter
 * leaves or enters Stopped. Pins are reached by index through GetPinCount and GetPin.
 */
#include "filters/BaseFilter.h"

#include "filters/Pins.h"

namespace filters {

BaseFilter::BaseFilter(std::string name, const CLSID& clsid, CritSec* lock)
    : m_lock(lock), m_name(std::move(name)), m_clsid(clsid) {}

BaseFilter::~BaseFilter() = default;

BasePin* BaseFilter::FindPin(const std::string& name) {
    for (int i = 0; i < GetPinCount(); ++i) {
        BasePin* pin = GetPin(i);
        if (pin && pin->Name() == name)
            return pin;
    }
    return nullptr;
}

HRESULT BaseFilter::Stop() {
    AutoLock lock(*m_lock);
    HRESULT result = S_OK;
    // Stop keeps going past failing pins, reports the first failure, and ends in Stopped either
    // way.
    if (m_state != FilterState::Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            BasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Inactive();
                if (FAILED(hr) && SUCCEEDED(result))
                    result = hr;
            }
        }
    }
    m_state = FilterState::Stopped;
    return result;
}

HRESULT BaseFilter::Pause() {
    AutoLock lock(*m_lock);
    // Only the move out of Stopped activates pins; the first failure aborts with the state
    // unchanged, and pins already activated stay active.
    if (m_state == FilterState::Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            BasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Active();
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_state = FilterState::Paused;
    return S_OK;
}

HRESULT BaseFilter::Run(REFERENCE_TIME start) {
    AutoLock lock(*m_lock);
    m_start = start;
    if (m_state == FilterState::Stopped) {
        // Pause locks m_lock again on the same thread while Run already holds it.
        const HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    m_state = FilterState::Running;
    return S_OK;
}

// The base filter answers no interface and clears the out pointer.
HRESULT BaseFilter::QueryInterface(const IID&, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT BaseFilter::GetPages(std::vector<CLSID>*) {
    return E_NOTIMPL;
}

} // namespace filters
