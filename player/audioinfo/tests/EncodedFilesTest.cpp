// The MPEG audio reader over files encoded by ffmpeg, checked against ffprobe.
#include "AudioInfoTestSupport.h"
#include "MPEGaudio.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace audioinfo::test;

struct EncodedFile {
    const char* name;
    const char* title;    // ID3v2.3 title given to ffmpeg; empty: no tag
    QStringList encoding; // ffmpeg arguments between the input and the output
    quint8 layerId;       // 1 Layer III, 2 Layer II
    const char* vbrKind;  // empty: no VBR header
};

const EncodedFile kFiles[] = {
    {"cbr.mp3", "Sine Tone", {"-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3"}, 1, ""},
    {"vbr.mp3",
     "Stereo Tone",
     {"-ac", "2", "-c:a", "libmp3lame", "-q:a", "4", "-id3v2_version", "3"},
     1,
     "Xing"},
    {"tone.mp2", "", {"-c:a", "mp2", "-b:a", "192k"}, 2, ""},
};

class EncodedFiles : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (toolPath("ffmpeg").isEmpty() || toolPath("ffprobe").isEmpty())
            return;
        s_dir = std::make_unique<QTemporaryDir>();
        for (const EncodedFile& f : kFiles) {
            QStringList arguments = {
                "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                "-t", "10"};
            arguments += f.encoding;
            if (*f.title)
                arguments << "-metadata" << QStringLiteral("title=%1").arg(f.title);
            arguments << path(f.name);
            runTool(toolPath("ffmpeg"), arguments, &s_error);
            if (!s_error.isEmpty())
                return;
        }
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override {
        if (toolPath("ffmpeg").isEmpty() || toolPath("ffprobe").isEmpty())
            GTEST_SKIP() << "ffmpeg and ffprobe are needed to encode the test files";
        ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString();
    }

    static QString path(const char* name) { return s_dir->filePath(QString::fromLatin1(name)); }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline QString s_error;
};

TEST_F(EncodedFiles, FiguresAgreeWithFfprobe) {
    for (const EncodedFile& f : kFiles) {
        SCOPED_TRACE(f.name);
        QString error;
        const double expected = ffprobeDuration(path(f.name), &error);
        ASSERT_GT(expected, 9.0) << error.toStdString();

        TMPEGaudio reader;
        ASSERT_TRUE(reader.ReadInfo(path(f.name)));
        ASSERT_TRUE(reader.firstFrame().found);
        EXPECT_EQ(reader.firstFrame().header.layerId, f.layerId);
        EXPECT_EQ(reader.vbrHeader().present, *f.vbrKind != '\0');
        EXPECT_EQ(reader.vbrHeader().kind, QByteArray(f.vbrKind));
        EXPECT_TRUE(reader.IsPlayable());
        EXPECT_NEAR(reader.DurationSeconds(), expected, 0.02 * expected);

        EXPECT_EQ(reader.id3v2().present(), *f.title != '\0');
        EXPECT_EQ(reader.id3v2().majorVersion(), *f.title ? 3 : 0);
        EXPECT_EQ(reader.id3v2().title(), QString::fromUtf8(f.title));
        // The audio begins right after the tag.
        EXPECT_EQ(reader.firstFrame().position, 0);
    }
}

TEST_F(EncodedFiles, ConstantBitRates) {
    const struct {
        const char* name;
        int kbps;
    } cases[] = {{"cbr.mp3", 128}, {"tone.mp2", 192}};
    for (const auto& c : cases) {
        TMPEGaudio reader;
        ASSERT_TRUE(reader.ReadInfo(path(c.name)));
        EXPECT_EQ(reader.BitRateKbps(), c.kbps) << c.name;
    }
}

// The VBR bit rate is the Xing header's average, which is the file's size over its length
// apart from the tag.
TEST_F(EncodedFiles, VariableBitRateFromXing) {
    TMPEGaudio reader;
    ASSERT_TRUE(reader.ReadInfo(path("vbr.mp3")));
    const MpegVbrHeader& vbr = reader.vbrHeader();
    ASSERT_GT(vbr.frames, 0);
    const double kbps = (QFileInfo(path("vbr.mp3")).size() - reader.id3v2().tagSize()) * 8.0 /
                        reader.DurationSeconds() / 1000;
    EXPECT_NEAR(reader.BitRateKbps(), kbps, 0.03 * kbps);
}

