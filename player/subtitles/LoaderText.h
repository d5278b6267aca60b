#pragma once
// Text helpers shared by the subtitle, descriptor and list readers. Internal to tuvo_subtitles.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace loader {

// Splits 8-bit text into lines the way files written on Windows and Linux are read: a line
// ends at CR LF, LF or a lone CR; a terminator at the very end adds no empty last line. The
// whole buffer is decoded at once (UTF-8 when valid, else the legacy code page), so one stray
// byte makes the file legacy text rather than mixing encodings line by line.
QStringList splitLines(const QByteArray& bytes);

// Decimal digits with an optional "+" or "-", surrounding blanks allowed.
std::optional<std::int64_t> parseInteger(QStringView text);

// parseInteger limited to 0..INT32_MAX; anything else (negative, too large, not a number)
// gives the fallback.
std::int32_t toCountDef(QStringView text, std::int32_t fallback);

// Reads a whole regular file. Devices and pipes are refused rather than read: a list or
// descriptor naming a pipe would otherwise block the GUI thread until a writer appears.
std::optional<QByteArray> readRegularFile(const QString& path);

// "\" from files made on Windows becomes "/".
QString slashed(QString path);

} // namespace loader
