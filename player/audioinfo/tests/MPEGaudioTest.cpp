// The MPEG audio reader over hand-made streams in real files: header check, frame lengths, the
// block scan and its limits, VBR headers, the size rules and the derived figures.
#include "MPEGaudio.h"

#include "AudioInfoTestSupport.h"

#include <cctype>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace audioinfo::test;

// Turns a case label into a gtest test name, with each non-alphanumeric character made '_'.
std::string testName(const char* text) {
    std::string name;
    for (const char* p = text; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// Bytes that never form a frame header.
QByteArray garbage(int length) {
    // Repeats the eight-byte word enough times and cuts it to exactly length: 1729 needs 217
    // copies, which are cut from 1736 bytes.
    return QByteArray("garbage ").repeated(length / 8 + 1).left(length);
}

// Each write gets a new name (audio0.mp3, audio1.mp3, ...) in one temporary folder. Earlier paths
// therefore stay valid for the whole test, as ReaderReusedAcrossFiles needs.
class MPEGaudioFile : public testing::Test {
protected:
    QString write(const QByteArray& bytes) {
        const QString path = m_dir.filePath(QStringLiteral("audio%1.mp3").arg(m_count++));
        // EXPECT, not ASSERT, because an ASSERT cannot return a value from a non-void function.
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    QTemporaryDir m_dir;
    int m_count = 0;
};

struct HeaderCase {
    const char* name;
    Header header;
    int length; // bytes, padding included
    int kbps;
    quint32 rate; // Hz
    quint8 layerId;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

class ValidHeaders : public MPEGaudioFile, public testing::WithParamInterface<HeaderCase> {};

TEST_P(ValidHeaders, FrameLengthRateAndCbrFigures) {
    const HeaderCase& c = GetParam();
    // Over 20000 bytes: more than a block, and long enough to play at any of these rates.
    const QByteArray stream = frames(c.header, c.length, 20000 / c.length + 2);
    TMPEGaudio reader;
    ASSERT_TRUE(reader.ReadInfo(write(stream)));
    const MpegFirstFrame& frame = reader.firstFrame();
    ASSERT_TRUE(frame.found);
    EXPECT_EQ(frame.position, 0);
    EXPECT_EQ(frame.length, c.length);
    EXPECT_EQ(frame.header.sampleRateHz(), c.rate);
    EXPECT_EQ(frame.header.layerId, c.layerId);
    EXPECT_FALSE(reader.vbrHeader().present);
    EXPECT_EQ(reader.BitRateKbps(), c.kbps);
    // The figure comes from the whole file length. For 20433 bytes at 128 kbit/s that is 20433 × 8
    // / 128 / 1000 = 1.2770625 s.
    EXPECT_DOUBLE_EQ(reader.DurationSeconds(), stream.size() * 8.0 / c.kbps / 1000.0);
    EXPECT_TRUE(reader.IsPlayable());
}

INSTANTIATE_TEST_SUITE_P(
    MPEGaudio, ValidHeaders,
    testing::Values(
        HeaderCase{"MPEG1 layer III 128k 44100", {0xFF, 0xFB, 0x90, 0x00}, 417, 128, 44100, 1},
        HeaderCase{"padding adds one byte", {0xFF, 0xFB, 0x92, 0x00}, 418, 128, 44100, 1},
        HeaderCase{"CRC mono emphasis 1", {0xFF, 0xFA, 0x90, 0xC1}, 417, 128, 44100, 1},
        HeaderCase{"MPEG1 layer II 128k 48000", {0xFF, 0xFD, 0x84, 0x00}, 384, 128, 48000, 2},
        HeaderCase{
            "longest frame layer II 384k 32000", {0xFF, 0xFD, 0xEA, 0x00}, 1729, 384, 32000, 2},
        HeaderCase{"layer I padding adds four bytes", {0xFF, 0xFF, 0xCA, 0x00}, 580, 384, 32000, 3},
        HeaderCase{"MPEG2 layer III length truncated", {0xFF, 0xF3, 0x80, 0x00}, 208, 64, 22050, 1},
        HeaderCase{"MPEG2 layer III 8k", {0xFF, 0xF3, 0x14, 0x00}, 24, 8, 24000, 1},
        HeaderCase{"MPEG2 layer I 256k", {0xFF, 0xF7, 0xE4, 0x00}, 256, 256, 24000, 3},
        HeaderCase{"MPEG2.5 layer III 32k 8000", {0xFF, 0xE3, 0x48, 0x00}, 288, 32, 8000, 1}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return testName(info.param.name); });

// Each header differs from a valid 128 kbit/s one in one field; a stream made of it has no
// frame, and the reader comes back reset.
TEST_F(MPEGaudioFile, RejectedHeaders) {
    const struct {
        const char* name;
        Header header;
    } cases[] = {
        {"first byte", {0xFE, 0xFB, 0x90, 0x00}},
        {"three sync bits of the second byte", {0xFF, 0xDB, 0x90, 0x00}},
        {"reserved version", {0xFF, 0xEB, 0x90, 0x00}},
        {"reserved layer", {0xFF, 0xF9, 0x90, 0x00}},
        {"free format (bit-rate index 0)", {0xFF, 0xFB, 0x00, 0x00}},
        {"bit-rate index 15", {0xFF, 0xFB, 0xF0, 0x00}},
        {"reserved sampling rate", {0xFF, 0xFB, 0x9C, 0x00}},
        {"reserved emphasis", {0xFF, 0xFB, 0x90, 0x02}},
    };
    // Twenty frames make a file big enough, so ReadInfo still returns true even though no frame is
    // found.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMPEGaudio reader;
        EXPECT_TRUE(reader.ReadInfo(write(frames(c.header, kMp3FrameLength, 20))));
        EXPECT_FALSE(reader.firstFrame().found);
        EXPECT_EQ(reader.fileLength(), 0);
        EXPECT_EQ(reader.DurationSeconds(), 0.0);
        EXPECT_FALSE(reader.IsPlayable());
    }
}

TEST_F(MPEGaudioFile, UnreadableAndTinyFiles) {
    // The explicit length keeps the leading zero byte that a C-string constructor would end at.
    const QByteArray tagged = id3v23Tag(id3v2Frame("TIT2", QByteArray("\0Title", 6)));
    const struct {
        const char* name;
        QByteArray file;
        bool ok;
    } cases[] = {
        {"empty", {}, false},
        {"127 bytes", frames(kMp3Header, 127, 1), false},
        {"128 bytes without a frame", QByteArray(128, '\0'), true},
        {"tag without audio", tagged + QByteArray(128, '\0'), true},
    };
    // Files under 128 bytes fail and 128 bytes pass. In neither case does a frame show, nor does
    // the ID3v2 title.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMPEGaudio reader;
        EXPECT_EQ(reader.ReadInfo(write(c.file)), c.ok);
        EXPECT_FALSE(reader.firstFrame().found);
        EXPECT_TRUE(reader.id3v2().title().isEmpty()); // reset when no frame is found
        EXPECT_FALSE(reader.id3v2().present());
    }
    TMPEGaudio reader;
    EXPECT_FALSE(reader.ReadInfo(m_dir.filePath(QStringLiteral("missing.mp3"))));
    // Paths that are missing or point to folders both make ReadInfo return false.
    EXPECT_FALSE(reader.ReadInfo(m_dir.path())); // a folder
}

// A stream without VBR header needs a file of a whole block, and 128 bytes more when the
// file ends in an ID3v1 tag. A read that fails this way still keeps the frame it found.
TEST_F(MPEGaudioFile, SmallestCbrFile) {
    const struct {
        int length;
        bool id3v1;
        bool xing;
        bool ok;
    } cases[] = {
        {3457, false, false, false}, {3458, false, false, true}, {3458, true, false, false},
        {3585, true, false, false},  {3586, true, false, true},  {3457, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.length << (c.id3v1 ? " with ID3v1" : "") << (c.xing ? " with Xing" : ""));
        QByteArray audio = frames(kMp3Header, kMp3FrameLength, 10);
        if (c.xing) {
            // The Xing tag goes at offset 36 of the first frame, with a frame count of 100 at 36 +
            // 8.
            audio.replace(36, 4, "Xing");
            putBigEndian32(audio, 36 + 8, 100);
        }
        const QByteArray file =
            c.id3v1 ? audio.left(c.length - TID3v1::TagLength) + id3v1Tag() : audio.left(c.length);
        ASSERT_EQ(file.size(), c.length);
        TMPEGaudio reader;
        EXPECT_EQ(reader.ReadInfo(write(file)), c.ok);
        EXPECT_TRUE(reader.firstFrame().found);
        EXPECT_EQ(reader.id3v1().exists(), c.id3v1);
        EXPECT_EQ(reader.fileLength(), c.length);
    }
}

// Where the first run of equal frames starting at `start` shows in the middle block.
int middleBlockPosition(qint64 fileLength, qint64 tagSize, qint64 start, int frameLength) {
    // For afterGap (10070 bytes, no tag), middle is 5035. Frames start at 1730 + 417k, and k = 8
    // first reaches 5066, so the result is 31.
    const qint64 middle = (fileLength - tagSize) / 2; // counted from the start of the file
    qint64 at = start;
    while (at < middle)
        at += frameLength;
    return int(at - middle);
}

struct ScanCase {
    const char* name;
    QByteArray file;
    qint64 tagSize;
    bool ok;
    bool found;
    int position;
    int kbps;
};

std::vector<ScanCase> scanCases() {
    const Header longest = {0xFF, 0xFD, 0xEA, 0x00}; // 1729 bytes at 384 kbit/s
    // Twenty 417-byte frames, 8340 bytes in all, follow each prefix below.
    const QByteArray mp3 = frames(kMp3Header, kMp3FrameLength, 20);
    const QByteArray lone = frames(kMp3Header, 200, 1); // its successor would be at 417
    const QByteArray tag = id3v23Tag(id3v2Frame("TIT2", QByteArray("\0Song", 5)), 100);
    const QByteArray afterGap = garbage(1730) + mp3;
    const QByteArray afterTag = tag + garbage(2000) + mp3;
    // A frame at 1729 is found in the first block, but one at 1730 only in the middle block. The
    // longest frame fits when its successor's four header bytes end at 1725 + 1729 + 4 = 3458, and
    // fails one byte later.
    return {
        {"last candidate position", garbage(1729) + mp3, 0, true, true, 1729, 128},
        {"past the last position: middle block", afterGap, 0, true, true,
         middleBlockPosition(afterGap.size(), 0, 1730, kMp3FrameLength), 128},
        {"garbage after the tag: middle block", afterTag, tag.size(), true, true,
         middleBlockPosition(afterTag.size(), tag.size(), tag.size() + 2000, kMp3FrameLength), 128},
        {"longest frame whose successor ends the block", garbage(1725) + frames(longest, 1729, 2),
         0, true, true, 1725, 384},
        {"longest frame whose successor leaves the block", garbage(1726) + frames(longest, 1729, 2),
         0, true, false, 0, 0},
        {"header without successor skipped", lone + mp3, 0, true, true, 200, 128},
        {"successor cut to two bytes", frames(kMp3Header, kMp3FrameLength, 1) + "\xFF\xFB", 0, true,
         false, 0, 0},
        // The zero fill of the block completes the cut header (its last byte may be 0), so a
        // frame is found, and the file is then too short for a stream without VBR header.
        {"successor cut to three bytes", frames(kMp3Header, kMp3FrameLength, 1) + "\xFF\xFB\x90", 0,
         false, true, 0, 128},
    };
}

void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.name;
}

class BlockScan : public MPEGaudioFile, public testing::WithParamInterface<ScanCase> {};

TEST_P(BlockScan, FindsTheFirstFrameWithinTheLimits) {
    const ScanCase& c = GetParam();
    TMPEGaudio reader;
    // ok and found differ in the last row: a frame is found while the read itself fails.
    EXPECT_EQ(reader.ReadInfo(write(c.file)), c.ok);
    ASSERT_EQ(reader.firstFrame().found, c.found);
    if (!c.found)
        return;
    EXPECT_EQ(reader.firstFrame().position, c.position);
    EXPECT_EQ(reader.id3v2().tagSize(), c.tagSize);
    EXPECT_EQ(reader.BitRateKbps(), c.kbps);
    // The position inside whichever block the frame was found in, as stored.
    EXPECT_DOUBLE_EQ(reader.DurationSeconds(),
                     double(c.file.size() - c.tagSize - c.position) * 8 / c.kbps / 1000);
}

INSTANTIATE_TEST_SUITE_P(MPEGaudio, BlockScan, testing::ValuesIn(scanCases()),
                         [](const testing::TestParamInfo<ScanCase>& info) {
                             return testName(info.param.name);
                         });

struct VbrCase {
    const char* name;
    Header header;
    int frameLength;
    // In these rows, 36 is used for MPEG1 stereo, and 21 for MPEG1 mono and MPEG2 stereo. The
    // other place is not recognised.
    int at;           // where the VBR header is written in the first frame
    const char* kind; // "Xing" or "VBRI"
    quint32 frames;
    quint32 bytes;
    bool present;
    int kbps;
    double seconds;
    bool playable;
};

void PrintTo(const VbrCase& c, std::ostream* os) {
    *os << c.name;
}

class VbrHeaders : public MPEGaudioFile, public testing::WithParamInterface<VbrCase> {};

TEST_P(VbrHeaders, CountsGiveBitRateAndDuration) {
    const VbrCase& c = GetParam();
    const quint8 quality = 57;
    QByteArray stream = frames(c.header, c.frameLength, 20);
    stream.replace(c.at, 4, c.kind);
    // Xing puts frames at +8, bytes at +12 and quality at +119; VBRI puts quality at +9, bytes at
    // +10 and frames at +14, all big-endian.
    if (QByteArray(c.kind) == "Xing") {
        putBigEndian32(stream, c.at + 8, c.frames);
        putBigEndian32(stream, c.at + 12, c.bytes);
        stream[c.at + 119] = char(quality);
    } else {
        stream[c.at + 9] = char(quality);
        putBigEndian32(stream, c.at + 10, c.bytes);
        putBigEndian32(stream, c.at + 14, c.frames);
    }
    TMPEGaudio reader;
    EXPECT_TRUE(reader.ReadInfo(write(stream)));
    ASSERT_TRUE(reader.firstFrame().found);
    const MpegVbrHeader& vbr = reader.vbrHeader();
    ASSERT_EQ(vbr.present, c.present);
    if (c.present) {
        EXPECT_EQ(vbr.kind, QByteArray(c.kind));
        EXPECT_EQ(vbr.frames, qint32(c.frames));
        EXPECT_EQ(vbr.bytes, qint32(c.bytes));
        EXPECT_EQ(vbr.quality, quality);
    }
    // With a VBR header, the bit rate comes from the byte count over the duration: 417000 × 8 /
    // 26.1224 s is 127.7, which gives 128.
    EXPECT_EQ(reader.BitRateKbps(), c.kbps);
    EXPECT_NEAR(reader.DurationSeconds(), c.seconds, 1e-9 * c.seconds);
    EXPECT_EQ(reader.IsPlayable(), c.playable);
}

constexpr Header kMp3At48k = {0xFF, 0xFB, 0x94, 0x00}; // 384-byte frames, 128 kbit/s
constexpr Header kMp3Mono = {0xFF, 0xFB, 0x90, 0xC0};
constexpr Header kMpeg2 = {0xFF, 0xF3, 0x80, 0x00}; // 208-byte frames, 64 kbit/s, 22050 Hz
// Twenty 417-byte frames read as a stream without VBR header.
constexpr double kCbrSeconds = 20 * 417 * 8 / 128000.0;

// Halves go to the even neighbour, as 8.5 → 8 and 9.5 → 10 show. Playability holds for 8 and 448
// kbit/s but not 7 or 449, and for 0.12 s but not 0.096 s. Zero or negative frame counts fall back
// to the CBR figures.
INSTANTIATE_TEST_SUITE_P(
    MPEGaudio, VbrHeaders,
    testing::Values(
        // 144 x 1000 x 8 / 44100, after a first frame of 32 kbit/s.
        VbrCase{"Xing 1000 frames",
                {0xFF, 0xFB, 0x10, 0x00},
                104,
                36,
                "Xing",
                1000,
                417000,
                true,
                128,
                26.122448979591837,
                true},
        VbrCase{"padding taken off the average frame",
                {0xFF, 0xFB, 0x92, 0x00},
                418,
                36,
                "Xing",
                1000,
                417000,
                true,
                127,
                26.122448979591837,
                true},
        VbrCase{"Xing in a mono frame", kMp3Mono, 417, 21, "Xing", 500, 104500, true, 64,
                13.061224489795919, true},
        VbrCase{"Xing at the stereo place of a mono frame", kMp3Mono, 417, 36, "Xing", 500, 104500,
                false, 128, kCbrSeconds, true},
        VbrCase{"Xing without frames", kMp3Header, 417, 36, "Xing", 0, 5000, true, 128, kCbrSeconds,
                true},
        VbrCase{"Xing with a negative frame count", kMp3Header, 417, 36, "Xing", 0x80000000u, 5000,
                true, 128, kCbrSeconds, true},
        VbrCase{"VBRI in an MPEG2 stereo frame", kMpeg2, 208, 21, "VBRI", 2000, 416000, true, 64,
                52.244897959183675, true},
        VbrCase{"VBRI at the MPEG1 place of an MPEG2 frame", kMpeg2, 208, 36, "VBRI", 2000, 416000,
                false, 64, 20 * 208 * 8 / 64000.0, true},
        VbrCase{"8.5 kbit/s rounds to 8", kMp3At48k, 384, 36, "Xing", 200, 5100, true, 8, 4.8,
                true},
        VbrCase{"9.5 kbit/s rounds to 10", kMp3At48k, 384, 36, "Xing", 200, 5700, true, 10, 4.8,
                true},
        VbrCase{"7 kbit/s", kMp3At48k, 384, 36, "Xing", 200, 4200, true, 7, 4.8, false},
        VbrCase{"448 kbit/s", kMp3At48k, 384, 36, "Xing", 200, 268800, true, 448, 4.8, true},
        VbrCase{"449 kbit/s", kMp3At48k, 384, 36, "Xing", 200, 269400, true, 449, 4.8, false},
        VbrCase{"0.096 seconds", kMp3At48k, 384, 36, "Xing", 4, 1536, true, 128, 0.096, false},
        VbrCase{"0.12 seconds", kMp3At48k, 384, 36, "Xing", 5, 1920, true, 128, 0.12, true},
        // 144 x frames x 8 overflows 32 bits.
        VbrCase{"three million frames", kMp3Header, 417, 36, "Xing", 3000000, 1251000000, true, 128,
                78367.34693877551, true}),
    [](const testing::TestParamInfo<VbrCase>& info) { return testName(info.param.name); });

// 256 MiB and more: the bit count of the stream does not fit 32 bits. The file is sparse.
TEST_F(MPEGaudioFile, DurationOfFilesBeyond256MiB) {
    const QByteArray tag = id3v23Tag(id3v2Frame("TIT2", QByteArray("\0Long", 5)));
    // The lengths are 256 MiB, 300 MiB and 5 GiB. resize pads with zeros beyond the twenty real
    // frames, and each length gets its own file.
    for (const qint64 length : {qint64(256) << 20, qint64(300) << 20, qint64(5) << 30}) {
        SCOPED_TRACE(length);
        const QString path = write(tag + frames(kMp3Header, kMp3FrameLength, 20));
        QFile file(path);
        ASSERT_TRUE(file.resize(length));
        TMPEGaudio reader;
        ASSERT_TRUE(reader.ReadInfo(path));
        EXPECT_EQ(reader.fileLength(), length);
        EXPECT_EQ(reader.id3v2().title(), QStringLiteral("Long"));
        EXPECT_DOUBLE_EQ(reader.DurationSeconds(), double(length - tag.size()) * 8 / 128000);
        EXPECT_TRUE(reader.IsPlayable());
        // Frees the large file before the next, larger length is written.
        ASSERT_TRUE(file.remove());
    }
}

// One reader serves a whole list: nothing of one file shows in the figures of the next.
TEST_F(MPEGaudioFile, ReaderReusedAcrossFiles) {
    // Only the Xing frame count (1000) is set; the byte count stays zero.
    QByteArray vbr = frames(kMp3Header, kMp3FrameLength, 20);
    vbr.replace(36, 4, "Xing");
    putBigEndian32(vbr, 36 + 8, 1000);
    const QByteArray title = id3v2Frame("TIT2", QByteArray("\0First", 6));
    const QString first = write(id3v23Tag(title) + vbr);
    // 5000 zero bytes hold no frame, so the tag read before them must be cleared too.
    const QString silent = write(id3v23Tag(title) + QByteArray(5000, '\0'));
    const QString cbr = write(frames(kMp3Header, kMp3FrameLength, 20));

    TMPEGaudio reader;
    ASSERT_TRUE(reader.ReadInfo(first));
    ASSERT_TRUE(reader.vbrHeader().present);
    ASSERT_EQ(reader.id3v2().title(), QStringLiteral("First"));

    ASSERT_TRUE(reader.ReadInfo(silent));
    EXPECT_FALSE(reader.firstFrame().found);
    EXPECT_FALSE(reader.vbrHeader().present);
    EXPECT_TRUE(reader.id3v2().title().isEmpty());
    EXPECT_EQ(reader.id3v2().tagSize(), 0);

    // Reading the VBR file again just before the CBR file makes sure its VBR header and tag do not
    // carry over.
    ASSERT_TRUE(reader.ReadInfo(first));
    ASSERT_TRUE(reader.ReadInfo(cbr));
    EXPECT_FALSE(reader.vbrHeader().present);
    EXPECT_FALSE(reader.id3v2().present());
    EXPECT_EQ(reader.BitRateKbps(), 128);
    EXPECT_DOUBLE_EQ(reader.DurationSeconds(), kCbrSeconds);
}

} // namespace
