// The infra-red remote control on the serial port: each packet becomes a code text, a learnt
// code runs its command's key through FormKeyDown, and held keys are swallowed by a lock-out.
#include "MainForm.h"
#include "OptionForm.h"
#include "ShellGlobals.h"
#include "fcUtil.h"
#include "fcVideoOption.h"
#include "platform/ShowMessage.h"
#include "ui/ComPort.h"
#include "ui/PacketFramer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <chrono>

namespace {

// Receives infra-red remote packets from the serial port, turns each into a code text and runs the
// key learnt for that code through FormKeyDown; it also handles teaching codes in the options
// dialog. cpDataPacket first lets RemoteLock decide, from the current time and the delay set in
// the options, whether the packet counts. It then either shows the code for learning or looks it
// up in the key-command table. Learning runs as btnLearnClick, then a packet, then a take button
// that copies LastRemoteCode into its box; hiding the dialog ends learning. The port is opened by
// ApplyRemoteSettings, or with the receiver's fixed settings by applyRealMagicSettings.
qint64 monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Showing the options dialog and hiding it, as far as learning and the port are concerned.
class OptionsDialogWatch : public QObject {
public:
    // The two callbacks run on the watched object's show and hide events.
    OptionsDialogWatch(QObject* parent, std::function<void()> shown, std::function<void()> hidden)
        : QObject(parent), m_shown(std::move(shown)), m_hidden(std::move(hidden)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            m_shown();
        else if (event->type() == QEvent::Hide)
            m_hidden();
        // Returning false lets the dialog still receive every event.
        return false;
    }

private:
    std::function<void()> m_shown;
    std::function<void()> m_hidden;
};

} // namespace

void TfrmMain::cpDataPacket(const QByteArray& packet) {
    WriteLog(QStringLiteral("DataPacket (enter)"));
    // RemoteClock, when set, replaces the steady millisecond clock. 750 is the delay used when
    // there is no options dialog.
    const qint64 now = RemoteClock ? RemoteClock() : monotonicMs();
    const int delay = frmOptions ? frmOptions->speComDelay->value() : 750;
    // While the lock is on, buffered bytes are thrown away before the lock decides on this packet.
    if (RemoteLock.locked) {
        cpMain->clearBuffers();
        WriteLog(QStringLiteral("ClearBuffer"));
    }
    if (!RemoteLock.packetArrives(now, delay))
        return;

    LastRemoteCode = HexOfText(HexOfBytes(packet));
    if (frmOptions)
        frmOptions->lblComMessage->setText(LastRemoteCode);
    WriteLog(LastRemoteCode);
    // In learning mode the code is only shown and kept for a take button, and no command runs.
    if (LearningRemoteKey || !frmOptions)
        return;

    int key = 0;
    for (const TfrmOptions::TKeyCommand& command : TfrmOptions::KeyCommands) {
        const QString learnt = (frmOptions->*command.remoteEdit)->text();
        // Empty boxes never match, so a command with no learnt code cannot fire on any packet.
        if (learnt.isEmpty() || learnt != LastRemoteCode)
            continue;
        if (command.keyEdit != &TfrmOptions::edtKeyExit) {
            key = KeyTextToCode((frmOptions->*command.keyEdit)->text()); // a later match wins
            continue;
        }
        if (tiMain->isVisible())
            key = 0; // hidden: the Exit key only brings the player back
        RemoteExit();
    }
    if (key == 0)
        return;
    // The learnt key is replayed as a key press with empty modifiers, so a remote code does what
    // its keyboard key does.
    FormKeyDown(key, {});
    if (tiMain->isVisible())
        tiMainClick();
}

void TfrmMain::RemoteExit() {
    // If the tray icon shows, the window is restored instead of exiting. With PreventRemoteExit
    // set, the player is only minimised.
    if (tiMain->isVisible())
        tiMainClick();
    else if (fcVideoOption && fcVideoOption->PreventRemoteExit)
        btnMinClick();
    else
        ExitRequested = true; // the next media-timer tick ends the program
}

void TfrmMain::btnLearnClick() {
    // Enabling the panel makes the take buttons usable until one is pressed or the dialog hides.
    LearningRemoteKey = true;
    frmOptions->pnlRemote1->setEnabled(true);
}

