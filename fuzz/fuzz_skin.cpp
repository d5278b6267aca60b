// Fuzz target of the skin-file reader: any bytes read; every face has a source the size of its
// target, and composing the faces keeps the main picture's size.
#include "SkinFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_skin: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const skin::SkinLayout layout = skin::readSkinLayout(input);
    for (const skin::SkinBlit& blit : layout.blits) {
        if (blit.source.size() != blit.target.size())
            fail("a face's source and target differ in size");
    }
    if (!layout.error.isEmpty() &&
        !layout.error.endsWith(QLatin1String("is not a valid integer value")))
        fail("an error other than a bad value");

    static const QImage main = [] {
        QImage i(64, 24, QImage::Format_RGB32);
        i.fill(Qt::black);
        return i;
    }();
    static const QImage extra = [] {
        QImage i(32, 32, QImage::Format_RGB32);
        i.fill(Qt::white);
        return i;
    }();
    if (skin::composeSkin(main, extra, layout.blits).size() != main.size())
        fail("composing changed the picture's size");
    return 0;
}
