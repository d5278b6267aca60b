/*
 * Opens and configures the remote-control serial port from a ComSettings value and passes on the
 * bytes it receives. The settings' text values for parity and stop bits are turned into
 * QSerialPort enums here. open() creates a fresh QSerialPort, configures it and hooks up its
 * readyRead signal. close() and the destructor release it. A failed open leaves no port object
 * behind and stores the reason for errorString().
 */
#include "ui/ComPort.h"

#include "platform/Paths.h"

#include <QSerialPort>

namespace ui {

namespace {

// Matches after trimming and lowering case, so "Odd" and " odd " both give OddParity. "None", an
// empty value and any unknown text all give NoParity.
QSerialPort::Parity parityOf(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("odd"))
        return QSerialPort::OddParity;
    if (t == QLatin1String("even"))
        return QSerialPort::EvenParity;
    if (t == QLatin1String("mark"))
        return QSerialPort::MarkParity;
    if (t == QLatin1String("space"))
        return QSerialPort::SpaceParity;
    return QSerialPort::NoParity;
}

// Stop bits are digits, so no case folding is needed. Any value other than "2" or "1.5" gives
// OneStop.
QSerialPort::StopBits stopBitsOf(const QString& text) {
    const QString t = text.trimmed();
    if (t == QLatin1String("2"))
        return QSerialPort::TwoStop;
    if (t == QLatin1String("1.5"))
        return QSerialPort::OneAndHalfStop;
    return QSerialPort::OneStop;
}

} // namespace

bool operator==(const ComSettings& a, const ComSettings& b) {
    return a.port == b.port && a.baudRate == b.baudRate && a.dataBits == b.dataBits &&
           a.parity == b.parity && a.stopBits == b.stopBits && a.hardwareFlow == b.hardwareFlow &&
           a.softwareFlow == b.softwareFlow;
}

ComPort::ComPort(QObject* parent) : QObject(parent) {}

ComPort::~ComPort() {
    close();
}

QString ComPort::deviceName() const {
    return platform::serialDevice(m_settings.port);
}

// Calling open() again on an open port succeeds without touching it. A port object left over from
// a failed or closed state is replaced by a new one.
bool ComPort::open() {
    if (isOpen())
        return true;
    delete m_port;
    m_port = new QSerialPort(this);
    m_port->setPortName(deviceName());
    if (!m_port->open(QIODevice::ReadWrite)) {
        m_error = m_port->errorString();
        delete m_port;
        m_port = nullptr;
        return false;
    }
    // The && chain stops at the first setter that fails, so errorString() reports that setter's
    // failure.
    const bool configured =
        m_port->setBaudRate(m_settings.baudRate) &&
        m_port->setDataBits(static_cast<QSerialPort::DataBits>(m_settings.dataBits)) &&
        m_port->setParity(parityOf(m_settings.parity)) &&
        m_port->setStopBits(stopBitsOf(m_settings.stopBits)) &&
        m_port->setFlowControl(m_settings.hardwareFlow   ? QSerialPort::HardwareControl
                               : m_settings.softwareFlow ? QSerialPort::SoftwareControl
                                                         : QSerialPort::NoFlowControl);
    if (!configured) {
        m_error = m_port->errorString();
        m_port->close();
        delete m_port;
        m_port = nullptr;
        return false;
    }
    if (m_settings.hardwareFlow)
        m_port->setDataTerminalReady(false);
    // Each readyRead drains everything buffered. An empty read emits nothing.
    connect(m_port, &QSerialPort::readyRead, this, [this] {
        const QByteArray bytes = m_port->readAll();
        if (!bytes.isEmpty())
            emit dataReceived(bytes);
    });
    m_error.clear();
    return true;
}

bool ComPort::close() {
    if (!m_port)
        return false;
    m_port->close();
    // Deletion is deferred to the event loop. Nulling the pointer makes isOpen() false at once and
    // makes a second close() return false.
    m_port->deleteLater();
    m_port = nullptr;
    return true;
}

bool ComPort::clearBuffers() {
    return m_port && m_port->clear(QSerialPort::AllDirections);
}

bool ComPort::isOpen() const {
    return m_port && m_port->isOpen();
}

} // namespace ui
