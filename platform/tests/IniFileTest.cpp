/*
 * Tests IniFile's reading, editing and saving. A table of read cases parses one byte string each
 * and reads one value with the default "<def>". The cases cover trimming, quote removal,
 * case-insensitive names, duplicates, line ends, encodings and NUL bytes. The other tests cover
 * integer parsing, the quote round trip through serialize and parse, edits that keep untouched
 * lines, order and line ends, deletion, names that cannot be written, load and save, and stable
 * re-parsing of odd bytes.
 */
#include "platform/IniFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::IniFile;

namespace {

struct ReadCase {
    const char* name;
    QByteArray file;
    const char* section;
    const char* key;
    QString expected; // readString with the default "<def>"
};

QByteArray bytes(const char* text, qsizetype size = -1) {
    // An explicit size lets the bytes after a NUL survive; the "embedded NUL" row passes 10 to
    // keep "b\n".
    return size < 0 ? QByteArray(text) : QByteArray(text, size);
}

// After trimming, one pair of matching outer quotes is removed, so ""x"" reads as "x". A later key
// or section whose name equals an earlier one in any case is ignored; that is why b in the second
// [S] is not found.
const ReadCase kReadCases[] = {
    {"blanks trimmed", "[Options]\nedtKeyPlay_Text=   SPACE   \n", "Options", "edtKeyPlay_Text",
     "SPACE"},
    {"tabs trimmed", "[s]\n\tk \t=\t v\t\n", "s", "k", "v"},
    {"inner blanks kept", "[s]\nk= a  b \n", "s", "k", "a  b"},
    {"double quotes removed", "[s]\nk=\"C:\\Program Files\\x\"\n", "s", "k",
     "C:\\Program Files\\x"},
    {"one pair of two removed", "[s]\nk=\"\"C:\\Program Files\\x\"\"\n", "s", "k",
     "\"C:\\Program Files\\x\""},
    {"single quotes removed", "[s]\nk='abc'\n", "s", "k", "abc"},
    {"mixed quotes kept", "[s]\nk=\"abc'\n", "s", "k", "\"abc'"},
    {"lone quote kept", "[s]\nk=\"\n", "s", "k", "\""},
    {"blanks inside quotes kept", "[s]\nk=  \" a b \"  \n", "s", "k", " a b "},
    {"empty quotes", "[s]\nk=''\n", "s", "k", ""},
    {"empty value", "[s]\nk=\n", "s", "k", ""},
    {"value holding '='", "[s]\nk=a=b\n", "s", "k", "a=b"},
    {"key matches in any case", "[Options]\nCmbComPort_TEXT=COM2\n", "options", "cmbComPort_Text",
     "COM2"},
    {"query names trimmed", "[s]\nk=v\n", " s ", " k ", "v"},
    {"first duplicate key wins", "[s]\nk=first\nk=second\n", "s", "k", "first"},
    {"first duplicate section wins", "[s]\na=1\n[S]\na=2\nb=3\n", "s", "b", "<def>"},
    {"key before any section ignored", "k=v\n[s]\n", "s", "k", "<def>"},
    {"comment ignored", "[s]\n;k=v\n", "s", "k", "<def>"},
    {"indented comment ignored", "[s]\n  ; k=v\n", "s", "k", "<def>"},
    {"line without '=' ignored", "[s]\njunk\nk=v\n", "s", "k", "v"},
    {"empty key ignored", "[s]\n=v\n", "s", "", "<def>"},
    {"missing section", "[s]\nk=v\n", "t", "k", "<def>"},
    {"missing key", "[s]\nk=v\n", "s", "x", "<def>"},
    {"CR LF", "[s]\r\nk=v\r\n", "s", "k", "v"},
    {"lone CR", "[s]\rk=v\r", "s", "k", "v"},
    {"no line end at the end", "[s]\nk=v", "s", "k", "v"},
    {"header with blanks", "  [ s ]  \nk=v\n", "s", "k", "v"},
    {"header without ']'", "[s\nk=v\n", "s", "k", "v"},
    {"text after the header", "[s] ; note\nk=v\n", "s", "k", "v"},
    {"invalid UTF-8 read as Windows-1252", "[s]\nk=caf\xE9\n", "s", "k",
     QStringLiteral("caf\u00E9")},
    {"Windows-1252 euro", "[s]\nk=\x80 5\n", "s", "k", QStringLiteral("\u20AC 5")},
    {"valid UTF-8", "[s]\nk=caf\xC3\xA9\n", "s", "k", QStringLiteral("caf\u00E9")},
    {"UTF-8 byte-order mark", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v"},
    {"byte-order mark and invalid UTF-8", "\xEF\xBB\xBF[s]\nk=\xE9\n", "s", "k",
     QStringLiteral("\u00E9")},
    {"embedded NUL", bytes("[s]\nk=a\0b\n", 10), "s", "k", QString::fromUtf8("a\0b", 3)},
};

// Lets GoogleTest print a failing case by its name instead of dumping the raw fields.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class IniRead : public testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, ReadsValue) {
    const ReadCase& c = GetParam();
    IniFile ini;
    ini.parse(c.file);
    EXPECT_EQ(ini.readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), "<def>"),
              c.expected);
}