void TfrmMain::GetRemoteString(QLineEdit* box) {
    box->setText(LastRemoteCode);
    LearningRemoteKey = false;
    frmOptions->pnlRemote1->setEnabled(false);
}

void TfrmMain::connectRemoteLearning() {
    connect(frmOptions->btnLearn, &QPushButton::clicked, this, &TfrmMain::btnLearnClick);
    // Each remote-code box carries the button that takes the last code; it is usable only
    // while the panel is, that is while learning.
    const QIcon take = style()->standardIcon(QStyle::SP_ArrowLeft);
    for (const TfrmOptions::TKeyCommand& command : TfrmOptions::KeyCommands) {
        QLineEdit* box = frmOptions->*command.remoteEdit;
        // The take button sits at the end of the line edit and is named after it, with Take
        // appended to the box's name.
        QAction* button = box->addAction(take, QLineEdit::TrailingPosition);
        button->setObjectName(box->objectName() + QStringLiteral("Take"));
        button->setToolTip(QStringLiteral("Take the last code"));
        connect(button, &QAction::triggered, this, [this, box] { GetRemoteString(box); });
    }
    // The watcher is parented to the dialog. Showing clears the last code, so an old packet cannot
    // be taken, and reapplies the receiver settings.
    frmOptions->installEventFilter(new OptionsDialogWatch(
        frmOptions,
        [this] {
            LastRemoteCode.clear();
            applyRealMagicSettings();
        },
        [] { LearningRemoteKey = false; }));
}

// The fixed settings of the RealMagic receiver, applied each time the dialog is shown.
void TfrmMain::applyRealMagicSettings() {
    TfrmOptions& f = *frmOptions;
    const bool realMagic = f.chbRealMagic->isChecked();
    // With the receiver ticked, the port fields are locked to its fixed values. Unticked, they
    // become editable again and nothing else changes.
    for (QWidget* w : {static_cast<QWidget*>(f.cmbComBaud), static_cast<QWidget*>(f.cmbComData),
                       static_cast<QWidget*>(f.cmbComStop), static_cast<QWidget*>(f.cmbComParity),
                       static_cast<QWidget*>(f.rgrComFlow)})
        w->setEnabled(!realMagic);
    if (!realMagic)
        return;
    // The port is closed before its settings change and reopened so they take effect. The dialog
    // fields are set to match what is written to the port.
    cpMain->close();
    ui::ComSettings s = f.comSettings();
    s.baudRate = 1200;
    s.dataBits = 8;
    s.parity = QStringLiteral("None");
    s.stopBits = QStringLiteral("1");
    s.hardwareFlow = true;
    f.cmbComBaud->setCurrentText(QStringLiteral("1200"));
    f.cmbComData->setCurrentText(QStringLiteral("8"));
    f.cmbComParity->setCurrentText(QStringLiteral("None"));
    f.cmbComStop->setCurrentText(QStringLiteral("1"));
    f.rgrComFlowItems[1]->setChecked(true);
    f.speComSize->setValue(3);
    cpMain->setSettings(s);
    if (!cpMain->open()) {
        platform::ShowMessage(QStringLiteral("Can not open COM port"));
        return;
    }
    // Here opening only tests the settings: without remote control ticked, the port does not stay
    // open.
    if (!f.chbRemoteControl->isChecked())
        cpMain->close();
}

void TfrmMain::ApplyRemoteSettings() {
    if (m_closing || !frmOptions)
        return;
    const ui::ComSettings wanted = frmOptions->comSettings();
    const ui::ComSettings& now = cpMain->settings();
    // The settings are compared by value, and only a change or a closed port causes a reopen.
    const bool changed = !(wanted == now);
    const bool active = frmOptions->chbRemoteControl->isChecked();
    if (!active) {
        cpMain->close();
        return;
    }
    if (!changed && cpMain->isOpen())
        return;
    cpMain->close();
    cpMain->setSettings(wanted);
    if (!cpMain->open()) {
        qCWarning(lcShell) << "remote port" << cpMain->deviceName() << cpMain->errorString();
        platform::ShowMessage(QStringLiteral("Can not open COM port"));
    }
}
