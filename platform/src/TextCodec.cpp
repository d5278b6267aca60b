#include "platform/TextCodec.h"

#include "PlatformLog.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>
#include <array>

namespace platform {
namespace {

QMutex g_codePageMutex;
QByteArray g_codePage = QByteArrayLiteral("windows-1252"); // guarded by g_codePageMutex

// Windows-1252 bytes 0x80..0x9F, the fallback when QStringDecoder does not know the legacy
// page (Qt built without ICU knows only the Unicode encodings and Latin-1). The five unassigned
// bytes map to the C1 control of the same value, as the Windows conversion functions do.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString decodeCp1252(const QByteArray& bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *dst++ = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

} // namespace

bool isValidUtf8(const QByteArray& bytes) {
    // RFC 3629, table 3-7 of the Unicode standard: no overlong forms, no surrogates
    // (U+D800..U+DFFF), nothing above U+10FFFF.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int trail;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the first trail byte
        if (b >= 0xC2 && b <= 0xDF) {
            trail = 1;
        } else if (b == 0xE0) {
            trail = 2;
            lo = 0xA0;
        } else if (b == 0xED) {
            trail = 2;
            hi = 0x9F;
        } else if (b >= 0xE1 && b <= 0xEF) {
            trail = 2;
        } else if (b == 0xF0) {
            trail = 3;
            lo = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            trail = 3;
        } else if (b == 0xF4) {
            trail = 3;
            hi = 0x8F;
        } else {
            return false; // 0x80..0xC1 (stray trail byte, overlong lead), 0xF5..0xFF
        }
        if (end - p <= trail)
            return false;
        if (p[1] < lo || p[1] > hi)
            return false;
        for (int i = 2; i <= trail; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += trail + 1;
    }
    return true;
}

QString decodeText(const QByteArray& bytes) {
    if (isValidUtf8(bytes)) {
        QStringDecoder utf8(QStringDecoder::Utf8); // drops a leading byte-order mark
        return utf8.decode(bytes);
    }
    const QByteArray name = legacyCodePage();
    QStringDecoder legacy(name.constData());
    if (legacy.isValid())
        return legacy.decode(bytes);
    return decodeCp1252(bytes); // Qt without ICU, or a name it does not know
}

QByteArray encodeText(const QString& text) {
    return text.toUtf8();
}

void setLegacyCodePage(const QByteArray& name) {
    if (!name.isEmpty() && !QStringDecoder(name.constData()).isValid())
        qCWarning(lcPlatform) << "unknown code page" << name << "- decoding as windows-1252";
    QMutexLocker lock(&g_codePageMutex);
    g_codePage = name.isEmpty() ? QByteArrayLiteral("windows-1252") : name;
}

QByteArray legacyCodePage() {
    QMutexLocker lock(&g_codePageMutex);
    return g_codePage;
}

} // namespace platform