// GoogleTest names may hold only letters, digits and underscores, so every other character becomes
// '_', turning "CR LF" into "CR_LF".
INSTANTIATE_TEST_SUITE_P(Table, IniRead, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

struct IntegerCase {
    const char* value; // nullptr: key missing
    int expected;      // with the default 750
};

TEST(IniFile, ReadIntegerTable) {
    // A value counts only if, after trimming and unquoting, it is a whole decimal number within
    // int range. Anything else yields 0, not the default: "12abc", "0x10" and "99999999999" each
    // give 0. The default 750 comes back only when the key is missing.
    const IntegerCase cases[] = {
        {"12", 12},
        {" -7 ", -7},
        {"+3", 3},
        {"\"42\"", 42},
        {"0", 0},
        {"12abc", 0},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"0x10", 0},
        {"1 2", 0},
        {"99999999999", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {nullptr, 750},
    };
    for (const IntegerCase& c : cases) {
        IniFile ini;
        ini.parse(c.value ? QByteArray("[Options]\nspeComDelay_Value=") + c.value + '\n'
                          : QByteArray("[Options]\n"));
        EXPECT_EQ(ini.readInteger("Options", "speComDelay_Value", 750), c.expected)
            << (c.value ? c.value : "(missing)");
    }
}

TEST(IniFile, QuoteRuleRoundTrip) {
    struct Case {
        QString written;
        QString readBack;
    } const cases[] = {
        {"\"C:\\Program Files\\x\"", "\"C:\\Program Files\\x\""},
        {"'single'", "'single'"},
        {"\"\"", "\"\""},
        {"''", "''"},
        {"\"", "\""},
        {"\"a'", "\"a'"},
        {"plain", "plain"},
        {"C:\\", "C:\\"},
        {"  padded  ", "padded"}, // the reader trims, as the settings expect
        {"two\nlines", "two lines"},
    };
    for (const Case& c : cases) {
        IniFile ini;
        ini.writeString("Options", "k", c.written);
        // The value is read once from memory and once after serialize and parse again, and both
        // reads must agree.
        EXPECT_EQ(ini.readString("Options", "k"), c.readBack) << c.written.toStdString();
        IniFile reread;
        reread.parse(ini.serialize());
        EXPECT_EQ(reread.readString("Options", "k"), c.readBack) << c.written.toStdString();
    }
    // A value that begins and ends with the same quote gets one more pair of double quotes, which
    // the reader strips again; "a\"" is not a matching pair, so it is written as it is.
    EXPECT_EQ(IniFile::quoteForWrite("\"C:\\Program Files\\x\""), "\"\"C:\\Program Files\\x\"\"");
    EXPECT_EQ(IniFile::quoteForWrite("'a'"), "\"'a'\"");
    EXPECT_EQ(IniFile::quoteForWrite("a\""), "a\"");
    EXPECT_EQ(IniFile::unquoteOnRead("  'a'  "), "a");
}

TEST(IniFile, QuotedPathIsWrittenInDoubleQuotes) {
    IniFile ini;
    ini.writeString("Options", "edtCD1Root_Text", "\"C:\\Program Files\\x\"");
    EXPECT_EQ(ini.serialize(), "[Options]\nedtCD1Root_Text=\"\"C:\\Program Files\\x\"\"\n");
}

TEST(IniFile, WriteStringExactKeepsEveryText) {
    const QString texts[] = {"  padded  ", "\t", "\"q\"", "'q'", "", "\"", "plain", "a \"b\" c"};
    for (const QString& text : texts) {
        IniFile ini;
        // writeStringExact keeps blanks and quotes that writeString would lose to the reader's
        // trimming and unquoting.
        ASSERT_TRUE(ini.writeStringExact("s", "k", text));
        IniFile reread;
        reread.parse(ini.serialize());
        EXPECT_EQ(reread.readString("s", "k"), text) << text.toStdString();
    }
}

TEST(IniFile, WritesKeepFileOrder) {
    IniFile ini;
    ini.parse("; settings\n[a]\nx=1\ny=2\n\n[b]\nz=3\n");
    ini.writeString("A", "X", "9");   // in place, spelling of the file kept
    ini.writeString("a", "new", "n"); // end of its section, before the blank line
    ini.writeInteger("c", "k", -5);   // new section at the end
    EXPECT_EQ(ini.serialize(), "; settings\n[a]\nx=9\ny=2\nnew=n\n\n[b]\nz=3\n\n[c]\nk=-5\n");
    // Sections keep the file's spelling and order, and keys("A") finds section "a" regardless of
    // case.
    EXPECT_EQ(ini.sections(), QStringList({"a", "b", "c"}));
    EXPECT_EQ(ini.keys("A"), QStringList({"x", "y", "new"}));
}

TEST(IniFile, UntouchedLinesStayAsTheyWere) {
    IniFile ini;
    // Lines that are not key lines, a key before any section, and an inline ';' inside a value are
    // all kept word for word.
    ini.parse("stray=1\n[a]\n  x = 1 ; not a comment\n;note\nno equals sign\n");
    ini.writeString("a", "y", "2");
    EXPECT_EQ(ini.serialize(),
              "stray=1\n[a]\n  x = 1 ; not a comment\n;note\nno equals sign\ny=2\n");
    EXPECT_EQ(ini.readString("a", "x"), "1 ; not a comment");
    // A comment line never becomes a key.
    EXPECT_FALSE(ini.hasKey("a", ";note"));
}

TEST(IniFile, LineEndsAsFound) {
    IniFile crlf;
    crlf.parse("[a]\r\nx=1\r\n");
    crlf.writeString("a", "y", "2");
    // New lines use the line end found in the parsed text, here CR LF.
    EXPECT_EQ(crlf.serialize(), "[a]\r\nx=1\r\ny=2\r\n");

    IniFile lf;
    lf.parse("[a]\nx=1");
    lf.writeString("a", "y", "2");
    // A last line without a line end gets one before the new key is appended.
    EXPECT_EQ(lf.serialize(), "[a]\nx=1\ny=2\n");

    IniFile fresh;
    fresh.writeString("a", "x", "1");
    fresh.writeString("b", "y", "2");
    // Sections added to a fresh file are separated by a blank line.
    EXPECT_EQ(fresh.serialize(), "[a]\nx=1\n\n[b]\ny=2\n");
}

TEST(IniFile, WrittenAsUtf8) {
    IniFile ini;
    ini.parse("[s]\nk=caf\xE9\n");
    // Bytes read as Windows-1252 are written back as UTF-8, so E9 becomes C3 A9.
    EXPECT_EQ(ini.serialize(), "[s]\nk=caf\xC3\xA9\n");
}

TEST(IniFile, DeleteKeyAndSection) {
    IniFile ini;
    // deleteKey removes x and X alike, and eraseSection removes [a] and [A], since names compare
    // regardless of case.
    ini.parse("[a]\nx=1\nX=2\ny=3\n[b]\nz=4\n[A]\nw=5\n");
    ini.deleteKey("a", "x");
    EXPECT_FALSE(ini.hasKey("a", "x"));
    EXPECT_EQ(ini.readString("a", "y"), "3");
    ini.eraseSection("A");
    EXPECT_FALSE(ini.hasSection("a"));
    EXPECT_EQ(ini.sections(), QStringList({"b"}));
    EXPECT_EQ(ini.serialize(), "[b]\nz=4\n");
}

TEST(IniFile, UnwritableNamesIgnored) {
    IniFile ini;
    // A key holding '=', an empty key, a key starting with ';' and a section holding ']' are each
    // dropped without a trace; writeStringExact reports such a refusal as false.
    ini.writeString("s", "a=b", "1");
    ini.writeString("s", "", "1");
    ini.writeString("s", ";c", "1");
    ini.writeString("x]y", "k", "1");
    EXPECT_EQ(ini.serialize(), "");
    EXPECT_FALSE(ini.writeStringExact("s", "[k", "1"));
}

TEST(IniFile, SectionWithoutKeysExists) {
    IniFile ini;
    ini.parse("[empty]\n[full]\nk=v\n");
    // A header with no keys under it still makes the section exist, matched regardless of case.
    EXPECT_TRUE(ini.hasSection("EMPTY"));
    EXPECT_TRUE(ini.keys("empty").isEmpty());
    EXPECT_FALSE(ini.hasKey("empty", "k"));
}

TEST(IniFile, LoadAndSave) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("sub/folder/TuvoDVD.ini");

    IniFile missing;
    // Loading a missing file fails but keeps the path, which save then uses.
    EXPECT_FALSE(missing.load(path));
    EXPECT_EQ(missing.path(), path);
    missing.writeString("Options", "tbrZoom_Position", "40");
    ASSERT_TRUE(missing.save()); // creates the folders

    // Constructing with a path loads that file right away.
    IniFile loaded(path);
    EXPECT_EQ(loaded.readInteger("Options", "tbrZoom_Position", -1), 40);
    EXPECT_TRUE(loaded.load(path));
    loaded.parse("[x]\n");
    EXPECT_TRUE(loaded.load(path)); // content replaced by the file again
    EXPECT_FALSE(loaded.hasSection("x"));

    EXPECT_FALSE(IniFile().save()); // no path
}

TEST(IniFile, NeverFailsOnOddBytes) {
    // A one-mebibyte value checks a very long line.
    QByteArray huge(1 << 20, 'x');
    huge.prepend("[s]\nk=");
    const QByteArray inputs[] = {
        QByteArray(),
        QByteArray("\0\0\0[\0]=\0", 9),
        QByteArray("\r\r\n\n\r"),
        QByteArray("[[[]]]==;;=\xFF\xFE\xC0\x80\xED\xA0\x80"),
        huge,
        QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF[s]\nk=v"),
    };
    for (const QByteArray& input : inputs) {
        IniFile ini;
        ini.parse(input);
        IniFile again;
        // Parse, serialize and parse again must settle: the second text equals the first, and so
        // do the sections.
        again.parse(ini.serialize());
        EXPECT_EQ(again.sections(), ini.sections());
        EXPECT_EQ(again.serialize(), ini.serialize());
    }
}

} // namespace
