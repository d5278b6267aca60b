// Fuzz target of the list-file reader: any bytes read; at most 100 parts, numbered in order,
// each named.
#include "fcVideoLoader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_playlist: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TfcVideoOption* options = new TfcVideoOption;
    for (int i = 1; i <= MaxTableEntries; ++i)
        options->Parts[i] = TMedia{-1, 0, {}, {}};

    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The folder does not exist, so "../" in a line cannot reach real files through it.
    const QString list = QStringLiteral("/nonexistent-tuvo-fuzz/lists/songs.m3u");
    if (!ReadPlaylistData(*options, list, input))
        fail("the reader reported failure");

    if (options->PartCount < 0 || options->PartCount > MaxTableEntries)
        fail("part count out of range");
    for (int i = 1; i <= MaxTableEntries; ++i) {
        const TMedia& part = options->Parts[i];
        const bool used = i <= options->PartCount;
        if (used != (part.PartNumber == i))
            fail("parts are not numbered one after another");
        // Relative entries stay below the list's folder; absolute ones and file URIs name
        // their own place, but a part is always an absolute path.
        if (used && (!part.PartPath.startsWith(QLatin1Char('/')) || part.PartFrames != 0))
            fail("a part that is not an absolute path, or with frames");
    }
    return 0;
}
