#pragma once
// ASPI request blocks as the library builds them, and the two ASPI calls it needs. The fields
// keep the ASPI order; pointers are native.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace cdlib {

inline constexpr uint8_t SC_HA_INQUIRY = 0;
inline constexpr uint8_t SC_GET_DEV_TYPE = 1;
inline constexpr uint8_t SC_EXEC_SCSI_CMD = 2;
inline constexpr uint8_t SS_PENDING = 0;
inline constexpr uint8_t SS_COMP = 1;
inline constexpr uint8_t SS_ERR = 4;
inline constexpr uint8_t SS_INVALID_HA = 0x81;
inline constexpr uint8_t SS_NO_DEVICE = 0x82;
inline constexpr uint8_t SS_NO_ADAPTERS = 0xE8;
inline constexpr uint8_t DTYPE_CDROM = 5;
inline constexpr uint8_t DTYPE_UNKNOWN = 31;

// A manual-reset event the transport sets when a pending request completes.
struct CompletionEvent {
    std::mutex mutex;
    std::condition_variable changed;
    bool set = false;
    void signal() {
        std::lock_guard lock(mutex);
        set = true;
        changed.notify_all();
    }
};

struct SrbHeader {
    uint8_t command = 0;
    uint8_t status = 0;
    uint8_t adapter = 0;
    uint8_t flags = 0;
    uint32_t reserved = 0;
};

struct SrbHaInquiry {
    SrbHeader header;
    uint8_t adapterCount = 0;
    uint8_t scsiId = 0;
    char managerId[16] = {};
    char identifier[16] = {};
    uint8_t unique[16] = {}; // unique[3]: targets on the adapter, 0 meaning 8
};

struct SrbGetDeviceType {
    SrbHeader header;
    uint8_t target = 0;
    uint8_t lun = 0;
    uint8_t deviceType = 0;
};

struct SrbExecScsiCmd {
    SrbHeader header;
    uint8_t target = 0;
    uint8_t lun = 0;
    uint32_t dataLength = 0;
    uint8_t* dataBuffer = nullptr;
    uint8_t senseLength = 14;
    uint8_t cdbLength = 0;
    CompletionEvent* postProc = nullptr;
    uint8_t cdb[16] = {};
    uint8_t sense[16] = {};
};

using GetSupportInfoFn = uint32_t (*)();
using SendCommandFn = uint32_t (*)(void* srb);

} // namespace cdlib
