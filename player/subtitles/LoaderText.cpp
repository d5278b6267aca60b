#include "LoaderText.h"

#include "platform/TextCodec.h"
#include "settings/store/fcVideoOption.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace loader {
namespace {

constexpr qint64 kFirstLineBytes = 64 * 1024;
const QLatin1StringView kFileScheme("file://");

// The bytes of the name a path or a pathOnDisk URI stands for.
QByteArray localName(const QString& path) {
    if (path.startsWith(kFileScheme))
        return QByteArray::fromPercentEncoding(path.mid(kFileScheme.size()).toLatin1());
    return QFile::encodeName(path);
}

// Opens a regular file for reading; size receives its size in bytes. A pipe opens without
// waiting for a writer (O_NONBLOCK) and is then refused with every other kind of file.
bool openRegularFile(QFile& file, const QString& path, qint64& size) {
    const QByteArray name = localName(path);
    // A name holding a zero byte is refused because the C calls would see only the part before it.
    if (name.isEmpty() || name.contains('\0'))
        return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat status {};
    // The type is taken from the opened descriptor, so it describes the very file that is read. On
    // any failure the descriptor is closed here, since QFile owns it only after a successful open.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    size = status.st_size;
    return true;
}

} // namespace

QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype begin = 0;
    const qsizetype size = text.size();
    // For example, "a\r\nb\rc\n" gives a, b and c: a LF right after a CR is skipped with it, and
    // the final LF adds no empty line because begin then equals size. "\n\n" gives two empty
    // lines.
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(begin, i - begin));
        if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        begin = i + 1;
    }
    if (begin < size)
        lines.append(text.mid(begin));
    return lines;
}

QByteArray forcedCodePage(const TfcVideoOption& options) {
    // The comparison uses the untrimmed option text, while the returned name is trimmed.
    if (options.TextCodePage.compare(AutomaticCodePage, Qt::CaseInsensitive) == 0)
        return {};
    return options.TextCodePage.trimmed().toLatin1();
}

std::optional<std::int64_t> parseInteger(QStringView text) {
    text = text.trimmed();
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == QLatin1Char('+') || text[at] == QLatin1Char('-'))) {
        negative = text[at] == QLatin1Char('-');
        ++at;
    }
    // Empty text or a lone sign is no number.
    if (at == text.size())
        return std::nullopt;
    // Anything beyond 2^40 is out of every range the readers accept; stopping there keeps
    // the sum from overflowing on a long run of digits.
    constexpr std::int64_t kCeiling = std::int64_t{1} << 40;
    std::int64_t value = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Digits are still checked past the ceiling, so trailing junk after a long run fails. The
        // value stops growing once it reaches 2^40, so it stays below eleven times 2^40.
        if (value < kCeiling)
            value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

std::int32_t toCountDef(QStringView text, std::int32_t fallback) {
    const auto value = parseInteger(text);
    // Thanks to that cap, an overlong number always lands above INT32_MAX and gives the fallback.
    if (!value || *value < 0 || *value > std::numeric_limits<std::int32_t>::max())
        return fallback;
    return static_cast<std::int32_t>(*value);
}

TextFile readTextFile(const QString& path) {
    TextFile result;
    QFile file;
    if (!openRegularFile(file, path, result.size))
        return result;
    // The size comes from fstat, so a file refused here had no byte read.
    if (result.size > kMaxTextFileBytes) {
        result.status = FileStatus::TooLarge;
        return result;
    }
    // One byte more than allowed tells a file that grew since it was opened.
    result.bytes = file.read(kMaxTextFileBytes + 1);
    // size is replaced by the count actually read, so a file that shrank after fstat reports its
    // new length.
    result.size = result.bytes.size();
    if (result.size > kMaxTextFileBytes) {
        result.bytes.clear();
        result.status = FileStatus::TooLarge;
        return result;
    }
    result.status = FileStatus::Read;
    return result;
}

std::optional<QString> readFirstLine(const QString& path, const QByteArray& forcedCodePage) {
    QFile file;
    qint64 size = 0;
    if (!openRegularFile(file, path, size))
        return std::nullopt;
    const QStringList lines =
        splitLines(platform::decodeFileText(file.read(kFirstLineBytes), forcedCodePage).text);
    // An empty file gives an empty string; nullopt is kept for files that could not be opened.
    return lines.isEmpty() ? QString() : lines.first();
}

QString tooLargeText(const QString& path, qint64 size) {
    return QStringLiteral("file too large:%1 (%2 bytes; at most %3 are read)")
        .arg(path)
        .arg(size)
        .arg(kMaxTextFileBytes);
}

QString slashed(QString path) {
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString byteString(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}

QString pathOnDisk(const QString& decoded, const QByteArray& raw) {
    // The decoded name is kept whenever the raw bytes add nothing: they are empty, hold a zero
    // byte, encode to the same name, or the decoded file already exists.
    if (raw.isEmpty() || raw.contains('\0') || raw == QFile::encodeName(decoded) ||
        QFileInfo::exists(decoded))
        return decoded;
    QByteArray name = raw;
    // A relative name is made absolute from the current folder, so a returned URI carries a full
    // path.
    if (!name.startsWith('/'))
        name = QFile::encodeName(QDir::currentPath()) + '/' + name;
    struct stat status {};
    if (::stat(name.constData(), &status) != 0)
        return decoded;
    // UTF-8 bytes fit a QString. Other bytes go into a URI where all but letters, digits, "-._~"
    // and "/" are percent-encoded, which localName reverses.
    if (platform::isValidUtf8(name))
        return QFile::decodeName(name);
    return QString::fromLatin1("file://" + name.toPercentEncoding("/"));
}

bool existsOnDisk(const QString& path) {
    return modeOnDisk(path).has_value();
}

std::optional<unsigned> modeOnDisk(const QString& path) {
    const QByteArray name = localName(path);
    struct stat status {};
    // stat follows symbolic links, so a broken link counts as missing and a link to a folder
    // reports the folder's mode.
    if (name.isEmpty() || name.contains('\0') || ::stat(name.constData(), &status) != 0)
        return std::nullopt;
    return unsigned(status.st_mode);
}

} // namespace loader
