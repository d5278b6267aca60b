// Hiding to and restoring from the notification area, and the ways out of the program.
#include "MainForm.h"
#include "MprisService.h"
#include "ui/InputRemote.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QWindowStateChangeEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <utility>

#include "OptionForm.h"
#include "ShellGlobals.h"
#include "VideoForm.h"
#include "platform/ShowMessage.h"
#include "platform/SingleInstance.h"
#include "fcUtil.h"
#include "ui/ComPort.h"

void TfrmMain::btnMinClick() {
    btnMin->setDown(false);
    if (frmVideo) {
        frmVideo->SetWindowMode(0); // leaves full screen
        frmVideo->hide();
    }
    hideToTray(false);
}

void TfrmMain::hideToTray(bool fromSystem) {
    if (!(TrayAvailable && TrayAvailable())) {
        // Without a notification area a hidden window could never be brought back: the
        // task bar keeps it instead.
        if (!fromSystem)
            showMinimized();
        return;
    }
    if (fromSystem && !abfTrayIcon1) {
        abfTrayIcon1 = new QSystemTrayIcon(ui::applicationIcon(), this);
        connect(abfTrayIcon1, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason != QSystemTrayIcon::DoubleClick)
                        return;
                    setVisible(!isVisible());
                });
        abfTrayIcon1->show();
    }
    if (tiMain->isVisible())
        return;
    hide();
    tiMain->show();
}

void TfrmMain::tiMainClick() {
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    if (tiMain->isVisible()) {
        show();
        raise();
        activateWindow();
        tiMain->hide();
    }
    if (frmVideo && frmVideo->FPlayState != psStop && frmVideo->FPlayState != psClose &&
        frmVideo->FHasVideo) {
        frmVideo->show();
        frmVideo->RestorePrevWindowMode();
    }
}

void TfrmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const bool tray = TrayAvailable && TrayAvailable();
    if (!(windowState() & Qt::WindowMinimized)) {
        // Back from the task bar: the video window the minimise button hid comes back too,
        // as a click on the tray icon would bring it.
        if (!tray && (static_cast<QWindowStateChangeEvent*>(event)->oldState() &
                      Qt::WindowMinimized))
            tiMainClick();
        return;
    }
    if (!tray)
        return; // stays minimised on the task bar
    // Minimised by the window system: hide to the notification area, video window untouched.
    // Deferred so the state change finishes before the window is hidden.
    QTimer::singleShot(0, this, [this] {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        hideToTray(true);
    });
}

void TfrmMain::btnExitClick() {
    if (frmVideo) {
        frmVideo->Close();
        frmVideo->DisconnectGraphs();
        frmVideo->Close();
    }
    RequestExit();
}

void TfrmMain::Exit2Click() {
    if (frmVideo) {
        frmVideo->Close();
        frmVideo->DisconnectGraphs();
    }
    RequestExit();
}

void TfrmMain::RequestExit() {
    FormClose();
    // exit(), not quit(): quit() first asks every window to close, and the video window, which
    // only hides when asked, would cancel the whole request. Outside the main loop (start-up,
    // tests) the caller ends the program itself.
    if (MainLoopRunning)
        QCoreApplication::exit(0);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    event->accept();
    RequestExit();
}

void TfrmMain::FormClose() {
    if (m_closing)
        return;
    m_closing = true;
    if (m_instance)
        m_instance->release();
    MediaTimer->stop();
    // The bus name and the remotes' devices are given back at once, not at destruction.
    delete MprisService1;
    MprisService1 = nullptr;
    delete InputRemote1;
    InputRemote1 = nullptr;
    if (frmOptions && frmOptions->chbRemoteControl->isChecked() && !cpMain->close())
        platform::ShowMessage(QStringLiteral("Can not Close COM port"));
    if (frmVideo) {
        // The medium stops before anything is written, with this window no longer listening;
        // the video window itself is freed with this one.
        frmVideo->DetachEvents();
        frmVideo->Close();
        frmVideo->DisconnectGraphs();
        frmVideo->hide();
    }
    SaveSettingsNow();
}

// Every window and control still exists here; the destructors that follow write nothing.
// The window record goes first, then the settings file (whose save reads the framer's
// packet size).
void TfrmMain::SaveSettingsNow() {
    saveFormStorage();
    if (frmOptions)
        frmOptions->SaveSettingsNow();
}

void TfrmMain::reportSettingsSaveFailure(const QString& error) {
    WriteLog(QStringLiteral("Settings not saved: %1").arg(error));
    qCWarning(lcShell).noquote() << "settings not saved:" << error;
    if (std::exchange(m_saveFailureShown, true))
        return;
    platform::ShowMessage(QStringLiteral("The settings could not be saved.\n%1").arg(error));
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restoreFormStorage();
}

