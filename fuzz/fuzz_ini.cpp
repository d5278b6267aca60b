// Fuzz target of the INI reader and writer: any bytes parse; what is read survives a
// write and a second read unchanged.
#include "platform/IniFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_ini: %s\n", what);
    std::abort();
}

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
                fail("a listed key is missing");
            values << ini.readString(section, key, QStringLiteral("<missing>"));
            s.integers.push_back(ini.readInteger(section, key, -1));
        }
        s.values.push_back(values);
    }
    return s;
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

    // Every value written back exactly reads the same from the file; a plain write reads the
    // same from memory and from the file.
    platform::IniFile edited = second;
    struct Written {
        QString section, key, value;
    };
    std::vector<Written> checked;
    for (qsizetype i = 0; i < read.sections.size() && checked.size() < 64; ++i) {
        for (qsizetype j = 0; j < read.keys[i].size() && checked.size() < 64; ++j) {
            if (!edited.writeStringExact(read.sections[i], read.keys[i][j], read.values[i][j]))
                fail("a key that was read cannot be written");
            checked.push_back({read.sections[i], read.keys[i][j], read.values[i][j]});
        }
    }
    if (!checked.empty()) {
        const QString& firstSection = checked.front().section;
        edited.writeString(firstSection, QStringLiteral("fuzzKey"), checked.front().value);
        platform::IniFile reread;
        reread.parse(edited.serialize());
        for (const Written& w : checked) {
            if (reread.readString(w.section, w.key) != w.value)
                fail("a value written exactly reads back differently");
        }
        if (reread.readString(firstSection, QStringLiteral("fuzzKey")) !=
            edited.readString(firstSection, QStringLiteral("fuzzKey")))
            fail("a written value reads differently from the file");
        if (!(snapshot(reread).sections == read.sections))
            fail("writing values changed the sections");
    }
    return 0;
}
