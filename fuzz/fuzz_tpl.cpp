// Fuzz target of the ".tpl" play-list reader: any bytes read; every row is one line of the
// text, holds no line break, no NUL and no backslash, and writing the rows and reading them
// back gives the same rows.
#include "PlaylistFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_tpl: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList rows = playlist::playlistRows(input);
    for (const QString& row : rows) {
        if (row.contains(u'\r') || row.contains(u'\n') || row.contains(QChar(0)) ||
            row.contains(u'\\'))
            fail("a row holds a line break, a NUL or a backslash");
    }
    if (rows.size() > qsizetype(size))
        fail("more rows than bytes");
    // A row that is not valid text (a lone surrogate) cannot survive UTF-8, and a first row
    // that begins with U+FEFF is written as a byte-order mark; the rest must come back.
    bool textual = rows.isEmpty() || !rows.first().startsWith(QChar(0xFEFF));
    for (const QString& row : rows)
        textual = textual && row.isValidUtf16();
    if (textual && playlist::playlistRows(playlist::playlistBytes(rows)) != rows)
        fail("written rows read back differently");
    return 0;
}
