// Reading and writing the settings file: our INI store against Qt's INI-format QSettings.
#include <benchmark/benchmark.h>

#include <QSettings>
#include <QTemporaryDir>

#include "platform/IniFile.h"

namespace {

// A settings file shaped like the player's: one section of 80 keys with short values.
QByteArray settingsFile() {
    // CRLF endings and spaces around '=' give both parsers the same text: 80 keys from
    // "edtKey0_Text = value 0" to "edtKey79_Text = value 553".
    QByteArray text = "[Options]\r\n";
    for (int i = 0; i < 80; ++i)
        text += "edtKey" + QByteArray::number(i) + "_Text = value " + QByteArray::number(i * 7) +
                "\r\n";
    return text;
}

void IniRead_ours(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TuvoDVD.ini"));
    // Written once outside the loop, so every iteration reads the same unchanged file.
    platform::writeFileAtomically(path, settingsFile());
    for (auto _ : state) {
        // Constructed inside the loop, so each iteration pays for opening and parsing the file as
        // well as the 80 lookups.
        platform::IniFile ini(path);
        for (int i = 0; i < 80; ++i)
            benchmark::DoNotOptimize(ini.readString(QStringLiteral("Options"),
                                                    QStringLiteral("edtKey%1_Text").arg(i)));
    }
}

void IniRead_peer(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TuvoDVD.ini"));
    platform::writeFileAtomically(path, settingsFile());
    for (auto _ : state) {
        // QSettings reads the same file per iteration; "Options/" selects the [Options] section.
        QSettings ini(path, QSettings::IniFormat);
        for (int i = 0; i < 80; ++i)
            benchmark::DoNotOptimize(ini.value(QStringLiteral("Options/edtKey%1_Text").arg(i)));
    }
}

void IniWrite_ours(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TuvoDVD.ini"));
    // Every iteration writes the same 80 keys to the same path, so from the second iteration on,
    // the file already holds them.
    for (auto _ : state) {
        platform::IniFile ini(path);
        for (int i = 0; i < 80; ++i)
            ini.writeString(QStringLiteral("Options"), QStringLiteral("edtKey%1_Text").arg(i),
                            QStringLiteral("value %1").arg(i));
        // The result of save is kept from the optimiser, so the write to disk is part of each
        // timed iteration.
        benchmark::DoNotOptimize(ini.save());
    }
}

void IniWrite_peer(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TuvoDVD.ini"));
    for (auto _ : state) {
        QSettings ini(path, QSettings::IniFormat);
        for (int i = 0; i < 80; ++i)
            ini.setValue(QStringLiteral("Options/edtKey%1_Text").arg(i),
                         QStringLiteral("value %1").arg(i));
        // sync writes the file now rather than when QSettings is destroyed, which matches the
        // explicit save on our side.
        ini.sync();
    }
}

} // namespace

BENCHMARK(IniRead_ours)->Name("IniRead/ours");
BENCHMARK(IniRead_peer)->Name("IniRead/peer");
BENCHMARK(IniWrite_ours)->Name("IniWrite/ours");
BENCHMARK(IniWrite_peer)->Name("IniWrite/peer");
