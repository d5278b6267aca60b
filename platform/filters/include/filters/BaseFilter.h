#pragma once
// A filter: pins, a state (Stopped, Paused, Running) guarded by the filter's state lock, and the
// hooks a module overrides. Filters are owned by their host (a unique_ptr); only samples and
// allocators are reference counted.
#include "filters/FormatBlocks.h"
#include "filters/Guid.h"
#include "filters/Result.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace filters {

class BasePin;
class BaseFilter;

// The platform's critical section: recursive, since filters re-enter their locks on one thread.
using CritSec = std::recursive_mutex;
using AutoLock = std::lock_guard<std::recursive_mutex>;

enum class FilterState { Stopped, Paused, Running };

// The graph a filter is part of, as its host offers it; null outside a graph.
class GraphSite {
public:
    virtual ~GraphSite() = default;
    // Asks the other filters of the graph, in graph order, for the private interface `iid`:
    // S_OK with the first answer, E_NOINTERFACE when none has it. The object stays valid while
    // the asking filter lives.
    virtual HRESULT FindFilterInterface(const BaseFilter* asking, const IID& iid,
                                        void** object) = 0;
    // True when a stream is on its way to the input pin: something upstream is linked to it,
    // though no type may have been agreed yet (the host connects pins when the first type
    // arrives).
    virtual bool HasUpstream(const BasePin* input) { return false; }
    // A stream the filter cannot go on with (wrong data on a pin, ...): the host stops the
    // graph with an error carrying `text`. Any thread.
    virtual void ReportError(HRESULT hr, const std::string& text) {}
};

class BaseFilter {
public:
    BaseFilter(std::string name, const CLSID& clsid, CritSec* lock);
    virtual ~BaseFilter();
    BaseFilter(const BaseFilter&) = delete;
    BaseFilter& operator=(const BaseFilter&) = delete;

    const std::string& Name() const { return m_name; }
    const CLSID& ClassId() const { return m_clsid; }
    CritSec* StateLock() const { return m_lock; }

    virtual int GetPinCount() = 0;
    virtual BasePin* GetPin(int index) = 0; // null outside 0..GetPinCount()-1
    BasePin* FindPin(const std::string& name);

    // Stopped → Paused activates every connected pin (allocators commit), Paused → Stopped
    // deactivates them. Run from Stopped pauses first. Overrides call the base.
    virtual HRESULT Stop();
    virtual HRESULT Pause();
    virtual HRESULT Run(REFERENCE_TIME start);
    // Read without the state lock, so streaming threads may ask while holding their own locks.
    FilterState GetState() const { return m_state.load(); }

    // Private interfaces: S_OK and the interface pointer, or E_NOINTERFACE.
    virtual HRESULT QueryInterface(const IID& iid, void** object);
    // The class ids of the filter's property pages; E_NOTIMPL when it has none.
    virtual HRESULT GetPages(std::vector<CLSID>* pages);

    // Set by the host before the first state change; not owned.
    void SetGraphSite(GraphSite* site) { m_site = site; }
    GraphSite* Site() const { return m_site; }

protected:
    CritSec* m_lock;                                        // the state lock; not owned
    std::atomic<FilterState> m_state{FilterState::Stopped}; // written under the state lock
    REFERENCE_TIME m_start = 0;                             // stream time of Run, 100-ns units

private:
    std::string m_name;
    CLSID m_clsid;
    GraphSite* m_site = nullptr;
};

// The body of a class factory: the filter that `make(&hr)` returns, or null with *result set
// when hr says it failed or making it threw (E_OUTOFMEMORY for memory, E_FAIL otherwise).
template <class Make> std::unique_ptr<BaseFilter> createFilter(HRESULT* result, Make make) {
    HRESULT hr = S_OK;
    std::unique_ptr<BaseFilter> filter;
    try {
        filter.reset(make(&hr));
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
        hr = E_FAIL;
    }
    if (result)
        *result = hr;
    if (FAILED(hr))
        return nullptr;
    return filter;
}

} // namespace filters
