/*
 * Sends CDBs to a Linux SCSI generic node through the SG_IO ioctl. buildSgIoHeader turns one
 * command into the kernel's request header and chooses the transfer direction. probe uses a
 * temporary descriptor to fetch INQUIRY data and the SCSI address, while open keeps a descriptor
 * for execute. execute maps the ioctl result and the sense data onto IoResult, so the pass-through
 * layer can tell a media change or a lost handle from a plain failure.
 */
#include "SgDevice.h"

#include "Cdb.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <scsi/scsi.h>
#include <scsi/scsi_ioctl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace cdlib {

// The IN bit is tested first, so flags with both bits set give In.
DataDirection directionOfFlags(uint8_t flags) {
    if (flags & SRB_DIR_IN)
        return DataDirection::In;
    if (flags & SRB_DIR_OUT)
        return DataDirection::Out;
    return DataDirection::Unspecified;
}

sg_io_hdr_t buildSgIoHeader(const uint8_t* cdb, int cdbLength, DataDirection direction,
                            uint8_t* data, uint32_t length, unsigned timeoutSeconds, uint8_t* sense,
                            int senseLength) {
    sg_io_hdr_t h{};
    h.interface_id = 'S';
    h.cmdp = const_cast<uint8_t*>(cdb);
    h.cmd_len = uint8_t(cdbLength);
    h.dxferp = data;
    // A null buffer means no transfer, whatever `length` says.
    h.dxfer_len = data ? length : 0;
    if (direction == DataDirection::Unspecified && h.dxfer_len > 0)
        direction = cdb[0] == 0x15 || cdb[0] == 0x55 ? DataDirection::Out : DataDirection::In;
    switch (direction) {
    case DataDirection::In:
        // A stated direction with nothing to transfer still becomes SG_DXFER_NONE.
        h.dxfer_direction = h.dxfer_len ? SG_DXFER_FROM_DEV : SG_DXFER_NONE;
        break;
    case DataDirection::Out:
        h.dxfer_direction = h.dxfer_len ? SG_DXFER_TO_DEV : SG_DXFER_NONE;
        break;
    default:
        h.dxfer_direction = SG_DXFER_NONE;
        break;
    }
    h.sbp = sense;
    h.mx_sb_len = uint8_t(senseLength);
    h.timeout = timeoutSeconds * 1000; // milliseconds
    return h;
}

bool senseSaysMediaChanged(const sg_io_hdr_t& h) {
    if (h.sb_len_wr < 14 || !h.sbp)
        return false;
    // Fixed-format sense is read through byte 13: sense key 6 (UNIT ATTENTION) in the low nibble
    // of byte 2 and additional sense code 0x28 in byte 12.
    return (h.sbp[2] & 0x0F) == 0x06 && h.sbp[12] == 0x28;
}

SgDevice::SgDevice(std::string path) : m_path(std::move(path)) {}

SgDevice::~SgDevice() {
    close();
}

int SgDevice::openNode() const {
    // Read and write as the pass-through needs; read-only when write is refused.
    int fd = ::open(m_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return fd;
}

bool SgDevice::probe() {
    const int fd = openNode();
    if (fd < 0)
        return false;
    const std::vector<uint8_t> cdb = inquiryCdb();
    uint8_t answer[100] = {};
    uint8_t sense[32] = {};
    sg_io_hdr_t h = buildSgIoHeader(cdb.data(), int(cdb.size()), DataDirection::In, answer,
                                    sizeof answer, 2, sense, sizeof sense);
    // Success needs both the ioctl and the command itself; a CHECK CONDITION shows only in h.info.
    bool ok = ::ioctl(fd, SG_IO, &h) == 0 && (h.info & SG_INFO_OK_MASK) == SG_INFO_OK;
    if (ok) {
        // Only the first 36 of up to 100 returned bytes are kept.
        std::memcpy(m_inquiry.data(), answer, m_inquiry.size());
        // host_no << 24 | channel << 16 | lun << 8 | id
        uint32_t idlun[2] = {};
        // If the address query fails, the previous address stays, which is all zeros on a new
        // object.
        if (::ioctl(fd, SCSI_IOCTL_GET_IDLUN, idlun) == 0) {
            m_address.port = uint8_t(idlun[0] >> 24);
            m_address.target = uint8_t(idlun[0]);
            m_address.lun = uint8_t(idlun[0] >> 8);
        }
    }
    ::close(fd);
    return ok;
}

bool SgDevice::open() {
    // An already open descriptor is kept, which makes open idempotent.
    if (m_fd < 0)
        m_fd = openNode();
    return m_fd >= 0;
}

void SgDevice::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

IoResult SgDevice::execute(const uint8_t* cdb, int cdbLength, DataDirection direction,
                           uint8_t* data, uint32_t length, unsigned timeoutSeconds) {
    if (m_fd < 0)
        return IoResult::InvalidHandle;
    uint8_t sense[32] = {};
    sg_io_hdr_t h = buildSgIoHeader(cdb, cdbLength, direction, data, length, timeoutSeconds, sense,
                                    sizeof sense);
    if (::ioctl(m_fd, SG_IO, &h) != 0)
        return errno == EBADF || errno == ENODEV ? IoResult::InvalidHandle : IoResult::Failed;
    if ((h.info & SG_INFO_OK_MASK) == SG_INFO_OK)
        return IoResult::Ok;
    return senseSaysMediaChanged(h) ? IoResult::MediaChanged : IoResult::Failed;
}

} // namespace cdlib
