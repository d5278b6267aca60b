// Hiding to and restoring from the notification area, and the ways out of the program.
#include "MainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QSystemTrayIcon>
#include <QTimer>

#include "OptionForm.h"
#include "ShellGlobals.h"
#include "VideoForm.h"
#include "platform/ShowMessage.h"
#include "platform/SingleInstance.h"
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
    if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized))
        return;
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
    QCoreApplication::quit();
}

void TfrmMain::Exit2Click() {
    if (frmVideo) {
        frmVideo->Close();
        frmVideo->DisconnectGraphs();
    }
    QCoreApplication::quit();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
    QCoreApplication::quit();
}

void TfrmMain::FormClose() {
    if (m_closing)
        return;
    m_closing = true;
    if (m_instance)
        m_instance->release();
    MediaTimer->stop();
    if (frmOptions && frmOptions->chbRemoteControl->isChecked() && !cpMain->close())
        platform::ShowMessage(QStringLiteral("Can not Close COM port"));
    saveFormStorage();
    if (frmVideo) {
        // The video window stops its medium when destroyed, after this window stops listening.
        frmVideo->OnPlayStateChange = {};
        frmVideo->OnWindowModeChange = {};
        frmVideo->OnVolumeChange = {};
        frmVideo->OnSubtitleChange = {};
        frmVideo->OnMediaOpened = {};
        frmVideo->OnBeforeLoadMedia = {};
        frmVideo->deleteLater();
        frmVideo = nullptr;
    }
    if (frmOptions) {
        frmOptions->deleteLater(); // its destruction stores the settings
        frmOptions = nullptr;
    }
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restoreFormStorage();
}

