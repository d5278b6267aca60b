#pragma once
// Result codes of the filter framework. The numeric values are those of the Windows headers, so
// that codes written in the design (and seen in traces) mean the same here. Success codes have
// the top bit clear; S_FALSE is a success that refuses a sample or request without error.
#include <cstdint>

namespace filters {

using HRESULT = int32_t;

constexpr HRESULT makeResult(uint32_t value) {
    return static_cast<HRESULT>(value);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT NOERROR = 0;
inline constexpr HRESULT S_FALSE = 1;

inline constexpr HRESULT E_NOTIMPL = makeResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = makeResult(0x80004002);
inline constexpr HRESULT E_POINTER = makeResult(0x80004003);
inline constexpr HRESULT E_ABORT = makeResult(0x80004004);
inline constexpr HRESULT E_FAIL = makeResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = makeResult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = makeResult(0x80070005);
inline constexpr HRESULT E_HANDLE = makeResult(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = makeResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = makeResult(0x80070057);

inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = makeResult(0x00040103);
inline constexpr HRESULT VFW_S_NO_STOP_TIME = makeResult(0x00040270);
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = makeResult(0x80040200);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = makeResult(0x80040204);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = makeResult(0x80040207);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = makeResult(0x80040208);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = makeResult(0x80040209);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = makeResult(0x8004020A);
inline constexpr HRESULT VFW_E_BUFFER_OVERFLOW = makeResult(0x8004020D);
inline constexpr HRESULT VFW_E_BADALIGN = makeResult(0x8004020E);
inline constexpr HRESULT VFW_E_ALREADY_COMMITTED = makeResult(0x8004020F);
inline constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = makeResult(0x80040210);
inline constexpr HRESULT VFW_E_NOT_COMMITTED = makeResult(0x80040211);
inline constexpr HRESULT VFW_E_SIZENOTSET = makeResult(0x80040212);
inline constexpr HRESULT VFW_E_NOT_STOPPED = makeResult(0x80040224);
inline constexpr HRESULT VFW_E_WRONG_STATE = makeResult(0x80040227);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = makeResult(0x8004022A);
inline constexpr HRESULT VFW_E_TIMEOUT = makeResult(0x8004022E);
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = makeResult(0x80040249);

constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

} // namespace filters
