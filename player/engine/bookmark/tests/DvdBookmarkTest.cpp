// The bookmark file through libgsf, and read back by a compound-file reader that is not ours
// (python3-olefile), so the file is what other programs take for a compound file.
#include "DvdBookmark.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using bookmark::DvdBookmark;

// The streams of a compound file as olefile lists them, one "name size" a line.
QString streamsByOlefile(const QString& path) {
    // Only /usr/bin is searched; if python3 is absent the path is empty and the start fails.
    const QString python =
        QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    QProcess reader;
    reader.start(python, {QStringLiteral("-c"),
                          QStringLiteral(
                              "import olefile,sys\n"
                              "o=olefile.OleFileIO(sys.argv[1])\n"
                              "for s in o.listdir(): print('/'.join(s), o.get_size('/'.join(s)))"),
                          path});
    // A missing python3 or olefile, a failing script or a 60 s timeout all return text starting
    // "error: ", so the stream check fails and shows the reason.
    if (!reader.waitForFinished(60'000) || reader.exitCode() != 0)
        return QStringLiteral("error: ") + QString::fromUtf8(reader.readAllStandardError());
    return QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
}

TEST(DvdBookmark, SavedTwiceTheFileHoldsOneBookMarkStreamWithTheLastState) {
    QTemporaryDir dir;
    // The data folder does not exist yet, so the first write succeeds only if writeFile creates
    // it.
    const QString path = dir.filePath(QStringLiteral("data/bookmark.bmk"));
    const DvdBookmark first{2, 80, 321'000'000, 1, 0, true, 1};
    // Every field differs from first, so a value left over from the first write would make the
    // comparison fail.
    const DvdBookmark last{1, 2, 45'000'000, 0, 1, false, 2};
    QString error;
    ASSERT_TRUE(bookmark::writeFile(path, first, &error)) << error.toStdString();
    ASSERT_TRUE(bookmark::writeFile(path, last, &error)) << error.toStdString();
    EXPECT_EQ(bookmark::readFile(path, &error), last) << error.toStdString();
    // Exactly one stream of 52 bytes, so the second write did not add a duplicate.
    EXPECT_EQ(streamsByOlefile(path), QStringLiteral("BookMark 52"));
    // The temporary file beside the target must be gone after the rename.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
}

// Files that are no bookmark give a reason and no state.
TEST(DvdBookmark, WhatIsNoBookmarkIsRefusedWithAReason) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none.bmk"));
    const QString text = dir.filePath(QStringLiteral("text.bmk"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a compound file at all");
    file.close();
    // A missing file and a non-compound file must each give no state and a non-empty reason.
    for (const QString& path : {missing, text}) {
        QString error;
        EXPECT_FALSE(bookmark::readFile(path, &error).has_value()) << path.toStdString();
        EXPECT_FALSE(error.isEmpty()) << path.toStdString();
    }
}

TEST(DvdBookmark, StreamBytesOutOfLayoutAreRefused) {
    // Every value lies inside its range, so in each case below only the changed byte makes the
    // stream invalid.
    const QByteArray good = bookmark::encode({3, 7, 10'000'000, 2, 5, true, 3});
    ASSERT_EQ(good.size(), bookmark::StreamSize);
    EXPECT_EQ(bookmark::decode(good), (DvdBookmark{3, 7, 10'000'000, 2, 5, true, 3}));
    const struct {
        const char* what;
        int offset;
        char value;
    } spoilt[] = {
        {"class id", 0, 0x00},
        {"version", 16, 2},
        {"title 0", 20, 0},
        {"negative chapter", 27, char(0x80)},
        {"negative time", 35, char(0x80)},
        {"audio stream 9", 36, 9},
        {"subpicture 40", 40, 40},
        {"angle 0", 48, 0},
    };
    // Each case changes one byte of a copy. Offsets 27 and 35 are the high bytes of chapter and
    // time, and 0x80 sets their sign bits; 9 is above audio's 7, 40 is above subpicture's 31, and
    // angle 0 is below 1.
    for (const auto& s : spoilt) {
        QByteArray bytes = good;
        bytes[s.offset] = s.value;
        EXPECT_FALSE(bookmark::decode(bytes).has_value()) << s.what;
    }
    // One byte short of 52 is refused.
    EXPECT_FALSE(bookmark::decode(good.left(bookmark::StreamSize - 1)).has_value());
}

} // namespace
