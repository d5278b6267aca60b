/*
 * Table tests for two path helpers. ResolveMediaPath joins a folder reference and a file
 * reference, written with either separator, to the descriptor's folder, and returns the result
 * with forward slashes. When the file reference is blank, it returns the descriptor itself and
 * writes the descriptor's folder and name back into the two references. GraphFileSource scans a
 * saved graph for a quoted name after SOURCE and tries it in three steps. It returns that file if
 * it exists, else a file of the same name beside the graph, else the graph path. It reads at most
 * 16385 bytes and gives empty text for an unreadable graph.
 */
#include "TestSupport.h"
#include "fcUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// ---- ResolveMediaPath ----

TEST(ResolveMediaPathTest, CaseTable) {
    // The rows hold the rules: ".." steps up one folder from the descriptor's, and a root stays
    // where it is; a blank or all-space folder means the descriptor's own; an absolute Linux or
    // drive-letter folder replaces it. For example, "/media/cd/film.ini" with "..\CD2" drops "cd"
    // and gives "/media/CD2/part2.avi".
    struct {
        const char* descriptor;
        const char* folder;
        const char* file;
        const char* result;
    } const cases[] = {
        {"C:\\Movies\\Film\\film.ini", "..\\CD2", "part2.avi", "C:/Movies/CD2/part2.avi"},
        {"/media/cd/film.ini", "..\\CD2", "part2.avi", "/media/CD2/part2.avi"},
        {"/media/cd/film.ini", "../CD2", "part2.avi", "/media/CD2/part2.avi"},
        {"/media/cd/film.ini", "/mnt/x", "part2.avi", "/mnt/x/part2.avi"},
        {"/media/cd/film.ini", "/mnt/x/", "part2.avi", "/mnt/x/part2.avi"},
        {"/media/cd/film.ini", "", "part2.avi", "/media/cd/part2.avi"},
        {"/media/cd/film.ini", "   ", "part2.avi", "/media/cd/part2.avi"},
        {"/media/cd/film.ini", "..", "part2.avi", "/media/part2.avi"},
        {"/media/cd/film.ini", " .. ", "part2.avi", "/media/part2.avi"},
        {"/media/cd/film.ini", ".", "part2.avi", "/media/cd/part2.avi"},
        {"/media/cd/film.ini", ".\\sub", "part2.avi", "/media/cd/sub/part2.avi"},
        {"/media/cd/film.ini", "..\\sub", "part2.avi", "/media/sub/part2.avi"},
        {"/media/cd/film.ini", "sub", "part2.avi", "/media/cd/sub/part2.avi"},
        // The first component of a reference with a separator is dropped.
        {"/media/cd/film.ini", "sub\\x", "part2.avi", "/media/cd/x/part2.avi"},
        {"/media/cd/film.ini", "sub\\", "part2.avi", "/media/cd/sub//part2.avi"},
        {"C:\\Movies\\film.ini", "D:\\Clips\\", "a.avi", "D:/Clips/a.avi"},
        {"C:\\Movies\\film.ini", "D:\\Clips", "a.avi", "D:/Clips/a.avi"},
        {"/media/cd/film.ini", "", "sub\\part2.avi", "/media/cd/sub/part2.avi"},
        // A Windows reference from the drive's root is not the Linux root: it is taken as a
        // folder beside the descriptor, as on the disc it was written for.
        {"C:\\Movies\\Film\\film.ini", "\\CD2", "a.avi", "C:/Movies/Film/CD2/a.avi"},
        {"/media/cd/film.ini", "\\CD2", "a.avi", "/media/cd/CD2/a.avi"},
        // A root is its own parent.
        {"C:\\film.ini", "..", "a.avi", "C:/a.avi"},
        {"C:\\film.ini", "..\\CD2", "a.avi", "C:/CD2/a.avi"},
        {"/film.ini", "..", "a.avi", "/a.avi"},
        {"film.ini", "", "a.avi", "a.avi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.descriptor << " | " << c.folder << " | " << c.file);
        QString folder = QString::fromLatin1(c.folder);
        QString file = QString::fromLatin1(c.file);
        EXPECT_EQ(ResolveMediaPath(QString::fromLatin1(c.descriptor), folder, file),
                  QString::fromLatin1(c.result));
        // The references are passed by non-const reference, so these checks prove a non-blank file
        // reference leaves both as they were passed.
        EXPECT_EQ(folder, QString::fromLatin1(c.folder));
        EXPECT_EQ(file, QString::fromLatin1(c.file));
    }
}

TEST(ResolveMediaPathTest, BlankFileReferenceReturnsDescriptorAndSplitsIt) {
    // For a blank or all-space file reference the folder reference is ignored. The folder receives
    // everything up to and including the last slash and the file receives the rest, so
    // "C:\Movies\film.ini" gives "C:/Movies/" and "film.ini". A name without a slash gives an
    // empty folder.
    struct {
        const char* descriptor;
        const char* file;
        const char* result;
        const char* folderOut;
        const char* fileOut;
    } const cases[] = {
        {"/media/cd/movie.avi", "", "/media/cd/movie.avi", "/media/cd/", "movie.avi"},
        {"C:\\Movies\\film.ini", "  ", "C:/Movies/film.ini", "C:/Movies/", "film.ini"},
        {"movie.avi", "", "movie.avi", "", "movie.avi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.descriptor);
        // The folder starts non-blank to show it is overwritten, not kept.
        QString folder = "..\\ignored";
        QString file = QString::fromLatin1(c.file);
        EXPECT_EQ(ResolveMediaPath(QString::fromLatin1(c.descriptor), folder, file),
                  QString::fromLatin1(c.result));
        EXPECT_EQ(folder, QString::fromLatin1(c.folderOut));
        EXPECT_EQ(file, QString::fromLatin1(c.fileOut));
    }
}

// ---- GraphFileSource ----

// Saved graphs are binary files holding their texts as UTF-16LE.
QByteArray wideText(const QString& text) {
    QByteArray bytes;
    // Each UTF-16 code unit goes out low byte first, so an ASCII letter becomes the letter
    // followed by a zero byte.
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

class GraphFileSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("graphs"));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("media"));
    }

    QString path(const QString& relative) const { return m_dir.path() + "/" + relative; }

    // A graph file with binary noise around the source record.
    QString writeGraph(const QString& sourceRecord) {
        const QString file = path("graphs/movie.grf");
        // The explicit length keeps the embedded zero bytes, which the one-argument QByteArray
        // constructor would stop at, so the scan has to step over non-text bytes.
        const QByteArray noise("\x00\x01\xd0\xcf\x11\xe0\xa1\xb1\xff\x08", 10);
        EXPECT_TRUE(writeAll(file, noise + wideText("0001 {ABCD} Filter ") + noise +
                                       wideText(sourceRecord) + noise));
        return file;
    }

    QTemporaryDir m_dir;
};

