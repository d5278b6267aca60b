#include "platform/TextCodec.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct Utf8Case {
    const char* name;
    QByteArray bytes;
    bool valid;
};

TEST(TextCodec, Utf8ValidityTable) {
    const Utf8Case cases[] = {
        {"empty", "", true},
        {"ASCII", "abc", true},
        {"NUL", QByteArray("a\0b", 3), true},
        {"two bytes", "\xC3\xA9", true},
        {"three bytes", "\xE2\x82\xAC", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
        {"U+FFFF", "\xEF\xBF\xBF", true},
        {"last before surrogates", "\xED\x9F\xBF", true},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong C1", "\xC1\xBF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"overlong four bytes", "\xF0\x80\x80\xAF", false},
        {"high surrogate", "\xED\xA0\x80", false},
        {"low surrogate", "\xED\xBF\xBF", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"F5 lead", "\xF5\x80\x80\x80", false},
        {"FF", "\xFF", false},
        {"stray continuation", "\x80", false},
        {"truncated two", "\xC3", false},
        {"truncated four", "a\xF0\x9F\x98", false},
        {"bad continuation", "\xC3\x28", false},
        {"Windows-1252 text", "caf\xE9", false},
    };
    for (const Utf8Case& c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.name;
}

TEST(TextCodec, DecodeTable) {
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"caf\xC3\xA9", QStringLiteral("caf\u00E9")},
        {"caf\xE9", QStringLiteral("caf\u00E9")},
        {"\x80\x8A\x9F", QStringLiteral("\u20AC\u0160\u0178")},
        {"\xC3\xA9\xE9", QStringLiteral("\u00C3\u00A9\u00E9")}, // one bad byte: all legacy
        {"\xEF\xBB\xBFx", QStringLiteral("x")},
        {"", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeText(c.bytes), c.text) << c.bytes.toHex().constData();
}

TEST(TextCodec, EncodeIsUtf8) {
    EXPECT_EQ(encodeText(QStringLiteral("caf\u00E9")), "caf\xC3\xA9");
    EXPECT_EQ(encodeText(QStringLiteral("\u20AC")), "\xE2\x82\xAC");
}

TEST(TextCodec, LegacyCodePageCanBeChanged) {
    EXPECT_EQ(legacyCodePage(), "windows-1252");
    setLegacyCodePage("ISO-8859-2");
    EXPECT_EQ(decodeText("\xB1"), QStringLiteral("\u0105"));
    setLegacyCodePage("windows-1250");
    EXPECT_EQ(decodeText("\x8A"), QStringLiteral("\u0160"));
    setLegacyCodePage("no-such-page"); // falls back to Windows-1252
    EXPECT_EQ(decodeText("\x80"), QStringLiteral("\u20AC"));
    setLegacyCodePage({});
    EXPECT_EQ(legacyCodePage(), "windows-1252");
    EXPECT_EQ(decodeText("\xE9"), QStringLiteral("\u00E9"));
}

} // namespace
