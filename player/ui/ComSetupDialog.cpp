/*
 * Builds a modal form for editing serial-port ComSettings and reads the edited values back. The
 * constructor fills combo boxes and flow-control radio buttons from the given settings, and keeps
 * that value. settings() starts from the kept value and overwrites each field from the widgets, so
 * a field whose input is unusable keeps its earlier value. The widgets carry object names and
 * accessible names so they can be found by name.
 */
#include "ui/ComSetupDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>

namespace ui {

namespace {

// A current value that is missing from the list is appended, so an unusual saved value such as
// baud 250000 stays selected and comes back unchanged from settings().
QComboBox* choiceBox(const char* name, const QString& caption, const QStringList& items,
                     const QString& current, bool editable) {
    auto* box = new QComboBox;
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(caption);
    box->setEditable(editable);
    box->addItems(items);
    if (box->findText(current) < 0)
        box->addItem(current);
    box->setCurrentText(current);
    return box;
}

QRadioButton* flowButton(const char* name, const QString& caption) {
    auto* button = new QRadioButton(caption);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(caption);
    return button;
}

} // namespace

ComSetupDialog::ComSetupDialog(const ComSettings& settings, QWidget* parent)
    : QDialog(parent), m_original(settings) {
    setObjectName(QStringLiteral("ComSetupDialog"));
    setWindowTitle(QStringLiteral("Port settings"));
    setAccessibleName(windowTitle());

    // COM1 to COM4 are always offered. The system locations of detected ports follow, with
    // duplicates skipped.
    QStringList ports{QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                      QStringLiteral("COM4")};
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (!ports.contains(info.systemLocation()))
            ports.append(info.systemLocation());
    }
    // Port and baud rate are editable so that a custom device or rate can be typed in. The other
    // three boxes accept only listed values or the saved one.
    cmbPort = choiceBox("cmbPort", QStringLiteral("Port"), ports, settings.port, true);
    cmbBaud = choiceBox("cmbBaud", QStringLiteral("Baud rate"),
                        {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
                         "38400", "56000", "57600", "115200", "230400"},
                        QString::number(settings.baudRate), true);
    cmbDataBits = choiceBox("cmbDataBits", QStringLiteral("Data bits"), {"5", "6", "7", "8"},
                            QString::number(settings.dataBits), false);
    cmbParity = choiceBox("cmbParity", QStringLiteral("Parity"),
                          {"None", "Odd", "Even", "Mark", "Space"}, settings.parity, false);
    cmbStopBits = choiceBox("cmbStopBits", QStringLiteral("Stop bits"), {"1", "1.5", "2"},
                            settings.stopBits, false);

    auto* flow = new QGroupBox(QStringLiteral("Flow control"));
    auto* flowLayout = new QVBoxLayout(flow);
    rbFlowNone = flowButton("rbFlowNone", QStringLiteral("None"));
    rbFlowHardware = flowButton("rbFlowHardware", QStringLiteral("Hardware (RTS/CTS)"));
    rbFlowSoftware = flowButton("rbFlowSoftware", QStringLiteral("Software (XON/XOFF)"));
    for (QRadioButton* b : {rbFlowNone, rbFlowHardware, rbFlowSoftware})
        flowLayout->addWidget(b);
    (settings.hardwareFlow   ? rbFlowHardware
     : settings.softwareFlow ? rbFlowSoftware
                             : rbFlowNone)
        ->setChecked(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Port"), cmbPort);
    form->addRow(QStringLiteral("Baud rate"), cmbBaud);
    form->addRow(QStringLiteral("Data bits"), cmbDataBits);
    form->addRow(QStringLiteral("Parity"), cmbParity);
    form->addRow(QStringLiteral("Stop bits"), cmbStopBits);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(flow);
    layout->addWidget(buttons);
}

// Starting from the original settings lets a blank port or a bad baud rate fall back. For example,
// "abc" or "0" typed as the baud rate keeps the original 1200.
ComSettings ComSetupDialog::settings() const {
    ComSettings s = m_original;
    const QString port = cmbPort->currentText().trimmed();
    if (!port.isEmpty())
        s.port = port;
    bool number = false;
    const int baud = cmbBaud->currentText().trimmed().toInt(&number);
    if (number && baud > 0)
        s.baudRate = baud;
    // This box is not editable, so its text is a listed value or the saved one, and toInt() gets a
    // number.
    s.dataBits = cmbDataBits->currentText().toInt();
    s.parity = cmbParity->currentText();
    s.stopBits = cmbStopBits->currentText();
    // With "None" checked, both flags become false.
    s.hardwareFlow = rbFlowHardware->isChecked();
    s.softwareFlow = rbFlowSoftware->isChecked();
    return s;
}

} // namespace ui
