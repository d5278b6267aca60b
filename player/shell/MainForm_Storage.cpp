// The main window's own record in the registry store: its placement and the open dialog's
// last folder. Restored at every showing, saved when the window closes or is destroyed.
#include "FormStorage.h"
#include "MainForm.h"

#include <QGuiApplication>
#include <QScreen>

void TfrmMain::restoreFormStorage() {
    if (!FormStorage1) {
        FormStorage1 = std::make_unique<FormStorage>(
            FormStorage::forRegistryKey(FormStorage::mainWindowRegistryKey()));
        FormStorage1->addProperty(
            QStringLiteral("odgOpen_InitialDir"), FormStorage::Kind::Text,
            [this] { return odgOpenInitialDir; },
            [this](const QString& v) { odgOpenInitialDir = v; });
        FormStorage1->getPlacement = [this] {
            FormPlacement p;
            p.showCmd = isVisible() ? 1 : 0;
            p.normalRect = QRect(pos(), size());
            if (const QScreen* s = screen())
                p.screenSize = s->size();
            p.pixelsPerInch = screen() ? qRound(screen()->logicalDotsPerInch()) : 96;
            return p;
        };
        FormStorage1->setPlacement = [this](const FormPlacement& p) {
            if (!p.normalRect.isValid())
                return;
            // A position saved on a larger screen must not put the panel out of reach.
            const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
            const QRect avail = s ? s->availableGeometry() : QRect();
            QPoint topLeft = p.normalRect.topLeft();
            if (avail.isValid() && !avail.intersects(QRect(topLeft, size())))
                topLeft = avail.center() - QPoint(width() / 2, height() / 2);
            move(topLeft);
        };
    }
    FormStorage1->restore();
}

void TfrmMain::saveFormStorage() {
    if (FormStorage1 && FormStorage1->restored() && !FormStorage1->save(m_closing))
        reportSettingsSaveFailure(FormStorage1->lastError());
}
