// Fuzz target of the subtitle parser (both formats), its text decoder and the frame search
// over what it read: any bytes parse or end in the conversion error; entry 0 stays empty;
// every entry found covers the frame asked for.
#include "TextDecoderCheck.h"
#include "fcVideoLoader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_subtitle: %s\n", what);
    std::abort();
}

bool isEmpty(const TSubtitle& e) {
    if (e.Kind != 0 || e.ShowFrom != 0 || e.ShowUntil != 0)
        return false;
    for (const QString& line : e.Lines) {
        if (!line.isEmpty())
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One store for the whole run: it holds 3.5 MB of table.
    static TfcVideoOption* options = new TfcVideoOption;
    TSubtitleRow& row = (*options->Subtitles)[0];
    row.fill(TSubtitle{});

    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray codePage = fuzzcheck::codePageFor(size);
    fuzzcheck::checkDecoder("fuzz_subtitle", input, codePage);
    TSubtitleFormat format = TSubtitleFormat::Unknown;
    try {
        format = ReadSubtitleData(input, row, codePage);
    } catch (const EConvertError&) {
        format = TSubtitleFormat::Frame; // only frame-format lines convert strictly
    }
    if (!isEmpty(row[0]))
        fail("entry 0 was written");
    for (int i = 1; i < SubtitleEntryCount; ++i) {
        if (format == TSubtitleFormat::Unknown && !isEmpty(row[i]))
            fail("an unknown format stored entries");
        if (format == TSubtitleFormat::Block && row[i].Kind != 0)
            fail("a block-format entry is not in milliseconds");
    }

    // Frames and a rate taken from the input's first bytes, then a walk forward and back.
    double fps = 25;
    if (size >= sizeof(double))
        std::memcpy(&fps, data, sizeof(double));
    options->SubtitleIndex = 0;
    options->SubtitleCursor = size > 8 ? static_cast<int>(data[8]) * 9 - 100 : 1;
    std::uint32_t start = 0;
    std::uint32_t stop = 0;
    QStringList lines;
    for (double frame : {0.0, 37.0, 1.5e3, 1e6, 250.0, 12.5, -3.0, 4.3e9, 90000.0, 5.0}) {
        const int cursor = options->SubtitleCursor;
        const bool found = FindSubtitle(*options, start, stop, lines, fps, frame);
        if (found && !(start <= frame && frame <= stop))
            fail("the entry found does not cover the frame");
        if (!found && !lines.isEmpty())
            fail("lines left after a failed search");
        if (found && !lines.isEmpty() && lines.size() != 5)
            fail("a found entry does not give five lines");
        // A cursor set outside the row stays there until an entry is found.
        if (options->SubtitleCursor != cursor &&
            (options->SubtitleCursor < 0 || options->SubtitleCursor >= SubtitleEntryCount))
            fail("cursor left the row");
    }
    return 0;
}
