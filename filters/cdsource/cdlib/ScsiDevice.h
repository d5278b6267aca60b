#pragma once
// One CD drive as the pass-through emulation reaches it: a SCSI target that takes CDBs. The
// Linux SG_IO transport and the disc-image drive both implement it.
#include <array>
#include <cstdint>

namespace cdlib {

enum class DataDirection { None, In, Out, Unspecified };

enum class IoResult {
    Ok,
    MediaChanged,  // the drive reported a new medium; the caller probes again and retries once
    InvalidHandle, // the device is not open (any more); the caller probes again and retries once
    Failed,        // the command failed; final
};

struct ScsiAddress {
    uint8_t port = 0; // host adapter number
    uint8_t target = 0;
    uint8_t lun = 0;
};

class ScsiDevice {
public:
    virtual ~ScsiDevice() = default;
    // Opens the device, keeps its first 36 INQUIRY bytes and its address, and closes it again.
    virtual bool probe() = 0;
    virtual const std::array<uint8_t, 36>& inquiry() const = 0;
    virtual ScsiAddress address() const = 0;
    virtual bool open() = 0; // idempotent
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Sends one command; `length` bytes of `data` go in the given direction.
    virtual IoResult execute(const uint8_t* cdb, int cdbLength, DataDirection direction,
                             uint8_t* data, uint32_t length, unsigned timeoutSeconds) = 0;
};

} // namespace cdlib
