#include "LoaderText.h"
#include "MPEGaudio.h"
#include "fcUtil.h"
#include "fcVideoLoader.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUrl>
#include <algorithm>
#include <sys/stat.h>

namespace {

enum Section { NoSection = 0, MainSection, MovieSection, SubtitlesSection, ChaptersSection };

// A key matches at the start of the (trimmed) line, in any letter case.
bool hasKey(const QString& line, QLatin1StringView key) {
    return line.startsWith(key, Qt::CaseInsensitive);
}

QString valueOf(const QString& line, QLatin1StringView key) {
    return line.mid(key.size()).trimmed();
}

bool isSectionLine(const QString& line) {
    return line.startsWith(QLatin1Char('['));
}

Section sectionOf(const QString& line) {
    const QString name = line.toUpper();
    if (name == QLatin1String("[MAIN]"))
        return MainSection;
    if (name == QLatin1String("[MOVIE]"))
        return MovieSection;
    if (name == QLatin1String("[SUBTITLES]"))
        return SubtitlesSection;
    if (name == QLatin1String("[CHAPTERS]"))
        return ChaptersSection;
    return NoSection;
}

// The descriptor's lines with comments (from the first ";") cut off, trimmed, blank ones gone.
QStringList descriptorLines(const QString& text) {
    QStringList result;
    for (QString line : loader::splitLines(text)) {
        const qsizetype comment = line.indexOf(QLatin1Char(';'));
        if (comment >= 0)
            line.truncate(comment);
        line = line.trimmed();
        if (!line.isEmpty())
            result.append(line);
    }
    return result;
}

QString resolve(const QString& descriptor, const QString& folder, const QString& file) {
    // Descriptors write folders with or without a closing separator; the path joiner expects
    // none on a relative folder. Roots ("/", "C:\") keep theirs.
    QString folderRef = folder;
    while (folderRef.size() > 1 &&
           (folderRef.endsWith(QLatin1Char('/')) || folderRef.endsWith(QLatin1Char('\\'))) &&
           folderRef.at(folderRef.size() - 2) != QLatin1Char(':'))
        folderRef.chop(1);
    QString fileRef = file;
    return ResolveMediaPath(descriptor, folderRef, fileRef);
}

// Part number named by a [MOVIE] line, 0 for other lines; value receives the file reference.
int partKey(const QString& line, QString& value) {
    if (hasKey(line, QLatin1StringView("AVINAME="))) {
        value = valueOf(line, QLatin1StringView("AVINAME="));
        return 1;
    }
    const auto afterEquals = [&line] {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        return eq < 0 ? QString() : line.mid(eq + 1).trimmed();
    };
    if (hasKey(line, QLatin1StringView("AVI2NAME=")) ||
        hasKey(line, QLatin1StringView("AVINAME2"))) {
        value = afterEquals();
        return 2;
    }
    if (hasKey(line, QLatin1StringView("AVI3NAME=")) ||
        hasKey(line, QLatin1StringView("AVINAME3"))) {
        value = afterEquals();
        return 3;
    }
    return 0;
}

// Descriptors written for three discs count the third part under the second part's key.
QLatin1StringView frameKey(int part) {
    return part == 1 ? QLatin1StringView("CD1FRAMES=") : QLatin1StringView("CD2FRAMES=");
}

class DescriptorReader {
public:
    DescriptorReader(TfcVideoOption& options, const QString& path, const QStringList& lines,
                     const QByteArray& encoding)
        : m_options(options), m_path(path), m_lines(lines), m_encoding(encoding) {}

