#pragma once
// Disc images made at test time: a BIN of raw sectors whose bytes are known, and its cue sheet.
#include <cstdint>
#include <string>
#include <vector>

namespace cdtest {

// The byte at `offset` of sector `lba` of a pattern image: differs between sectors and never
// forms the 0xAA fill.
inline uint8_t patternByte(uint32_t lba, uint32_t offset) {
    return uint8_t((lba * 7 + offset * 13 + (offset >> 8)) % 251);
}

// Writes <dir>/<name>.bin (tracks of the given sector counts, pattern bytes) and
// <dir>/<name>.cue; returns the cue sheet's path.
std::string writePatternImage(const std::string& dir, const std::string& name,
                              const std::vector<uint32_t>& trackSectors);

// The cue sheet for a BIN that holds tracks of the given sector counts.
std::string cueSheetText(const std::string& binName, const std::vector<uint32_t>& trackSectors);

// A fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace cdtest
