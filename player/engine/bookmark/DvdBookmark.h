#pragma once
// The DVD bookmark: where the navigator played, saved to "bookmark.bmk", a compound
// (structured-storage) file whose root storage holds the single stream "BookMark".
//
// Stream layout, all integers little-endian:
//   offset  size  content
//        0    16  class id of the state object (BookmarkClassId)
//       16     4  layout version, 1
//       20     4  title (1..99)
//       24     4  chapter (0..999; 0 when unknown)
//       28     8  time in the title, 100-ns units (>= 0)
//       36     4  audio stream (0..7)
//       40     4  subpicture stream (-1 none, 0..31)
//       44     4  flags: bit 0 the subpicture is shown
//       48     4  angle (1..9)
// 52 bytes in all; readers ignore bytes after them.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace bookmark {

struct DvdBookmark {
    int title = 1;
    int chapter = 0;
    qint64 time100ns = 0;
    int audioStream = 0;
    int subpictureStream = -1;
    bool subpictureOn = false;
    int angle = 1;
    bool operator==(const DvdBookmark&) const = default;
};

inline constexpr char StreamName[] = "BookMark";
inline constexpr int StreamSize = 52;

QByteArray encode(const DvdBookmark& mark);
// Empty for bytes that are not a bookmark of this layout (short, another class id or
// version, or values out of range).
std::optional<DvdBookmark> decode(const QByteArray& bytes);

// Replaces the file at path atomically (a temporary file beside it, then a rename); false with
// the reason in error when it cannot be written, the old file then stays.
bool writeFile(const QString& path, const DvdBookmark& mark, QString* error = nullptr);
// Empty with the reason in error when the file is missing, not a compound file, has no
// "BookMark" stream or the stream is not a bookmark.
std::optional<DvdBookmark> readFile(const QString& path, QString* error = nullptr);

} // namespace bookmark
