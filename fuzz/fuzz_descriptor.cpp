// Fuzz target of the movie descriptor reader and its text decoder: any bytes read; the tables
// stay inside their sizes and every stored entry is well formed.
#include "TextDecoderCheck.h"
#include "fcVideoLoader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_descriptor: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TfcVideoOption* options = new TfcVideoOption;
    // What PrepareMedia empties, short of the subtitle rows the reader never touches.
    options->SubtitleCaptions.clear();
    options->SubtitleFiles.clear();
    for (int i = 1; i <= MaxTableEntries; ++i) {
        options->Parts[i] = TMedia{-1, 0, {}, {}};
        options->Chapters[i] = TChapter{-1, 0, {}};
    }

    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray codePage = fuzzcheck::codePageFor(size);
    fuzzcheck::checkDecoder("fuzz_descriptor", input, codePage);
    options->TextCodePage = codePage.isEmpty() ? AutomaticCodePage : QString::fromLatin1(codePage);
    if (!ReadMovieDescriptorData(*options, QStringLiteral("/fuzz/cd1/movie.mvd"), input))
        fail("the reader reported failure");

    if (!options->IsDescriptor)
        fail("not marked as a descriptor");
    if (options->PartCount < 0 || options->PartCount > 3)
        fail("part count out of range");
    for (int i = 1; i <= MaxTableEntries; ++i) {
        const TMedia& part = options->Parts[i];
        if (part.PartNumber == -1)
            continue;
        if (part.PartNumber != i || i > options->PartCount)
            fail("a part is stored under the wrong number");
        // A name that exists only in the descriptor's own bytes is a URI; none exists here.
        if (part.PartFrames < 0 || part.PartPath.trimmed().isEmpty() ||
            part.PartName != part.PartPath)
            fail("a malformed part");
    }
    if (options->ChapterCount < 0 || options->ChapterCount > MaxTableEntries)
        fail("chapter count out of range");
    for (int i = 1; i <= MaxTableEntries; ++i) {
        const TChapter& chapter = options->Chapters[i];
        if (i > options->ChapterCount) {
            if (chapter.ChapterNumber != -1)
                fail("a chapter is stored past the count");
        } else if (chapter.ChapterNumber < 0 || chapter.ChapterFrame < 0 ||
                   chapter.ChapterName.trimmed().isEmpty()) {
            fail("a malformed chapter");
        }
    }
    if (options->SubtitleFiles.size() != options->SubtitleCaptions.size() ||
        options->SubtitleFiles.size() > SubtitleStreamCount)
        fail("subtitle lists out of step or too long");
    return 0;
}
