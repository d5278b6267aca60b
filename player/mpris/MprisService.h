#pragma once
// The player on the session bus as org.mpris.MediaPlayer2.TuvoDVD: the media-player root and
// player interfaces, with PropertiesChanged whenever what they show changes. Runs on the GUI
// thread; every request is handed to the player's controls.
#include "MprisMapping.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

namespace mpris {

// What the service shows of the player at one moment.
struct PlayerState {
    int playState = 5; // the video window's play state; 5 = closed
    double rate = 1.0;
    int volumeStep = 0; // 0..14
    qint64 positionUs = 0;
    Track track;
    bool canPlay = false;   // there is a medium to start
    bool canSeek = false;   // the open medium has a length
    bool canGoNext = false; // a medium is open (the next part, chapter or list entry)
    bool canGoPrev = false;
};

// The player's side: its state and the requests the bus makes of it.
class PlayerControl {
public:
    virtual ~PlayerControl() = default;
    virtual PlayerState state() const = 0;
    virtual void playPause() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    virtual void seekTo(qint64 positionUs) = 0;
    virtual void setVolumeStep(int step) = 0;
    virtual void setRate(double rate) = 0;
    virtual void openUri(const QString& uri) = 0;
    virtual void raise() = 0;
    virtual void quit() = 0;
};

inline constexpr const char* ServiceName = "org.mpris.MediaPlayer2.TuvoDVD";
inline constexpr const char* ObjectPath = "/org/mpris/MediaPlayer2";

class MprisService : public QObject {
    Q_OBJECT
public:
    MprisService(PlayerControl& player, QObject* parent = nullptr);
    ~MprisService() override;

    // Takes the service name on the bus; false with errorString() when there is no bus or the
    // name is held.
    bool registerOn(QDBusConnection bus);
    QString errorString() const { return m_error; }

    // Compares the player's state with what the bus saw last and signals what changed.
    void refresh();
    // Seeks the player (microseconds from the start of the track) and announces it.
    void seek(qint64 positionUs);
    // The position jumped (a seek): Seeked goes out with the new position.
    void announceSeek();

    PlayerControl& player() { return m_player; }
    const PlayerState& lastState() const { return m_last; }

private:
    void sendChanges(const QVariantMap& changed);

    PlayerControl& m_player;
    PlayerState m_last;
    QElapsedTimer m_sinceLast;    // since m_last was taken
    QVariantMap m_lastProperties; // the player interface's properties as last signalled
    QDBusConnection m_bus;
    bool m_registered = false;
    bool m_holding = false;   // a request is under way; its passing states are not signalled
    bool m_announced = false; // Seeked went out since the flag was cleared
    QString m_error;
    class PlayerAdaptor* m_playerAdaptor = nullptr;
};

// The properties of org.mpris.MediaPlayer2.Player that PropertiesChanged reports (Position
// changes all the time and is never signalled).
QVariantMap SignalledProperties(const PlayerState& state);

class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit RootAdaptor(MprisService* service);
    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    QStringList supportedUriSchemes() const;
    QStringList supportedMimeTypes() const;

public slots:
    void Raise();
    void Quit();

private:
    MprisService* m_service;
};

class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit PlayerAdaptor(MprisService* service);
    QString playbackStatus() const;
    double rate() const;
    void setRate(double rate);
    double minimumRate() const { return MinimumRate; }
    double maximumRate() const { return MaximumRate; }
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canControl() const { return true; }

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong Offset); // microseconds
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
    void OpenUri(const QString& Uri);

signals:
    void Seeked(qlonglong Position);

private:
    friend class MprisService;
    PlayerState state() const;
    // Runs a transport request and signals what it changed.
    void request(void (PlayerControl::*what)());
    MprisService* m_service;
};

} // namespace mpris
