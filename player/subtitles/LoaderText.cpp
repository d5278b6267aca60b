#include "LoaderText.h"

#include "platform/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <limits>

namespace loader {

QStringList splitLines(const QByteArray& bytes) {
    const QString text = platform::decodeText(bytes);
    QStringList lines;
    qsizetype begin = 0;
    const qsizetype size = text.size();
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

std::optional<std::int64_t> parseInteger(QStringView text) {
    text = text.trimmed();
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == QLatin1Char('+') || text[at] == QLatin1Char('-'))) {
        negative = text[at] == QLatin1Char('-');
        ++at;
    }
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
        if (value < kCeiling)
            value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

std::int32_t toCountDef(QStringView text, std::int32_t fallback) {
    const auto value = parseInteger(text);
    if (!value || *value < 0 || *value > std::numeric_limits<std::int32_t>::max())
        return fallback;
    return static_cast<std::int32_t>(*value);
}

std::optional<QByteArray> readRegularFile(const QString& path) {
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QString slashed(QString path) {
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace loader
