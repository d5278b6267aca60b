#include "MediaChangeNotify.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStorageInfo>
#include <QTimer>
#include <fcntl.h>
#include <libudev.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ui {

namespace {

QString defaultMountPoint(const QString& devNode) {
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (QString::fromLocal8Bit(volume.device()) == devNode && volume.isReady())
            return volume.rootPath();
    }
    return {};
}

bool holdsVideoTs(const QString& root) {
    const QDir dir(root);
    return dir.exists(QStringLiteral("VIDEO_TS")) || dir.exists(QStringLiteral("video_ts"));
}

} // namespace

MediaChangeNotify::MediaChangeNotify(QObject* parent)
    : QObject(parent), mountPointOf(defaultMountPoint), m_mountTimer(new QTimer(this)) {
    m_mountTimer->setInterval(500);
    connect(m_mountTimer, &QTimer::timeout, this, &MediaChangeNotify::checkPendingMounts);
}

MediaChangeNotify::~MediaChangeNotify() {
    unregisterNotify();
}

bool MediaChangeNotify::registerNotify() {
    unregisterNotify();
    m_udev = udev_new();
    if (m_udev)
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "block", nullptr) < 0 ||
        udev_monitor_enable_receiving(m_monitor) < 0) {
        m_error = QStringLiteral("udev refused the block-device monitor");
        unregisterNotify();
        return false;
    }
    m_error.clear();
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MediaChangeNotify::readMonitor);
    return true;
}

void MediaChangeNotify::unregisterNotify() {
    delete m_notifier;
    m_notifier = nullptr;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
    if (m_udev)
        udev_unref(m_udev);
    m_udev = nullptr;
}

void MediaChangeNotify::readMonitor() {
    while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
        QHash<QByteArray, QByteArray> properties;
        for (udev_list_entry* e = udev_device_get_properties_list_entry(device); e;
             e = udev_list_entry_get_next(e))
            properties.insert(udev_list_entry_get_name(e), udev_list_entry_get_value(e));
        const char* action = udev_device_get_action(device);
        const char* node = udev_device_get_devnode(device);
        if (action && node)
            deviceEvent(QString::fromLatin1(action), QString::fromLocal8Bit(node), properties);
        udev_device_unref(device);
    }
}

void MediaChangeNotify::deviceEvent(const QString& action, const QString& devNode,
                                    const QHash<QByteArray, QByteArray>& properties) {
    if (properties.value("ID_CDROM") == "1") {
        // A drive reports its disc coming and going as a change with DISK_MEDIA_CHANGE.
        if (action == QLatin1String("change") && properties.value("DISK_MEDIA_CHANGE") == "1")
            notify(properties.value("ID_CDROM_MEDIA") == "1" ? Kind::Inserted : Kind::Removed,
                   devNode);
        return;
    }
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
        m_pendingMounts.insert(devNode, QDateTime::currentMSecsSinceEpoch() + mountWaitMs);
        checkPendingMounts();
        if (!m_pendingMounts.isEmpty())
            m_mountTimer->start();
    }
}

void MediaChangeNotify::checkPendingMounts() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto it = m_pendingMounts.begin(); it != m_pendingMounts.end();) {
        const QString root = mountPointOf(it.key());
        if (!root.isEmpty()) {
            if (holdsVideoTs(root)) {
                m_dvdVolumes.insert(it.key(), root);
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
