/*
 * Converts between play-list rows and file bytes, and reads and writes play-list files.
 * playlistBytes and playlistRows form the encoding pair: rows go out as UTF-8 with "/" separators
 * and CR LF endings, and come back through platform::decodeFileText with any line ending accepted.
 * savePlaylist hands the bytes to platform::writeFileAtomically. loadPlaylist first checks that
 * the path is a regular file within kMaxPlaylistBytes, and assigns rows only after a successful
 * read.
 */
#include "PlaylistFile.h"

#include "platform/IniFile.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QFileInfo>

namespace playlist {

QByteArray playlistBytes(const QStringList& rows) {
    QByteArray bytes;
    // The row is taken by value, so the replace does not touch the caller's list. The last row
    // also gets CR LF, and no rows give no bytes.
    for (QString row : rows) {
        row.replace(u'\\', u'/');
        bytes += row.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

QStringList playlistRows(const QByteArray& bytes) {
    QString text = platform::decodeFileText(bytes).text;
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    QStringList rows;
    qsizetype start = 0;
    // Example: "/a\r\n/b\n/c\r/d" gives "/a", "/b", "/c" and "/d"; a CR LF pair ends one row, not
    // two.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        rows << text.mid(start, i - start).replace(u'\\', u'/');
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // A final line ending leaves start at the end, so "/a\r\n" gives one row, not a trailing empty
    // one.
    if (start < text.size())
        rows << text.mid(start).replace(u'\\', u'/');
    return rows;
}

PlaylistResult savePlaylist(const QString& path, const QStringList& rows) {
    if (!platform::writeFileAtomically(path, playlistBytes(rows)))
        return {.ok = false, .error = QStringLiteral("Can not save the play list to %1").arg(path)};
    return {.ok = true, .error = {}};
}

PlaylistResult loadPlaylist(const QString& path, QStringList& rows) {
    const QFileInfo info(path);
    // Only regular files: a pipe or device would block the GUI thread waiting for bytes.
    if (!info.isFile())
        return {.ok = false, .error = QStringLiteral("Can not open the play list %1").arg(path)};
    if (info.size() > kMaxPlaylistBytes)
        return {.ok = false, .error = QStringLiteral("%1 is too large for a play list").arg(path)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {.ok = false, .error = QStringLiteral("Can not open the play list %1").arg(path)};
    // The read is bounded even if the file grew after the size check.
    const QByteArray bytes = file.read(kMaxPlaylistBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {.ok = false, .error = QStringLiteral("Can not read the play list %1").arg(path)};
    rows = playlistRows(bytes);
    return {.ok = true, .error = {}};
}

} // namespace playlist
