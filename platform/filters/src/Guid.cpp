/*
 * Converts GUIDs between the 8-4-4-4-12 hex text form and the Data1 to Data4 fields, and supplies
 * a hash so Guid can key unordered containers. parse accepts either letter case, with or without
 * surrounding braces, and returns nullopt on any malformed input; toString writes upper-case
 * digits without braces.
 */
#include "filters/Guid.h"

#include <cstdio>

namespace filters {
namespace {

// Returns -1 for any character that is not a hex digit, which parse treats as a failure.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<Guid> Guid::parse(std::string_view text) {
    // A braced form is 38 characters; stripping the braces leaves the 36-character body.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36)
        return std::nullopt;
    // 32 hex digits in groups of 8-4-4-4-12; the dashes sit at fixed places.
    uint8_t bytes[16];
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hexValue(text[i]);
        // The bounds check stops a trailing single digit from reading past the end.
        const int lo = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        if (hi < 0 || lo < 0 || n >= 16)
            return std::nullopt;
        // "4A" gives 4 << 4 | 10, which is 0x4A.
        bytes[n++] = static_cast<uint8_t>(hi << 4 | lo);
        i += 2;
    }
    if (n != 16)
        return std::nullopt;
    Guid g;
    // The first four bytes are read big-endian: text starting "01234567" gives Data1 0x01234567.
    g.Data1 =
        uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    g.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    g.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = bytes[8 + i];
    return g;
}

std::string Guid::toString() const {
    char text[40];
    // The output is 36 characters plus the terminator, which fits in 40.
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  unsigned(Data1), unsigned(Data2), unsigned(Data3), Data4[0], Data4[1], Data4[2],
                  Data4[3], Data4[4], Data4[5], Data4[6], Data4[7]);
    return text;
}

} // namespace filters

size_t std::hash<filters::Guid>::operator()(const filters::Guid& g) const noexcept {
    uint64_t low = 0;
    for (int i = 0; i < 8; ++i)
        low = low << 8 | g.Data4[i];
    const uint64_t high = uint64_t(g.Data1) << 32 | uint64_t(g.Data2) << 16 | g.Data3;
    // Data4 is multiplied by a fixed odd 64-bit constant to spread its bits before being XORed
    // with the packed Data1 to Data3.
    return std::hash<uint64_t>{}(high ^ (low * 0x9E3779B97F4A7C15ull));
}
