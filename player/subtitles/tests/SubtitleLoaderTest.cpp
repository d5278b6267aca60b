/*
 * Checks LoadSubtitle on its two formats: the block format, stored as Kind 0 with times in
 * milliseconds, and the frame format in braces, stored as Kind 1 with frame numbers. Entries fill
 * (*Subtitles)[SubtitleIndex] from slot 1, with slot 0 and the slot after the last entry expected
 * empty. The timing tests convert milliseconds with SubtitleMsToFrame and let FindSubtitle walk a
 * loaded row from SubtitleCursor, using the caller's start and stop frames as a cache of the entry
 * on screen. The selection tests cover SubtitleIndexOf and SelectSubtitle.
 */
#include "LoaderTestSupport.h"
#include "fcVideoLoader.h"

#include <cmath>
#include <sys/stat.h>
#include <vector>

namespace {

struct Entry {
    int kind;
    std::uint32_t from;
    std::uint32_t until;
    std::vector<QString> lines; // the first lines; the rest must be empty
};

// Every line slot past expected.lines must be empty, so a case lists only the lines it expects
// filled.
void expectEntry(const TSubtitle& actual, const Entry& expected, int index) {
    SCOPED_TRACE("entry " + std::to_string(index));
    EXPECT_EQ(actual.Kind, expected.kind);
    EXPECT_EQ(actual.ShowFrom, expected.from);
    EXPECT_EQ(actual.ShowUntil, expected.until);
    for (size_t i = 0; i < actual.Lines.size(); ++i) {
        const QString want = i < expected.lines.size() ? expected.lines[i] : QString();
        EXPECT_EQ(actual.Lines[i], want) << "line " << i;
    }
}

// An all-zero entry with empty lines is what an unused slot is expected to look like.
bool isEmptyEntry(const TSubtitle& e) {
    return e.Kind == 0 && e.ShowFrom == 0 && e.ShowUntil == 0 &&
           std::all_of(e.Lines.begin(), e.Lines.end(),
                       [](const QString& l) { return l.isEmpty(); });
}

class SubtitleLoaderTest : public LoaderTest {
protected:
    // Lists the file as stream `index` and loads it.
    bool load(const QByteArray& bytes, int index = 0) {
        const QString p = file(QStringLiteral("sub%1.txt").arg(index), bytes);
        // SubtitleFiles and SubtitleCaptions are padded together, so both lists reach index and
        // keep the same length.
        while (m_options.SubtitleFiles.size() <= index) {
            m_options.SubtitleFiles << QString();
            m_options.SubtitleCaptions << QString();
        }
        m_options.SubtitleFiles[index] = p;
        m_options.SubtitleIndex = index;
        // A parse error thrown by LoadSubtitle passes through this helper to the test.
        return LoadSubtitle(m_options);
    }
    // Reads the loaded row directly, so tests can look at slot 0 and at the slot after the last
    // entry.
    const TSubtitleRow& row(int index = 0) const { return (*m_options.Subtitles)[index]; }
};

// ---- block format --------------------------------------------------------------------------

TEST_F(SubtitleLoaderTest, BlockFormatCues) {
    struct Case {
        const char* name;
        QByteArray text;
        std::vector<Entry> entries;
    };
    // The cases fix the block-format rules: "01:02:03,004" is 1*3600000 + 2*60000 + 3*1000 + 4 =
    // 3723004 ms, and fields that are not numbers count as 0. At most five text lines are kept, a
    // timing line ends the cue before it, and the last cue is stored even without a closing blank
    // line.
    const std::vector<Case> cases = {
        {"windows line ends, entry numbers and stray text skipped",
         "1\r\n00:00:01,500 --> 00:00:02,000\r\nHello\r\n\r\n2\r\nstray\r\n"
         "01:02:03,004 --> 01:02:04,005\r\nWorld\r\n\r\n",
         {{0, 1500, 2000, {"Hello"}}, {0, 3723004, 3724005, {"World"}}}},
        {"six text lines keep the first five",
         "1\n00:00:01,000 --> 00:00:02,000\na\nb\nc\nd\ne\nf\n\n",
         {{0, 1000, 2000, {"a", "b", "c", "d", "e"}}}},
        {"last cue without a blank line keeps its last text line",
         "1\n00:00:01,000 --> 00:00:02,000\none\n\n2\n00:00:03,000 --> 00:00:04,000\nfirst\nlast",
         {{0, 1000, 2000, {"one"}}, {0, 3000, 4000, {"first", "last"}}}},
        {"a timing line ends the cue before it",
         "1\n00:00:01,000 --> 00:00:02,000\none\n00:00:03,000 --> 00:00:04,000\ntwo\n",
         {{0, 1000, 2000, {"one"}}, {0, 3000, 4000, {"two"}}}},
        {"blank text lines leave their place empty",
         "1\n00:00:01,000 --> 00:00:02,000\n   \nsecond\n\n",
         {{0, 1000, 2000, {"", "second"}}}},
        {"fields that are not numbers count as 0",
         "1\nxx:00:01,5a0 --> 00:0b:02,000\ntext\n",
         {{0, 1000, 2000, {"text"}}}},
        {"a file ending in a timing line stores it once",
         "1\n00:00:01,000 --> 00:00:02,000",
         {{0, 1000, 2000, {}}}},
        {"a long cue keeps five lines and the next cue still follows",
         "1\n00:00:01,000 --> 00:00:02,000\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n"
         "00:00:03,000 --> 00:00:04,000\nnext\n",
         {{0, 1000, 2000, {"1", "2", "3", "4", "5"}}, {0, 3000, 4000, {"next"}}}},
    };
    // All cases reuse stream 0; a case with fewer entries than the one before must still find the
    // slot after its last entry empty, so each load starts from an empty row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load(c.text));
        // Slot 0 is never filled.
        EXPECT_TRUE(isEmptyEntry(row()[0]));
        for (size_t i = 0; i < c.entries.size(); ++i)
            expectEntry(row()[i + 1], c.entries[i], static_cast<int>(i + 1));
        EXPECT_TRUE(isEmptyEntry(row()[c.entries.size() + 1]));
    }
}

