#pragma once
// The SCSI commands the library sends, byte for byte.
#include <array>
#include <cstdint>
#include <vector>

namespace cdlib {

struct Command {
    std::vector<uint8_t> cdb;
    std::vector<uint8_t> data; // bytes sent out with the command (MODE SELECT)
    uint8_t flags = 0;         // SRB flags
};

inline constexpr uint8_t SRB_DIR_IN = 0x08;
inline constexpr uint8_t SRB_DIR_OUT = 0x10;
inline constexpr uint8_t SRB_POSTING = 0x40;
inline constexpr uint8_t SRB_ENABLE_RESIDUAL_COUNT = 0x04;
inline constexpr uint32_t kSectorBytes = 2352;
inline constexpr uint32_t kTocBytes = 804;

std::vector<uint8_t> inquiryCdb();         // 12 00 00 00 64 00, 100 bytes in
std::vector<uint8_t> readTocCdb(bool msf); // 804 bytes in
// The read CDB of `method` (1..8) for `count` sectors from `lba`; empty for other methods.
std::vector<uint8_t> readCdb(int method, int32_t lba, uint32_t count, uint8_t lun);
Command pauseCommand();
Command modeSelectA();
std::array<Command, 2> modeSelectB();
Command modeSelectC();
Command modeSelectRestore();

// The start address of descriptor `index` of a READ TOC format 0 answer (big-endian, LBA).
inline uint32_t tocAddress(const uint8_t* toc, int index) {
    const uint8_t* d = toc + 4 + 8 * index;
    return uint32_t(d[4]) << 24 | uint32_t(d[5]) << 16 | uint32_t(d[6]) << 8 | d[7];
}

} // namespace cdlib
