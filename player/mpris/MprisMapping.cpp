/*
 * Converts between the player's own numbers and the values the media-player bus expects. A play
 * state becomes a status string, a 0..14 volume step becomes 0..1, any rate becomes the nearest
 * one the player supports, and a track becomes a title, object path, cover picture and metadata
 * map. PositionJumped compares two position samples to tell a seek from ordinary playing. No
 * function keeps state between calls.
 */
#include "MprisMapping.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <cmath>

namespace mpris {

// Stop (0), close (5), step and any unknown number all fall to "Stopped".
QString PlaybackStatusOf(int playState) {
    switch (playState) {
    case 1:
        return QStringLiteral("Paused");
    case 2: // play
    case 3: // fast forward
    case 4: // fast reverse
    case 6: // slow
        return QStringLiteral("Playing");
    default:
        return QStringLiteral("Stopped");
    }
}

// The step is clamped first: 7 gives 0.5, 20 gives 1.0 and -1 gives 0.0.
double VolumeOfStep(int step) {
    return double(qBound(0, step, VolumeSteps)) / VolumeSteps;
}

int StepOfVolume(double volume) {
    // NaN and infinities become silence before they reach lround.
    if (!std::isfinite(volume))
        return 0;
    // For example, 0.52 × 14 = 7.28 rounds to step 7, and 0.25 × 14 = 3.5 rounds to 4.
    return int(std::lround(qBound(0.0, volume, 1.0) * VolumeSteps));
}

// Starts from 1.0 and replaces it only on a strictly smaller distance, so a tie keeps the lower
// rate. 6.0 is 4 from both 2 and 10 and gives 2.0; 20.0 gives 10.0. Zero and negative rates give
// 1.0.
double NearestRate(double rate) {
    double best = 1.0;
    for (double r : {1.0, 2.0, 10.0, 30.0}) {
        if (std::abs(r - rate) < std::abs(best - rate))
            best = r;
    }
    return best;
}

bool PositionJumped(int playState, double rate, qint64 beforeUs, qint64 nowUs, qint64 elapsedMs,
                    qint64 toleranceUs) {
    qint64 expected = beforeUs;
    // Only play at exactly rate 1.0 moves the expected position on by the elapsed time; pause
    // keeps it where it was. For example, 10 s before and 500 ms elapsed expect 10.5 s, so 12 s is
    // off by 1.5 s, a jump under the default 1 s tolerance.
    if (playState == 2 && rate == 1.0)
        expected += elapsedMs * 1000;
    else if (playState != 1)
        return false;
    return std::abs(nowUs - expected) > toleranceUs;
}

QString TitleOf(const Track& track) {
    // A title of only spaces counts as missing.
    if (!track.descriptorTitle.trimmed().isEmpty())
        return track.descriptorTitle.trimmed();
    if (!track.tagTitle.trimmed().isEmpty())
        return track.tagTitle.trimmed();
    return QFileInfo(track.path).fileName();
}

QDBusObjectPath NoTrack() {
    return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
}

QDBusObjectPath TrackIdOf(const Track& track) {
    if (track.path.isEmpty())
        return NoTrack();
    // Object paths allow [A-Za-z0-9_] only: the id numbers the part of the medium, which is
    // enough for the desktop to tell one track from the next.
    const quint32 hash = qHash(track.path) & 0x7fffffff;
    return QDBusObjectPath(
        QStringLiteral("/org/tuvo/TuvoDVD/track/%1_%2").arg(hash).arg(track.part));
}

QString ArtOf(const QString& path) {
    if (path.isEmpty())
        return {};
    const QFileInfo file(path);
    const QString base = file.completeBaseName();
    // The first existing regular file wins, searched in this order: the file's own name (jpg
    // before png), then cover, then folder. completeBaseName drops only the last suffix, so
    // "a.b.mkv" looks for "a.b.jpg".
    for (const QString& name : {base + QStringLiteral(".jpg"), base + QStringLiteral(".png"),
                                QStringLiteral("cover.jpg"), QStringLiteral("cover.png"),
                                QStringLiteral("folder.jpg"), QStringLiteral("folder.png")}) {
        const QFileInfo art(file.dir(), name);
        if (art.isFile())
            return art.absoluteFilePath();
    }
    return {};
}

QVariantMap MetadataOf(const Track& track) {
    QVariantMap m;
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(TrackIdOf(track)));
    // With nothing open, the map holds only the NoTrack id.
    if (track.path.isEmpty())
        return m;
    // An unknown length (0) leaves mpris:length out.
    if (track.lengthUs > 0)
        m.insert(QStringLiteral("mpris:length"), qlonglong(track.lengthUs));
    m.insert(QStringLiteral("xesam:title"), TitleOf(track));
    m.insert(QStringLiteral("xesam:url"),
             QUrl::fromLocalFile(track.path).toString(QUrl::FullyEncoded));
    if (!track.artPath.isEmpty())
        m.insert(QStringLiteral("mpris:artUrl"),
                 QUrl::fromLocalFile(track.artPath).toString(QUrl::FullyEncoded));
    return m;
}

} // namespace mpris
