// Play-list files: the bytes written, every way of reading them back, failures that keep the
// old file, and a writer killed in the middle of a save.
#include "PlaylistFile.h"

#include "platform/IniFile.h"
#include "platform/tests/TestSupport.h"
#include "shell/util/tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(PlaylistFile, WrittenAsUtf8WithSlashesAndCrLf) {
    EXPECT_EQ(
        playlist::playlistBytes({"/m/Žluťoučký.mpg", "", "C:\\Movies\\a b.avi "}),
        QByteArray("/m/\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD.mpg\r\n\r\nC:/Movies/a b.avi \r\n"));
    EXPECT_EQ(playlist::playlistBytes({}), QByteArray());
}

TEST(PlaylistFile, ReadInEveryEncodingAndSeparator) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList rows;
    };
    const QString czech = QString::fromUtf8("/m/Žluťoučký kůň.mpg");
    QByteArray utf16le("\xFF\xFE", 2);
    {
        const QString text = czech + "\r\n/m/b.mpg\r\n";
        utf16le.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    const Case cases[] = {
        {"CR LF, LF and lone CR", "/a\r\n/b\n/c\r/d", {"/a", "/b", "/c", "/d"}},
        {"empty middle line kept", "/a\r\n\r\n/c\r\n", {"/a", "", "/c"}},
        {"blanks kept", "  /a b  \r\n", {"  /a b  "}},
        {"backslashes become slashes", "C:\\Movies\\a.avi\r\n", {"C:/Movies/a.avi"}},
        {"NUL ends the text", QByteArray("/a\r\n/b\0/c\r\n", 11), {"/a", "/b"}},
        {"UTF-8", czech.toUtf8() + "\r\n", {czech}},
        {"Windows-1250 of an old list",
         QByteArray("/m/\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2.mpg\r\n/m/\x8Elu\x9Dou\xE8k\xFD.avi\r\n"),
         {czech, QString::fromUtf8("/m/Žluťoučký.avi")}},
        {"UTF-16 with its mark", utf16le, {czech, "/m/b.mpg"}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playlist::playlistRows(c.bytes), c.rows) << c.name;
}

TEST(PlaylistFile, SaveThenOpenGivesTheSameRows) {
    QTemporaryDir dir;
    const QString path = dir.filePath("mine.tpl");
    const QStringList rows = {"/m/a.mpg", "", " /m/spaced .mpg",
                              QString::fromUtf8("/m/Ярослав.mp3")};
    ASSERT_TRUE(playlist::savePlaylist(path, rows).ok);
    QStringList read = {"untouched"};
    ASSERT_TRUE(playlist::loadPlaylist(path, read).ok);
    EXPECT_EQ(read, rows);
}

TEST(PlaylistFile, FailuresSayWhyAndLoseNothing) {
    QTemporaryDir dir;
    const QString old = dir.filePath("old.tpl");
    ASSERT_TRUE(writeAll(old, "/m/old.mpg\r\n"));
    QStringList rows = {"/m/kept.mpg"};

    // Saving over a folder fails: the folder stays, the caller hears of it.
    const QString folder = dir.filePath("folder.tpl");
    ASSERT_TRUE(QDir().mkpath(folder));
    const playlist::PlaylistResult saved = playlist::savePlaylist(folder, rows);
    EXPECT_FALSE(saved.ok);
    EXPECT_TRUE(saved.error.contains(folder));

    // A read-only folder keeps the old list.
    if (::geteuid() != 0) {
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_FALSE(playlist::savePlaylist(old, rows).ok);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(readAll(old), "/m/old.mpg\r\n");
    }

    // Opening what cannot be read leaves the rows alone.
    for (const QString& bad : {dir.filePath("missing.tpl"), folder, QStringLiteral("/dev/zero")}) {
        const playlist::PlaylistResult read = playlist::loadPlaylist(bad, rows);
        EXPECT_FALSE(read.ok) << bad.toStdString();
        EXPECT_FALSE(read.error.isEmpty());
        EXPECT_EQ(rows, QStringList({"/m/kept.mpg"}));
    }
    const QString huge = dir.filePath("movie.tpl");
    ASSERT_TRUE(writeAll(huge, QByteArray(playlist::kMaxPlaylistBytes + 1, 'x')));
    EXPECT_FALSE(playlist::loadPlaylist(huge, rows).ok);
    EXPECT_EQ(rows, QStringList({"/m/kept.mpg"}));
}

// A writer killed with SIGKILL at any moment of a save leaves the old list or the new one,
// never a mixture or a truncated file. The child alternates two lists; the parent kills it
// after a varying number of saves have begun.
TEST(PlaylistFile, KilledWriterLeavesTheOldOrTheNewList) {
    QTemporaryDir dir;
    const QString path = dir.filePath("killed.tpl");
    QStringList first, second;
    for (int i = 0; i < 400; ++i) {
        first << QStringLiteral("/media/first/track %1.mp3").arg(i);
        second << QStringLiteral("/media/second/movie number %1.mpg").arg(i);
    }
    const QByteArray firstBytes = playlist::playlistBytes(first);
    const QByteArray secondBytes = playlist::playlistBytes(second);
    ASSERT_TRUE(playlist::savePlaylist(path, first).ok);

    for (int round = 0; round < 200; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            for (int n = 0;; ++n) {
                const char byte = 1;
                if (::write(ready[1], &byte, 1) != 1)
                    ::_exit(1);
                playlist::savePlaylist(path, n % 2 ? first : second);
            }
        }
        ::close(ready[1]);
        // Saves that must have begun before the kill: 1 to 3, so the kill lands in one of them.
        for (int begun = 0; begun < 1 + round % 3;) {
            char byte;
            const ssize_t n = ::read(ready[0], &byte, 1);
            ASSERT_EQ(n, 1);
            ++begun;
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(ready[0]);

        const QByteArray now = readAll(path);
        ASSERT_TRUE(now == firstBytes || now == secondBytes)
            << "round " << round << ": " << now.size() << " bytes";
        QStringList rows;
        ASSERT_TRUE(playlist::loadPlaylist(path, rows).ok);
        ASSERT_TRUE(rows == first || rows == second);
        platform::removeStaleTemporaryFiles(path);
    }
    // Only the list is left: the killed writers' temporary files were taken away.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"killed.tpl"}));
}

} // namespace
