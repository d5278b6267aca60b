/*
 * Tests the pure mapping helpers in mpris that turn the player's state into MPRIS values: status
 * strings, volume steps, snapped rates, seek detection, titles, art paths and the metadata map.
 * Most cases are tables of rows run under SCOPED_TRACE, so a failing row names itself. The art
 * case builds real files in a temporary folder, because the lookup checks the disk.
 */
#include "MprisMapping.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The rows expect 0 to give Stopped and 1 Paused; 2, 3, 4 and 6 give Playing; 5 and an unknown
// code such as 99 give Stopped.
TEST(MprisMapping, PlayStatesBecomeTheThreeStatuses) {
    struct {
        int state;
        const char* status;
    } const rows[] = {{0, "Stopped"}, {1, "Paused"},  {2, "Playing"}, {3, "Playing"},
                      {4, "Playing"}, {5, "Stopped"}, {6, "Playing"}, {99, "Stopped"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.state);
        EXPECT_EQ(mpris::PlaybackStatusOf(r.state), QLatin1String(r.status));
    }
}

TEST(MprisMapping, VolumeStepsRoundTripAndOutOfRangeIsClamped) {
    // Every step from 0 to VolumeSteps must survive the trip to a volume and back, so the two
    // functions stay exact inverses on the grid.
    for (int step = 0; step <= mpris::VolumeSteps; ++step)
        EXPECT_EQ(mpris::StepOfVolume(mpris::VolumeOfStep(step)), step);
    EXPECT_EQ(mpris::VolumeOfStep(0), 0.0);
    EXPECT_EQ(mpris::VolumeOfStep(14), 1.0);
    // Volumes below 0 or above 1 clamp to the end steps. 0.03 and 0.04 sit on either side of the
    // boundary between steps 0 and 1. NaN and positive infinity are both expected to give step 0,
    // not the top step.
    struct {
        double volume;
        int step;
    } const rows[] = {{-0.5, 0},
                      {0.0, 0},
                      {0.5, 7},
                      {1.0, 14},
                      {2.5, 14},
                      {0.03, 0},
                      {0.04, 1},
                      {std::numeric_limits<double>::quiet_NaN(), 0},
                      {std::numeric_limits<double>::infinity(), 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.volume);
        EXPECT_EQ(mpris::StepOfVolume(r.volume), r.step);
    }
}

// The rows expect the nearest of 1, 2, 10 and 30 by plain difference: 5 is 3 from 2 and 5 from 10,
// so it gives 2; 7 is 3 from 10, so it gives 10. Values outside the range go to the end speeds.
TEST(MprisMapping, RequestedRatesSnapToThePlayersSpeeds) {
    struct {
        double asked;
        double got;
    } const rows[] = {{0.5, 1}, {1, 1}, {1.6, 2}, {5, 2}, {7, 10}, {19, 10}, {21, 30}, {100, 30}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.asked);
        EXPECT_EQ(mpris::NearestRate(r.asked), r.got);
    }
}

