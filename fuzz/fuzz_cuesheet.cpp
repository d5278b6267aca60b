// Fuzz target of the disc-image drive's inputs: arbitrary bytes as a cue sheet and as a drive
// list. Checked: an accepted sheet has one binary file and tracks numbered one after the other
// whose starts never go backwards; an accepted drive list has addresses in range.
#include "CueSheet.h"
#include "ImageDrive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_cuesheet: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (const auto sheet = cdlib::parseCueSheet(text, &error)) {
        if (sheet->binaryFile.empty() || sheet->tracks.empty())
            fail("accepted a sheet without a file or tracks");
        for (size_t i = 0; i < sheet->tracks.size(); ++i) {
            const cdlib::CueTrack& t = sheet->tracks[i];
            if (t.number < 1 || t.number > 99)
                fail("track number out of range");
            if (i > 0 && (t.number != sheet->tracks[i - 1].number + 1 ||
                          t.startLba < sheet->tracks[i - 1].startLba))
                fail("tracks out of order");
        }
    } else if (error.empty()) {
        fail("refused without a reason");
    }
    if (const auto drives = cdlib::parseDriveList(text, &error)) {
        for (const cdlib::DriveEntry& d : *drives) {
            if (d.path.empty() || d.address.target > 7 || d.address.lun > 7)
                fail("drive entry out of range");
            for (const auto& [first, last] : d.badSectors)
                if (last < first)
                    fail("bad sector range backwards");
        }
    }
    return 0;
}
