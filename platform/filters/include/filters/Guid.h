#pragma once
// 128-bit class, interface and media-type identifiers, laid out as the Windows GUID so that
// format blocks and registrations keep their binary values.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace filters {

struct Guid {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    std::array<uint8_t, 8> Data4{};

    // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces, any case.
    static std::optional<Guid> parse(std::string_view text);
    // Upper case, no braces (the form the registrations are written in).
    std::string toString() const;
    bool isNull() const { return *this == Guid{}; }

    friend bool operator==(const Guid&, const Guid&) = default;
};
static_assert(sizeof(Guid) == 16);

using CLSID = Guid;
using IID = Guid;

inline constexpr Guid GUID_NULL{};

} // namespace filters

template <> struct std::hash<filters::Guid> {
    size_t operator()(const filters::Guid& g) const noexcept;
};
