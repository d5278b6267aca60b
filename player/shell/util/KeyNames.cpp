#include "fcUtil.h"

#include <array>

namespace {

struct KeyName {
    quint16 code; // Windows virtual-key code
    const char* name;
};

constexpr std::array<KeyName, 23> kKeyNames{{
    {9, "TAB"},  {13, "RETURN"}, {32, "SPACE"}, {33, "PGUP"},   {34, "PGDN"},   {37, "LEFT"},
    {38, "UP"},  {39, "RIGHT"},  {40, "DOWN"},  {107, "GREY+"}, {109, "GREY-"}, {112, "F1"},
    {113, "F2"}, {114, "F3"},    {115, "F4"},   {116, "F5"},    {117, "F6"},    {118, "F7"},
    {119, "F8"}, {120, "F9"},    {121, "F10"},  {122, "F11"},   {123, "F12"},
}};

QString hexDigits(uint value) {
    return QString::number(value, 16).toUpper();
}

} // namespace

QString HexOfText(const QString& text) {
    QString hex;
    for (const QChar c : text)
        hex += hexDigits(c.unicode());
    return hex;
}

QString HexOfBytes(const QByteArray& bytes) {
    QString hex;
    for (const char c : bytes)
        hex += hexDigits(static_cast<unsigned char>(c));
    return hex;
}

quint16 KeyTextToCode(const QString& text) {
    if (text.trimmed().isEmpty())
        return 0;
    // Names match only as typed; " LEFT" is the code of its blank.
    for (const KeyName& key : kKeyNames) {
        if (text == QLatin1String(key.name))
            return key.code;
    }
    return text.at(0).unicode();
}

QString KeyCodeToText(int code) {
    for (const KeyName& key : kKeyNames) {
        if (code == key.code)
            return QString::fromLatin1(key.name);
    }
    // The character of the code, upper-cased: 97..122 (numeric pad 1..9 among them) give
    // letters as well; digits and every other key have no name.
    int letter = code;
    if (letter >= 'a' && letter <= 'z')
        letter -= 'a' - 'A';
    if (letter >= 'A' && letter <= 'Z')
        return QString(QChar(letter));
    return QString();
}
