#pragma once
// The media-change notifier: insertion and removal of media, from the kernel's block-device
// events through libudev. Optical drives report a disc going in or out of the drive; a
// removable drive counts once it is mounted and carries a VIDEO_TS folder, and leaves when it
// goes. Events are read on the GUI thread.
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

#include "UdevMonitor.h"

class QTimer;

namespace ui {

class MediaChangeNotify : public QObject {
    Q_OBJECT
public:
    explicit MediaChangeNotify(QObject* parent = nullptr);
    ~MediaChangeNotify() override;

    // Starts the monitor; false with errorString() when udev refuses it.
    bool registerNotify();
    void unregisterNotify();
    bool isRegistered() const { return m_monitor.isRunning(); }
    QString errorString() const { return m_error; }

    // One block-device event ("add", "remove", "change") with its udev properties; the monitor
    // hands each event it receives here, and tests inject their own.
    void deviceEvent(const QString& action, const QString& devNode,
                     const QHash<QByteArray, QByteArray>& properties);

    // Where a device node is mounted; empty while it is not. Tests replace it.
    std::function<QString(const QString& devNode)> mountPointOf;
    // How long a new removable drive is watched for its mount, in ms.
    int mountWaitMs = 30'000;

signals:
    void mediaInserted(const QString& path);
    void mediaRemoved(const QString& path);

private:
    enum class Kind { Inserted, Removed };
    void notify(Kind kind, const QString& path);
    void checkPendingMounts();

    UdevMonitor m_monitor; // block devices
    QString m_error;
    // The notification before this one: one that equals it is dropped.
    bool m_haveLast = false;
    Kind m_lastKind = Kind::Inserted;
    QString m_lastPath;
    QHash<QString, qint64> m_pendingMounts; // device node -> deadline (ms since epoch)
    QHash<QString, QString> m_dvdVolumes;   // device node -> mount point, for removal
    QTimer* m_mountTimer = nullptr;
};

// Opens the door of the optical drive at device (CD-ROM eject); false when it cannot.
bool OpenDriveDoor(const QString& device);

} // namespace ui
