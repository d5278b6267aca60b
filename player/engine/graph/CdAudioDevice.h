#pragma once
// The CD-audio device of the CD player window: the disc's table of contents through the CD
// library, the door through the Linux CD-ROM ioctls (a disc image has a door of its own), and
// the tracks played through the CD source element in a GStreamer pipeline. Modes are the MCI
// modes the window shows. GUI thread only.
#include <QObject>
#include <QString>
#include <gst/gst.h>
#include <vector>

class CdAudioDevice : public QObject {
    Q_OBJECT
public:
    enum Mode {
        NotReady = 0,
        Stopped = 1,
        Playing = 2,
        Recording = 3,
        Seeking = 4,
        Paused = 5,
        Open = 6
    };

    explicit CdAudioDevice(QObject* parent = nullptr);
    ~CdAudioDevice() override;

    // Finds the drive (TUVO_CD_DEVICE, else the first /dev/sr*) and reads its disc; false
    // when there is no drive. Called before the first command.
    bool open();
    bool isOpen() const { return m_opened; }
    QString deviceName() const { return m_device; } // "" when there is no drive

    Mode mode() const { return m_mode; }
    int trackCount() const { return int(m_trackSectors.size()); }
    qint64 trackLengthMs(int track) const; // track 1..count
    qint64 discLengthMs() const;
    int currentTrack() const { return m_track; } // 1..count; 0 without a disc
    qint64 positionMs() const;                   // in the current track

    // The commands of the navigator; each fails (returns false, changes nothing) without a
    // disc, except the door.
    bool play();
    bool pause();
    bool resume();
    bool stop();
    bool next();
    bool previous();
    bool openDoor();
    bool closeDoor();

signals:
    void notify(); // the mode changed by itself (a track ended)

private:
    bool readDisc();
    bool startTrack(int track, bool playing);
    void dropPipeline();
    static gboolean onBus(GstBus*, GstMessage* message, gpointer self);

    bool m_opened = false;
    bool m_isImage = false; // a .cue image: the door is ours
    QString m_device;       // drive entry or device node
    Mode m_mode = NotReady;
    std::vector<uint32_t> m_trackSectors; // per track
    int m_track = 0;
    GstElement* m_pipeline = nullptr;
    guint m_busWatch = 0;
};
