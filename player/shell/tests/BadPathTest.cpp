// Paths that name no playable medium, opened in the real main window with the real graphs on
// files made here: each one tells the user why in one message box, none holds the GUI thread,
// and the player is left whole (the film open before plays on, or the player is closed).
#include "MainForm.h"
#include "PlaylistMain.h"
#include "ShellGlobals.h"
#include "ShellTestSupport.h"
#include "VideoForm.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The longest the GUI thread may go without running its event loop while a path opens.
constexpr qint64 kLongestBlockMs = 1000;

const QString kNotFound = QStringLiteral("Media not found!");
const QString kCantPlay = QStringLiteral("This stream can't be played on this system!");
const QString kFolder = QStringLiteral("This is a folder, not a media file!");
const QString kNotAFile = QStringLiteral("This is not a media file!");
const QString kEmptyDescriptor = QStringLiteral("The descriptor names no media file!");
const QString kEmptyList = QStringLiteral("The list names no media file!");

QTemporaryDir* g_media = nullptr;

QString media(const QString& name) {
    return g_media->filePath(name);
}

bool writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(media(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The same bytes on every run: a row that fails fails again.
QByteArray noise(unsigned seed, int size = 64 * 1024) {
    std::mt19937 generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(generator() & 0xff);
    return bytes;
}

bool truncateToHalf(const QString& from, const QString& to) {
    QFile source(media(from));
    if (!source.open(QIODevice::ReadOnly))
        return false;
    return writeFile(to, source.read(source.size() / 2));
}

// The longest stretch the GUI thread went without running its event loop, seen by a 10 ms
// timer on that thread.
class LoopWatch {
public:
    LoopWatch() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
        m_since.start();
        m_timer.start();
    }
    qint64 longestGapMs() {
        note();
        return m_longest;
    }

private:
    void note() { m_longest = std::max(m_longest, m_since.restart()); }

    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// Opens the pipe's writing end now and then, from three seconds on: a reader that does wait
// for a writer on the GUI thread (the fault) is let go and shows as a long block instead of
// hanging the test.
class PipeRelease {
public:
    explicit PipeRelease(QByteArray path)
        : m_thread([this, path = std::move(path)] {
              using namespace std::chrono_literals;
              const auto armed = std::chrono::steady_clock::now() + 3s;
              while (!m_stop) {
                  std::this_thread::sleep_for(50ms);
                  if (std::chrono::steady_clock::now() < armed)
                      continue;
                  const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0)
                      ::close(fd);
              }
          }) {}
    ~PipeRelease() {
        m_stop = true;
        m_thread.join();
    }
    PipeRelease(const PipeRelease&) = delete;
    PipeRelease& operator=(const PipeRelease&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

enum class After {
    FilmPlaysOn, // refused before anything changed: the film open before still plays, shown
    Closed,      // the player is closed and takes dropped files again
    Plays,       // what the file holds plays, and nothing is said
};

struct BadPath {
    const char* name; // in the media folder
    QString message;  // the one box expected; empty for none
    After after;
};

class BadPaths : public MainWindowTest {
protected:
    static void SetUpTestSuite() {
        useFakeSinks();
        g_media = new QTemporaryDir;
        ASSERT_TRUE(makeTestFilm(media("film.mpg"), 3,
                                 {"-f", "mpeg", "-c:v", "mpeg1video", "-c:a", "mp2"}));
        // The index of an MP4 is written at its end: the first half holds none.
        ASSERT_TRUE(makeTestFilm(media("whole.mp4"), 3, {"-c:v", "mpeg4", "-c:a", "aac"}));
        ASSERT_TRUE(truncateToHalf("whole.mp4", "cut.mp4"));
        ASSERT_TRUE(truncateToHalf("film.mpg", "cut.mpg"));
        for (const char* folder : {"folder.avi", "folder.iso"})
            ASSERT_TRUE(QDir(g_media->path()).mkdir(QString::fromLatin1(folder)));
        ASSERT_EQ(::mkfifo(QFile::encodeName(media("pipe.mpg")).constData(), 0600), 0);
        for (const char* empty : {"empty.mpg", "empty.mvd", "empty.m3u"})
            ASSERT_TRUE(writeFile(QString::fromLatin1(empty), {}));
        unsigned seed = 1;
        for (const char* extension : {"avi", "mpg", "mov", "VOB", "DAT", "mp3", "wav", "wma", "ac3",
                                      "mid", "mvd", "m3u", "lst", "srt", "sub", "iso"})
            ASSERT_TRUE(
                writeFile(QStringLiteral("noise.") + QLatin1String(extension), noise(seed++)));
        ASSERT_TRUE(writeFile("garbage.mvd", "[MICRO DVD INI FILE]\r\n" + noise(seed++)));
        ASSERT_TRUE(writeFile("gone.m3u", "gone.mpg\n"));
        ASSERT_TRUE(writeFile("pipe.lst", "pipe.mpg\r\n"));
        ASSERT_TRUE(writeFile("folder.m3u", "folder.avi\n"));
        ASSERT_TRUE(writeFile("then-pipe.m3u", "film.mpg\npipe.mpg\n"));
        ASSERT_TRUE(writeFile("then-folder.m3u", "film.mpg\nfolder.avi\n"));
        ASSERT_TRUE(writeFile("pipe.mvd", "[MICRO DVD INI FILE]\n[MOVIE]\nAVINAME=pipe.mpg\n"
                                          "CD1FRAMES=75\n"));
    }
    static void TearDownTestSuite() {
        delete g_media;
        g_media = nullptr;
    }

    bool filmPlays() const {
        return frmVideo->FPlayState == psPlay && frmVideo->FFileName == QLatin1String("film.mpg");
    }
};

TEST_F(BadPaths, EachTellsWhyAndNoneHoldsTheGuiThread) {
    const BadPath rows[] = {
        {"missing.mpg", kNotFound, After::FilmPlaysOn},
        {"folder.avi", kFolder, After::FilmPlaysOn},
        {"folder.iso", kFolder, After::FilmPlaysOn},
        {"pipe.mpg", kNotAFile, After::FilmPlaysOn},
        {"empty.mpg", kCantPlay, After::Closed},
        {"empty.mvd", kCantPlay, After::Closed},
        {"empty.m3u", kEmptyList, After::Closed},
        {"noise.avi", kCantPlay, After::Closed},
        {"noise.mpg", kCantPlay, After::Closed},
        {"noise.mov", kCantPlay, After::Closed},
        {"noise.VOB", kCantPlay, After::Closed},
        {"noise.DAT", kCantPlay, After::Closed},
        {"noise.mp3", kCantPlay, After::Closed},
        {"noise.wav", kCantPlay, After::Closed},
        {"noise.wma", kCantPlay, After::Closed},
        {"noise.ac3", kCantPlay, After::Closed},
        {"noise.mid", kCantPlay, After::Closed},
        {"noise.mvd", kCantPlay, After::Closed},
        {"noise.m3u", kNotFound, After::Closed},
        {"noise.lst", kNotFound, After::Closed},
        {"noise.srt", kCantPlay, After::Closed},
        {"noise.sub", kCantPlay, After::Closed},
        {"noise.iso", kCantPlay, After::Closed},
        {"garbage.mvd", kEmptyDescriptor, After::Closed},
        {"gone.m3u", kNotFound, After::Closed},
        {"pipe.lst", kNotAFile, After::Closed},
        {"pipe.mvd", kNotAFile, After::Closed},
        {"folder.m3u", kFolder, After::Closed},
        {"cut.mp4", kCantPlay, After::Closed},
        {"cut.mpg", QString(), After::Plays},
    };
    for (const BadPath& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.after == After::FilmPlaysOn && !filmPlays()) {
            frmMain->OpenMediaFile(media("film.mpg"));
            ASSERT_TRUE(filmPlays());
        }
        m_user->messages.clear();
        qint64 longestBlock = 0;
        {
            const PipeRelease release(QFile::encodeName(media("pipe.mpg")));
            LoopWatch watch;
            frmMain->OpenMediaFile(media(QString::fromLatin1(row.name)));
            longestBlock = watch.longestGapMs();
        }
        EXPECT_LT(longestBlock, kLongestBlockMs);
        EXPECT_EQ(m_user->messages.join(QLatin1Char('|')).toStdString(), row.message.toStdString());
        switch (row.after) {
        case After::FilmPlaysOn:
            EXPECT_TRUE(filmPlays());
            EXPECT_TRUE(frmVideo->isVisible());
            break;
        case After::Closed:
            EXPECT_EQ(frmVideo->FPlayState, psClose);
            EXPECT_FALSE(frmVideo->FIsDvd); // every row starts in File mode
            EXPECT_TRUE(frmMain->acceptDrops());
            break;
        case After::Plays:
            EXPECT_EQ(frmVideo->FPlayState, psPlay);
            EXPECT_EQ(frmVideo->FFileName, QLatin1String(row.name));
            break;
        }
    }
    // Whatever came before, a good film still opens and plays.
    frmMain->OpenMediaFile(media("film.mpg"));
    EXPECT_TRUE(filmPlays());
}

// A list whose second entry is no file: the change to it is refused with the message, without
// the graph ever opening the entry.
TEST_F(BadPaths, ALaterPartThatIsNoFileIsRefusedAtThePartChange) {
    const std::pair<const char*, QString> rows[] = {
        {"then-pipe.m3u", kNotAFile},
        {"then-folder.m3u", kFolder},
    };
    for (const auto& [list, message] : rows) {
        SCOPED_TRACE(list);
        frmMain->OpenMediaFile(media(QString::fromLatin1(list)));
        ASSERT_TRUE(filmPlays());
        m_user->messages.clear();
        qint64 longestBlock = 0;
        {
            const PipeRelease release(QFile::encodeName(media("pipe.mpg")));
            LoopWatch watch;
            unsigned part = 2;
            bool wrapped = false;
            frmVideo->LoadMedia(part, wrapped);
            longestBlock = watch.longestGapMs();
        }
        EXPECT_LT(longestBlock, kLongestBlockMs);
        EXPECT_EQ(m_user->messages.join(QLatin1Char('|')).toStdString(), message.toStdString());
        EXPECT_EQ(frmVideo->FPlayState, psClose);
    }
}

} // namespace
