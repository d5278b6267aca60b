/*
 * Checks that writeFileAtomically and IniFile::save replace a file as a whole. Each test builds
 * files in a QTemporaryDir, writes through the atomic path, then checks the content, the
 * permission bits, links, and that no temporary file is left. The failure cases use a folder as
 * the target, a file as the folder, a read-only folder, and a file-size limit that stops the write
 * part-way; each one checks that the old bytes survive. The helpers use plain QFile and QDir, so
 * the checks do not go through the code under test.
 */
#include "TestSupport.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::IniFile;
using platform::writeFileAtomically;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    // Returns a marker rather than empty bytes on failure, so an unreadable or missing file never
    // matches an expected content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // True only when every byte went out; a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Everything in the folder but the names given: a temporary file left behind shows up here.
QStringList entriesBesides(const QString& dir, const QStringList& expected) {
    // Hidden is needed because temporary names start with a dot; NoDotAndDotDot keeps "." and ".."
    // out of the list.
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : expected)
        names.removeAll(name);
    return names;
}

TEST(AtomicWrite, ReplacesContentAndKeepsMode) {
    QTemporaryDir dir;
    const QString path = dir.filePath("TuvoDVD.ini");
    ASSERT_TRUE(writeFile(path, "old"));
    // A mode set on the old file must carry over to the replacement; the check below masks off the
    // file-type bits with 0777.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);

    ASSERT_TRUE(writeFileAtomically(path, "new content"));
    EXPECT_EQ(readAll(path), "new content");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entriesBesides(dir.path(), {"TuvoDVD.ini"}), QStringList());
}

TEST(AtomicWrite, FollowsALink) {
    QTemporaryDir dir;
    const QString real = dir.filePath("real.ini");
    const QString link = dir.filePath("link.ini");
    ASSERT_TRUE(writeFile(real, "old"));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(writeFileAtomically(link, "new"));
    // The link itself must still be a link, so the new bytes went to its target instead of a
    // regular file taking the link's place.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(real), "new");
}

TEST(AtomicWrite, TargetThatIsAFolderFails) {
    QTemporaryDir dir;
    const QString target = dir.filePath("folder.ini");
    // A folder carrying the file's name means the final replacement step cannot succeed.
    ASSERT_TRUE(QDir().mkdir(target));
    IniFile ini;
    // load fails on a folder but still records the path that save uses, as LoadAndSave shows for a
    // missing file.
    ini.load(target);
    ini.writeString("Options", "k", "v");
    EXPECT_FALSE(ini.save());
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_EQ(entriesBesides(dir.path(), {"folder.ini"}), QStringList());
}

TEST(AtomicWrite, FolderThatIsAFileFails) {
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("plain"), "x"));
    // Creating a file below "plain" needs it to be a folder; it is a regular file, so the write
    // fails and "plain" keeps its byte.
    EXPECT_FALSE(writeFileAtomically(dir.filePath("plain/TuvoDVD.ini"), "v"));
    EXPECT_FALSE(writeFileAtomically(QString(), "v"));
    EXPECT_EQ(readAll(dir.filePath("plain")), "x");
}

TEST(AtomicWrite, ReadOnlyFolderFailsAndKeepsOldFile) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    QTemporaryDir dir;
    const QString folder = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + "/TuvoDVD.ini";
    ASSERT_TRUE(writeFile(path, "[Options]\nk=old\n"));
    // 0555 takes away write permission on the folder, so no temporary file can be created next to
    // the target.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);

    IniFile ini(path);
    ini.writeString("Options", "k", "new");
    EXPECT_FALSE(ini.save());
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // Write permission is given back first so QTemporaryDir can delete the folder's contents
    // afterwards; reading needs no write permission.
    EXPECT_EQ(readAll(path), "[Options]\nk=old\n");
    EXPECT_EQ(entriesBesides(folder, {"TuvoDVD.ini"}), QStringList());
}

// A write that fails half-way (here: the file-size limit, which binds root too) leaves the
// old file as it was and no temporary file behind.
TEST(AtomicWrite, FailedWriteKeepsOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("TuvoDVD.ini");
    const QByteArray old = "[Options]\nk=old\n";
    ASSERT_TRUE(writeFile(path, old));

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Past the limit the kernel sends SIGXFSZ, whose default action ends the process; ignoring it
    // makes the write call fail with an error instead.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // 64 bytes lies above the 16-byte old file but far below the 4096 bytes written, so the write
    // stops part-way.
    limited.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The result is kept and the limit and handler are restored before any check, so the test
    // framework's own output is not limited.
    const bool written = writeFileAtomically(path, QByteArray(4096, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(entriesBesides(dir.path(), {"TuvoDVD.ini"}), QStringList());
}

// A killed writer leaves ".<name>.tmp-<pid>-<random>" behind; the next start removes those of
// processes that are gone and nothing else.
TEST(AtomicWrite, StaleTemporaryFilesOfEndedWritersAreRemoved) {
    QTemporaryDir dir;
    const QString path = dir.filePath("TuvoDVD.ini");
    ASSERT_TRUE(writeFile(path, "[Options]\n"));
    // The child exits at once; after waitpid reaps it, its pid names a process that has ended.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(ended, &status, 0), ended);

    const QString stale = QStringLiteral(".TuvoDVD.ini.tmp-%1-x1").arg(ended);
    // The parent of the test process is alive for the whole test, so its pid marks a writer that
    // is still running.
    const QString live = QStringLiteral(".TuvoDVD.ini.tmp-%1-x2").arg(::getppid());
    // Kept are the target, a live writer's file, a name without a pid, another file's temporary,
    // and a name without the leading dot.
    const QStringList kept = {"TuvoDVD.ini", live, ".TuvoDVD.ini.tmp-notapid", ".other.ini.tmp-1-x",
                              "TuvoDVD.ini.tmp-1-x"};
    // mid(1) skips the target, which already exists with its own content.
    for (const QString& name : QStringList{stale} + kept.mid(1))
        ASSERT_TRUE(writeFile(dir.filePath(name), "half"));

    // The return value counts the removed files, so exactly the stale one is removed.
    EXPECT_EQ(platform::removeStaleTemporaryFiles(path), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(stale)));
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
}

} // namespace
