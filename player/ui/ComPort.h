#pragma once
// The remote-control serial port. Port names of the settings ("COM2") map to devices
// (/dev/ttyS1); received bytes arrive on the GUI thread through dataReceived().
#include <QObject>
#include <QString>

class QSerialPort;

namespace ui {

struct ComSettings {
    QString port = QStringLiteral("COM2");
    int baudRate = 1200;
    int dataBits = 8;
    QString parity = QStringLiteral("None"); // "None", "Odd", "Even", "Mark", "Space"
    QString stopBits = QStringLiteral("1");  // "1", "1.5", "2"
    bool hardwareFlow = true;                // CTS/RTS handshake; DTR held off
    bool softwareFlow = false;               // XON/XOFF; only when hardwareFlow is off
};

bool operator==(const ComSettings& a, const ComSettings& b);

class ComPort : public QObject {
    Q_OBJECT
public:
    explicit ComPort(QObject* parent = nullptr);
    ~ComPort() override;

    void setSettings(const ComSettings& settings) { m_settings = settings; }
    const ComSettings& settings() const { return m_settings; }
    QString deviceName() const; // the device the port name maps to

    bool open();  // false (with errorString()) when the device cannot be opened or configured
    bool close(); // false when the port was not open
    bool isOpen() const;
    // Drops what waits in the receive and transmit buffers; false when the port is closed.
    bool clearBuffers();
    QString errorString() const { return m_error; }

signals:
    void dataReceived(const QByteArray& bytes);

private:
    ComSettings m_settings;
    QSerialPort* m_port = nullptr;
    QString m_error;
};

} // namespace ui
