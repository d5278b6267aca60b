#pragma once
// The description of a disc image: one binary file of raw 2352-byte sectors and the tracks in
// it. Only what the image drive answers from is kept.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cdlib {

struct CueTrack {
    int number = 0;        // 1..99
    bool audio = true;     // false for MODEx/2352 data tracks
    uint32_t startLba = 0; // INDEX 01, in sectors from the start of the binary file
};

struct CueSheet {
    std::string binaryFile; // as written in the sheet, relative to the sheet's folder
    std::vector<CueTrack> tracks;
};

// Reads a cue sheet; nullopt with *error set when the text is not one this drive can serve
// (no FILE, more than one FILE, no tracks, numbers out of order, missing INDEX 01, ...).
std::optional<CueSheet> parseCueSheet(std::string_view text, std::string* error);

} // namespace cdlib
