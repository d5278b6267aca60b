#include "fcUtil.h"

#include <QtCore/qnamespace.h>
#include <array>

namespace {

struct KeyName {
    int code; // key code as Qt reports it, with KeypadModifier for the numeric pad's keys
    const char* name;
};

constexpr int Keypad = Qt::KeypadModifier;

constexpr std::array<KeyName, 23> kKeyNames{{
    {Qt::Key_Tab, "TAB"},
    {Qt::Key_Return, "RETURN"},
    {Qt::Key_Space, "SPACE"},
    {Qt::Key_PageUp, "PGUP"},
    {Qt::Key_PageDown, "PGDN"},
    {Qt::Key_Left, "LEFT"},
    {Qt::Key_Up, "UP"},
    {Qt::Key_Right, "RIGHT"},
    {Qt::Key_Down, "DOWN"},
    {Qt::Key_Plus | Keypad, "GREY+"},
    {Qt::Key_Minus | Keypad, "GREY-"},
    {Qt::Key_F1, "F1"},
    {Qt::Key_F2, "F2"},
    {Qt::Key_F3, "F3"},
    {Qt::Key_F4, "F4"},
    {Qt::Key_F5, "F5"},
    {Qt::Key_F6, "F6"},
    {Qt::Key_F7, "F7"},
    {Qt::Key_F8, "F8"},
    {Qt::Key_F9, "F9"},
    {Qt::Key_F10, "F10"},
    {Qt::Key_F11, "F11"},
    {Qt::Key_F12, "F12"},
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

int KeyTextToCode(const QString& text) {
    if (text.trimmed().isEmpty())
        return 0;
    // Names match only as typed; " LEFT" is the code of its blank.
    for (const KeyName& key : kKeyNames) {
        if (text == QLatin1String(key.name))
            return key.code;
    }
    // Qt reports a letter key by its capital whatever the shift state, so "q" binds Q too.
    return text.at(0).toUpper().unicode();
}

int KeyCodeOfEvent(int key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_Enter)
        return Qt::Key_Return; // the numeric pad's Enter selects like Return
    if (key == Qt::Key_Backtab)
        return Qt::Key_Tab;
    if ((modifiers & Qt::KeypadModifier) && (key == Qt::Key_Plus || key == Qt::Key_Minus))
        return key | Keypad;
    return key & ~Keypad;
}

bool KeyMatches(int binding, int code) {
    if (binding == 0)
        return false;
    // "+" and "-" are typed on the main keyboard and on the numeric pad alike; "GREY+" and
    // "GREY-" name the pad's keys alone.
    return binding == code || binding == (code & ~Keypad);
}

QString KeyCodeToText(int code) {
    for (const KeyName& key : kKeyNames) {
        if (code == key.code)
            return QString::fromLatin1(key.name);
    }
    // Printable characters name themselves; Qt never reports lower-case letters as keys.
    // Digits stay unnamed, so a key box that is given a digit is emptied.
    if ((code > 0x20 && code < 0x7F && !(code >= 'a' && code <= 'z') &&
         !(code >= '0' && code <= '9')) ||
        (code >= 0xC0 && code <= 0xDE && code != 0xD7))
        return QString(QChar(code));
    return QString();
}