TEST(MprisMapping, APositionThatJumpedIsASeekAndOneThatRanOnIsNot) {
    constexpr int stopped = 0, paused = 1, playing = 2, forward = 3, slow = 6;
    // Positions read as microseconds: the first row moves 200'000 in 200 ms at rate 1, exactly
    // with the clock. A half-second lag, or 5 s covered over 5 s, is expected to pass. A 5 s leap
    // in 200 ms, or any move while paused, is a jump. Rate 10 makes 10 s in 1 s normal. The
    // slow-play and stopped rows expect no jump even for large moves.
    struct {
        const char* name;
        int state;
        double rate;
        qint64 before, now, elapsedMs;
        bool jumped;
    } const rows[] = {
        {"playing on with the clock", playing, 1, 4'000'000, 4'200'000, 200, false},
        {"playing, a little late", playing, 1, 4'000'000, 3'500'000, 200, false},
        {"playing, jumped ahead", playing, 1, 4'000'000, 9'000'000, 200, true},
        {"playing, jumped back", playing, 1, 8'000'000, 1'000'000, 200, true},
        {"playing, a long look ago", playing, 1, 1'000'000, 6'000'000, 5'000, false},
        {"paused, still", paused, 1, 4'000'000, 4'000'000, 3'000, false},
        {"paused, moved", paused, 1, 4'000'000, 7'000'000, 200, true},
        {"fast forward steps", forward, 10, 1'000'000, 11'000'000, 1'000, false},
        {"slow play", slow, 0.5, 1'000'000, 9'000'000, 200, false},
        {"stopped", stopped, 1, 4'000'000, 0, 200, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(mpris::PositionJumped(r.state, r.rate, r.before, r.now, r.elapsedMs), r.jumped);
    }
}

// A descriptor of only spaces counts as empty, and the tag is trimmed. With both empty, the title
// is the file name with its extension but without its folder.
TEST(MprisMapping, TitleComesFromTheDescriptorThenTheTagThenTheFileName) {
    struct {
        const char* descriptor;
        const char* tag;
        const char* title;
    } const rows[] = {
        {"The Movie", "Tag Title", "The Movie"},
        {"", "Tag Title", "Tag Title"},
        {"  ", " Tag Title ", "Tag Title"},
        {"", "", "part 1.mpg"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.title);
        mpris::Track t;
        // The path is set in every row so that the file-name fallback has a name to use.
        t.path = QStringLiteral("/media/films/part 1.mpg");
        t.descriptorTitle = QString::fromUtf8(r.descriptor);
        t.tagTitle = QString::fromUtf8(r.tag);
        EXPECT_EQ(mpris::TitleOf(t), QString::fromUtf8(r.title));
    }
}

TEST(MprisMapping, MetadataOfAnOpenMediumAndOfNothing) {
    // A default Track yields a map holding only the trackid, set to NoTrack, with no title, length
    // or url.
    const QVariantMap none = mpris::MetadataOf({});
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>(),
              mpris::NoTrack());

    mpris::Track t;
    t.path = QStringLiteral("/media/my films/Demo part.mpg");
    t.part = 2;
    t.descriptorTitle = QStringLiteral("Demo");
    t.lengthUs = 10'000'000;
    const QVariantMap m = mpris::MetadataOf(t);
    EXPECT_EQ(m.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Demo"));
    // The bus type of mpris:length is a 64-bit integer (x), never a double or a 32-bit one.
    EXPECT_EQ(m.value(QStringLiteral("mpris:length")).metaType(), QMetaType::fromType<qlonglong>());
    EXPECT_EQ(m.value(QStringLiteral("mpris:length")).toLongLong(), 10'000'000);
    // The space in the folder and file names must come out percent-encoded in xesam:url.
    EXPECT_EQ(m.value(QStringLiteral("xesam:url")).toString(),
              QStringLiteral("file:///media/my%20films/Demo%20part.mpg"));
    // No artPath was set, so the key must be absent rather than empty.
    EXPECT_FALSE(m.contains(QStringLiteral("mpris:artUrl")));

    // Each part is a track of its own: the desktop sees Next arrive as a new track.
    const QDBusObjectPath id = m.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
    EXPECT_NE(id, mpris::NoTrack());
    EXPECT_TRUE(id.path().startsWith(QLatin1String("/org/tuvo/TuvoDVD/track/")));
    mpris::Track next = t;
    next.part = 3;
    EXPECT_NE(mpris::TrackIdOf(next), id);
    // The same track asked twice must give the same id, so the id depends only on the track's
    // fields.
    EXPECT_EQ(mpris::TrackIdOf(t), id);

    // Unknown length: no mpris:length at all rather than a zero length.
    t.lengthUs = 0;
    EXPECT_FALSE(mpris::MetadataOf(t).contains(QStringLiteral("mpris:length")));
}

TEST(MprisMapping, ArtIsThePictureBesideTheFileOrTheFoldersCover) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString movie = dir.filePath(QStringLiteral("film.mpg"));
    auto touch = [&](const QString& name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    // With only the movie present there is no picture, and an empty path also gives an empty
    // result.
    touch(QStringLiteral("film.mpg"));
    EXPECT_EQ(mpris::ArtOf(movie), QString());
    EXPECT_EQ(mpris::ArtOf(QString()), QString());
    // Files are added one at a time to show the order the lookup prefers: folder.png, then
    // cover.jpg over it, then a picture with the movie's own base name over both.
    touch(QStringLiteral("folder.png"));
    EXPECT_EQ(mpris::ArtOf(movie), dir.filePath(QStringLiteral("folder.png")));
    touch(QStringLiteral("cover.jpg"));
    EXPECT_EQ(mpris::ArtOf(movie), dir.filePath(QStringLiteral("cover.jpg")));
    touch(QStringLiteral("film.png"));
    EXPECT_EQ(mpris::ArtOf(movie), dir.filePath(QStringLiteral("film.png")));
    // A folder with a picture's name is no picture.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("film.jpg")));
    EXPECT_EQ(mpris::ArtOf(movie), dir.filePath(QStringLiteral("film.png")));

    mpris::Track t;
    t.path = movie;
    t.artPath = mpris::ArtOf(movie);
    // mpris:artUrl is expected to be the art path as a fully encoded file URL.
    EXPECT_EQ(mpris::MetadataOf(t).value(QStringLiteral("mpris:artUrl")).toString(),
              QUrl::fromLocalFile(t.artPath).toString(QUrl::FullyEncoded));
}

} // namespace
