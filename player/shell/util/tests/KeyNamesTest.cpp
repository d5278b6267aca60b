#include "fcUtil.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyNamesTest, KeyTextToCode) {
    struct {
        const char* text;
        quint16 code;
    } const cases[] = {
        {"LEFT", 37},
        {"RIGHT", 39},
        {"UP", 38},
        {"DOWN", 40},
        {"PGUP", 33},
        {"PGDN", 34},
        {"RETURN", 13},
        {"TAB", 9},
        {"SPACE", 32},
        {"F1", 112},
        {"F9", 120},
        {"F10", 121},
        {"F11", 122},
        {"F12", 123},
        {"GREY-", 109},
        {"GREY+", 107},
        // Anything else is the code of its first character, names compared as typed.
        {"+", 43},
        {"-", 45},
        {"<", 60},
        {">", 62},
        {"A", 65},
        {"left", 'l'},
        {" LEFT", ' '},
        {"LEFT ", 'L'},
        {"F13", 'F'},
        {"TABLE", 'T'},
        {"", 0},
        {"  ", 0},
        {"\t", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KeyTextToCode(QString::fromLatin1(c.text)), c.code);
    }
    EXPECT_EQ(KeyTextToCode(QString::fromUtf8("\xc3\xa9t\xc3\xa9")), 0xE9);
}

TEST(KeyNamesTest, KeyCodeToText) {
    struct {
        int code;
        const char* text;
    } const cases[] = {
        {9, "TAB"},
        {13, "RETURN"},
        {32, "SPACE"},
        {33, "PGUP"},
        {34, "PGDN"},
        {37, "LEFT"},
        {38, "UP"},
        {39, "RIGHT"},
        {40, "DOWN"},
        {107, "GREY+"},
        {109, "GREY-"},
        {112, "F1"},
        {117, "F6"},
        {123, "F12"},
        {65, "A"},
        {90, "Z"},
        // Numeric-pad 1..9 and the codes up to F1 name the letters of their characters.
        {97, "A"},
        {105, "I"},
        {111, "O"},
        {122, "F11"},
        {48, ""},
        {57, ""},
        {96, ""},
        {124, ""},
        {64, ""},
        {91, ""},
        {0, ""},
        {-1, ""},
        {65 + 256, ""},
        {0xC0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(KeyCodeToText(c.code), QString::fromLatin1(c.text));
    }
}

TEST(KeyNamesTest, NamedKeysSurviveTheRoundTrip) {
    const int codes[] = {9, 13, 32, 33, 34, 37, 38, 39, 40, 107, 109, 112, 118, 123, 65, 77, 90};
    for (int code : codes) {
        SCOPED_TRACE(code);
        EXPECT_EQ(KeyTextToCode(KeyCodeToText(code)), code);
    }
}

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
    for (const auto& c : packets) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(HexOfBytes(c.bytes), QString::fromLatin1(c.hex));
    }
    // The code of a remote packet: byte values as hex, then that text as hex.
    EXPECT_EQ(HexOfText(HexOfBytes(QByteArray("\x1a", 1))), "3141");
}

} // namespace