TEST_F(GraphFileSourceTest, FindsTheNamedSource) {
    ASSERT_TRUE(writeAll(path("media/clip.mpg"), "clip"));
    ASSERT_TRUE(writeAll(path("graphs/a.mpg"), "beside"));
    const QString graph = path("graphs/movie.grf");

    // Each row names its case. A quoted name that exists is returned as it is. Otherwise only its
    // last component is tried beside the graph, whether it was written with backslashes or
    // slashes. A wrong keyword or letter case, missing, unclosed or empty quotes, or a folder
    // gives the graph path. The last row shows only a quote after SOURCE opens the name.
    struct {
        const char* name;
        QString record;
        QString result;
    } const cases[] = {
        {"existing file", "SOURCE \"" + path("media/clip.mpg") + "\"", path("media/clip.mpg")},
        {"windows path, file beside", "SOURCE \"D:\\clips\\a.mpg\"", path("graphs/a.mpg")},
        {"linux path, file beside", "SOURCE \"/nowhere/clips/a.mpg\"", path("graphs/a.mpg")},
        {"neither", "SOURCE \"D:\\clips\\b.mpg\"", graph},
        {"no SOURCE", "FILE \"" + path("media/clip.mpg") + "\"", graph},
        {"lower-case source", "source \"" + path("media/clip.mpg") + "\"", graph},
        {"no quotes", "SOURCE D:\\clips\\a.mpg", graph},
        {"one quote", "SOURCE \"D:\\clips\\a.mpg", graph},
        {"empty quotes", "SOURCE \"\"", graph},
        {"quotes name a folder", "SOURCE \"" + path("media") + "\"", graph},
        {"quote before SOURCE is not used", "\"x\" SOURCE \"D:\\a.mpg\"", path("graphs/a.mpg")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row rewrites the same graph file, so the expected return for a failed search is
        // always that one path.
        ASSERT_EQ(writeGraph(c.record), graph);
        EXPECT_EQ(GraphFileSource(graph), c.result);
    }
}

TEST_F(GraphFileSourceTest, ReadsOnlyTheFirst16385Bytes) {
    ASSERT_TRUE(writeAll(path("graphs/a.mpg"), "beside"));
    const QString graph = path("graphs/plain.grf");
    const QByteArray record = "SOURCE \"D:\\a.mpg\"";
    // Closing quote on the last byte read, then one byte beyond it.
    for (const int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        // With extra 0 a 17-byte record gets 16368 spaces and its closing quote is byte 16385, the
        // last one read. With extra 1 that quote falls outside the read, so the name is unclosed
        // and the graph path comes back.
        const QByteArray padding(16385 - record.size() + extra, ' ');
        ASSERT_TRUE(writeAll(graph, padding + record));
        EXPECT_EQ(GraphFileSource(graph), extra == 0 ? path("graphs/a.mpg") : graph);
    }
}

TEST_F(GraphFileSourceTest, UnreadableFileGivesEmptyText) {
    // Unreadable input (a missing file, a folder or an empty path) gives an empty string, unlike
    // the other failures, which return the graph path.
    EXPECT_EQ(GraphFileSource(path("graphs/missing.grf")), QString());
    EXPECT_EQ(GraphFileSource(path("graphs")), QString());
    EXPECT_EQ(GraphFileSource(QString()), QString());
}

TEST_F(GraphFileSourceTest, SurvivesArbitraryBytes) {
    const QString graph = path("graphs/noise.grf");
    // The fixed seed makes every run draw the same 200 strings of 64 bytes.
    quint32 state = 12345;
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes;
        for (int i = 0; i < 64; ++i) {
            state = state * 1103515245u + 12345u;
            // Mostly the bytes the parser looks for, so records start and end at odd places.
            const char alphabet[] = "SOURCE\"\\/a.mpg\0\x01\xff";
            // sizeof counts the terminating zero, so subtracting one keeps each draw within the
            // listed characters, the embedded zero among them.
            bytes.append(alphabet[(state >> 16) % (sizeof(alphabet) - 1)]);
        }
        ASSERT_TRUE(writeAll(graph, bytes));
        const QString result = GraphFileSource(graph);
        // Whatever the bytes, only the graph itself or an existing file is acceptable.
        EXPECT_TRUE(result == graph || QFileInfo(result).isFile()) << result.toStdString();
    }
}

} // namespace
