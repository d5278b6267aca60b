/*
 * Tests the key-name routines with tables of Qt key codes: KeyTextToCode over every named key and
 * its fallbacks, KeyMatches over key presses as KeyCodeOfEvent reports them, KeyCodeToText, the
 * round trip between the two, and HexOfText with HexOfBytes. Codes are the Qt::Key values a key
 * press carries, with Pad added only for the numeric pad's plus and minus names.
 */
#include "fcUtil.h"

#include <gtest/gtest.h>

namespace {

constexpr int Pad = Qt::KeypadModifier;

// Every name of the key table, blanks and single characters, in the codes Qt reports.
TEST(KeyNamesTest, KeyTextToCode) {
    // Names match only in upper case and exactly: "left" and "LEFT " fall back to their first
    // character, Key_L. " LEFT" gives Key_Space because a leading blank is not trimmed, yet
    // all-blank texts give 0. "F13" is no table name and gives Key_F.
    struct {
        const char* text;
        int code;
    } const cases[] = {
        {"LEFT", Qt::Key_Left},
        {"RIGHT", Qt::Key_Right},
        {"UP", Qt::Key_Up},
        {"DOWN", Qt::Key_Down},
        {"PGUP", Qt::Key_PageUp},
        {"PGDN", Qt::Key_PageDown},
        {"RETURN", Qt::Key_Return},
        {"TAB", Qt::Key_Tab},
        {"SPACE", Qt::Key_Space},
        {"F1", Qt::Key_F1},
        {"F2", Qt::Key_F2},
        {"F3", Qt::Key_F3},
        {"F4", Qt::Key_F4},
        {"F5", Qt::Key_F5},
        {"F6", Qt::Key_F6},
        {"F7", Qt::Key_F7},
        {"F8", Qt::Key_F8},
        {"F9", Qt::Key_F9},
        {"F10", Qt::Key_F10},
        {"F11", Qt::Key_F11},
        {"F12", Qt::Key_F12},
        {"GREY-", Qt::Key_Minus | Pad},
        {"GREY+", Qt::Key_Plus | Pad},
        // Anything else is the code of its first character, upper-cased; names as typed.
        {"+", Qt::Key_Plus},
        {"-", Qt::Key_Minus},
        {"<", Qt::Key_Less},
        {">", Qt::Key_Greater},
        {"A", Qt::Key_A},
        {"q", Qt::Key_Q},
        {"5", Qt::Key_5},
        {"left", Qt::Key_L},
        {" LEFT", Qt::Key_Space},
        {"LEFT ", Qt::Key_L},
        {"F13", Qt::Key_F},
        {"TABLE", Qt::Key_T},
        {"", 0},
        {"  ", 0},
        {"\t", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KeyTextToCode(QString::fromLatin1(c.text)), c.code);
    }
    // A text starting with a non-ASCII letter gives that letter's upper-case code, which Qt::Key
    // also uses.
    EXPECT_EQ(KeyTextToCode(QString::fromUtf8("\xc3\xa9t\xc3\xa9")), Qt::Key_Eacute);
}

// What a real keyboard delivers reaches the default bindings; the Insert key reaches none.
TEST(KeyNamesTest, KeyPressesMatchBindings) {
    // The keypad flag decides only plus and minus: a pad plus matches both "+" and "GREY+", while
    // a main plus matches only "+". A pad digit, pad Enter or an arrow reported with
    // KeypadModifier matches its plain binding, pad Enter matching "RETURN". A blank binding gives
    // 0, which matches nothing, not even Space.
    struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* binding;
        bool runs;
    } const cases[] = {
        {"main plus", Qt::Key_Plus, Qt::ShiftModifier, "+", true},
        {"pad plus", Qt::Key_Plus, Qt::KeypadModifier, "+", true},
        {"main minus", Qt::Key_Minus, {}, "-", true},
        {"pad minus", Qt::Key_Minus, Qt::KeypadModifier, "-", true},
        {"pad plus as GREY+", Qt::Key_Plus, Qt::KeypadModifier, "GREY+", true},
        {"main plus is not GREY+", Qt::Key_Plus, Qt::ShiftModifier, "GREY+", false},
        {"pad minus as GREY-", Qt::Key_Minus, Qt::KeypadModifier, "GREY-", true},
        {"main minus is not GREY-", Qt::Key_Minus, {}, "GREY-", false},
        {"less than", Qt::Key_Less, Qt::ShiftModifier, "<", true},
        {"greater than", Qt::Key_Greater, Qt::ShiftModifier, ">", true},
        {"insert is not minus", Qt::Key_Insert, {}, "-", false},
        {"insert is not GREY-", Qt::Key_Insert, {}, "GREY-", false},
        {"space", Qt::Key_Space, {}, "SPACE", true},
        {"shifted letter", Qt::Key_S, Qt::ShiftModifier, "S", true},
        {"pad enter", Qt::Key_Enter, Qt::KeypadModifier, "RETURN", true},
        {"pad digit", Qt::Key_5, Qt::KeypadModifier, "5", true},
        {"F10", Qt::Key_F10, {}, "F10", true},
        {"right arrow", Qt::Key_Right, Qt::KeypadModifier, "RIGHT", true},
        {"blank binding", Qt::Key_Space, {}, " ", false},
        {"empty binding", 0, {}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyMatches(KeyTextToCode(QString::fromLatin1(c.binding)),
                             KeyCodeOfEvent(c.key, c.modifiers)),
                  c.runs);
    }
}

