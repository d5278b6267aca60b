#pragma once
// The serial port's own settings dialog: every setting the remote-control port takes, with the
// ports this machine has. The caller applies what is confirmed.
#include "ui/ComPort.h"

#include <QDialog>

class QComboBox;
class QRadioButton;

namespace ui {

class ComSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit ComSetupDialog(const ComSettings& settings, QWidget* parent = nullptr);
    // What the boxes say now; baud rates that are no number keep the settings' rate.
    ComSettings settings() const;

    QComboBox* cmbPort = nullptr;
    QComboBox* cmbBaud = nullptr;
    QComboBox* cmbDataBits = nullptr;
    QComboBox* cmbParity = nullptr;
    QComboBox* cmbStopBits = nullptr;
    QRadioButton* rbFlowNone = nullptr;
    QRadioButton* rbFlowHardware = nullptr;
    QRadioButton* rbFlowSoftware = nullptr;

private:
    ComSettings m_original;
};

} // namespace ui
