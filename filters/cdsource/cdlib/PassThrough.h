#pragma once
// The ASPI calls emulated over a table of probed drives (SG_IO devices and image drives).
#include "Aspi.h"
#include "ScsiDevice.h"

#include <memory>
#include <mutex>
#include <vector>

namespace cdlib {

class PassThrough {
public:
    // Probes every device and keeps those that answer; `devices` may be empty.
    void probeAll(std::vector<std::unique_ptr<ScsiDevice>> devices);
    bool empty() const { return m_drives.empty(); }
    void closeAll();

    uint32_t supportInfo();   // status << 8 | adapter count
    uint32_t send(void* srb); // the completion status; never pending

    bool openDevice(uint8_t adapter, uint8_t target, uint8_t lun);

private:
    ScsiDevice* find(uint8_t adapter, uint8_t target, uint8_t lun);
    uint8_t execute(SrbExecScsiCmd* srb);

    std::mutex m_mutex; // the table; the devices serialise their own commands
    std::vector<std::unique_ptr<ScsiDevice>> m_drives;
};

} // namespace cdlib