// Digits, lower-case 'a', 0, -1 and keys without a name give empty text; letters and the
// punctuation shown give their character.
TEST(KeyNamesTest, KeyCodeToText) {
    struct {
        int code;
        const char* text;
    } const cases[] = {
        {Qt::Key_Tab, "TAB"},
        {Qt::Key_Return, "RETURN"},
        {Qt::Key_Space, "SPACE"},
        {Qt::Key_PageUp, "PGUP"},
        {Qt::Key_PageDown, "PGDN"},
        {Qt::Key_Left, "LEFT"},
        {Qt::Key_Up, "UP"},
        {Qt::Key_Right, "RIGHT"},
        {Qt::Key_Down, "DOWN"},
        {Qt::Key_Plus | Pad, "GREY+"},
        {Qt::Key_Minus | Pad, "GREY-"},
        {Qt::Key_F1, "F1"},
        {Qt::Key_F12, "F12"},
        {Qt::Key_A, "A"},
        {Qt::Key_Z, "Z"},
        {Qt::Key_5, ""},
        {Qt::Key_0, ""},
        {Qt::Key_Plus, "+"},
        {Qt::Key_Less, "<"},
        {'a', ""},
        {0, ""},
        {-1, ""},
        {Qt::Key_Insert, ""},
        {Qt::Key_Escape, ""},
        {Qt::Key_multiply, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(KeyCodeToText(c.code), QString::fromLatin1(c.text));
    }
}

TEST(KeyNamesTest, NamedKeysSurviveTheRoundTrip) {
    // Only codes with a text form are listed; digits give empty text and could not come back.
    const int codes[] = {Qt::Key_Tab,  Qt::Key_Return,     Qt::Key_Space, Qt::Key_PageUp,
                         Qt::Key_Left, Qt::Key_Plus | Pad, Qt::Key_F7,    Qt::Key_A,
                         Qt::Key_M,    Qt::Key_Minus,      Qt::Key_Less};
    for (int code : codes) {
        SCOPED_TRACE(code);
        EXPECT_EQ(KeyTextToCode(KeyCodeToText(code)), code);
    }
}

// Codes are written without leading zeros, so "\n" gives "A" and a zero character "0".
TEST(KeyNamesTest, HexOfTextAndBytes) {
    struct {
        QString text;
        const char* hex;
    } const texts[] = {
        {"12FF", "31324646"},
        {"1A", "3141"},
        {"", ""},
        {"\n", "A"},
        {"z", "7A"},
        {QString(QChar(0)), "0"},
        {QString::fromUtf8("\xc3\xa9"), "E9"},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(HexOfText(c.text), QString::fromLatin1(c.hex));
    }

    struct {
        QByteArray bytes;
        const char* hex;
    } const packets[] = {
        {QByteArray("\x05\x1a\x00", 3), "51A0"},
        {QByteArray("\xff\x10", 2), "FF10"},
        {QByteArray(), ""},
    };
    // Because leading zeros are dropped, {5, 26, 0} gives "51A0", which cannot be split back into
    // bytes.
    for (const auto& c : packets) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(HexOfBytes(c.bytes), QString::fromLatin1(c.hex));
    }
    // The code of a remote packet: byte values as hex, then that text as hex.
    EXPECT_EQ(HexOfText(HexOfBytes(QByteArray("\x1a", 1))), "3141");
}

} // namespace