    void read() {
        if (m_lines.isEmpty() || m_lines.first().compare(QLatin1String("[MICRO DVD INI FILE]"),
                                                         Qt::CaseInsensitive) != 0)
            return;
        // Sections count only in their fixed order; one that comes after a later one is passed
        // over with its lines, as is any section of another name.
        Section reached = NoSection;
        Section active = NoSection;
        for (m_at = 1; m_at < m_lines.size(); ++m_at) {
            const QString& line = m_lines.at(m_at);
            if (isSectionLine(line)) {
                const Section named = sectionOf(line);
                active = named > reached ? named : NoSection;
                reached = std::max(reached, named);
                continue;
            }
            switch (active) {
            case MainSection:
                readMainLine(line);
                break;
            case MovieSection:
                readMovieLine(line);
                break;
            case SubtitlesSection:
                readSubtitleLine(line);
                break;
            case ChaptersSection:
                if (!readChapterLine(line))
                    active = NoSection;
                break;
            case NoSection:
                break;
            }
        }
    }

private:
    // The line after the current one when it belongs to the same section, else null.
    const QString* following() const {
        if (m_at + 1 >= m_lines.size() || isSectionLine(m_lines.at(m_at + 1)))
            return nullptr;
        return &m_lines.at(m_at + 1);
    }

    void readMainLine(const QString& line) {
        if (hasKey(line, QLatin1StringView("TITLE=")))
            m_options.MovieTitle = valueOf(line, QLatin1StringView("TITLE="));
        else if (hasKey(line, QLatin1StringView("CDNUMBER=")))
            m_options.StartPart =
                loader::toCountDef(valueOf(line, QLatin1StringView("CDNUMBER=")), 0);
        else if (hasKey(line, QLatin1StringView("ASPECTRATIO=")))
            m_options.AspectRatioText = valueOf(line, QLatin1StringView("ASPECTRATIO="));
    }

    void readMovieLine(const QString& line) {
        if (hasKey(line, QLatin1StringView("DIRECTORY="))) {
            m_movieFolder = valueOf(line, QLatin1StringView("DIRECTORY="));
            return;
        }
        QString file;
        const int part = partKey(line, file);
        if (part == 0)
            return;
        int frames = 0;
        const QString* next = following();
        if (next && hasKey(*next, frameKey(part))) {
            frames = loader::toCountDef(valueOf(*next, frameKey(part)), 0);
            ++m_at;
        } else if (QString ignored; next && partKey(*next, ignored) != 0) {
            return; // a name line directly followed by another part's: the later one counts
        }
        // A blank reference would resolve to the descriptor itself, which is no video.
        if (file.isEmpty())
            return;
        const QString resolved = resolve(m_path, m_movieFolder, file);
        if (resolved.trimmed().isEmpty())
            return;
        m_options.Parts[part] =
            TMedia{part, frames, onDisk(resolved, m_movieFolder, file), resolved};
        m_options.PartCount = std::max(m_options.PartCount, part);
    }

    void readSubtitleLine(const QString& line) {
        if (hasKey(line, QLatin1StringView("DIRECTORY="))) {
            m_subtitleFolder = valueOf(line, QLatin1StringView("DIRECTORY="));
            return;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return;
        const auto number = loader::parseInteger(QStringView(line).left(eq));
        if (!number || *number < 1)
            return;
        const QString* next = following();
        if (!next || !hasKey(*next, QLatin1StringView("FILE=")))
            return;
        ++m_at;
        const QString file = valueOf(*next, QLatin1StringView("FILE="));
        // One row of the subtitle table per stream: streams past the last row are dropped.
        if (file.isEmpty() || m_options.SubtitleFiles.size() >= SubtitleStreamCount)
            return;
        m_options.SubtitleCaptions.append(line.mid(eq + 1).trimmed());
        m_options.SubtitleFiles.append(
            onDisk(resolve(m_path, m_subtitleFolder, file), m_subtitleFolder, file));
    }

    // False once the table is full, which ends the section.
    bool readChapterLine(const QString& line) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0) {
            const std::int32_t number = loader::toCountDef(QStringView(line).left(eq), -1);
            const QString rest = line.mid(eq + 1).trimmed();
            qsizetype blank = 0;
            while (blank < rest.size() && !rest.at(blank).isSpace())
                ++blank;
            const std::int32_t frame = loader::toCountDef(QStringView(rest).left(blank), -1);
            const QString name = rest.mid(blank).trimmed();
            if (number >= 0 && frame >= 0 && !name.isEmpty()) {
                ++m_chapters;
                m_options.Chapters[m_chapters] = TChapter{number, frame, name};
                m_options.ChapterCount = m_chapters;
            }
        }
        return m_chapters < MaxTableEntries;
    }

