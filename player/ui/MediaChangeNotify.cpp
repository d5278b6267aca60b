/*
 * Reports discs and DVD volumes coming and going, driven by udev block-device events. Optical
 * drives announce media changes directly. A removable file system waits in a pending map with a
 * deadline and is checked every half second until it is mounted; it is announced only if its root
 * holds a VIDEO_TS folder. notify drops an exact repeat of the last report. OpenDriveDoor stands
 * apart and ejects a drive's tray.
 */
#include "MediaChangeNotify.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTimer>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ui {

namespace {

// Matches the node against the mounted volumes; an empty result means not mounted or not ready
// yet, which checkPendingMounts reads as still waiting.
QString defaultMountPoint(const QString& devNode) {
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (QString::fromLocal8Bit(volume.device()) == devNode && volume.isReady())
            return volume.rootPath();
    }
    return {};
}

// Both spellings are tried because the file system may be case sensitive.
bool holdsVideoTs(const QString& root) {
    const QDir dir(root);
    return dir.exists(QStringLiteral("VIDEO_TS")) || dir.exists(QStringLiteral("video_ts"));
}

} // namespace

MediaChangeNotify::MediaChangeNotify(QObject* parent)
    : QObject(parent), mountPointOf(defaultMountPoint),
      m_monitor("block",
                [this](const QString& action, const QString& node,
                       const UdevMonitor::Properties& properties) {
                    deviceEvent(action, node, properties);
                }),
      m_mountTimer(new QTimer(this)) {
    m_mountTimer->setInterval(500);
    connect(m_mountTimer, &QTimer::timeout, this, &MediaChangeNotify::checkPendingMounts);
}

MediaChangeNotify::~MediaChangeNotify() {
    unregisterNotify();
}

bool MediaChangeNotify::registerNotify() {
    if (!m_monitor.start()) {
        m_error = QStringLiteral("udev refused the block-device monitor");
        return false;
    }
    m_error.clear();
    return true;
}

void MediaChangeNotify::unregisterNotify() {
    m_monitor.stop();
}

void MediaChangeNotify::deviceEvent(const QString& action, const QString& devNode,
                                    const QHash<QByteArray, QByteArray>& properties) {
    // Optical drives return here and never enter the pending map; their reports carry the device
    // node, not a mount point.
    if (properties.value("ID_CDROM") == "1") {
        // A drive reports its disc coming and going as a change with DISK_MEDIA_CHANGE.
        if (action == QLatin1String("change") && properties.value("DISK_MEDIA_CHANGE") == "1")
            notify(properties.value("ID_CDROM_MEDIA") == "1" ? Kind::Inserted : Kind::Removed,
                   devNode);
        return;
    }
    // Removal drops any pending wait and reports only volumes that were announced as DVDs, looked
    // up by device node.
    if (action == QLatin1String("remove")) {
        m_pendingMounts.remove(devNode);
        if (m_dvdVolumes.remove(devNode))
            notify(Kind::Removed, devNode);
        return;
    }
    // A file system appearing on a drive that can be taken away: watched until it is mounted.
    const bool removable = properties.value("ID_BUS") == "usb" ||
                           properties.value("ID_DRIVE_FLASH_SD") == "1" ||
                           properties.value("ID_DRIVE_MEDIA_FLASH_SD") == "1";
    if (action == QLatin1String("add") && removable &&
        properties.value("ID_FS_USAGE") == "filesystem") {
        // The deadline is now plus mountWaitMs. The check runs at once, so a volume already
        // mounted needs no timer.
        m_pendingMounts.insert(devNode, QDateTime::currentMSecsSinceEpoch() + mountWaitMs);
        checkPendingMounts();
        if (!m_pendingMounts.isEmpty())
            m_mountTimer->start();
    }
}

void MediaChangeNotify::checkPendingMounts() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // erase returns the next iterator, so entries can be dropped while walking the map.
    for (auto it = m_pendingMounts.begin(); it != m_pendingMounts.end();) {
        const QString root = mountPointOf(it.key());
        if (!root.isEmpty()) {
            if (holdsVideoTs(root)) {
                m_dvdVolumes.insert(it.key(), root);
                // Inserted carries the mount root, while the matching Removed carries the device
                // node.
                notify(Kind::Inserted, root);
            }
            it = m_pendingMounts.erase(it);
        } else if (now > it.value()) {
            it = m_pendingMounts.erase(it);
        } else {
            ++it;
        }
    }
    if (m_pendingMounts.isEmpty())
        m_mountTimer->stop();
}

void MediaChangeNotify::notify(Kind kind, const QString& path) {
    // Only the last report is remembered: a second Inserted for the same root is dropped, but a
    // Removed in between lets the next one through.
    if (m_haveLast && kind == m_lastKind && path == m_lastPath)
        return;
    m_haveLast = true;
    m_lastKind = kind;
    m_lastPath = path;
    if (kind == Kind::Inserted)
        emit mediaInserted(path);
    else
        emit mediaRemoved(path);
}

bool OpenDriveDoor(const QString& device) {
    // Non-blocking, so that a drive without a disc still opens.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::ioctl(fd, CDROMEJECT) == 0;
    ::close(fd);
    return ok;
}

} // namespace ui
