#pragma once
// Play-list files (".tpl"): one row per line, nothing else.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace playlist {

// Written as UTF-8, "/" as the separator, every line ended by CR LF (files stay readable by
// the program's Windows builds).
QByteArray playlistBytes(const QStringList& rows);

// Any bytes: a byte-order mark, UTF-8 or a legacy code page; lines end at CR, LF or CR LF and
// at the first NUL the text ends; every line is a row, empty ones included, with its blanks;
// "\" becomes "/".
QStringList playlistRows(const QByteArray& bytes);

// Files above this size are refused rather than read (bytes): a real list of paths holds a
// few kilobytes, and a movie chosen by mistake would be decoded whole on the GUI thread.
constexpr qint64 kMaxPlaylistBytes = 4 * 1024 * 1024;

struct PlaylistResult {
    bool ok = false;
    QString error; // for the user when not ok
};

// Replaces the file atomically: afterwards it holds either the old or the new list.
PlaylistResult savePlaylist(const QString& path, const QStringList& rows);
// rows is left untouched unless the file was read.
PlaylistResult loadPlaylist(const QString& path, QStringList& rows);

} // namespace playlist
