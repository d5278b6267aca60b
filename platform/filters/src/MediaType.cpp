/*
 * Compares, matches and stores media types. Equality covers major, sub and format types plus the
 * format bytes, while matchesPattern treats a null GUID as a wildcard, so a null major with sub X
 * matches every type whose subType is X.
 */
#include "filters/MediaType.h"

namespace filters {

bool MediaType::operator==(const MediaType& other) const {
    return majorType == other.majorType && subType == other.subType &&
           formatType == other.formatType && format == other.format;
}

bool MediaType::matchesPattern(const Guid& major, const Guid& sub) const {
    return (major.isNull() || major == majorType) && (sub.isNull() || sub == subType);
}

void MediaType::setFormat(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Copies size bytes from data, replacing any previous format block.
    format.assign(bytes, bytes + size);
}

void MediaType::clearFormat() {
    formatType = GUID_NULL;
    format.clear();
}

} // namespace filters
