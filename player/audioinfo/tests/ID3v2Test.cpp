// The ID3v2 and ID3v1 readers over hand-made tags in real files.
#include "ID3v2.h"

#include "AudioInfoTestSupport.h"
#include "ID3v1.h"

#include <gtest/gtest.h>

namespace {

using namespace audioinfo::test;

// Builds the array from a C string, so it ends at the first zero byte; data with embedded zeros
// goes through raw() instead.
QByteArray bytes(const char* text) {
    return QByteArray(text);
}
// N counts the literal's closing zero, so N - 1 keeps every written byte: raw("\0") is one byte,
// and raw("\0\0\0\x06\0\0\0\0\0\0") is ten.
template <qsizetype N> QByteArray raw(const char (&text)[N]) {
    return QByteArray(text, N - 1); // embedded zero bytes kept
}

// A TIT2 frame whose data is one zero byte and then the text; the table expects titleBytes to be
// the text alone, so that leading byte is never part of the title.
QByteArray title(const char* text) {
    return id3v2Frame("TIT2", raw("\0") + bytes(text));
}

// One table row: read is the expected ReadTag result, and the other fields are the state expected
// after it.
struct TagCase {
    const char* name;
    QByteArray file;
    bool read;
    bool present;
    quint8 major;
    qint64 tagSize; // -1: the whole file; -2: all but the two audio frames after the tag
    QByteArray titleBytes;
};

// The audio after each tag is two frames of kMp3FrameLength bytes; rows with tagSize -2 take
// exactly that back off the file size.
std::vector<TagCase> tagCases() {
    const QByteArray audio = frames(kMp3Header, kMp3FrameLength, 2);
    const QByteArray hello = id3v23Tag(title("Hello World"), 20);
    const QByteArray utf16 = id3v2Frame("TIT2", raw("\x01\xFF\xFEH\0i\0\0\0"));
    // The ten bytes ahead of the "Hidden" title go in with flag 0x40 in the extended-header row,
    // which expects no title at all.
    const QByteArray extended = raw("\0\0\0\x06\0\0\0\0\0\0") + title("Hidden");
    // Ten zero bytes between two frames, so the walk stops before "Second".
    const QByteArray zeroFill = title("First") + QByteArray(10, '\0') + title("Second");
    // 299 letters after the leading zero; the row expects 249 of them.
    const QByteArray longTitle = id3v2Frame("TIT2", raw("\0") + QByteArray(299, 'A'));
    // The frame-data row cuts four bytes off the end, so only the "Kept" frame is whole.
    const QByteArray cutFrame = title("Kept") + id3v2Frame("TIT2", raw("\0Truncated"));
    // Read as a signed number, this size would step back onto the same frame header.
    const QByteArray hugeFrame =
        title("Before") + raw("TXXX\xFF\xFF\xFF\xF6\0\0") + QByteArray(300, 'x') + title("After");
    // "TPE1\0" is five bytes, short of the ten-byte frame header that "TXXX" plus size and flags
    // make in hugeFrame.
    const QByteArray cutHeader = title("T") + raw("TPE1\0");
    // The same tag with byte 3 set to 4 or 2: the version is read and the size measured as for
    // version 3, but no title is expected.
    QByteArray v24 = hello;
    v24[3] = 4;
    QByteArray v22 = hello;
    v22[3] = 2;
    // A nine-byte file makes ReadTag fail, while ten bytes without a tag read with size 0. A
    // declared size one byte past the file still counts as present with version 3, but gives size
    // 0 and no title.
    return {
        {"nine bytes", raw("ID3\x03\0\0\0\0\0"), false, false, 0, 0, {}},
        {"ten bytes without tag", bytes("RIFF....WA"), true, false, 0, 0, {}},
        {"v2.3 title", hello + audio, true, true, 3, hello.size(), "Hello World"},
        {"v2.4 measured, not walked", v24 + audio, true, true, 4, hello.size(), {}},
        {"v2.2 measured, not walked", v22 + audio, true, true, 2, hello.size(), {}},
        {"declared size ends at the end of the file", hello, true, true, 3, -1, "Hello World"},
        {"declared size one byte past the file",
         hello.left(hello.size() - 1),
         true,
         true,
         3,
         0,
         {}},
        {"other frames skipped by their size",
         id3v23Tag(id3v2Frame("TPE1", raw("\0Artist")) + title("Song")) + audio, true, true, 3, -2,
         "Song"},
        {"two title frames: the later one", id3v23Tag(title("Old") + title("New")) + audio, true,
         true, 3, -2, "New"},
        {"title cut to the 250-byte buffer", id3v23Tag(longTitle) + audio, true, true, 3, -2,
         QByteArray(249, 'A')},
        {"extended header ends the walk",
         id3v2Tag(3, extended, extended.size(), 0x40) + audio,
         true,
         true,
         3,
         -2,
         {}},
        {"zero fill ends the walk", id3v23Tag(zeroFill) + audio, true, true, 3, -2, "First"},
        {"UTF-16 bytes kept as they are", id3v23Tag(utf16) + audio, true, true, 3, -2,
         raw("\xFF\xFEH\0i")},
        // The declared size covers the whole file, which ends inside the second frame.
        {"frame data cut by the end of the file",
         id3v2Tag(3, cutFrame.left(cutFrame.size() - 4), cutFrame.size() - 4), true, true, 3, -1,
         "Kept"},
        {"frame header cut by the end of the file", id3v2Tag(3, cutHeader, cutHeader.size()), true,
         true, 3, -1, "T"},
        {"frame size beyond any file", id3v2Tag(3, hugeFrame, hugeFrame.size()), true, true, 3, -1,
         "Before"},
    };
}

// Lets gtest name a failing case by its label instead of dumping the struct's bytes.
void PrintTo(const TagCase& c, std::ostream* os) {
    *os << c.name;
}

class TagTable : public testing::TestWithParam<TagCase> {};

TEST_P(TagTable, ReadsPresenceSizeAndTitle) {
    const TagCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tag.mp3"));
    ASSERT_TRUE(writeFile(path, c.file));

    TID3v2 tag;
    EXPECT_EQ(tag.ReadTag(path), c.read);
    EXPECT_EQ(tag.present(), c.present);
    EXPECT_EQ(tag.majorVersion(), c.major);
    // The sentinels become real sizes here. For "other frames skipped", the tag size is the file
    // size minus 834.
    qint64 size = c.tagSize;
    if (size == -1)
        size = c.file.size();
    else if (size == -2) // the tag is followed by two 417-byte frames
        size = c.file.size() - 2 * kMp3FrameLength;
    EXPECT_EQ(tag.tagSize(), size);
    EXPECT_EQ(tag.titleBytes(), c.titleBytes);
}

// gtest names allow only letters, digits and underscores, so each other character becomes '_':
// "v2.3 title" gives "v2_3_title".
INSTANTIATE_TEST_SUITE_P(ID3v2, TagTable, testing::ValuesIn(tagCases()),
                         [](const testing::TestParamInfo<TagCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// 8-bit title bytes become text as UTF-8 when valid, else as Windows-1252.
TEST(ID3v2, TitleTextDecoding) {
    // The third row shows that surrounding tab, CR and LF are dropped. The fourth shows that each
    // byte after the first becomes one character, so 0xFF gives U+00FF.
    const struct {
        QByteArray data;
        QString title;
    } cases[] = {
        {raw("\0Caf\xC3\xA9"), QStringLiteral("Café")},
        {raw("\0Caf\xE9 \x80"), QStringLiteral("Café €")},
        {raw("\x03\tTab \r\n"), QStringLiteral("Tab")},
        {raw("\x01\xFF\xFEH\0i\0\0\0"), QString::fromUtf16(u"\u00FF\u00FEH\0i", 5)},
    };
    QTemporaryDir dir;
    // The file at this path is overwritten for each row, and a new reader reads it.
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("title.mp3"));
        ASSERT_TRUE(writeFile(path, id3v23Tag(id3v2Frame("TIT2", c.data))));
        TID3v2 tag;
        ASSERT_TRUE(tag.ReadTag(path));
        EXPECT_EQ(tag.title(), c.title) << c.data.toHex().toStdString();
    }
}

// Reading an untagged file after a tagged one must clear presence, size and title. A missing file
// makes ReadTag return false.
TEST(ID3v2, EveryReadStartsAfresh) {
    QTemporaryDir dir;
    const QString tagged = dir.filePath(QStringLiteral("tagged.mp3"));
    const QString plain = dir.filePath(QStringLiteral("plain.mp3"));
    ASSERT_TRUE(writeFile(tagged, id3v23Tag(title("Title"))));
    ASSERT_TRUE(writeFile(plain, frames(kMp3Header, kMp3FrameLength, 1)));
    TID3v2 tag;
    ASSERT_TRUE(tag.ReadTag(tagged));
    ASSERT_EQ(tag.title(), QStringLiteral("Title"));
    ASSERT_TRUE(tag.ReadTag(plain));
    EXPECT_FALSE(tag.present());
    EXPECT_EQ(tag.tagSize(), 0);
    EXPECT_TRUE(tag.title().isEmpty());
    EXPECT_FALSE(tag.ReadTag(dir.filePath(QStringLiteral("missing.mp3"))));
}

// Only the file's last bytes are checked. One byte after the tag hides it. The last row ends in
// 128 bytes that differ from id3v1Tag(), so the read succeeds but no tag exists.
TEST(ID3v1, LastBytesBeginWithTag) {
    const struct {
        QByteArray file;
        bool read;
        bool exists;
    } cases[] = {
        {QByteArray(127, 'x'), false, false},
        {id3v1Tag(), true, true},
        {id3v1Tag() + "x", true, false},
        {QByteArray(500, '\0') + id3v1Tag(), true, true},
        {QByteArray(500, '\0') + "TA" + QByteArray(126, ' '), true, false},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v1.mp3"));
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFile(path, c.file));
        TID3v1 tag;
        EXPECT_EQ(tag.ReadTag(path), c.read) << c.file.size();
        EXPECT_EQ(tag.exists(), c.exists) << c.file.size();
    }
}

} // namespace
