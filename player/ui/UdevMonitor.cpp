/*
 * Wraps libudev's netlink monitor in a QObject. start() opens a udev context and a monitor
 * filtered to one subsystem; a QSocketNotifier on the monitor's descriptor then calls read() from
 * the event loop. read() drains every waiting device, copies its properties, action and node into
 * Qt types, releases the device and calls the handler. stop() releases everything; start() calls
 * it first and so does the destructor, so start() can be called again.
 */
#include "UdevMonitor.h"

#include <QSocketNotifier>
#include <libudev.h>

namespace ui {

UdevMonitor::UdevMonitor(const char* subsystem, Handler handler, QObject* parent)
    : QObject(parent), m_subsystem(subsystem), m_handler(std::move(handler)) {}

UdevMonitor::~UdevMonitor() {
    stop();
}

bool UdevMonitor::start() {
    stop();
    m_udev = udev_new();
    if (m_udev)
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    // A failure at any step unwinds through stop(), which releases whatever was created so far.
    if (!m_monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, m_subsystem.constData(),
                                                        nullptr) < 0 ||
        udev_monitor_enable_receiving(m_monitor) < 0) {
        stop();
        return false;
    }
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UdevMonitor::read);
    return true;
}

void UdevMonitor::stop() {
    delete m_notifier;
    m_notifier = nullptr;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
    if (m_udev)
        udev_unref(m_udev);
    m_udev = nullptr;
}

void UdevMonitor::read() {
    // Loops until receive returns null, because one notifier activation can cover several queued
    // events.
    while (m_monitor) {
        udev_device* device = udev_monitor_receive_device(m_monitor);
        if (!device)
            return;
        Properties properties;
        for (udev_list_entry* e = udev_device_get_properties_list_entry(device); e;
             e = udev_list_entry_get_next(e))
            properties.insert(udev_list_entry_get_name(e), udev_list_entry_get_value(e));
        const char* action = udev_device_get_action(device);
        const char* node = udev_device_get_devnode(device);
        const QString actionText = QString::fromLatin1(action ? action : "");
        const QString nodeText = node ? QString::fromLocal8Bit(node) : QString();
        udev_device_unref(device);
        // Events without an action or device node are dropped.
        if (action && node)
            m_handler(actionText, nodeText, properties);
    }
}

} // namespace ui
