// Fuzz target of the INI reader and writer: any bytes parse; what is read survives a
// write and a second read unchanged.
#include "platform/IniFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Snapshot {
    QStringList sections;
    std::vector<QStringList> keys;   // per section
    std::vector<QStringList> values; // per section, parallel to keys
    std::vector<int> integers;       // readInteger of every key, in the same order

    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const platform::IniFile& ini) {
    Snapshot s;
    s.sections = ini.sections();
    for (const QString& section : s.sections) {
        s.keys.push_back(ini.keys(section));
        QStringList values;
        for (const QString& key : s.keys.back()) {
            if (!ini.hasKey(section, key))
                values << QStringLiteral("<listed but missing>");
            values << ini.readString(section, key, QStringLiteral("<missing>"));
            s.integers.push_back(ini.readInteger(section, key, -1));
        }
        s.values.push_back(values);
    }
    return s;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_ini: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    platform::IniFile first;
    first.parse(input);
    const Snapshot read = snapshot(first);

    const QByteArray written = first.serialize();
    platform::IniFile second;
    second.parse(written);
    if (!(snapshot(second) == read))
        fail("sections, keys or values differ after a write and a second read");
    if (second.serialize() != written)
        fail("a second write differs from the first");

    // A value written back (as it is, and exactly) reads the same from memory and from the file.
    if (!read.sections.isEmpty() && !read.keys.front().isEmpty()) {
        const QString& section = read.sections.front();
        const QString value = read.values.front().front();
        second.writeString(section, QStringLiteral("fuzzKey"), value);
        second.writeStringExact(section, read.keys.front().front(), value);
        platform::IniFile third;
        third.parse(second.serialize());
        if (third.readString(section, read.keys.front().front()) != value)
            fail("writeStringExact did not keep the value");
        if (third.readString(section, QStringLiteral("fuzzKey")) !=
            second.readString(section, QStringLiteral("fuzzKey")))
            fail("a written value reads differently from the file");
    }
    return 0;
}
