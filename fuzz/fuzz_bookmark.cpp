// Fuzz target of the DVD bookmark reader: any bytes, read as a bookmark file and as the stream
// inside it; what is accepted is in range and reads back the same after writing it again.
#include "DvdBookmark.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_bookmark: %s\n", what);
    std::abort();
}

void check(const bookmark::DvdBookmark& mark) {
    if (mark.title < 1 || mark.title > 99 || mark.time100ns < 0 || mark.angle < 1)
        fail("a bookmark out of range was accepted");
    if (bookmark::decode(bookmark::encode(mark)) != mark)
        fail("an accepted bookmark does not read back the same");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir* dir = new QTemporaryDir;
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto mark = bookmark::decode(input))
        check(*mark);

    const QString path = dir->filePath(QStringLiteral("bookmark.bmk"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail("cannot write the input file");
    file.write(input);
    file.close();
    QString error;
    if (const auto mark = bookmark::readFile(path, &error))
        check(*mark);
    else if (error.isEmpty())
        fail("a refused file without a reason");
    return 0;
}
