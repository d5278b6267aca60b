#include "fcUtil.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Paths in descriptors and graph files come from Windows; the program writes "/".
QString slashed(QString path) {
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Folder of a "/"-separated path including its trailing "/"; empty when it has none.
QString folderOf(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

QString ResolveMediaPath(const QString& descriptorPath, QString& folderRef, QString& fileRef) {
    const QString descriptor = slashed(descriptorPath);
    const QString dir = folderOf(descriptor);
    if (fileRef.trimmed().isEmpty()) {
        folderRef = dir;
        fileRef = descriptor.mid(dir.size());
        return descriptor;
    }

    // dir without its last folder; a bare root ("C:/", "/") is its own parent.
    const qsizetype beforeLast = dir.lastIndexOf(QLatin1Char('/'), dir.size() - 2);
    const QString parent = beforeLast < 0 ? dir : dir.left(beforeLast + 1);

    const QString folder = slashed(folderRef);
    const QString file = slashed(fileRef);
    // The first component of the reference is dropped: descriptors write "..\CD2" or ".\CD2",
    // and a plain "a\b" loses its "a" the same way.
    const qsizetype firstSlash = folder.indexOf(QLatin1Char('/'));
    const QString sub = firstSlash >= 0 && firstSlash < folder.size() - 1
                            ? folder.mid(firstSlash + 1) + QLatin1Char('/')
                            : folder + QLatin1Char('/');
    const QString trimmed = folder.trimmed();

    if (trimmed.isEmpty())
        return dir + file;
    if (trimmed == QLatin1String(".."))
        return parent + file;
    if (folder.startsWith(QLatin1String("..")))
        return parent + sub + file;
    if (trimmed == QLatin1String("."))
        return dir + file;
    if (folder.startsWith(QLatin1Char('.')))
        return dir + sub + file;
    // An absolute reference (a drive or a Linux folder) names the folder itself; descriptors
    // write it with or without the closing separator, and gluing the file name onto the last
    // folder name would point at a file that does not exist. A Windows-made "\CD2" is relative
    // to the descriptor's drive, never the Linux root: it takes the general rule below.
    const bool linuxAbsolute = folderRef.startsWith(QLatin1Char('/'));
    if (folder.contains(QLatin1Char(':')) || linuxAbsolute)
        return folder.endsWith(QLatin1Char('/')) ? folder + file : folder + QLatin1Char('/') + file;
    return dir + sub + file;
}

QString GraphFileSource(const QString& path) {
    // Only the start of the file is searched; saved graphs keep the source record there.
    constexpr qint64 kScanBytes = 16385;
    // Only a regular file opens without waiting: a pipe would wait for its writer.
    if (!QFileInfo(path).isFile())
        return QString();
    QFile graphFile(path);
    if (!graphFile.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray raw = graphFile.read(kScanBytes);
    graphFile.close();

    // Dropping everything outside 10..127 removes the zero high bytes of UTF-16 text.
    QByteArray text;
    text.reserve(raw.size());
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 10 && byte <= 127)
            text.append(c);
    }

    const qsizetype source = text.indexOf("SOURCE");
    if (source < 0)
        return path;
    const qsizetype open = text.indexOf('"', source);
    if (open < 0)
        return path;
    const qsizetype close = text.indexOf('"', open + 1);
    if (close < 0)
        return path;

    const QString named = slashed(QString::fromLatin1(text.mid(open + 1, close - open - 1)));
    if (QFileInfo(named).isFile())
        return named;
    const QString fileName = named.mid(named.lastIndexOf(QLatin1Char('/')) + 1);
    if (!fileName.isEmpty()) {
        const QString beside = folderOf(path) + fileName;
        if (QFileInfo(beside).isFile())
            return beside;
    }
    return path;
}