    // The resolved path, or the same joined from the descriptor's own bytes when only that
    // name exists (files copied from Windows keep names in its code page). resolve looks at
    // separators, dots and colons only, so it joins byte strings just as well.
    QString onDisk(const QString& resolved, const QString& folder, const QString& file) const {
        if (!platform::isLegacyEncoding(m_encoding))
            return resolved;
        const auto bytes = [this](const QString& text) {
            return loader::byteString(platform::encodeTextAs(text, m_encoding));
        };
        const QString raw =
            resolve(loader::byteString(QFile::encodeName(m_path)), bytes(folder), bytes(file));
        return loader::pathOnDisk(resolved, raw.toLatin1());
    }

    TfcVideoOption& m_options;
    const QString& m_path;
    const QStringList& m_lines;
    const QByteArray m_encoding; // the descriptor's, as platform::decodeFileText names it
    qsizetype m_at = 0;
    QString m_movieFolder;
    QString m_subtitleFolder;
    int m_chapters = 0;
};

// A list entry as a path: Linux tools write absolute paths and "file://" URIs, which stand as
// they are; everything else (the Windows-made relative names) is taken beside the list.
QString listEntryPath(const QString& listFolder, const QString& line) {
    const QString entry = line.trimmed();
    if (entry.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        const QString local = QUrl(entry).toLocalFile();
        if (local.startsWith(QLatin1Char('/')))
            return local;
    }
    if (entry.startsWith(QLatin1Char('/')))
        return entry;
    return listFolder + loader::slashed(line);
}

// The entry's path, or the same made from the list's own bytes when only that name exists
// (files copied from Windows keep names in its code page). listEntryPath looks at ASCII
// characters only and passes others through QUrl unchanged, so it joins byte strings as well.
QString listEntryOnDisk(const QString& partPath, const QString& listFolder, const QString& line,
                        const QByteArray& encoding) {
    if (!platform::isLegacyEncoding(encoding))
        return partPath;
    const QString raw = listEntryPath(loader::byteString(QFile::encodeName(listFolder)),
                                      loader::byteString(platform::encodeTextAs(line, encoding)));
    return loader::pathOnDisk(partPath, raw.toLatin1());
}

// The whole of a descriptor or list file; empty (and the refusal logged) when it is too large.
QByteArray readListing(const QString& path, const char* reader) {
    const loader::TextFile file = loader::readTextFile(path);
    if (file.status == loader::FileStatus::TooLarge)
        WriteLog(QStringLiteral("fcVideo::%1 (error)-").arg(QLatin1String(reader)) +
                 loader::tooLargeText(path, file.size));
    return file.bytes;
}

} // namespace

bool ReadMovieDescriptorData(TfcVideoOption& options, const QString& path,
                             const QByteArray& bytes) {
    options.PartCount = 0;
    options.CurrentPart = 0;
    options.AspectRatioText.clear();
    options.MovieTitle.clear();
    options.ChapterCount = 0;
    const platform::FileText text =
        platform::decodeFileText(bytes, loader::forcedCodePage(options));
    const QStringList lines = descriptorLines(text.text);
    DescriptorReader(options, path, lines, text.encoding).read();
    options.IsDescriptor = true;
    return true;
}

bool ReadMovieDescriptor(TfcVideoOption& options, const QString& path) {
    return ReadMovieDescriptorData(options, path, readListing(path, "ReadMovieDescriptor"));
}

