// Subtitle files and descriptors as they come from Central and Eastern Europe and elsewhere:
// every encoding decodes to the exact text with the code page on "Automatic", a forced code
// page wins over detection, and file names resolve whatever encoding named them.
#include "LoaderTestSupport.h"
#include "fcVideoLoader.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <fstream>
#include <ostream>
#include <vector>

namespace {

// One parameterized case. The encoding name goes to both QStringEncoder and QStringDecoder.
struct Sample {
    const char* name;
    const char* encoding; // as QStringEncoder names it
    bool mark;            // a byte-order mark starts the file
    QStringList lines;    // four subtitle lines; the first is also the movie title
};

// Lets googletest print a failing parameter by its name instead of dumping the struct.
void PrintTo(const Sample& sample, std::ostream* os) {
    *os << sample.name;
}

// Each list holds exactly four lines. The tests use lines[0] as the title and lines[1] as the
// caption, and pick four entries by fixed positions.
const QStringList kCzech = {
    QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy."),
    QStringLiteral("Šťastnou cestu, přátelé! Že by to byl on?"),
    QStringLiteral("Dobrý den, jak se máte? Děkuji, výborně."),
    QStringLiteral("Ťuk, ťuk. Kdo je tam? Řekni mi pravdu."),
};
const QStringList kPolish = {
    QStringLiteral("Zażółć gęślą jaźń."),
    QStringLiteral("Pchnąć w tę łódź jeża lub ośm skrzyń fig."),
    QStringLiteral("Dzień dobry, jak się masz? Świetnie, dziękuję."),
    QStringLiteral("Źle mi, że świat się kończy."),
};
const QStringList kRussian = {
    QStringLiteral("Привет, мир!"),
    QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю."),
    QStringLiteral("Как дела? Всё хорошо, спасибо."),
    QStringLiteral("Где находится вокзал? — Прямо и направо."),
};
const QStringList kFrench = {
    QStringLiteral("Où est la gare ? Là-bas, à droite."),
    QStringLiteral("L’été dernier, il était une fois un cœur… « Bonjour », dit-il."),
    QStringLiteral("Ça va très bien, merci. Le bœuf et l’œuf à Noël."),
    QStringLiteral("Déjà vu : être ou ne pas être, voilà la question."),
};
// Mixes Latin, Cyrillic and Greek script. No single legacy code page covers all of it, so it is
// paired only with Unicode encodings.
const QStringList kMixed = {
    QStringLiteral("Žluťoučký kůň – Привет, мир!"),
    QStringLiteral("Γειά σου κόσμε! Zażółć gęślą jaźń."),
    QStringLiteral("L’été dernier… « Bonjour »"),
    QStringLiteral("Всё хорошо, děkuji, dziękuję."),
};

// Czech and Polish appear under both windows-1250 and ISO-8859-2. Automatic detection must
// therefore tell apart two pages that share most letters.
const Sample kSamples[] = {
    {.name = "Windows1250Czech", .encoding = "windows-1250", .mark = false, .lines = kCzech},
    {.name = "Windows1250Polish", .encoding = "windows-1250", .mark = false, .lines = kPolish},
    {.name = "Windows1251Russian", .encoding = "windows-1251", .mark = false, .lines = kRussian},
    {.name = "Windows1252French", .encoding = "windows-1252", .mark = false, .lines = kFrench},
    {.name = "Iso8859_2Czech", .encoding = "ISO-8859-2", .mark = false, .lines = kCzech},
    {.name = "Iso8859_2Polish", .encoding = "ISO-8859-2", .mark = false, .lines = kPolish},
    {.name = "Utf8", .encoding = "UTF-8", .mark = false, .lines = kMixed},
    {.name = "Utf8WithMark", .encoding = "UTF-8", .mark = true, .lines = kMixed},
    {.name = "Utf16LeWithMark", .encoding = "UTF-16LE", .mark = true, .lines = kMixed},
    {.name = "Utf16BeWithMark", .encoding = "UTF-16BE", .mark = true, .lines = kMixed},
};

// WriteBom puts the byte-order mark in front of the text. A failed EXPECT on isValid() names the
// unsupported encoding while the test goes on.
QByteArray encoded(const QString& text, const char* encoding, bool mark = false) {
    QStringEncoder encoder(encoding,
                           mark ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
    EXPECT_TRUE(encoder.isValid()) << encoding;
    return encoder.encode(text);
}

// Gives what a forced legacy page should make of the bytes, even when that page is the wrong one
// for them.
QString decoded(const QByteArray& bytes, const char* encoding) {
    QStringDecoder decoder(encoding);
    EXPECT_TRUE(decoder.isValid()) << encoding;
    return decoder.decode(bytes);
}

// Builds SubRip-style blocks numbered from 1. Entry i=2 becomes "3", "00:00:02,000 -->
// 00:00:02,900", the text and a blank line. Because the seconds are a single digit, the timing is
// well formed for at most ten lines.
QString blockFile(const QStringList& lines) {
    QString text;
    for (int i = 0; i < lines.size(); ++i)
        text += QStringLiteral("%1\r\n00:00:0%2,000 --> 00:00:0%2,900\r\n%3\r\n\r\n")
                    .arg(i + 1)
                    .arg(i)
                    .arg(lines[i]);
    return text;
}

// Builds MicroDVD-style frame lines. Entry i=1 becomes "{100}{190}" followed by the text.
QString frameFile(const QStringList& lines) {
    QString text;
    for (int i = 0; i < lines.size(); ++i)
        text += QStringLiteral("{%1}{%2}%3\r\n").arg(i * 100).arg(i * 100 + 90).arg(lines[i]);
    return text;
}

// A two-disc descriptor whose title, caption and chapter names are in the language.
QString descriptorFile(const QStringList& lines) {
    // The title is lines[0] and the only caption is "LOC " plus lines[1]. Chapter i starts at
    // frame i*250, so the second chapter line reads "2=250 " followed by lines[1].
    QString text = QStringLiteral("[MICRO DVD INI FILE]\r\n[MAIN]\r\nTITLE=") + lines[0] +
                   QStringLiteral("\r\n[MOVIE]\r\nAVINAME=part1.avi\r\nCD1FRAMES=1000\r\n"
                                  "[SUBTITLES]\r\n1=LOC ") +
                   lines[1] + QStringLiteral("\r\nFILE=sub.srt\r\n[CHAPTERS]\r\n");
    for (int i = 0; i < lines.size(); ++i)
        text += QStringLiteral("%1=%2 %3\r\n").arg(i + 1).arg(i * 250).arg(lines[i]);
    return text;
}

class TextEncodingTest : public LoaderTest, public ::testing::WithParamInterface<Sample> {
protected:
    QByteArray bytes(const QString& text) const {
        return encoded(text, GetParam().encoding, GetParam().mark);
    }
    // Each call writes sub.txt with new content and points the options at it as subtitle 0. The
    // caption is given explicitly, so only the text encoding is under test.
    bool loadSubtitle(const QByteArray& content) {
        m_options.SubtitleFiles = QStringList{file(QStringLiteral("sub.txt"), content)};
        m_options.SubtitleCaptions = QStringList{QStringLiteral("LOC x")};
        m_options.SubtitleIndex = 0;
        return LoadSubtitle(m_options);
    }
    // Subtitle entries are indexed from 1, so list line i is compared with entry i+1. Only the
    // first text line of each entry is checked.
    void expectSubtitleLines(const QStringList& lines) const {
        const TSubtitleRow& row = (*m_options.Subtitles)[0];
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_EQ(row[i + 1].Lines[0], lines[i]) << "entry " << i + 1;
    }
};

TEST_P(TextEncodingTest, DecodesToTheExactTextOnAutomatic) {
    const Sample& s = GetParam();
    // The default must be "Automatic", or this test would measure a forced page instead of
    // detection.
    ASSERT_EQ(m_options.TextCodePage, "Automatic");
    // Both formats are loaded through the same fixture with the same encoded lines.
    for (const QString& text : {blockFile(s.lines), frameFile(s.lines)}) {
        ASSERT_TRUE(loadSubtitle(bytes(text)));
        expectSubtitleLines(s.lines);
    }

    ASSERT_TRUE(
        PrepareMedia(m_options, file(QStringLiteral("movie.mvd"), bytes(descriptorFile(s.lines)))));
    EXPECT_TRUE(m_options.IsDescriptor);
    EXPECT_EQ(m_options.MovieTitle, s.lines[0]);
    EXPECT_EQ(m_options.SubtitleCaptions, QStringList{"LOC " + s.lines[1]});
    // The part name from the descriptor resolves against the test directory.
    EXPECT_EQ(m_options.Parts[1].PartPath, path("part1.avi"));
    // One chapter per line, indexed from 1.
    ASSERT_EQ(m_options.ChapterCount, s.lines.size());
    for (int i = 0; i < s.lines.size(); ++i)
        EXPECT_EQ(m_options.Chapters[i + 1].ChapterName, s.lines[i]) << "chapter " << i + 1;
}

TEST_P(TextEncodingTest, ForcedCodePageOverridesDetectionOfLegacyText) {
    const Sample& s = GetParam();
    const QByteArray subtitle = bytes(blockFile(s.lines));
    // Legacy means any encoding whose name does not start with "UTF-".
    const bool legacy = !QByteArray(s.encoding).startsWith("UTF-");
    for (const char* forced : {"windows-1250", "windows-1251", "ISO-8859-2"}) {
        SCOPED_TRACE(forced);
        m_options.TextCodePage = QString::fromLatin1(forced);
        ASSERT_TRUE(loadSubtitle(subtitle));
        // Unicode files carry their own encoding; only legacy text takes the forced page.
        const QString text = legacy ? decoded(subtitle, forced) : blockFile(s.lines);
        // After splitting on CRLF each block takes four items: number, timing, text and blank. The
        // text of entry k therefore sits at index 4k+2, which gives 2, 6, 10 and 14.
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        expectSubtitleLines({lines[2], lines[6], lines[10], lines[14]});
    }
}

// The generated test names use the sample name, as in Samples/TextEncodingTest.Utf8WithMark/0.
INSTANTIATE_TEST_SUITE_P(Samples, TextEncodingTest, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<Sample>& info) {
                             return std::string(info.param.name);
                         });

// ---- file names --------------------------------------------------------------------------

class FileNameTest : public LoaderTest {
protected:
    // A file named by bytes that need not be UTF-8; QFile cannot name those.
    void rawFile(const QByteArray& name, const QByteArray& content) {
        // The directory goes through QFile::encodeName and the name bytes are appended unchanged.
        // The binary mode keeps CRLF bytes exactly as given.
        std::ofstream out((QFile::encodeName(m_dir.path()) + '/' + name).toStdString(),
                          std::ios::binary);
        out << content.toStdString();
        ASSERT_TRUE(out.good());
    }
};

// Both names hold letters whose windows-1250 bytes differ from their UTF-8 bytes, so the two
// spellings name different files.
const QString kPartName = QStringLiteral("Díl 1 – Žluťoučký kůň.avi");
const QString kSubtitleName = QStringLiteral("Žluťoučký kůň.srt");
QByteArray czechSubtitle() {
    return encoded(blockFile(kCzech), "windows-1250");
}

// The same descriptor is prepared three times, against an empty directory, against raw-byte names
// and against UTF-8 names.
TEST_F(FileNameTest, DescriptorNamesResolveInTheDecodedNameThenInTheDescriptorsBytes) {
    const QByteArray descriptor =
        encoded("[MICRO DVD INI FILE]\r\n[MAIN]\r\nTITLE=" + kCzech[0] +
                    "\r\n[MOVIE]\r\nAVINAME=" + kPartName +
                    "\r\n[SUBTITLES]\r\n1=CZE Čeština\r\nFILE=" + kSubtitleName + "\r\n",
                "windows-1250");
    const QString mvd = file(QStringLiteral("movie.mvd"), descriptor);
    const QString partUtf8 = path(kPartName);
    const QString subtitleUtf8 = path(kSubtitleName);
    // A file URL of the test directory, percent-encoded but keeping its slashes.
    const QByteArray percentBase =
        "file://" + QFile::encodeName(m_dir.path()).toPercentEncoding("/") + "/";
    // The path expected when only the raw windows-1250 name exists on disk: the base URL plus the
    // percent-encoded bytes of the name.
    const QString partRaw =
        QString::fromLatin1(percentBase + encoded(kPartName, "windows-1250").toPercentEncoding());
    const QString subtitleRaw = QString::fromLatin1(
        percentBase + encoded(kSubtitleName, "windows-1250").toPercentEncoding());

    // Nothing on disk yet: the decoded names stand.
    ASSERT_TRUE(PrepareMedia(m_options, mvd));
    EXPECT_EQ(m_options.Parts[1].PartPath, partUtf8);
    EXPECT_FALSE(PartFileExists(m_options.Parts[1].PartPath));
    EXPECT_EQ(m_options.SubtitleFiles, QStringList{subtitleUtf8});

    // Copied from Windows without converting the names: only the descriptor's bytes exist.
    rawFile(encoded(kPartName, "windows-1250"), "video");
    rawFile(encoded(kSubtitleName, "windows-1250"), czechSubtitle());
    ASSERT_TRUE(PrepareMedia(m_options, mvd));
    EXPECT_EQ(m_options.MovieTitle, kCzech[0]);
    EXPECT_EQ(m_options.Parts[1].PartPath, partRaw);
    // The path follows the bytes found on disk, while the displayed name stays decoded.
    EXPECT_EQ(m_options.Parts[1].PartName, partUtf8);
    EXPECT_TRUE(PartFileExists(m_options.Parts[1].PartPath));
    ASSERT_EQ(m_options.SubtitleFiles, QStringList{subtitleRaw});
    m_options.SubtitleIndex = 0;
    // The subtitle loads through the raw-byte URL and its windows-1250 text still decodes to the
    // Czech line.
    ASSERT_TRUE(LoadSubtitle(m_options));
    EXPECT_EQ((*m_options.Subtitles)[0][1].Lines[0], kCzech[0]);

    // Names converted to UTF-8 on the way: the decoded names exist and win.
    file(kPartName, "video");
    file(kSubtitleName, czechSubtitle());
    ASSERT_TRUE(PrepareMedia(m_options, mvd));
    EXPECT_EQ(m_options.Parts[1].PartPath, partUtf8);
    EXPECT_EQ(m_options.SubtitleFiles, QStringList{subtitleUtf8});
}

// The m3u list is itself in windows-1250. Its first entry exists only under its raw bytes, and its
// second entry exists nowhere.
TEST_F(FileNameTest, ListEntriesResolveInTheListsBytes) {
    rawFile(encoded(kPartName, "windows-1250"), "video");
    const QString list = file(QStringLiteral("movies.m3u"),
                              encoded(kPartName + "\r\nmissing – ž.avi\r\n", "windows-1250"));
    ASSERT_TRUE(PrepareMedia(m_options, list));
    // The missing entry still counts as a part.
    ASSERT_EQ(m_options.PartCount, 2);
    EXPECT_EQ(m_options.Parts[1].PartPath,
              QString::fromLatin1("file://" +
                                  QFile::encodeName(m_dir.path()).toPercentEncoding("/") + "/" +
                                  encoded(kPartName, "windows-1250").toPercentEncoding()));
    EXPECT_EQ(m_options.Parts[1].PartName, kPartName);
    // The missing entry resolves to its decoded name.
    EXPECT_EQ(m_options.Parts[2].PartPath, path(QStringLiteral("missing – ž.avi")));
}

} // namespace
