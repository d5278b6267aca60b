#pragma once
// The dropped-frame counters a capture source offers (asked for through QueryInterface or the
// graph site).
#include "filters/Guid.h"
#include "filters/Result.h"

namespace filters {

inline constexpr IID IID_IAMDroppedFrames{
    0xC6E13344, 0x30AC, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};

class IAMDroppedFrames {
public:
    virtual ~IAMDroppedFrames() = default;
    virtual HRESULT GetNumDropped(long* dropped) = 0;
    virtual HRESULT GetNumNotDropped(long* notDropped) = 0;
    // Frame numbers of up to `size` dropped frames, newest last; *copied is how many were
    // written.
    virtual HRESULT GetDroppedInfo(long size, long* frames, long* copied) = 0;
};

} // namespace filters
