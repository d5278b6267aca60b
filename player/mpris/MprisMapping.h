#pragma once
// What the desktop's media controls see of the player: play state, volume, rate and the
// medium as the media-player bus interfaces describe them. No widgets, no bus connection.
#include <QDBusObjectPath>
#include <QString>
#include <QVariantMap>

namespace mpris {

// Play states as the video window numbers them (stop, pause, play, forward, reverse, close,
// step).
QString PlaybackStatusOf(int playState); // "Playing", "Paused" or "Stopped"

// Volume steps 0..14 (0 is silence) <-> the bus's volume 0.0..1.0 (1.0 is the loudest step).
constexpr int VolumeSteps = 14;
double VolumeOfStep(int step);
int StepOfVolume(double volume); // out-of-range volumes are clamped

// Rates the player plays at: normal, fast forward 2x, 10x, 30x. A requested rate becomes the
// nearest of them.
constexpr double MinimumRate = 1.0;
constexpr double MaximumRate = 30.0;
double NearestRate(double rate);

// Whether the position moved by a seek between two looks elapsedMs apart rather than by
// playing: while playing at normal speed it may only have run on with the clock, while paused
// it may not have moved, each within toleranceUs. Fast and slow play move it in steps of their
// own and are never taken for a seek.
bool PositionJumped(int playState, double rate, qint64 beforeUs, qint64 nowUs, qint64 elapsedMs,
                    qint64 toleranceUs = 1'000'000);

// The medium as the player knows it.
struct Track {
    QString path;            // file of the part playing; empty when nothing is open
    int part = 0;            // 1-based part of a multi-part medium; 0 for a single file
    QString descriptorTitle; // the descriptor's title; empty for a plain file
    QString tagTitle;        // the title tag of the file, when it has one
    qint64 lengthUs = 0;     // 0 when unknown
    QString artPath;         // a picture of the medium (ArtOf); empty when there is none
};

// The title shown: the descriptor's, else the file's tag, else the file name.
QString TitleOf(const Track& track);
// The object path naming the track; a new part is a new track.
QDBusObjectPath TrackIdOf(const Track& track);
// The sentinel path of "no track".
QDBusObjectPath NoTrack();
// A picture that belongs to the file: "<name>.jpg"/".png" beside it, else the folder's
// "cover" or "folder" picture; empty when there is none.
QString ArtOf(const QString& path);
// mpris:trackid, mpris:length, xesam:title, xesam:url and mpris:artUrl of the track (each
// where known); only the track id when nothing is open.
QVariantMap MetadataOf(const Track& track);

} // namespace mpris
