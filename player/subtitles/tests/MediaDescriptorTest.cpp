/*
 * Checks how PrepareMedia and ReadMovieDescriptor turn a movie descriptor, a playlist, a graph
 * file or a plain movie into the parts, chapters, subtitle streams and title held in m_options. It
 * also checks how FindDescriptorOnDisc and DriveDiscStatus look at disc roots and drives. Each
 * test writes its input into the fixture's temporary folder through file() or descriptor(), runs a
 * reader on the path and compares the 1-based tables, where the slot after the last filled entry
 * is expected to hold number -1. Loops that call ReadMovieDescriptor directly call ClearMedium
 * before each case, while PrepareMedia is expected to empty the last medium itself.
 */
#include "LoaderTestSupport.h"
#include "fcVideoLoader.h"

#include <QFile>
#include <sys/stat.h>
#include <vector>

namespace {

class MediaDescriptorTest : public LoaderTest {
protected:
    // The descriptor as a file in the temporary folder; the folder path uses "/".
    QString descriptor(const QByteArray& text, const QString& name = "movie.mvd") {
        // Every call with the default name uses the same path, movie.mvd, so the case loops reuse
        // one descriptor file.
        return file(name, text);
    }
    // The trailing "/" lets expected paths be built by plain appending, for example folder() +
    // "subs/eng.srt".
    QString folder() const { return m_dir.path() + "/"; }
};

// One expected row of o.Parts; {-1, 0, ""} stands for a slot the reader is expected to leave empty
// or to mark as the end.
struct PartRow {
    int number;
    int frames;
    QString relative; // to the descriptor's folder unless absolute; empty for an empty entry
};

// Compares o.Parts[1] up to o.Parts[parts.size()] with the rows in order; slots past the rows are
// not checked, so a trailing {-1, 0, ""} row is how a case asserts the end marker.
void expectParts(const TfcVideoOption& o, const QString& base, const std::vector<PartRow>& parts) {
    for (size_t i = 0; i < parts.size(); ++i) {
        const TMedia& m = o.Parts[i + 1];
        SCOPED_TRACE("part " + std::to_string(i + 1));
        EXPECT_EQ(m.PartNumber, parts[i].number);
        EXPECT_EQ(m.PartFrames, parts[i].frames);
        const QString& relative = parts[i].relative;
        // An empty relative path expects a null path, one starting with "/" is taken as it is, and
        // any other is put after base; with base "/tmp/t/" the row "video/part1.avi" expects
        // "/tmp/t/video/part1.avi".
        const QString want = relative.isEmpty()         ? QString()
                             : relative.startsWith('/') ? relative
                                                        : base + relative;
        // Descriptor parts are expected to carry the full path as their name as well, unlike
        // playlist parts, whose name is the line as written.
        EXPECT_EQ(m.PartPath, want);
        EXPECT_EQ(m.PartName, want);
    }
}

// A descriptor as written on Windows: CRLF line ends, ';' comments, backslash directories and
// blanks around values.
TEST_F(MediaDescriptorTest, TwoDiscMovieMadeOnWindows) {
    const QString path = descriptor("[MICRO DVD INI FILE]\r\n"
                                    "; written by the authoring tool\r\n"
                                    "[MAIN]\r\n"
                                    "title= The Long Night  ; director's cut\r\n"
                                    "CDNumber=2\r\n"
                                    "AspectRatio=2,35:1\r\n"
                                    "\r\n"
                                    "[MOVIE]\r\n"
                                    "Directory=.\\video\r\n"
                                    "AVINAME=part1.avi\r\n"
                                    "CD1FRAMES=1000\r\n"
                                    "AVI2NAME=part2.avi\r\n"
                                    "CD2FRAMES=2500\r\n"
                                    "[SUBTITLES]\r\n"
                                    "DIRECTORY=.\\subs\\\r\n"
                                    "1=ENG English\r\n"
                                    "FILE=eng.srt\r\n"
                                    "2= DEU Deutsch \r\n"
                                    "FILE=deu.sub\r\n"
                                    "[CHAPTERS]\r\n"
                                    "0=0 Opening\r\n"
                                    "1=1200 The  Storm\r\n");
    ASSERT_TRUE(PrepareMedia(m_options, path));
    EXPECT_TRUE(m_options.IsDescriptor);
    // The ';' starts a comment and blanks around the value are trimmed, so "title= The Long Night
    // ; director's cut" gives "The Long Night".
    EXPECT_EQ(m_options.MovieTitle, "The Long Night");
    EXPECT_EQ(m_options.StartPart, 2);
    // The aspect ratio is kept as text, comma included, rather than read as a number.
    EXPECT_EQ(m_options.AspectRatioText, "2,35:1");
    EXPECT_EQ(m_options.PartCount, 2);
    // CurrentPart is expected to stay 0 even though StartPart is 2.
    EXPECT_EQ(m_options.CurrentPart, 0u);
    // ".\video" becomes the subfolder "video" of the descriptor's folder; the third row checks the
    // end marker after part 2.
    expectParts(m_options, folder(),
                {{1, 1000, "video/part1.avi"}, {2, 2500, "video/part2.avi"}, {-1, 0, ""}});
    // Captions are trimmed, so "2= DEU Deutsch " gives "DEU Deutsch", and each FILE line belongs
    // to the caption line above it.
    EXPECT_EQ(m_options.SubtitleCaptions, (QStringList{"ENG English", "DEU Deutsch"}));
    // The DIRECTORY value ".\subs\" already ends in a separator, yet each FILE is expected to be
    // joined to it with a single "/".
    EXPECT_EQ(m_options.SubtitleFiles,
              (QStringList{folder() + "subs/eng.srt", folder() + "subs/deu.sub"}));
    ASSERT_EQ(m_options.ChapterCount, 2);
    EXPECT_EQ(m_options.Chapters[1].ChapterNumber, 0);
    EXPECT_EQ(m_options.Chapters[1].ChapterFrame, 0);
    EXPECT_EQ(m_options.Chapters[1].ChapterName, "Opening");
    EXPECT_EQ(m_options.Chapters[2].ChapterNumber, 1);
    EXPECT_EQ(m_options.Chapters[2].ChapterFrame, 1200);
    // Only the blank after the frame number is dropped; the double blank inside the name is kept.
    EXPECT_EQ(m_options.Chapters[2].ChapterName, "The  Storm");
    // Chapters[3] holds the end marker after the two chapters.
    EXPECT_EQ(m_options.Chapters[3].ChapterNumber, -1);
}

TEST_F(MediaDescriptorTest, MovieSectionVariants) {
    struct Case {
        const char* name;
        // Only the section's lines: the header and the "[MOVIE]" line are put in front at the
        // call.
        QByteArray movie; // lines of [MOVIE]
        int partCount;
        std::vector<PartRow> parts;
    };
    // The cases pin down how part names pair with frame lines: a name followed directly by the
    // next part's name is not stored, while a frame line between them or the end of the file is
    // enough. Frames for every part after the first are read from CD2FRAMES lines, key names match
    // in any case, and PartCount follows the highest part number read even when the slots below
    // stay empty, as "AVI3NAME=c.avi" alone gives a count of 3.
    const std::vector<Case> cases = {
        {"AVINAME directly followed by AVI2NAME stores only part 2",
         "AVINAME=a.avi\nAVI2NAME=b.avi\nCD2FRAMES=20\n",
         2,
         {{-1, 0, ""}, {2, 20, "b.avi"}}},
        {"a frame line between keeps both parts",
         "AVINAME=a.avi\nCD1FRAMES=10\nAVI2NAME=b.avi\n",
         2,
         {{1, 10, "a.avi"}, {2, 0, "b.avi"}}},
        {"the third part counts under CD2FRAMES",
         "AVINAME=a.avi\nCD1FRAMES=1\nAVI2NAME=b.avi\nCD2FRAMES=2\nAVI3NAME=c.avi\nCD2FRAMES=3\n",
         3,
         {{1, 1, "a.avi"}, {2, 2, "b.avi"}, {3, 3, "c.avi"}}},
        {"a CD3FRAMES line is not a frame line",
         "AVI3NAME=c.avi\nCD3FRAMES=3\n",
         3,
         {{-1, 0, ""}, {-1, 0, ""}, {3, 0, "c.avi"}}},
        {"AVINAME2 and AVINAME3 name parts 2 and 3",
         "aviname2 = b.avi\ncd2frames=7\nAVINAME3=c.avi\n",
         3,
         {{-1, 0, ""}, {2, 7, "b.avi"}, {3, 0, "c.avi"}}},
        {"frame counts that are not numbers are 0",
         "AVINAME=a.avi\nCD1FRAMES=lots\nAVI2NAME=b.avi\nCD2FRAMES=-4\n",
         2,
         {{1, 0, "a.avi"}, {2, 0, "b.avi"}}},
        {"a blank file name stores nothing", "AVINAME=\nCD1FRAMES=5\n", 0, {{-1, 0, ""}}},
        {"blank and comment lines do not separate a part from its frames",
         "AVINAME=a.avi\n\n; comment\nCD1FRAMES=9\n",
         1,
         {{1, 9, "a.avi"}}},
        {"each DIRECTORY line applies to the parts after it",
         "DIRECTORY=.\\cd1\nAVINAME=a.avi\nCD1FRAMES=1\nDIRECTORY=/media/cd2\nAVI2NAME=b.avi\n",
         2,
         {{1, 1, "cd1/a.avi"}, {2, 0, "/media/cd2/b.avi"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ReadMovieDescriptor is called directly here, so the medium is cleared before each case
        // to keep parts of the case before out of the counts.
        m_options.ClearMedium();
        ASSERT_TRUE(ReadMovieDescriptor(m_options,
                                        descriptor("[MICRO DVD INI FILE]\n[MOVIE]\n" + c.movie)));
        EXPECT_EQ(m_options.PartCount, c.partCount);
        expectParts(m_options, folder(), c.parts);
    }
}

// The cases show the sections are read in one forward pass: a [MOVIE] after [CHAPTERS] or a [MAIN]
// after [MOVIE] is passed over, as are the lines of unknown sections, and nothing is read without
// the "[MICRO DVD INI FILE]" header.
TEST_F(MediaDescriptorTest, SectionOrderAndLineRules) {
    struct Case {
        const char* name;
        QByteArray text;
        int parts;
        int chapters;
        QString title;
    };
    // Header and key names match in any case, blank lines may come before the header, and a
    // section line right after a part name still opens that section and stores the part.
    const Case cases[] = {
        {"[CHAPTERS] before [MOVIE] loses the movie",
         "[MICRO DVD INI FILE]\n[CHAPTERS]\n1=10 One\n[MOVIE]\nAVINAME=a.avi\n", 0, 1, ""},
        {"[MAIN] after [MOVIE] is passed over",
         "[MICRO DVD INI FILE]\n[MOVIE]\nAVINAME=a.avi\n[MAIN]\nTITLE=late\n", 1, 0, ""},
        {"an unknown section's lines are passed over",
         "[MICRO DVD INI FILE]\n[MAIN]\nTITLE=kept\n[EXTRA]\nTITLE=other\n", 0, 0, "kept"},
        {"header in any case, blank lines first",
         "\r\n  \r\n[micro dvd ini file]\r\n[main]\r\nTiTlE=x ; y\r\n", 0, 0, "x"},
        {"no header: nothing is read", "[MAIN]\nTITLE=x\n[MOVIE]\nAVINAME=a.avi\n", 0, 0, ""},
        {"a section header right after a part name is still a section",
         "[MICRO DVD INI FILE]\n[MOVIE]\nAVINAME=a.avi\n[CHAPTERS]\n1=5 A\n", 1, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_options.ClearMedium();
        ASSERT_TRUE(ReadMovieDescriptor(m_options, descriptor(c.text)));
        EXPECT_EQ(m_options.PartCount, c.parts);
        EXPECT_EQ(m_options.ChapterCount, c.chapters);
        EXPECT_EQ(m_options.MovieTitle, c.title);
        // ReadMovieDescriptor is expected to mark the medium as a descriptor in every case,
        // including the one without a header, which reads nothing.
        EXPECT_TRUE(m_options.IsDescriptor);
    }
}

// Subtitle entries need a caption line numbered 1 or higher followed directly by a non-blank FILE
// line; an orphan FILE line is dropped. Chapter lines need a number of 0 or higher, a frame made
// of digits and 0 or higher, and a name after the frame.
TEST_F(MediaDescriptorTest, ChapterAndSubtitleLinesThatDoNotParseAreSkipped) {
    ASSERT_TRUE(ReadMovieDescriptor(m_options, descriptor("[MICRO DVD INI FILE]\n"
                                                          "[SUBTITLES]\n"
                                                          "0=ZER zero\nFILE=zero.srt\n"
                                                          "x=BAD bad\nFILE=bad.srt\n"
                                                          "1=NOF no file line\n"
                                                          "2=BLK blank file\nFILE=  \n"
                                                          "FILE=orphan.srt\n"
                                                          "3=ENG English\nFILE=eng.srt\n"
                                                          "[CHAPTERS]\n"
                                                          "-1=5 negative\n"
                                                          "2=-5 negative frame\n"
                                                          "3=5\n"
                                                          "4=5x name\n"
                                                          "=5 no number\n"
                                                          "5 = 77  Fine one\n")));
    // Only "3=ENG English" with "FILE=eng.srt" survives; its file joins the descriptor's folder
    // since no DIRECTORY line was given.
    EXPECT_EQ(m_options.SubtitleCaptions, QStringList{"ENG English"});
    EXPECT_EQ(m_options.SubtitleFiles, QStringList{folder() + "eng.srt"});
    ASSERT_EQ(m_options.ChapterCount, 1);
    EXPECT_EQ(m_options.Chapters[1].ChapterNumber, 5);
    EXPECT_EQ(m_options.Chapters[1].ChapterFrame, 77);
    // In "5 = 77  Fine one" the blanks around '=' and before the name are skipped.
    EXPECT_EQ(m_options.Chapters[1].ChapterName, "Fine one");
}

// Writes 40 subtitle streams and 130 chapters so that both tables overflow.
TEST_F(MediaDescriptorTest, TablesStopAtTheirSize) {
    QByteArray text = "[MICRO DVD INI FILE]\n[SUBTITLES]\n";
    for (int i = 1; i <= 40; ++i) {
        text += QByteArray::number(i) + "=L" + QByteArray::number(i) + " Language\nFILE=s" +
                QByteArray::number(i) + ".sub\n";
        // Each stream's file holds one frame-format line with its own number, so a later check can
        // tell which file filled which row.
        file(QStringLiteral("s%1.sub").arg(i), "{1}{2}stream " + QByteArray::number(i) + "\n");
    }
    text += "[CHAPTERS]\n";
    for (int i = 1; i <= 130; ++i)
        text += QByteArray::number(i) + "=" + QByteArray::number(i * 100) + " Chapter\n";
    ASSERT_TRUE(PrepareMedia(m_options, descriptor(text)));

    // Streams past SubtitleStreamCount are dropped in order, so the last kept caption names stream
    // 32.
    ASSERT_EQ(m_options.SubtitleFiles.size(), SubtitleStreamCount);
    ASSERT_EQ(m_options.SubtitleCaptions.size(), SubtitleStreamCount);
    EXPECT_EQ(m_options.SubtitleCaptions.last(), "L32 Language");
    // Every listed stream has its own row.
    for (int i = 0; i < m_options.SubtitleFiles.size(); ++i) {
        // Each stream is loaded by pointing SubtitleIndex at it before LoadSubtitle.
        m_options.SubtitleIndex = i;
        ASSERT_TRUE(LoadSubtitle(m_options)) << i;
    }
    // Row i must still hold "stream i+1" in entry 1 after all the other rows were loaded, so
    // loading one stream must leave the other rows alone.
    for (int i = 0; i < SubtitleStreamCount; ++i)
        EXPECT_EQ((*m_options.Subtitles)[i][1].Lines[0], QStringLiteral("stream %1").arg(i + 1));

    // Chapter i has frame i*100, so 10000 in the last slot shows that the first MaxTableEntries
    // chapters were kept in order, with MaxTableEntries equal to 100.
    EXPECT_EQ(m_options.ChapterCount, MaxTableEntries);
    EXPECT_EQ(m_options.Chapters[MaxTableEntries].ChapterFrame, 10000);
}

// The same title is written once as UTF-8 and once in a legacy single-byte code page; both must
// read to the same QString.
TEST_F(MediaDescriptorTest, LegacyCodePageAndUtf8ReadTheSame) {
    const QString title = QString::fromUtf8("Am\xC3\xA9lie \xE2\x80\x93 \xC3\x9C"
                                            "ber");
    for (const QByteArray& encoded : {QByteArray("Am\xC3\xA9lie \xE2\x80\x93 \xC3\x9C"
                                                 "ber"),
                                      QByteArray("Am\xE9lie \x96 \xDC"
                                                 "ber")}) {
        m_options.ClearMedium();
        ASSERT_TRUE(PrepareMedia(m_options,
                                 descriptor("[MICRO DVD INI FILE]\r\n[MAIN]\r\nTITLE=" + encoded +
                                            "\r\n[MOVIE]\r\nAVINAME=" + encoded + ".avi\r\n")));
        EXPECT_EQ(m_options.MovieTitle, title);
        // The part's file name is decoded the same way, so its path ends in the decoded title.
        EXPECT_EQ(m_options.Parts[1].PartPath, folder() + title + ".avi");
    }
}

// Each file is one byte over the 16777216-byte limit but has a valid head, so only its size can
// make the reader refuse it.
TEST_F(MediaDescriptorTest, DescriptorsAndListsAboveTheLimitAreRefusedUnread) {
    const struct {
        const char* name;
        QByteArray head;
        const char* reader;
    } cases[] = {
        {"big.mvd", "[MICRO DVD INI FILE]\r\n[MAIN]\r\nTITLE=Big\r\n[MOVIE]\r\nAVINAME=a.avi\r\n",
         "ReadMovieDescriptor"},
        {"big.m3u", "a.avi\r\nb.avi\r\n", "ReadPlaylistFile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QString::fromLatin1(c.name));
        ASSERT_TRUE(sparseFile(p, c.head, 16 * 1024 * 1024 + 1));
        // The byte counter is sampled before and after so the test can bound what the refusal
        // read: at most 128 KiB, far less than the file.
        const qint64 before = bytesReadSoFar();
        // PrepareMedia still returns true for a file that is too large; the refusal shows only as
        // an empty medium and the log line.
        ASSERT_TRUE(PrepareMedia(m_options, p));
        EXPECT_LE(bytesReadSoFar() - before, 128 * 1024);
        EXPECT_EQ(m_options.PartCount, 0);
        EXPECT_TRUE(m_options.MovieTitle.isEmpty());
        // The log line ends in CRLF and gives the reader that refused the file, the path, the size
        // 16777217 and the limit.
        EXPECT_TRUE(log().endsWith(QStringLiteral("fcVideo::%1 (error)-file too large:%2 "
                                                  "(16777217 bytes; at most 16777216 are read)\r\n")
                                       .arg(QLatin1String(c.reader), p)
                                       .toUtf8()))
            << log().right(200).toStdString();
    }
}

// Extensions match in any case, a file with another extension is read as a descriptor when its
// first line is the header in any case with blanks around it, and a graph file yields the movie
// named in its quoted SOURCE path.
TEST_F(MediaDescriptorTest, PrepareMediaChoosesTheReader) {
    // 4096 bytes that are neither a header nor list lines, under a movie extension.
    const QString movie = file("film.AVI", QByteArray(4096, '\x01'));
    const QString list = file("songs.LST", "one.mp3\r\ntwo.mp3\r\n");
    // The playlist window's own lists, as a file manager hands them over.
    const QString saved = file("mine.Tpl", "one.mp3\ntwo.mp3\nthree.mp3\n");
    const QString disguised =
        file("movie.txt", "  [Micro DVD Ini File]  \r\n[MOVIE]\r\nAVINAME=x.avi\r\n");
    const QString graph =
        file("saved.grf", "... SOURCE \"" + m_dir.path().toUtf8() + "/film.AVI\" ...");

    struct Case {
        QString path;
        bool descriptor;
        int parts;
        QString part1Path;
        QString part1Name;
    };
    const Case cases[] = {
        {movie, false, 1, movie, movie},
        {list, false, 2, folder() + "one.mp3", "one.mp3"},
        {saved, false, 3, folder() + "one.mp3", "one.mp3"},
        {disguised, true, 1, folder() + "x.avi", folder() + "x.avi"},
        {graph, false, 1, movie, movie},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_TRUE(PrepareMedia(m_options, c.path));
        EXPECT_EQ(m_options.IsDescriptor, c.descriptor);
        EXPECT_EQ(m_options.PartCount, c.parts);
        // Every reader numbers part 1 as 1 and leaves its frames at 0 when none are given.
        EXPECT_EQ(m_options.Parts[1].PartNumber, 1);
        EXPECT_EQ(m_options.Parts[1].PartFrames, 0);
        EXPECT_EQ(m_options.Parts[1].PartPath, c.part1Path);
        EXPECT_EQ(m_options.Parts[1].PartName, c.part1Name);
        // The slot after the last part holds the end marker.
        EXPECT_EQ(m_options.Parts[c.parts + 1].PartNumber, -1);
    }
}

// A descriptor with two parts, a subtitle and a chapter is loaded, then a plain movie, which must
// leave none of the first medium behind.
TEST_F(MediaDescriptorTest, PrepareMediaEmptiesTheLastMedium) {
    ASSERT_TRUE(PrepareMedia(m_options, descriptor("[MICRO DVD INI FILE]\n[MAIN]\nTITLE=Old\n"
                                                   "[MOVIE]\nAVINAME=a.avi\nAVI2NAME=b.avi\n"
                                                   "[SUBTITLES]\n1=ENG e\nFILE=e.srt\n"
                                                   "[CHAPTERS]\n1=5 c\n")));
    (*m_options.Subtitles)[3][7].ShowFrom = 5;
    ASSERT_TRUE(PrepareMedia(m_options, file("new.avi", "data")));
    EXPECT_FALSE(m_options.IsDescriptor);
    // StartPart is expected to be 1 after a plain movie.
    EXPECT_EQ(m_options.StartPart, 1);
    EXPECT_TRUE(m_options.MovieTitle.isEmpty());
    EXPECT_TRUE(m_options.SubtitleFiles.isEmpty());
    EXPECT_TRUE(m_options.SubtitleCaptions.isEmpty());
    EXPECT_EQ(m_options.PartCount, 1);
    EXPECT_EQ(m_options.Parts[2].PartNumber, -1);
    EXPECT_EQ(m_options.ChapterCount, 0);
    EXPECT_EQ(m_options.Chapters[1].ChapterNumber, -1);
    EXPECT_EQ((*m_options.Subtitles)[3][7].ShowFrom, 0u);
}

TEST_F(MediaDescriptorTest, PrepareMediaRefusesWhatIsNoFile) {
    // PartCount and the title are set beforehand so that any change made by a refused call would
    // show.
    m_options.PartCount = 7;
    m_options.MovieTitle = "kept";
    const QString pipe = path("pipe.avi");
    // A named pipe with a movie extension: opening it for reading can wait for a writer, so it
    // must be refused like a missing path or a folder.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& p : {path("missing.avi"), m_dir.path(), pipe}) {
        EXPECT_FALSE(PrepareMedia(m_options, p)) << p.toStdString();
        EXPECT_EQ(m_options.PartCount, 7);
        EXPECT_EQ(m_options.MovieTitle, "kept");
    }
}

// ---- next disc -----------------------------------------------------------------------------

TEST_F(MediaDescriptorTest, FindDescriptorOnDiscTakesTheFirstPattern) {
    // Each case fills the folder cd2 and expects the first match in the order .mvd, .ini, .m3u,
    // .lst, with extensions in any case; "mvd" without a dot does not count, and of two .ini files
    // a.ini is expected although b.ini was written first.
    const QString root = path("cd2");
    const struct {
        const char* name;
        QStringList files;
        QString found; // empty: nothing found
    } cases[] = {
        {"descriptor first", {"b.ini", "a.m3u", "z.lst", "Movie.MVD"}, "Movie.MVD"},
        {"then ini", {"b.ini", "a.ini", "a.m3u"}, "a.ini"},
        {"then m3u", {"list.M3U", "z.lst", "readme.txt"}, "list.M3U"},
        {"then lst", {"z.LST", "movie.avi"}, "z.LST"},
        {"nothing", {"movie.avi", "mvd"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied so that files from the case before cannot match.
        QDir(root).removeRecursively();
        for (const QString& f : c.files)
            file("cd2/" + f, "x");
        // A root written with or without a trailing "/" must give the same path, joined with
        // exactly one "/".
        for (const QString& written : {root, root + "/"}) {
            m_options.CdRoots[2] = written;
            // found starts as "stale" so the test sees it cleared when nothing matches.
            QString found = "stale";
            EXPECT_EQ(FindDescriptorOnDisc(m_options, 2, found), !c.found.isEmpty());
            EXPECT_EQ(found, c.found.isEmpty() ? QString() : root + "/" + c.found);
        }
    }
}

TEST_F(MediaDescriptorTest, FindDescriptorOnDiscRejectsOtherParts) {
    // Every root points at a folder holding movie.mvd, so only the part number can make the lookup
    // fail.
    file("cd/movie.mvd", "x");
    for (int i = 1; i <= CdRootCount; ++i)
        m_options.CdRoots[i] = path("cd");
    QString found;
    // Parts 0, 4 and -1 are refused, and found is left empty each time.
    for (int part : {0, 4, -1}) {
        EXPECT_FALSE(FindDescriptorOnDisc(m_options, part, found)) << part;
        EXPECT_TRUE(found.isEmpty());
    }
    // A root that names no folder fails for its part, while another part still finds the file.
    m_options.CdRoots[3] = path("no-such-folder");
    EXPECT_FALSE(FindDescriptorOnDisc(m_options, 3, found));
    EXPECT_TRUE(FindDescriptorOnDisc(m_options, 1, found));
}

TEST(DriveDiscStatus, OnlyOpticalDrivesAnswer) {
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain");
    ASSERT_TRUE(writeFile(plain, "x"));
    // A character device, a plain file, a missing path and a bare name are all expected to report
    // NotOptical.
    for (const QString& device :
         {QStringLiteral("/dev/null"), plain, dir.filePath("missing"), QStringLiteral("tmpfs")})
        EXPECT_EQ(DriveDiscStatus(device), TDriveDisc::NotOptical) << device.toStdString();
}

} // namespace
