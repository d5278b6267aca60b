#include "platform/SingleInstance.h"

#include "PlatformLog.h"
#include "platform/Paths.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

// Wire format of one hand-over, all little-endian: uint32 message number, uint32 length of
// the text in bytes, then the text in UTF-8. One message per connection.
constexpr qsizetype kHeaderSize = 8;
constexpr quint32 kMaxTextBytes = 4096; // anything longer is not ours: dropped
constexpr int kProbeTimeoutMs = 500;    // a live instance answers a connect at once
constexpr int kReceiveTimeoutMs = 5000; // a sender that stalls is cut off
constexpr int kNameLockTimeoutMs = 3000;

// Serialises "is the name taken? then take it" between processes starting at the same time.
// Held only for that check; a lock that cannot be had in time is given up on (a stopped
// process holding it must not block the start).
class NameLock {
public:
    explicit NameLock(const QString& socketPath) {
        const QByteArray path = QFile::encodeName(socketPath + QStringLiteral(".lock"));
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return;
        const QDeadlineTimer deadline(kNameLockTimeoutMs);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
                qCWarning(lcPlatform) << "single-instance lock not taken:" << socketPath;
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            QThread::msleep(10);
        }
    }
    ~NameLock() {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;

private:
    int m_fd = -1;
};

bool liveServerAnswers(const QString& path) {
    QLocalSocket probe;
    probe.connectToServer(path);
    if (!probe.waitForConnected(kProbeTimeoutMs))
        return false;
    probe.abort();
    return true;
}

} // namespace

InstanceChannel::InstanceChannel(const QString& applicationTitle, QObject* parent)
    : QObject(parent), m_name(atomName(applicationTitle)) {}

InstanceChannel::~InstanceChannel() {
    release();
}

QString InstanceChannel::atomName(const QString& applicationTitle) {
    return QStringLiteral("OnlyOne") + applicationTitle.left(20);
}

QString InstanceChannel::serverPath() const {
    QString fileName = m_name;
    fileName.replace(u'/', u'_'); // a title may hold a slash; the socket is one file
    return runtimeDir() + u'/' + fileName;
}

bool InstanceChannel::anotherInstanceRuns() {
    if (isListening())
        return false;
    const QString path = serverPath();
    const NameLock lock(path);
    if (liveServerAnswers(path))
        return true;

    // Nobody answers: a socket file still there was left by an instance that was killed.
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server, &QLocalServer::newConnection, this, &InstanceChannel::onNewConnection);
    if (server->listen(path)) {
        m_server = server;
        return false;
    }
    qCWarning(lcPlatform) << "cannot listen on" << path << server->errorString();
    delete server;
    // Without the lock another start may have taken the name in between.
    return liveServerAnswers(path);
}

bool InstanceChannel::sendHandover(const QString& path, int timeoutMs) {
    QByteArray text = path.toUtf8();
    if (text.size() > HandoverPathLimit)
        text.clear();
    QByteArray packet(kHeaderSize, Qt::Uninitialized);
    qToLittleEndian<quint32>(WM_HANDOVER, packet.data());
    qToLittleEndian<quint32>(static_cast<quint32>(text.size()), packet.data() + 4);
    packet += text;

    QLocalSocket socket;
    socket.connectToServer(serverPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    if (socket.write(packet) != packet.size())
        return false;
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    socket.disconnectFromServer();
    return true;
}

bool InstanceChannel::isListening() const {
    return m_server && m_server->isListening();
}

void InstanceChannel::release() {
    if (!m_server)
        return;
    m_server->close(); // removes the socket file
    // Later: release() may run in a slot of messageReceived, inside a socket of this server.
    m_server->deleteLater();
    m_server = nullptr;
}

void InstanceChannel::onNewConnection() {
    while (QLocalSocket* socket = m_server ? m_server->nextPendingConnection() : nullptr) {
        struct Incoming {
            QByteArray bytes;
            bool done = false;
        };
        auto incoming = std::make_shared<Incoming>();
        auto* watchdog = new QTimer(socket);
        watchdog->setSingleShot(true);
        connect(watchdog, &QTimer::timeout, socket, &QLocalSocket::abort);
        watchdog->start(kReceiveTimeoutMs);

        // Reads what has come so far; once the message is whole it is delivered and the
        // connection closed. A header that is not ours closes it at once.
        auto consume = [this, socket, incoming]() {
            if (incoming->done)
                return;
            incoming->bytes.append(socket->readAll());
            const QByteArray& bytes = incoming->bytes;
            if (bytes.size() < kHeaderSize)
                return;
            const auto message = qFromLittleEndian<quint32>(bytes.constData());
            const auto length = qFromLittleEndian<quint32>(bytes.constData() + 4);
            if (message != WM_HANDOVER || length > kMaxTextBytes) {
                incoming->done = true;
                socket->abort();
                return;
            }
            if (bytes.size() < kHeaderSize + qsizetype(length))
                return;
            incoming->done = true;
            const QString text = QString::fromUtf8(bytes.constData() + kHeaderSize, length);
            socket->disconnectFromServer();
            emit messageReceived(static_cast<int>(message), text);
        };
        connect(socket, &QLocalSocket::readyRead, this, consume);
        connect(socket, &QLocalSocket::disconnected, this, consume);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        consume(); // data may have come with the connection
    }
}

} // namespace platform
