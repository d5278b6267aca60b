/*
 * Builds the single option store with its defaults and its two full-screen resolution lists. It
 * also maps a frame of the whole movie to its part and empties the per-medium tables before
 * another medium is read. Both resolution lists get one row in each loop pass, so the same index
 * in ResolutionNames and ResolutionValues describes one mode, and row 0 is "(None)".
 */
#include "fcVideoOption.h"

#include "platform/Display.h"

#include <algorithm>

TfcVideoOption* fcVideoOption = nullptr;

namespace {

// Modes below this depth are left out of both lists.
constexpr int kMinimumBitsPerPixel = 16;

} // namespace

TfcVideoOption::TfcVideoOption() : Subtitles(std::make_unique<TSubtitleTable>()) {
    SubtitleFont.Name = QStringLiteral("Arial");
    SubtitleFont.Size = 16;
    SubtitleFont.Color = clWhite;

    ResolutionNames << QStringLiteral("(None)");
    ResolutionValues << QStringLiteral("0,0,0,0,");
    // Repeated modes are listed again on purpose: the rows stay parallel to the driver's list.
    for (const platform::DisplayMode& mode : platform::enumerateDisplayModes()) {
        if (mode.bitsPerPixel < kMinimumBitsPerPixel)
            continue;
        ResolutionNames << QString::asprintf("%dx%d - (%d bit) %d Mhz", mode.width, mode.height,
                                             mode.bitsPerPixel, mode.refreshHz);
        ResolutionValues << QString::asprintf("%d,%d,%d,%d,", mode.width, mode.height,
                                              mode.bitsPerPixel, mode.refreshHz);
    }
}

TfcVideoOption::~TfcVideoOption() = default;

int TfcVideoOption::GetMediaFromFrame(std::int64_t frame) const {
    // Clamping keeps the loop inside Parts[1..100] whatever PartCount holds. Example: parts of 100
    // and 200 frames give running sums 100 and 300, so frame 150 is part 2 and frame 300 is part
    // 3.
    const int count = std::clamp(PartCount, 0, MaxTableEntries);
    if (count == 0)
        return 0;
    std::int64_t sum = 0;
    for (int part = 1; part <= count; ++part) {
        sum += Parts[part].PartFrames;
        if (frame < sum)
            return part;
    }
    return count + 1;
}

void TfcVideoOption::ClearMedium() {
    IsDescriptor = false;
    StartPart = 1;
    MovieTitle.clear();
    AspectRatioText.clear();
    SubtitleCaptions.clear();
    SubtitleFiles.clear();
    PartCount = 0;
    CurrentPart = 0;
    // Entry 0 of Parts and Chapters is left as it is. Entries 1..100 get number -1, 0 frames and
    // empty texts.
    for (int i = 1; i <= MaxTableEntries; ++i) {
        Parts[i] = TMedia{-1, 0, {}, {}};
        Chapters[i] = TChapter{-1, 0, {}};
    }
    // Every entry of all 32 streams is reset, entry 0 included.
    for (TSubtitleRow& row : *Subtitles)
        row.fill(TSubtitle{});
    ChapterCount = 0;
}
