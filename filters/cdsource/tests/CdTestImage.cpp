/*
 * Builds disc images for tests. writePatternImage fills a BIN with patternByte values, one
 * 2352-byte raw sector per LBA across all tracks, then writes a cue sheet built by cueSheetText
 * from the same sector counts. TempDir supplies a folder for the images and deletes it along with
 * the object.
 */
#include "CdTestImage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace cdtest {

std::string cueSheetText(const std::string& binName, const std::vector<uint32_t>& trackSectors) {
    std::string text = "FILE \"" + binName + "\" BINARY\n";
    // at is the start sector of the current track. The cue time is minutes:seconds:frames at 75
    // frames per second, so at = 4500 prints 01:00:00.
    uint32_t at = 0;
    for (size_t i = 0; i < trackSectors.size(); ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "  TRACK %02zu AUDIO\n    INDEX 01 %02u:%02u:%02u\n",
                      i + 1, at / 75 / 60, at / 75 % 60, at % 75);
        text += line;
        // The start is advanced only after printing, so each INDEX is the sum of the earlier track
        // lengths and the first track starts at 00:00:00.
        at += trackSectors[i];
    }
    return text;
}

std::string writePatternImage(const std::string& dir, const std::string& name,
                              const std::vector<uint32_t>& trackSectors) {
    std::ofstream bin(dir + "/" + name + ".bin", std::ios::binary);
    uint32_t total = 0;
    for (const uint32_t n : trackSectors)
        total += n;
    std::vector<char> sector(2352);
    for (uint32_t lba = 0; lba < total; ++lba) {
        for (uint32_t i = 0; i < sector.size(); ++i)
            sector[i] = char(patternByte(lba, i));
        bin.write(sector.data(), std::streamsize(sector.size()));
    }
    const std::string cue = dir + "/" + name + ".cue";
    std::ofstream(cue) << cueSheetText(name + ".bin", trackSectors);
    return cue;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tuvo-cd-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place. On failure m_path stays empty, and the destructor then
    // removes nothing.
    if (char* made = ::mkdtemp(pattern.data()))
        m_path = made;
}

TempDir::~TempDir() {
    // The error_code overload of remove_all reports failure in ec instead of throwing from the
    // destructor.
    std::error_code ec;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}

} // namespace cdtest