// Non-ASCII text makes ffmpeg write the title in UTF-16, whose bytes stay as they are.
TEST_F(EncodedFiles, Utf16TitleBytesKept) {
    const QString title = QStringLiteral("Café Tone");
    const QString file = s_dir->filePath(QStringLiteral("utf16.mp3"));
    QString error;
    runTool(toolPath("ffmpeg"),
            {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t",
             "2", "-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3", "-metadata",
             "title=" + title, file},
            &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    TMPEGaudio reader;
    ASSERT_TRUE(reader.ReadInfo(file));
    QByteArray expected =
        QByteArray("\xFF\xFE") +
        QByteArray(reinterpret_cast<const char*>(title.utf16()), title.size() * 2);
    expected.chop(1); // the high byte of the last character is a zero, trimmed at the end
    EXPECT_EQ(reader.id3v2().titleBytes(), expected);
}

// Garbage after the tag hides the stream from the first block; the middle block finds it, on
// a real frame boundary of the file.
TEST_F(EncodedFiles, GarbageAfterTheTag) {
    QFile clean(path("cbr.mp3"));
    ASSERT_TRUE(clean.open(QIODevice::ReadOnly));
    QByteArray bytes = clean.readAll();
    TMPEGaudio reader;
    ASSERT_TRUE(reader.ReadInfo(path("cbr.mp3")));
    const qint64 tagSize = reader.id3v2().tagSize();
    ASSERT_GT(tagSize, 0);
    bytes.insert(tagSize, QByteArray("no audio").repeated(250));
    const QString spoilt = s_dir->filePath(QStringLiteral("garbage.mp3"));
    ASSERT_TRUE(writeFile(spoilt, bytes));

    ASSERT_TRUE(reader.ReadInfo(spoilt));
    ASSERT_TRUE(reader.firstFrame().found);
    const qint64 at = (bytes.size() - tagSize) / 2 + reader.firstFrame().position;
    ASSERT_GT(at, tagSize + 2000 + TMPEGaudio::ScanPositions);
    const QByteArray header = bytes.mid(at, 4);
    EXPECT_EQ(
        header,
        QByteArray(reinterpret_cast<const char*>(reader.firstFrame().header.bytes.data()), 4));
    // The next frame follows at the stored length.
    EXPECT_EQ(bytes.mid(at + reader.firstFrame().length, 2), header.left(2));
    EXPECT_EQ(reader.id3v2().title(), QStringLiteral("Sine Tone"));
    QString error;
    const double expected = ffprobeDuration(path("cbr.mp3"), &error);
    EXPECT_NEAR(reader.DurationSeconds(), expected + 2000 * 8 / 128000.0, 0.02 * expected);
}

// The device entry point reads the same as the path one.
TEST_F(EncodedFiles, DeviceAndPathAgree) {
    for (const EncodedFile& f : kFiles) {
        SCOPED_TRACE(f.name);
        QFile file(path(f.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QBuffer buffer;
        buffer.setData(file.readAll());
        TMPEGaudio fromPath;
        TMPEGaudio fromDevice;
        ASSERT_TRUE(fromPath.ReadInfo(path(f.name)));
        ASSERT_TRUE(fromDevice.ReadInfo(buffer));
        EXPECT_FALSE(buffer.isOpen());
        EXPECT_EQ(fromDevice.fileLength(), fromPath.fileLength());
        EXPECT_EQ(fromDevice.firstFrame().header.bytes, fromPath.firstFrame().header.bytes);
        EXPECT_EQ(fromDevice.BitRateKbps(), fromPath.BitRateKbps());
        EXPECT_EQ(fromDevice.DurationSeconds(), fromPath.DurationSeconds());
        EXPECT_EQ(fromDevice.id3v2().title(), fromPath.id3v2().title());
    }
    QBuffer open;
    ASSERT_TRUE(open.open(QIODevice::ReadWrite));
    TMPEGaudio reader;
    EXPECT_FALSE(reader.ReadInfo(open)); // a device already open is not touched
    EXPECT_TRUE(open.isOpen());
}

} // namespace
