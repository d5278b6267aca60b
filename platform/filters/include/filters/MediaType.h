#pragma once
// The description of a stream a pin connects with: major type, subtype, format type and the
// format block bytes (see FormatBlocks.h), plus the sample properties.
#include "filters/FormatBlocks.h"
#include "filters/Guid.h"

#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

namespace filters {

class MediaType {
public:
    Guid majorType;
    Guid subType;
    Guid formatType; // GUID_NULL when no format block is given
    bool fixedSizeSamples = true;
    bool temporalCompression = false;
    uint32_t sampleSize = 1; // bytes; 0 when samples vary in size
    std::vector<uint8_t> format;

    MediaType() = default;
    MediaType(const Guid& major, const Guid& sub) : majorType(major), subType(sub) {}

    // Same major type, subtype, format type and format bytes (the sample properties are not
    // compared: two types that describe the same stream are equal).
    bool operator==(const MediaType& other) const;

    // Major type and subtype match; GUID_NULL in `pattern` matches anything.
    bool matchesPattern(const Guid& major, const Guid& sub) const;

    void setFormat(const void* data, size_t size);
    template <class T> void setFormatBlock(const Guid& type, const T& block) {
        static_assert(std::is_trivially_copyable_v<T>);
        formatType = type;
        setFormat(&block, sizeof block);
    }
    // A copy of the leading bytes as T; nullopt when the block is shorter than T.
    template <class T> std::optional<T> formatAs() const {
        static_assert(std::is_trivially_copyable_v<T>);
        if (format.size() < sizeof(T))
            return std::nullopt;
        T value;
        std::memcpy(&value, format.data(), sizeof(T));
        return value;
    }
    void clearFormat();
};

} // namespace filters