// ---- frame format --------------------------------------------------------------------------

TEST_F(SubtitleLoaderTest, FrameFormatLines) {
    struct Case {
        const char* name;
        QByteArray text;
        std::vector<Entry> entries;
    };
    // The cases fix the frame-format rules: '|' splits the text into at most five lines, and
    // blanks inside the braces are allowed. A line without '}' or an empty line takes a copy of
    // the entry before it, and "{30}{40" without its closing brace keeps the start 30 but carries
    // the stop 20 over from the entry before.
    const std::vector<Case> cases = {
        {"two lines joined by |, last line without line end",
         "{100}{200}first|second\r\n{250}{300}third",
         {{1, 100, 200, {"first", "second"}}, {1, 250, 300, {"third"}}}},
        {"text after a fifth | is dropped",
         "{1}{2}a|b|c|d|e|f|g\n",
         {{1, 1, 2, {"a", "b", "c", "d", "e"}}}},
        {"a line without } repeats the entry before it",
         "{1}{2}a\nnonsense\n{5}{6}b\n",
         {{1, 1, 2, {"a"}}, {1, 1, 2, {"a"}}, {1, 5, 6, {"b"}}}},
        {"an empty line at the end repeats the entry before it too",
         "{1}{2}a\n\n",
         {{1, 1, 2, {"a"}}, {1, 1, 2, {"a"}}}},
        {"no stop brace: start read, text empty, stop carried over",
         "{10}{20}x\n{30}{40\n",
         {{1, 10, 20, {"x"}}, {1, 30, 20, {}}}},
        {"blanks around numbers are allowed", "{ 7 }{ 9}t\n", {{1, 7, 9, {"t"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load(c.text));
        for (size_t i = 0; i < c.entries.size(); ++i)
            expectEntry(row()[i + 1], c.entries[i], static_cast<int>(i + 1));
        EXPECT_TRUE(isEmptyEntry(row()[c.entries.size() + 1]));
    }
}

// Frame numbers that are no unsigned 32-bit integer raise EConvertError out of LoadSubtitle:
// "99999999999" is above 4294967295, "-6" is below 0, and "x5", "6.5" and an empty field are no
// integers.
TEST_F(SubtitleLoaderTest, NonIntegerFrameNumberReachesTheCallerAndKeepsEarlierEntries) {
    const QByteArray earlier = "{1}{2}a\n{3}{4}b\n";
    for (const QByteArray& bad :
         {QByteArray("{x5}{6}c"), QByteArray("{5}{6.5}c"), QByteArray("{5}{-6}c"),
          QByteArray("{99999999999}{6}c"), QByteArray("{}{6}c")}) {
        SCOPED_TRACE(bad.constData());
        bool thrown = false;
        try {
            // The result of load is not looked at, since the call is expected to throw before
            // returning.
            load(earlier + bad + "\n{7}{8}d\n");
        } catch (const EConvertError& error) {
            thrown = true;
            // Only part of the message text is matched.
            EXPECT_NE(std::string(error.what()).find("is not a valid integer value"),
                      std::string::npos);
        }
        EXPECT_TRUE(thrown);
        expectEntry(row()[1], {1, 1, 2, {"a"}}, 1);
        expectEntry(row()[2], {1, 3, 4, {"b"}}, 2);
        // The bad line's slot holds the entry before it, stored before the line was read.
        expectEntry(row()[3], {1, 3, 4, {"b"}}, 3);
        // The line after the bad one is never stored, so slot 4 stays empty.
        EXPECT_TRUE(isEmptyEntry(row()[4]));
    }
}

// ---- recognition, text and failures ----------------------------------------------------------

TEST_F(SubtitleLoaderTest, FormatRecognition) {
    struct Case {
        const char* name;
        QByteArray text;
        bool loads;
        int kind;
        QString line; // first text line of entry 1
    };
    // A leading byte-order mark is skipped before the format is chosen. The first line must be
    // entry number 1 ("01" counts) for the block format, or start with '{' in its first column for
    // the frame format. Any other start, an empty file included, fails with "unknown subtype" and
    // leaves slot 1 empty.
    const Case cases[] = {
        {"byte-order mark before the block format",
         "\xEF\xBB\xBF"
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nx\r\n",
         true, 0, "x"},
        {"byte-order mark before the frame format", "\xEF\xBB\xBF{1}{2}x\r\n", true, 1, "x"},
        {"byte-order mark before text that is not utf-8",
         "\xEF\xBB\xBF"
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\xE9\r\n",
         true, 0, QString::fromUtf8("Caf\xC3\xA9")},
        {"first line 01 is the number 1", "01\n00:00:01,000 --> 00:00:02,000\nx\n", true, 0, "x"},
        {"first entry numbered 2", "2\n00:00:01,000 --> 00:00:02,000\nx\n", false, 0, ""},
        {"brace not first", " {1}{2}x\n", false, 0, ""},
        {"plain text", "hello\n", false, 0, ""},
        {"empty file", "", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(c.text), c.loads);
        if (c.loads) {
            EXPECT_EQ(row()[1].Kind, c.kind);
            EXPECT_EQ(row()[1].Lines[0], c.line);
        } else {
            EXPECT_TRUE(isEmptyEntry(row()[1]));
            EXPECT_TRUE(log().endsWith("fcVideo::LoadSubtitle (error)-unknown subtype\r\n"));
        }
    }
}

TEST_F(SubtitleLoaderTest, LegacyCodePageAndUtf8ReadTheSame) {
    const QString expected = QString::fromUtf8("Caf\xC3\xA9 \xE2\x80\x93 na\xC3\xAF"
                                               "ve");
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"utf-8 block", "1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\xC3\xA9 \xE2\x80\x93 "
                        "na\xC3\xAF"
                        "ve\r\n"},
        {"windows-1252 block", "1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\xE9 \x96 na\xEF"
                               "ve\r\n"},
        {"utf-8 frame", "{1}{2}Caf\xC3\xA9 \xE2\x80\x93 na\xC3\xAF"
                        "ve\r\n"},
        {"windows-1252 frame", "{1}{2}Caf\xE9 \x96 na\xEF"
                               "ve\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load(c.text));
        EXPECT_EQ(row()[1].Lines[0], expected);
    }
}

TEST_F(SubtitleLoaderTest, LogsTheLoad) {
    ASSERT_TRUE(load("{1}{2}x\n"));
    const QString p = path(QStringLiteral("sub0.txt"));
    // The whole log is compared, so one successful load must write exactly these three CRLF-ended
    // lines, the middle one giving the path opened.
    EXPECT_EQ(QString::fromUtf8(log()), "fcVideo::LoadSubtitle (entered)\r\n"
                                        "fcVideo::LoadSubtitle (open)-" +
                                            p +
                                            "\r\n"
                                            "fcVideo::LoadSubtitle (exit)\r\n");
}

TEST_F(SubtitleLoaderTest, UnreadableFilesEmptyTheRowAndFail) {
    // A good load comes first and a mark is then put in slot 1, so the test can see that a failed
    // open empties the row.
    ASSERT_TRUE(load("{1}{2}x\n"));
    const QString missing = path(QStringLiteral("missing.srt"));
    const QString pipe = path(QStringLiteral("pipe.srt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A pipe must be refused, not read: reading would wait for a writer forever.
    for (const QString& p : {missing, pipe, m_dir.path()}) {
        SCOPED_TRACE(p.toStdString());
        m_options.SubtitleFiles = QStringList{p};
        m_options.SubtitleIndex = 0;
        (*m_options.Subtitles)[0][1].ShowFrom = 9;
        EXPECT_FALSE(LoadSubtitle(m_options));
        EXPECT_TRUE(isEmptyEntry(row()[1]));
        EXPECT_TRUE(
            log().endsWith(("fcVideo::LoadSubtitle (error)-file open:" + p + "\r\n").toUtf8()));
    }
}

TEST_F(SubtitleLoaderTest, AMovieListedAsASubtitleIsRefusedAfterItsFirstLine) {
    // The descriptor's FILE= line pointing at the movie: an MPEG pack header, then more.
    const QString movie = path(QStringLiteral("movie.mpg"));
    // The file starts with the pack header the comment names and reaches 300 MiB in all.
    ASSERT_TRUE(sparseFile(movie, QByteArray("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01", 10),
                           300 * 1024 * 1024));
    m_options.SubtitleFiles = QStringList{movie};
    m_options.SubtitleIndex = 0;
    const qint64 before = bytesReadSoFar();
    ASSERT_GE(before, 0);
    EXPECT_FALSE(LoadSubtitle(m_options));
    // At most 128 KiB may be read: the first line alone decides that the file is no subtitle.
    EXPECT_LE(bytesReadSoFar() - before, 128 * 1024);
    EXPECT_TRUE(log().endsWith("fcVideo::LoadSubtitle (error)-unknown subtype\r\n"));
    EXPECT_TRUE(isEmptyEntry(row()[1]));
}

TEST_F(SubtitleLoaderTest, SubtitleFilesAboveTheLimitAreRefusedUnread) {
    const QByteArray cue = "1\r\n00:00:01,000 --> 00:00:02,000\r\nx\r\n\r\n";
    const QString atLimit = path(QStringLiteral("at.srt"));
    const QString above = path(QStringLiteral("above.srt"));
    // Two files with the same cue, one exactly 16777216 bytes and one a byte over; only the one
    // over the limit is refused.
    ASSERT_TRUE(sparseFile(atLimit, cue, 16 * 1024 * 1024));
    ASSERT_TRUE(sparseFile(above, cue, 16 * 1024 * 1024 + 1));
    m_options.SubtitleIndex = 0;

    m_options.SubtitleFiles = QStringList{above};
    const qint64 before = bytesReadSoFar();
    EXPECT_FALSE(LoadSubtitle(m_options));
    EXPECT_LE(bytesReadSoFar() - before, 128 * 1024);
    EXPECT_TRUE(log().endsWith(("fcVideo::LoadSubtitle (error)-file too large:" + above +
                                " (16777217 bytes; at most 16777216 are read)\r\n")
                                   .toUtf8()))
        << log().right(200).toStdString();
    // The refused load still empties the row.
    EXPECT_TRUE(isEmptyEntry(row()[1]));

    m_options.SubtitleFiles = QStringList{atLimit};
    EXPECT_TRUE(LoadSubtitle(m_options));
    EXPECT_EQ(row()[1].Lines[0], "x");
}

TEST_F(SubtitleLoaderTest, IndexesWithoutRowOrFileFail) {
    // Indexes below 0, or at or past SubtitleStreamCount, fail even when SubtitleFiles lists a
    // file at that index.
    for (int index : {-1, SubtitleStreamCount, SubtitleStreamCount + 7}) {
        SCOPED_TRACE(index);
        m_options.SubtitleFiles = QStringList();
        // std::max keeps the list at least one entry long for index -1.
        for (int i = 0; i <= std::max(index, 0); ++i)
            m_options.SubtitleFiles << file(QStringLiteral("s.txt"), "{1}{2}x\n");
        m_options.SubtitleIndex = index;
        EXPECT_FALSE(LoadSubtitle(m_options));
    }
    m_options.SubtitleFiles = QStringList{file(QStringLiteral("s.txt"), "{1}{2}x\n")};
    m_options.SubtitleIndex = 1; // a row exists, but no file is listed for it
    EXPECT_FALSE(LoadSubtitle(m_options));
    // Row 1 stays empty after the failed load.
    EXPECT_TRUE(isEmptyEntry(row(1)[1]));
}

TEST_F(SubtitleLoaderTest, MoreThan2000EntriesKeepTheFirst2000) {
    QByteArray frames;
    // Block cues are numbered from 1 without a gap: each cue appends the next cue's number after
    // its blank line.
    QByteArray blocks = "1\n";
    for (int i = 1; i <= 2100; ++i) {
        frames += "{" + QByteArray::number(i * 10) + "}{" + QByteArray::number(i * 10 + 5) +
                  "}line " + QByteArray::number(i) + "\n";
        // The minutes run over i % 60 in two digits, so every time stays valid.
        const QByteArray t = QByteArray::number(i % 60).rightJustified(2, '0');
        blocks += "00:" + t + ":00,000 --> 00:" + t + ":01,000\ncue " + QByteArray::number(i) +
                  "\n\n" + QByteArray::number(i + 1) + "\n";
    }
    for (const QByteArray& text : {frames, blocks}) {
        ASSERT_TRUE(load(text));
        // Slot 1 ending in " 1" shows that the file's first entry is the first one kept.
        EXPECT_EQ(row()[1].Lines[0].right(2), " 1");
        EXPECT_TRUE(row()[2000].Lines[0].endsWith(" 2000")) << row()[2000].Lines[0].toStdString();
        EXPECT_TRUE(isEmptyEntry(row()[0]));
    }
    // Only the last text loaded, the block one, is checked here: cue 2000 starts at 2000 % 60 = 20
    // minutes, which is 20 * 60000 = 1200000 ms.
    EXPECT_EQ(row()[2000].ShowFrom, (2000 % 60) * 60000u);
}

// ---- timing model --------------------------------------------------------------------------

TEST(SubtitleMsToFrame, RoundsHalvesToEven) {
    // The frame is ms * fps / 1000 rounded half to even: 1500 ms at 25 fps is 37.5 and gives 37,
    // 2500 ms is 62.5 and gives 62, 140 ms is 3.5 and gives 4, and 1500 ms at 29.97 is 44.955 and
    // gives 45. A NaN or negative rate gives 0, and 4000000000 ms at 1e6 fps is 4e12, which is
    // held at 4294967295.
    struct Case {
        std::uint32_t ms;
        double fps;
        std::uint32_t frame;
    };
    const Case cases[] = {
        {1500, 25, 37},       {2000, 25, 50}, {500, 25, 12},     {100, 25, 2},
        {140, 25, 4},         {2500, 25, 62}, {1500, 29.97, 45}, {0, 25, 0},
        {3600000, 25, 90000}, {1000, NAN, 0}, {1000, -25, 0},    {4000000000u, 1e6, 4294967295u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SubtitleMsToFrame(c.ms, c.fps), c.frame) << c.ms << " ms at " << c.fps;
}

// Holds what FindSubtitle reads and writes across calls: the start and stop frames of the entry
// last found, and its lines.
class FindSubtitleTest : public SubtitleLoaderTest {
protected:
    std::uint32_t m_start = 0;
    std::uint32_t m_stop = 0;
    QStringList m_lines;

    // Frames are doubles, so a fractional frame such as 43.5 can be looked up; the rate defaults
    // to 25.
    bool find(double frame, double fps = 25) {
        return FindSubtitle(m_options, m_start, m_stop, m_lines, fps, frame);
    }
};

// Block-format entries are converted to frames at the given rate and both ends count: 1500 to 2000
// ms at 25 fps covers frames 37 to 50, so 50 is found and 50.5 is not. Frame-format entries use
// their numbers as stored.
TEST_F(FindSubtitleTest, EntriesCoverTheirFramesInclusively) {
    struct Case {
        double frame;
        bool found;
    };
    const struct {
        const char* name;
        QByteArray text;
        std::uint32_t start, stop;
        QStringList lines;
        std::vector<Case> frames;
    } files[] = {
        // 1500 ms is frame 37.5 at 25 fps, which rounds to the even 37 below it.
        {"block format, 1500 to 2000 ms at 25 fps",
         "1\n00:00:01,500 --> 00:00:02,000\nshown\n",
         37,
         50,
         {"shown", "", "", "", ""},
         {{36, false}, {37, true}, {43.5, true}, {50, true}, {50.5, false}, {51, false}}},
        {"frame format, frames 100 to 200",
         "{100}{200}first|second\n",
         100,
         200,
         {"first", "second", "", "", ""},
         {{99, false}, {100, true}, {200, true}, {201, false}}},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(load(f.text));
        for (const Case c : f.frames) {
            // Cursor and cache are reset for each frame, so every lookup starts from entry 1 with
            // nothing cached.
            m_options.SubtitleCursor = 1;
            m_start = m_stop = 0;
            EXPECT_EQ(find(c.frame), c.found) << "frame " << c.frame;
            // A found entry gives all five line slots, while a miss empties the lines.
            EXPECT_EQ(m_lines, c.found ? f.lines : QStringList());
            if (c.found) {
                EXPECT_EQ(m_start, f.start);
                EXPECT_EQ(m_stop, f.stop);
            }
        }
    }
}

TEST_F(FindSubtitleTest, WalksFromTheCursorBothWays) {
    ASSERT_TRUE(load("{100}{200}A\n{300}{400}B\n{500}{600}C\n"));
    m_options.SubtitleCursor = 1;
    struct Step {
        double frame;
        bool found;
        const char* line; // first line, or the line still on screen
        int cursor;
        std::uint32_t start, stop;
    };
    // The cursor moves to the entry found, a frame inside the cached start and stop is answered
    // from the cache, and a miss in either direction leaves both cursor and cache as they were.
    const Step steps[] = {
        {150, true, "A", 1, 100, 200}, {550, true, "C", 3, 500, 600}, // forward, passing over B
        {580, true, "C", 3, 500, 600},                                // the cache answers
        {250, false, "", 3, 500, 600}, // back: nothing covers it, cursor and cache stay
        {350, true, "B", 2, 300, 400}, // back from the cursor
        {150, true, "A", 1, 100, 200}, // seeking further back walks down again
        {450, false, "", 1, 100, 200}, // forward into a gap
        {700, false, "", 1, 100, 200},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frame);
        EXPECT_EQ(find(s.frame), s.found);
        if (s.found) {
            ASSERT_EQ(m_lines.size(), 5);
            EXPECT_EQ(m_lines.first(), s.line);
        } else {
            EXPECT_TRUE(m_lines.isEmpty());
        }
        EXPECT_EQ(m_options.SubtitleCursor, s.cursor);
        EXPECT_EQ(m_start, s.start);
        EXPECT_EQ(m_stop, s.stop);
    }
}

TEST_F(FindSubtitleTest, BackwardWalkDoesNotLookPastTheCursor) {
    // Going back walks down from the cursor only: an entry after the cursor is not found when
    // the picture went back, even if it covers the frame.
    ASSERT_TRUE(load("{100}{200}A\n{300}{400}B\n"));
    m_options.SubtitleCursor = 1;
    // A cached start of 500 makes frame 350 a step back, so the walk goes down from cursor 1 and
    // cannot reach B.
    m_start = 500;
    m_stop = 600;
    EXPECT_FALSE(find(350));
    m_options.SubtitleCursor = 2;
    // With the cursor on B, the downward walk starts at B and finds it.
    EXPECT_TRUE(find(350));
}

TEST_F(FindSubtitleTest, CursorOutsideTheRowIsClamped) {
    ASSERT_TRUE(load("{100}{200}A\n"));
    m_options.SubtitleCursor = 100000;
    m_start = 5000;
    m_stop = 6000;
    EXPECT_TRUE(find(150)); // walks down from entry 2000
    m_options.SubtitleCursor = -5;
    m_start = m_stop = 0;
    EXPECT_TRUE(find(120)); // walks up from entry 0
    // After the upward walk the cursor rests on the entry found.
    EXPECT_EQ(m_options.SubtitleCursor, 1);
    // A SubtitleIndex past the streams fails even though the cache was reset.
    m_options.SubtitleIndex = SubtitleStreamCount;
    m_start = m_stop = 0;
    EXPECT_FALSE(find(150));
}

// ---- selection -----------------------------------------------------------------------------

TEST_F(SubtitleLoaderTest, SubtitleIndexOfIgnoresCase) {
    // Captions match whole and in any case; a prefix such as "eng", the empty name and "OFF" all
    // give -1.
    m_options.SubtitleCaptions = {"ENG English", "deu Deutsch"};
    struct Case {
        const char* name;
        int index;
    };
    for (const Case c :
         {Case{"eng english", 0}, {"DEU DEUTSCH", 1}, {"OFF", -1}, {"eng", -1}, {"", -1}})
        EXPECT_EQ(SubtitleIndexOf(m_options, c.name), c.index) << c.name;
}

TEST_F(SubtitleLoaderTest, SelectSubtitleShowsAStreamOrSwitchesOff) {
    m_options.SubtitleCaptions = {"ENG English", "DEU Deutsch"};
    m_options.SubtitleFiles = {"/a.srt", "/b.srt"};
    TSubtitleState state;
    std::vector<int> reported;
    const auto report = [&reported](int index) { reported.push_back(index); };

    // A stale cache and cursor are set, so the test can see the selection reset them.
    state.FSubtitleStart = 10;
    state.FSubtitleStop = 20;
    m_options.SubtitleCursor = 99;
    // Selecting stream 1 shows it, copies its caption to CurrentSubtitle and RememberedSubtitle,
    // puts the cursor back on 1, zeroes the cache and reports 1.
    SelectSubtitle(m_options, state, 1, report);
    EXPECT_TRUE(state.FSubtitleShown);
    EXPECT_EQ(state.FShownSubtitle, 1);
    EXPECT_EQ(m_options.SubtitleIndex, 1);
    EXPECT_EQ(m_options.CurrentSubtitle, "DEU Deutsch");
    EXPECT_EQ(m_options.RememberedSubtitle, "DEU Deutsch");
    EXPECT_EQ(m_options.SubtitleCursor, 1);
    EXPECT_EQ(state.FSubtitleStart, 0u);
    EXPECT_EQ(state.FSubtitleStop, 0u);

    // Each round selects stream 1 and then an index outside the two streams; every such index
    // switches off, reports -1 and leaves RememberedSubtitle alone.
    for (int off : {-1, 2, -7}) {
        SelectSubtitle(m_options, state, 1, report);
        SelectSubtitle(m_options, state, off, report);
        EXPECT_FALSE(state.FSubtitleShown) << off;
        EXPECT_EQ(state.FShownSubtitle, -1);
        EXPECT_EQ(m_options.CurrentSubtitle, "OFF");
        EXPECT_EQ(m_options.RememberedSubtitle, "DEU Deutsch"); // off is not remembered
    }
    // One report from the first selection, then a 1 and a -1 for each round.
    EXPECT_EQ(reported, (std::vector<int>{1, 1, -1, 1, -1, 1, -1}));

    // With SubtitleFiles empty, index 0 has no stream and is expected to switch off.
    m_options.SubtitleFiles.clear();
    SelectSubtitle(m_options, state, 0); // no event set: nothing to report to
    EXPECT_EQ(state.FShownSubtitle, -1);
}

} // namespace
