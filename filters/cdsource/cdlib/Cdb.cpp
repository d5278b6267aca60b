/*
 * Builds, as byte vectors, the SCSI commands the library sends: the INQUIRY and READ TOC CDBs, the
 * read CDB chosen by read method, and Command records that pair a CDB with the bytes sent out and
 * their SRB flags. Each call returns a fresh value, so nothing is shared between calls.
 */
#include "Cdb.h"

namespace cdlib {

std::vector<uint8_t> inquiryCdb() {
    return {0x12, 0x00, 0x00, 0x00, 0x64, 0x00};
}

std::vector<uint8_t> readTocCdb(bool msf) {
    return {0x43,
            uint8_t(msf ? 0x02 : 0x00),
            0,
            0,
            0,
            0,
            0,
            uint8_t(kTocBytes >> 8),
            uint8_t(kTocBytes & 0xFF),
            0};
}

// Methods 1 and 2 share the READ CD opcode and differ only in byte 9, and methods 3, 4 and 8 share
// READ (10). Any other method returns an empty vector before an address is written.
std::vector<uint8_t> readCdb(int method, int32_t lba, uint32_t count, uint8_t lun) {
    std::vector<uint8_t> cdb;
    switch (method) {
    case 1:
    case 2:
        cdb.assign(12, 0);
        cdb[0] = 0xBE;
        cdb[8] = uint8_t(count);
        cdb[9] = method == 1 ? 0x10 : 0xF0;
        break;
    case 3:
    case 4:
    case 8:
        cdb.assign(10, 0);
        cdb[0] = 0x28;
        // The LUN goes in the top three bits of byte 1, so lun 1 gives 0x20.
        cdb[1] = uint8_t(lun * 32);
        cdb[8] = uint8_t(count);
        break;
    case 5:
        cdb.assign(12, 0);
        cdb[0] = 0xD8;
        cdb[9] = uint8_t(count);
        break;
    case 6:
    case 7:
        cdb.assign(10, 0);
        cdb[0] = 0xD4;
        cdb[8] = uint8_t(count);
        break;
    default:
        return cdb;
    }
    // Byte 2 stays 0: a CD's addresses fit in 24 bits.
    const auto address = uint32_t(lba);
    cdb[3] = uint8_t(address >> 16);
    cdb[4] = uint8_t(address >> 8);
    cdb[5] = uint8_t(address);
    return cdb;
}

Command pauseCommand() {
    return {{0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, SRB_POSTING};
}

Command modeSelectA() {
    return {{0x15, 0x00, 0x00, 0x00, 0x0C, 0x00},
            {0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x30},
            SRB_POSTING};
}

// Both commands share one CDB. Their parameter lists have the same first 12 bytes and differ only
// in the mode page after them.
std::array<Command, 2> modeSelectB() {
    const std::vector<uint8_t> cdb{0x15, 0x10, 0x00, 0x00, 0x14, 0x00};
    return {Command{cdb,
                    {0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x09, 0x30, 0x23, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},
                    SRB_POSTING},
            Command{cdb,
                    {0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x09, 0x30, 0x01, 0x06, 0x20, 0x07, 0x00, 0x00, 0x00, 0x00},
                    SRB_POSTING}};
}

Command modeSelectC() {
    // The CDB announces 8 bytes of a 12-byte buffer that holds the block length at 10..11.
    return {{0x15, 0x10, 0x00, 0x00, 0x08, 0x00},
            {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x09, 0x30},
            SRB_POSTING};
}

Command modeSelectRestore() {
    return {{0x15, 0x00, 0x00, 0x00, 0x0C, 0x00},
            {0x00, 0x00, 0x00, 0x08, 0x53, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00},
            SRB_POSTING | SRB_ENABLE_RESIDUAL_COUNT};
}

} // namespace cdlib
