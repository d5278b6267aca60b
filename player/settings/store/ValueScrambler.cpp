/*
 * Scrambles the named settings values and reverses it. ScrambleValue XORs the text's UTF-8 bytes
 * with a repeating Latin-1 key and writes them as hex. UnscrambleValue reads the hex pairs back,
 * undoes the XOR with the same key position and hands the bytes to platform::decodeText.
 */
#include "ValueScrambler.h"

#include "platform/TextCodec.h"

#include <QByteArray>

namespace {

// An empty key gives 0, so the XOR keeps each byte. Otherwise the key repeats: with key "BC", byte
// 2 uses 'B' again.
char keyByte(const QByteArray& key, qsizetype index) {
    return key.isEmpty() ? char(0) : key.at(index % key.size());
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QString ScrambleValue(const QString& text, const QString& key) {
    const QByteArray bytes = text.toUtf8();
    const QByteArray k = key.toLatin1();
    QByteArray out(bytes.size(), '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = char(bytes.at(i) ^ keyByte(k, i));
    return QString::fromLatin1(out.toHex());
}

QString UnscrambleValue(const QString& text, const QString& key) {
    const QByteArray k = key.toLatin1();
    QByteArray out;
    out.reserve(text.size() / 2);
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int high = hexDigit(text.at(i));
        const int low = hexDigit(text.at(i + 1));
        // Pair i / 2 uses the key byte at that index, the same index ScrambleValue used for that
        // byte.
        const int value = (high < 0 || low < 0) ? 32 : high * 16 + low;
        out.append(char(value ^ keyByte(k, i / 2)));
    }
    return platform::decodeText(out);
}
