/*
 * Tests the text codec helpers: a strict UTF-8 check, decodeText, encodeText, encodeTextAs and
 * decodeFileText. decodeText keeps valid UTF-8 and otherwise decodes the whole input with a
 * changeable legacy code page. decodeFileText picks an encoding for file contents by byte-order
 * mark, then UTF-8 validity, then detection through uchardet. Each decoded result carries its
 * encoding name, so the text can be written back as the bytes it came from. setLegacyCodePage
 * changes process-wide state, and LegacyCodePageCanBeChanged ends by restoring the default for the
 * tests that follow.
 */
#include "platform/TextCodec.h"

#include "TestSupport.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace platform;

namespace {

struct Utf8Case {
    const char* name;
    QByteArray bytes;
    bool valid;
};

TEST(TextCodec, Utf8ValidityTable) {
    // The table probes the edges of the UTF-8 rules: the largest values of several lengths, the
    // last value before the surrogates, overlong forms, surrogates, values above U+10FFFF, invalid
    // lead bytes, stray or truncated continuations and single-byte legacy text. An embedded NUL
    // counts as valid.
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

// Valid UTF-8 is decoded as such, and anything else goes through the legacy page in full, so one
// bad byte turns the input into three legacy characters here. A leading UTF-8 mark is dropped, and
// empty input gives a null QString.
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
    // Each change takes effect on the next decodeText call. An unknown name decodes as
    // windows-1252, and an empty name restores the default, which later tests rely on.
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

// Encodes test text in a named page, and fails the test if Qt has no encoder for that page.
QByteArray encoded(const QString& text, const char* encoding) {
    QStringEncoder encoder(encoding);
    EXPECT_TRUE(encoder.isValid()) << encoding;
    return encoder.encode(text);
}

// A few lines of subtitle-like text: uchardet needs more than a word to tell pages apart.
const QString kCzech = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy.\n"
                                      "Šťastnou cestu, přátelé! Že by?\n"
                                      "Dobrý den, jak se máte? Děkuji, výborně.\n");
const QString kRussian = QStringLiteral("Съешь же ещё этих мягких французских булок.\n"
                                        "Как дела? Всё хорошо, спасибо.\n");

TEST(TextCodec, FileTextByMarkThenUtf8ThenDetectedCodePage) {
    const struct {
        const char* name;
        QByteArray bytes;
        QString text;
        QByteArray encoding;
    } cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF" + kCzech.toUtf8(), kCzech, "UTF-8"},
        {"UTF-8 mark on legacy text", "\xEF\xBB\xBF" + encoded(kCzech, "windows-1250"), kCzech,
         "windows-1250"},
        {"UTF-8", kRussian.toUtf8(), kRussian, "UTF-8"},
        {"UTF-16LE mark", "\xFF\xFE" + encoded(kRussian, "UTF-16LE"), kRussian, "UTF-16LE"},
        {"UTF-16BE mark", "\xFE\xFF" + encoded(kCzech, "UTF-16BE"), kCzech, "UTF-16BE"},
        // uchardet names this ISO-8859-2; its š, ť and ž lie in 0x80..0x9F.
        {"Windows-1250", encoded(kCzech, "windows-1250"), kCzech, "windows-1250"},
        // ... and this WINDOWS-1250, though nothing lies in 0x80..0x9F.
        {"ISO-8859-2", encoded(kCzech, "ISO-8859-2"), kCzech, "ISO-8859-2"},
        {"Windows-1251", encoded(kRussian, "windows-1251"), kRussian, "windows-1251"},
        {"UTF-8 with a stray byte", kRussian.toUtf8() + "\x96" + kRussian.toUtf8(),
         kRussian + QChar(0xFFFD) + kRussian, "UTF-8"},
        {"nothing to detect", "\xFF", QStringLiteral("\u00FF"), "windows-1252"},
    };
    for (const auto& c : cases) {
        const FileText decoded = decodeFileText(c.bytes);
        EXPECT_EQ(decoded.text, c.text) << c.name;
        EXPECT_EQ(decoded.encoding, c.encoding) << c.name;
    }
}

TEST(TextCodec, ForcedCodePageReplacesOnlyTheDetection) {
    const QByteArray czech = encoded(kCzech, "windows-1250");
    EXPECT_EQ(decodeFileText(czech, "windows-1250").text, kCzech);
    // A wrong forced page is still obeyed: the bytes decode exactly as a plain windows-1251
    // decoder reads them, and the result names that page.
    const FileText forced = decodeFileText(czech, "windows-1251");
    EXPECT_EQ(forced.encoding, "windows-1251");
    EXPECT_EQ(forced.text, QStringDecoder("windows-1251").decode(czech).operator QString());
    // Marks and valid UTF-8 are not code pages: forcing one leaves them as they are.
    EXPECT_EQ(decodeFileText(kCzech.toUtf8(), "windows-1251").text, kCzech);
    EXPECT_EQ(decodeFileText("\xFF\xFE" + encoded(kCzech, "UTF-16LE"), "windows-1251").text,
              kCzech);
    // A name no decoder knows forces nothing.
    EXPECT_EQ(decodeFileText(czech, "no-such-page").encoding, "windows-1250");
}

TEST(TextCodec, TextEncodesBackToTheBytesItWasReadFrom) {
    for (const char* page : {"windows-1250", "ISO-8859-2", "windows-1251"}) {
        // Czech and Cyrillic letters are mixed, so each page lacks some of them. The round trip
        // must still give back the original bytes, whatever characters the decoder produced.
        const QByteArray bytes = encoded(kCzech.left(20) + kRussian.left(10), page);
        const FileText decoded = decodeFileText(bytes, page);
        EXPECT_EQ(encodeTextAs(decoded.text, decoded.encoding), bytes) << page;
    }
    EXPECT_EQ(encodeTextAs(kCzech, "UTF-16LE"), kCzech.toUtf8()); // names on disk are UTF-8
    // Only code pages count as legacy; UTF-8 and UTF-16 do not.
    EXPECT_TRUE(isLegacyEncoding("windows-1250"));
    EXPECT_FALSE(isLegacyEncoding("UTF-8"));
    EXPECT_FALSE(isLegacyEncoding("UTF-16BE"));
}

TEST(TextCodec, ForcibleCodePagesAreTheWindowsAndIsoPagesQtDecodes) {
    const QStringList pages = forcibleCodePages();
    for (const char* wanted :
         {"windows-1250", "windows-1251", "windows-1252", "ISO-8859-1", "ISO-8859-2", "ISO-8859-5"})
        EXPECT_TRUE(pages.contains(QLatin1String(wanted))) << wanted;
    // The Windows pages are listed before the ISO pages.
    EXPECT_LT(pages.indexOf("windows-1258"), pages.indexOf("ISO-8859-1"));
    // Every listed page must be one that Qt can decode, and must belong to one of the two
    // families.
    for (const QString& page : pages) {
        EXPECT_TRUE(QStringDecoder(page.toLatin1()).isValid()) << page.toStdString();
        EXPECT_TRUE(page.startsWith("windows-") || page.startsWith("ISO-8859-"));
    }
}

} // namespace