bool ReadPlaylistData(TfcVideoOption& options, const QString& path, const QByteArray& bytes) {
    const QString list = loader::slashed(path);
    const QString folder = list.left(list.lastIndexOf(QLatin1Char('/')) + 1);
    TMPEGaudio audio; // one reader for the whole list
    int count = 0;
    const platform::FileText text =
        platform::decodeFileText(bytes, loader::forcedCodePage(options));
    QString listedTitle; // from the "#EXTINF:" line before the entry, if any
    for (const QString& line : loader::splitLines(text.text)) {
        if (line.trimmed().isEmpty())
            continue;
        // Lists made on Linux are mostly extended M3U: "#EXTM3U", "#EXTINF:<seconds>,<title>"
        // and other "#" lines are comments, never files.
        if (line.startsWith(QLatin1Char('#'))) {
            if (line.startsWith(QLatin1String("#EXTINF:"), Qt::CaseInsensitive)) {
                const qsizetype comma = line.indexOf(QLatin1Char(','));
                listedTitle = comma < 0 ? QString() : line.mid(comma + 1).trimmed();
            }
            continue;
        }
        if (count == MaxTableEntries)
            break;
        ++count;
        const QString partPath = listEntryPath(folder, line);
        QString name = listedTitle.isEmpty()
                           ? partPath.mid(partPath.lastIndexOf(QLatin1Char('/')) + 1)
                           : listedTitle;
        listedTitle.clear();
        if (QFileInfo(partPath).isFile() && audio.ReadInfo(partPath) && audio.IsPlayable()) {
            const QString title = audio.id3v2().title().trimmed();
            if (!title.isEmpty())
                name = title;
        }
        options.Parts[count] =
            TMedia{count, 0, listEntryOnDisk(partPath, folder, line, text.encoding), name};
    }
    options.PartCount = count;
    return true;
}

bool ReadPlaylistFile(TfcVideoOption& options, const QString& path) {
    return ReadPlaylistData(options, path, readListing(path, "ReadPlaylistFile"));
}

bool IsListFileName(const QString& path) {
    const QString extension = QFileInfo(path).suffix();
    for (const QLatin1String list :
         {QLatin1String("m3u"), QLatin1String("lst"), QLatin1String("tpl")})
        if (extension.compare(list, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool PrepareMedia(TfcVideoOption& options, const QString& path) {
    // Only regular files: a device or pipe would block the read of the first line.
    if (!QFileInfo(path).isFile())
        return false;
    const QString firstLine =
        loader::readFirstLine(path, loader::forcedCodePage(options)).value_or(QString());
    options.ClearMedium();

    if (firstLine.trimmed().toUpper() == QLatin1String("[MICRO DVD INI FILE]"))
        return ReadMovieDescriptor(options, path);
    if (IsListFileName(path))
        return ReadPlaylistFile(options, path);

    QString folderRef;
    QString fileRef;
    const QString media = GraphFileSource(ResolveMediaPath(path, folderRef, fileRef));
    if (!media.trimmed().isEmpty()) {
        options.Parts[1] = TMedia{1, 0, media, media};
        options.PartCount = 1;
    }
    return true;
}

bool PartFileExists(const QString& partPath) {
    return loader::existsOnDisk(partPath);
}

TMediaPathKind MediaPathKindOf(const QString& path) {
    if (path.contains(QLatin1String("://")) && !path.startsWith(QLatin1String("file://")))
        return TMediaPathKind::File;
    const std::optional<unsigned> mode = loader::modeOnDisk(path);
    if (!mode)
        return TMediaPathKind::Missing;
    if (S_ISREG(*mode))
        return TMediaPathKind::File;
    return S_ISDIR(*mode) ? TMediaPathKind::Folder : TMediaPathKind::Special;
}

bool FindDescriptorOnDisc(const TfcVideoOption& options, int part, QString& path) {
    path.clear();
    if (part < 1 || part > CdRootCount)
        return false;
    const QString root = loader::slashed(options.CdRoots[part]);
    if (root.trimmed().isEmpty())
        return false;

    const QStorageInfo volume(root);
    if (volume.isValid() &&
        DriveDiscStatus(QFile::decodeName(volume.device())) == TDriveDisc::NoDisc)
        return false;

    const QDir folder(root);
    const QString separator = root.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
    for (const char* pattern : {"*.mvd", "*.ini", "*.m3u", "*.lst"}) {
        // Name filters ignore letter case, as on the discs' own systems.
        const QStringList found =
            folder.entryList({QLatin1String(pattern)}, QDir::Files | QDir::Hidden, QDir::Name);
        if (!found.isEmpty()) {
            path = root + separator + found.first();
            break;
        }
    }
    return !path.isEmpty() && QFileInfo(path).isFile();
}
