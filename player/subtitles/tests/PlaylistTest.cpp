/*
 * Checks how playlists become parts: each line that is neither blank nor a '#' comment is a part
 * whose path sits in the list's folder unless the line is absolute or a file URI. A part's name
 * comes from the audio file's title tag when it has a non-blank one, else from an #EXTINF title,
 * else from the file name as written. The fixture's mp3 helper runs ffmpeg to make real tagged MP3
 * files, so these tests need ffmpeg on the search path.
 */
#include "LoaderTestSupport.h"
#include "fcVideoLoader.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

class PlaylistTest : public LoaderTest {
protected:
    // A two-second MP3 with an ID3v2.3 tag; no title when title is null.
    void mp3(const QString& name, const QString& title) {
        // A failed assert returns from this helper only; the caller's later checks then fail on
        // the missing file.
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        ASSERT_FALSE(ffmpeg.isEmpty()) << "ffmpeg is needed to make the test files";
        const QString target = path(name);
        // Names such as "music/two.mp3" need their subfolder made first.
        QDir().mkpath(QFileInfo(target).path());
        // The lavfi sine source gives a two-second tone without any input file, and -id3v2_version
        // 3 writes the ID3v2.3 tag that the titles are read from.
        QStringList args{"-nostdin",
                         "-loglevel",
                         "error",
                         "-y",
                         "-f",
                         "lavfi",
                         "-i",
                         "sine=frequency=440:duration=2",
                         "-c:a",
                         "libmp3lame",
                         "-id3v2_version",
                         "3"};
        // A null title writes no title tag, while "   " writes a blank one; the tests need both.
        if (!title.isNull())
            args << "-metadata"
                 << "title=" + title;
        args << target;
        QProcess process;
        process.start(ffmpeg, args);
        // Gives ffmpeg up to 60000 ms; a nonzero exit code prints its error output.
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
};

TEST_F(PlaylistTest, M3uOfThreeMp3FilesNamesPartsByTheirTitles) {
    mp3("one.mp3", "First Light");
    mp3("music/two.mp3", "  Second Wind  ");
    mp3("three.mp3", "Third Stone");
    // The backslash in "music\two.mp3" is read as a folder separator, the blank line makes no
    // part, and the tag "  Second Wind  " is trimmed.
    const QString list = file("songs.m3u", "one.mp3\r\nmusic\\two.mp3\r\n\r\nthree.mp3\r\n");

    ASSERT_TRUE(PrepareMedia(m_options, list));
    EXPECT_FALSE(m_options.IsDescriptor);
    ASSERT_EQ(m_options.PartCount, 3);
    const struct {
        const char* file;
        const char* name;
    } parts[] = {
        {"one.mp3", "First Light"}, {"music/two.mp3", "Second Wind"}, {"three.mp3", "Third Stone"}};
    for (int i = 0; i < 3; ++i) {
        const TMedia& part = m_options.Parts[i + 1];
        EXPECT_EQ(part.PartNumber, i + 1);
        EXPECT_EQ(part.PartFrames, 0);
        EXPECT_EQ(part.PartPath, m_dir.path() + "/" + parts[i].file);
        EXPECT_EQ(part.PartName, parts[i].name);
    }
    EXPECT_EQ(m_options.Parts[4].PartNumber, -1);
}

TEST_F(PlaylistTest, LinesWithoutAPlayableTitledFileKeepTheirFileName) {
    mp3("untitled.mp3", QString());
    mp3("blank.mp3", "   ");
    file("fake.mp3", "ID3 this is no audio at all");
    // An untitled tag, a blank tag, a file that only starts with "ID3" and a missing file give no
    // title, so each part keeps the text after the last separator, trailing blank included.
    const QString list =
        file("list.lst", "untitled.mp3\nblank.mp3\nfake.mp3\nmissing.mp3\nsub\\gone.mp3 \n");

    ASSERT_TRUE(ReadPlaylistFile(m_options, list));
    const QStringList names{"untitled.mp3", "blank.mp3", "fake.mp3", "missing.mp3", "gone.mp3 "};
    ASSERT_EQ(m_options.PartCount, names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(m_options.Parts[i + 1].PartName, names[i]) << i;
    // The trailing blank stays in the path as well.
    EXPECT_EQ(m_options.Parts[5].PartPath, m_dir.path() + "/sub/gone.mp3 ");
}

// What Linux tools write: the header and "#EXTINF" lines are no parts; their titles name the
// entry unless the file's own tag has one.
TEST_F(PlaylistTest, ExtendedM3uCommentsAreNoPartsAndTheirTitlesNameTheEntries) {
    mp3("tagged.mp3", "Own Tag");
    mp3("plain.mp3", QString());
    const QString list = file("ext.m3u", "#EXTM3U\r\n"
                                         "#EXTINF:2,Listed Tagged\r\n"
                                         "tagged.mp3\r\n"
                                         "#EXTINF:2,Artist - Listed Plain\r\n"
                                         "plain.mp3\r\n"
                                         "# a note\r\n"
                                         "#EXTINF:-1\r\n"
                                         "missing.mpg\r\n");

    ASSERT_TRUE(ReadPlaylistFile(m_options, list));
    // "Own Tag" wins over the listed title, the whole text after the comma names the untagged
    // file, and "#EXTINF:-1" without a comma gives no title.
    const QStringList names{"Own Tag", "Artist - Listed Plain", "missing.mpg"};
    ASSERT_EQ(m_options.PartCount, names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(m_options.Parts[i + 1].PartName, names[i]) << i;
    EXPECT_EQ(m_options.Parts[2].PartPath, m_dir.path() + "/plain.mp3");
}

TEST_F(PlaylistTest, AbsolutePathsAndFileUrisStandAsTheyAreRelativeNamesSitBesideTheList) {
    const QString elsewhere = m_dir.path() + "/elsewhere";
    const QByteArray text =
        (elsewhere + "/a film.mpg\n" + "file://" + elsewhere + "/b%20film.mpg\r\n" + "  " +
         elsewhere + "/c.mpg  \n" + "rel/d.mpg\n" + "..\\up.mpg\n")
            .toUtf8();
    ASSERT_TRUE(ReadPlaylistFile(m_options, file("lists/mine.m3u", text)));
    const QStringList expected{elsewhere + "/a film.mpg", elsewhere + "/b film.mpg",
                               elsewhere + "/c.mpg", m_dir.path() + "/lists/rel/d.mpg",
                               m_dir.path() + "/lists/../up.mpg"};
    ASSERT_EQ(m_options.PartCount, expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(m_options.Parts[i + 1].PartPath, expected[i]) << i;
    // The URI's part is named by its decoded file name.
    EXPECT_EQ(m_options.Parts[2].PartName, "b film.mpg");
}

TEST_F(PlaylistTest, LegacyCodePageAndUtf8ReadTheSameAndAtMost100Parts) {
    const QString name = QString::fromUtf8("Caf\xC3\xA9.mp3");
    // 130 copies of one line, once in UTF-8 and once in a legacy code page: both give the same
    // name, and only the first MaxTableEntries lines become parts.
    for (const QByteArray& line : {QByteArray("Caf\xC3\xA9.mp3"), QByteArray("Caf\xE9.mp3")}) {
        QByteArray text;
        for (int i = 0; i < 130; ++i)
            text += line + "\r\n";
        m_options.ClearMedium();
        ASSERT_TRUE(ReadPlaylistFile(m_options, file("long.m3u", text)));
        EXPECT_EQ(m_options.PartCount, MaxTableEntries);
        EXPECT_EQ(m_options.Parts[MaxTableEntries].PartName, name);
        EXPECT_EQ(m_options.Parts[1].PartPath, m_dir.path() + "/" + name);
    }
}

} // namespace
