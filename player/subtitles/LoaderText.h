#pragma once
// Text helpers shared by the subtitle, descriptor and list readers. Internal to tuvo_subtitles.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <optional>

class TfcVideoOption;

namespace loader {

// Subtitle, descriptor and list files above this size are refused rather than read (bytes).
// The largest real ones hold a few hundred kilobytes; anything bigger is a movie named by
// mistake, which would otherwise be decoded whole on the GUI thread.
constexpr qint64 kMaxTextFileBytes = 16 * 1024 * 1024;

// Splits text into lines the way files written on Windows and Linux are read: a line ends at
// CR LF, LF or a lone CR; a terminator at the very end adds no empty last line.
QStringList splitLines(const QString& text);

// The code page forced in the options for these files; empty when it is "Automatic".
QByteArray forcedCodePage(const TfcVideoOption& options);

// Decimal digits with an optional "+" or "-", surrounding blanks allowed.
std::optional<std::int64_t> parseInteger(QStringView text);

// parseInteger limited to 0..INT32_MAX; anything else (negative, too large, not a number)
// gives the fallback.
std::int32_t toCountDef(QStringView text, std::int32_t fallback);

enum class FileStatus {
    Read,
    Unreadable, // missing, not a regular file, or no permission
    TooLarge,   // above kMaxTextFileBytes; nothing was read
};
struct TextFile {
    FileStatus status = FileStatus::Unreadable;
    QByteArray bytes; // the whole file when Read
    qint64 size = 0;  // in bytes, when the file could be opened
};

// Reads a whole regular file (path as pathOnDisk gives it). Devices and pipes are refused
// rather than read: a list or descriptor naming a pipe would otherwise block the GUI thread
// until a writer appears.
TextFile readTextFile(const QString& path);

// The first line of a regular file, from no more than its first 64 KiB, decoded like the whole
// file (mark, UTF-8, forced or detected page); nullopt when the file cannot be read. Enough to
// tell a format by, without reading a movie named by mistake.
std::optional<QString> readFirstLine(const QString& path, const QByteArray& forcedCodePage);

// The log's words for a file refused by size, after the reader's own prefix.
QString tooLargeText(const QString& path, qint64 size);

// "\" from files made on Windows becomes "/".
QString slashed(QString path);

// Bytes held one per character, for joining paths with code that only looks at ASCII
// separators, dots and colons: the bytes come back unchanged with toLatin1().
QString byteString(const QByteArray& bytes);

// A file named in a text file, as it exists on disk: decoded when a file of that name exists;
// else the name in the bytes the text file held (raw), which a file copied from Windows keeps;
// else decoded. A name whose bytes are not UTF-8 has no QString path: it comes back as a
// "file://" URI with the bytes percent-encoded, which readTextFile and the playback graph open.
QString pathOnDisk(const QString& decoded, const QByteArray& raw);

// Whether a path or a pathOnDisk URI names an existing file.
bool existsOnDisk(const QString& path);

// The st_mode of what a path or a pathOnDisk URI names (symbolic links followed); nullopt
// when nothing of that name exists. Nothing is opened.
std::optional<unsigned> modeOnDisk(const QString& path);

} // namespace loader
