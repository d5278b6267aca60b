#pragma once
// One value of the 90 kHz system clock: 33 bits kept as two 32-bit words, as the MPEG time
// fields need them.
#include <cstdint>

namespace zentor {

class SystemTimeCode {
public:
    constexpr SystemTimeCode() = default;
    constexpr SystemTimeCode(std::uint32_t low, std::uint32_t high) : m_low(low), m_high(high) {}

    constexpr void set(std::uint32_t low, std::uint32_t high) {
        m_low = low;
        m_high = high;
    }
    // A carry out of the low word goes into the high word; both words wrap modulo 2^32.
    constexpr void add(const SystemTimeCode& other) {
        const std::uint32_t low = m_low + other.m_low;
        if (low < m_low)
            ++m_high;
        m_high += other.m_high;
        m_low = low;
    }
    constexpr bool isLessThan(const SystemTimeCode& other) const {
        return m_high != other.m_high ? m_high < other.m_high : m_low < other.m_low;
    }
    constexpr bool isGreaterOrEqual(const SystemTimeCode& other) const {
        return !isLessThan(other);
    }

    constexpr std::uint32_t low() const { return m_low; }
    constexpr std::uint32_t high() const { return m_high; }
    // The 33-bit field value written into packs: bit 32 is the lowest bit of the high word.
    constexpr std::uint64_t value33() const {
        return (static_cast<std::uint64_t>(m_high & 1u) << 32) | m_low;
    }

    // Writes the 5-byte PTS/DTS/MPEG-1 SCR field: prefix is 0x20 (SCR, lone PTS), 0x30 (PTS
    // followed by a DTS) or 0x10 (that DTS).
    void writeTimeStamp(std::uint8_t* out, std::uint8_t prefix) const;
    // Writes the 6-byte MPEG-2 SCR field with a zero extension.
    void writeMpeg2Scr(std::uint8_t* out) const;

    friend constexpr bool operator==(const SystemTimeCode&, const SystemTimeCode&) = default;

private:
    std::uint32_t m_low = 0;
    std::uint32_t m_high = 0;
};

} // namespace zentor
