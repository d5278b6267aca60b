/*
 * Lays a clock value out in the two byte forms the multiplexer writes, splitting its 33 bits as 3,
 * 15 and 15 with a 1 marker bit after each part: writeTimeStamp fills five bytes behind a caller's
 * high-nibble prefix, writeMpeg2Scr fills six.
 */
#include "zentor/SystemTimeCode.h"

namespace zentor {

void SystemTimeCode::writeTimeStamp(std::uint8_t* out, std::uint8_t prefix) const {
    const std::uint64_t v = value33();
    out[0] = static_cast<std::uint8_t>(prefix | ((v >> 30) & 0x07) << 1 | 1);
    out[1] = static_cast<std::uint8_t>(v >> 22);
    out[2] = static_cast<std::uint8_t>(((v >> 15) & 0x7F) << 1 | 1);
    out[3] = static_cast<std::uint8_t>(v >> 7);
    out[4] = static_cast<std::uint8_t>((v & 0x7F) << 1 | 1);
}

void SystemTimeCode::writeMpeg2Scr(std::uint8_t* out) const {
    const std::uint64_t v = value33();
    out[0] = static_cast<std::uint8_t>(0x44 | ((v >> 30) & 0x07) << 3 | ((v >> 28) & 0x03));
    out[1] = static_cast<std::uint8_t>(v >> 20);
    out[2] = static_cast<std::uint8_t>(((v >> 15) & 0x1F) << 3 | 0x04 | ((v >> 13) & 0x03));
    out[3] = static_cast<std::uint8_t>(v >> 5);
    out[4] = static_cast<std::uint8_t>((v & 0x1F) << 3 | 0x04);
    // The extension is written as zero, its top two bits in the low bits of out[4] and the rest
    // here, ending in a marker bit.
    out[5] = 0x01;
}

} // namespace zentor
