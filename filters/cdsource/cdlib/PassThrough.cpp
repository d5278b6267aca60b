/*
 * Keeps the table of drives that answered their probe and answers emulated ASPI requests against
 * it: host-adapter inquiry, device type and SCSI command execution, each addressed by adapter,
 * target and lun. send dispatches on the command code, writes the status into the request and
 * returns that same status, so each request it handles completes before it returns. A command
 * whose drive reports a media change or a lost handle is retried once after the drive is probed
 * and reopened. m_mutex guards the table in every public method.
 */
#include "PassThrough.h"

#include "Cdb.h"
#include "SgDevice.h"

#include <cstring>

namespace cdlib {

// Replaces the whole table. Devices that fail their probe stay in `devices` and are destroyed when
// it goes out of scope.
void PassThrough::probeAll(std::vector<std::unique_ptr<ScsiDevice>> devices) {
    std::lock_guard lock(m_mutex);
    m_drives.clear();
    for (auto& device : devices)
        if (device->probe())
            m_drives.push_back(std::move(device));
}

void PassThrough::closeAll() {
    std::lock_guard lock(m_mutex);
    for (auto& drive : m_drives)
        drive->close();
    m_drives.clear();
}

// Linear search with m_mutex held by the caller; when two drives share an address, the one earlier
// in the table wins.
ScsiDevice* PassThrough::find(uint8_t adapter, uint8_t target, uint8_t lun) {
    for (auto& drive : m_drives) {
        const ScsiAddress a = drive->address();
        if (a.port == adapter && a.target == target && a.lun == lun)
            return drive.get();
    }
    return nullptr;
}

// The low byte is the highest port plus one, so drives on ports 0 and 2 report 3 adapters.
uint32_t PassThrough::supportInfo() {
    std::lock_guard lock(m_mutex);
    if (m_drives.empty())
        return uint32_t(SS_NO_ADAPTERS) << 8;
    // Ports without a drive below the highest count too.
    int highest = 0;
    for (auto& drive : m_drives)
        highest = std::max<int>(highest, drive->address().port);
    return uint32_t(SS_COMP) << 8 | uint32_t(highest + 1);
}

bool PassThrough::openDevice(uint8_t adapter, uint8_t target, uint8_t lun) {
    std::lock_guard lock(m_mutex);
    ScsiDevice* drive = find(adapter, target, lun);
    return drive && drive->open();
}

uint32_t PassThrough::send(void* request) {
    auto* header = static_cast<SrbHeader*>(request);
    std::unique_lock lock(m_mutex);
    switch (header->command) {
    case SC_HA_INQUIRY: {
        auto* srb = static_cast<SrbHaInquiry*>(request);
        // The lock is released first because supportInfo takes m_mutex itself and std::mutex is
        // not recursive.
        const uint32_t info = (lock.unlock(), supportInfo());
        const uint32_t count = info & 0xFF;
        // Valid adapter numbers run from 0 to count - 1.
        if (srb->header.adapter >= count) {
            srb->header.status = SS_INVALID_HA;
        } else {
            srb->adapterCount = uint8_t(count);
            srb->unique[3] = 8;
            srb->header.status = SS_COMP;
        }
        return srb->header.status;
    }
    case SC_GET_DEV_TYPE: {
        auto* srb = static_cast<SrbGetDeviceType*>(request);
        const bool found = find(srb->header.adapter, srb->target, srb->lun) != nullptr;
        // Every drive in the table is reported as a CD-ROM, whatever its INQUIRY data says.
        srb->deviceType = found ? DTYPE_CDROM : DTYPE_UNKNOWN;
        srb->header.status = found ? SS_COMP : SS_NO_DEVICE;
        return srb->header.status;
    }
    case SC_EXEC_SCSI_CMD: {
        auto* srb = static_cast<SrbExecScsiCmd*>(request);
        srb->header.status = execute(srb);
        // postProc is signalled only after the status has been written.
        if (srb->postProc)
            srb->postProc->signal();
        return srb->header.status;
    }
    default:
        header->status = SS_ERR;
        return SS_ERR;
    }
}

// Called with m_mutex held.
uint8_t PassThrough::execute(SrbExecScsiCmd* srb) {
    ScsiDevice* drive = find(srb->header.adapter, srb->target, srb->lun);
    if (!drive)
        return SS_NO_DEVICE;
    // Opcode 0x12 is INQUIRY. It is answered from the bytes kept by probe, cut to dataLength,
    // without opening the drive.
    if (srb->cdb[0] == 0x12) {
        // The probe's answer: the drive is not asked again.
        if (srb->dataBuffer)
            std::memcpy(srb->dataBuffer, drive->inquiry().data(),
                        std::min<size_t>(srb->dataLength, drive->inquiry().size()));
        return SS_COMP;
    }
    const DataDirection direction = directionOfFlags(srb->header.flags);
    constexpr unsigned kTimeoutSeconds = 5;
    // The result of open is not checked here; an SgDevice left closed returns InvalidHandle below,
    // which leads into the retry.
    if (!drive->isOpen())
        drive->open();
    IoResult result = drive->execute(srb->cdb, srb->cdbLength, direction, srb->dataBuffer,
                                     srb->dataLength, kTimeoutSeconds);
    // Only one retry. On MediaChanged the old handle is closed first so that open makes a new one,
    // and probe refreshes the kept INQUIRY bytes and address before the command is repeated.
    if (result == IoResult::MediaChanged || result == IoResult::InvalidHandle) {
        if (result == IoResult::MediaChanged)
            drive->close();
        drive->probe();
        drive->open();
        result = drive->execute(srb->cdb, srb->cdbLength, direction, srb->dataBuffer,
                                srb->dataLength, kTimeoutSeconds);
    }
    // Every other result, including a second MediaChanged, becomes SS_ERR.
    return result == IoResult::Ok ? SS_COMP : SS_ERR;
}

} // namespace cdlib
