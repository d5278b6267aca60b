/*
 * Puts a PlayerControl on the session bus through two adaptors. RootAdaptor serves the root
 * interface and PlayerAdaptor the player interface; both hand their requests to the player.
 * MprisService keeps the last PlayerState and the last signalled property map. refresh, called by
 * the adaptors after the requests that change state, compares a fresh SignalledProperties map with
 * that map and sends one PropertiesChanged holding only the changed entries, and it also emits
 * Seeked when the position jumped. Nothing reaches the bus until registerOn succeeds; before that,
 * refresh still updates the stored state but sends nothing.
 */
#include "MprisService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>

namespace mpris {

namespace {

// The first argument of each PropertiesChanged signal.
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

} // namespace

QVariantMap SignalledProperties(const PlayerState& s) {
    const QString status = PlaybackStatusOf(s.playState);
    // A stopped player with a medium to start still counts as open.
    const bool open = status != QLatin1String("Stopped") || s.canPlay;
    // Rate is reported as a positive supported rate even for reverse play: -10 gives 10.0.
    // CanPause comes out true only while the status is Playing.
    return {
        {QStringLiteral("PlaybackStatus"), status},
        {QStringLiteral("Rate"), NearestRate(std::abs(s.rate))},
        {QStringLiteral("Metadata"), MetadataOf(s.track)},
        {QStringLiteral("Volume"), VolumeOfStep(s.volumeStep)},
        {QStringLiteral("CanGoNext"), s.canGoNext},
        {QStringLiteral("CanGoPrevious"), s.canGoPrev},
        {QStringLiteral("CanPlay"), s.canPlay},
        {QStringLiteral("CanPause"), open && status == QLatin1String("Playing")},
        {QStringLiteral("CanSeek"), s.canSeek},
    };
}

MprisService::MprisService(PlayerControl& player, QObject* parent)
    : QObject(parent), m_player(player), m_bus(QString()) {
    // Both adaptors are children of the service and are destroyed with it. Only the player adaptor
    // is kept, because announceSeek emits Seeked on it.
    new RootAdaptor(this);
    m_playerAdaptor = new PlayerAdaptor(this);
}

MprisService::~MprisService() {
    // m_registered is set only by a successful registerOn, so a failed or never-made registration
    // leaves the bus untouched.
    if (m_registered) {
        m_bus.unregisterObject(QString::fromLatin1(ObjectPath));
        m_bus.unregisterService(QString::fromLatin1(ServiceName));
    }
}

bool MprisService::registerOn(QDBusConnection bus) {
    if (!bus.isConnected()) {
        m_error = QStringLiteral("no session bus");
        return false;
    }
    // ExportAdaptors publishes the adaptors' properties and slots at ObjectPath.
    if (!bus.registerObject(QString::fromLatin1(ObjectPath), this,
                            QDBusConnection::ExportAdaptors)) {
        m_error = bus.lastError().message();
        return false;
    }
    if (!bus.registerService(QString::fromLatin1(ServiceName))) {
        m_error = QStringLiteral("the name %1 is held: %2")
                      .arg(QString::fromLatin1(ServiceName), bus.lastError().message());
        // When the name is taken, the object is removed again, so a failed call leaves nothing
        // registered.
        bus.unregisterObject(QString::fromLatin1(ObjectPath));
        return false;
    }
    m_bus = bus;
    m_registered = true;
    // The baseline state, timer and property map are taken here, so the first refresh signals only
    // what changed after registration.
    m_last = m_player.state();
    m_sinceLast.start();
    m_lastProperties = SignalledProperties(m_last);
    return true;
}

void MprisService::refresh() {
    // During a seek this returns at once, so the graph's passing pause is not signalled and m_last
    // keeps the state from before the seek.
    if (m_holding)
        return;
    const PlayerState before = m_last;
    // restart returns the time since the last sample and begins a new interval. Before registerOn
    // the timer is invalid, elapsedMs is 0, and the timer starts here.
    const qint64 elapsedMs = m_sinceLast.isValid() ? m_sinceLast.restart() : 0;
    if (!m_sinceLast.isValid())
        m_sinceLast.start();
    m_last = m_player.state();
    const QVariantMap now = SignalledProperties(m_last);
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // A key missing from m_lastProperties yields an invalid QVariant, so every property counts
        // as changed on a refresh before registration.
        if (m_lastProperties.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    m_lastProperties = now;
    if (!changed.isEmpty())
        sendChanges(changed);
    // A seek of the player's own (its bar, a chapter of the same part) is a jump as well.
    const bool sameTrack = TrackIdOf(before.track) == TrackIdOf(m_last.track);
    if (sameTrack && before.playState == m_last.playState && before.rate == m_last.rate &&
        PositionJumped(m_last.playState, m_last.rate, before.positionUs, m_last.positionUs,
                       elapsedMs))
        announceSeek();
}

void MprisService::seek(qint64 positionUs) {
    // A seek pauses and resumes the graph: the desktop sees neither, only the jump.
    m_holding = true;
    m_player.seekTo(positionUs);
    m_holding = false;
    // The flag is cleared so it shows whether refresh already announced the jump. Either way, each
    // seek here emits Seeked once when registered.
    m_announced = false;
    refresh(); // may see the jump itself
    if (!m_announced)
        announceSeek();
}

void MprisService::announceSeek() {
    m_announced = true;
    // The state is taken again so Seeked carries the position after the jump.
    m_last = m_player.state();
    if (m_registered)
        emit m_playerAdaptor->Seeked(m_last.positionUs);
}

void MprisService::sendChanges(const QVariantMap& changed) {
    if (!m_registered)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(ObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the changed properties and an empty list of invalidated
    // ones.
    signal << kPlayerInterface << changed << QStringList();
    m_bus.send(signal);
}

// --- org.mpris.MediaPlayer2 ------------------------------------------------------------------

RootAdaptor::RootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), m_service(service) {}

QString RootAdaptor::identity() const {
    return QStringLiteral("Tuvo_DVD");
}

QString RootAdaptor::desktopEntry() const {
    return QStringLiteral("org.tuvo.TuvoDVD"); // the desktop file's name without ".desktop"
}

QStringList RootAdaptor::supportedUriSchemes() const {
    return {QStringLiteral("file")};
}

QStringList RootAdaptor::supportedMimeTypes() const {
    // The types the open dialog's filters cover.
    return {QStringLiteral("video/mpeg"),
            QStringLiteral("video/x-ms-asf"),
            QStringLiteral("video/x-ms-wmv"),
            QStringLiteral("video/x-msvideo"),
            QStringLiteral("video/quicktime"),
            QStringLiteral("audio/x-wav"),
            QStringLiteral("audio/mpeg"),
            QStringLiteral("audio/ac3"),
            QStringLiteral("audio/vnd.dts"),
            QStringLiteral("audio/midi"),
            QStringLiteral("audio/x-mpegurl"),
            QStringLiteral("application/x-tuvo-movie-descriptor"),
            QStringLiteral("application/x-tuvo-playlist")};
}

void RootAdaptor::Raise() {
    m_service->player().raise();
}

void RootAdaptor::Quit() {
    m_service->player().quit();
}

// --- org.mpris.MediaPlayer2.Player -----------------------------------------------------------

PlayerAdaptor::PlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), m_service(service) {
    // The service's own signals are not relayed; Seeked goes out only when announceSeek emits it
    // on this adaptor.
    setAutoRelaySignals(false);
}

// Each property read asks the player for a fresh state rather than using the service's m_last.
PlayerState PlayerAdaptor::state() const {
    return m_service->player().state();
}

QString PlayerAdaptor::playbackStatus() const {
    return PlaybackStatusOf(state().playState);
}

double PlayerAdaptor::rate() const {
    return NearestRate(std::abs(state().rate));
}

void PlayerAdaptor::setRate(double rate) {
    // A rate of 0 is a pause request by the interface's rules.
    if (rate <= 0.0) {
        m_service->player().pause();
        return;
    }
    // For example, a request for 5.0 is 3 from 2 and 5 from 10, so the player gets 2.0.
    m_service->player().setRate(NearestRate(rate));
    m_service->refresh();
}

QVariantMap PlayerAdaptor::metadata() const {
    return MetadataOf(state().track);
}

double PlayerAdaptor::volume() const {
    return VolumeOfStep(state().volumeStep);
}

void PlayerAdaptor::setVolume(double volume) {
    // For example, 0.25 becomes step 4.
    m_service->player().setVolumeStep(StepOfVolume(volume));
    m_service->refresh();
}

qlonglong PlayerAdaptor::position() const {
    return state().positionUs;
}

bool PlayerAdaptor::canGoNext() const {
    return state().canGoNext;
}

bool PlayerAdaptor::canGoPrevious() const {
    return state().canGoPrev;
}

bool PlayerAdaptor::canPlay() const {
    return state().canPlay;
}

bool PlayerAdaptor::canPause() const {
    // Reads CanPause through SignalledProperties, so the value read always equals the value
    // signalled.
    return SignalledProperties(state()).value(QStringLiteral("CanPause")).toBool();
}

bool PlayerAdaptor::canSeek() const {
    return state().canSeek;
}

void PlayerAdaptor::request(void (PlayerControl::*what)()) {
    (m_service->player().*what)();
    m_service->refresh();
}

void PlayerAdaptor::Next() {
    request(&PlayerControl::next);
}

void PlayerAdaptor::Previous() {
    request(&PlayerControl::previous);
}

void PlayerAdaptor::Pause() {
    request(&PlayerControl::pause);
}

void PlayerAdaptor::PlayPause() {
    request(&PlayerControl::playPause);
}

void PlayerAdaptor::Stop() {
    request(&PlayerControl::stop);
}

void PlayerAdaptor::Play() {
    request(&PlayerControl::play);
}

void PlayerAdaptor::Seek(qlonglong Offset) {
    const PlayerState s = state();
    if (!s.canSeek)
        return;
    // Negative targets are clamped: at 3 s, Seek(-5 s) goes to 0. An unknown length (0) never
    // counts as past the end.
    qlonglong target = qMax<qlonglong>(0, s.positionUs + Offset);
    // Past the end is the same as Next.
    if (s.track.lengthUs > 0 && target > s.track.lengthUs) {
        Next();
        return;
    }
    m_service->seek(target);
}

void PlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
    const PlayerState s = state();
    // A request for another track than the one playing is stale and ignored.
    if (!s.canSeek || TrackId != TrackIdOf(s.track) || Position < 0 ||
        (s.track.lengthUs > 0 && Position > s.track.lengthUs))
        return;
    m_service->seek(Position);
}

void PlayerAdaptor::OpenUri(const QString& Uri) {
    const QUrl url(Uri);
    // Only file: URIs are opened, matching supportedUriSchemes; any other URI is dropped without a
    // reply.
    if (!url.isLocalFile())
        return;
    m_service->player().openUri(url.toLocalFile());
    m_service->refresh();
}

} // namespace mpris
