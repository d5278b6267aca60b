#include "CDPlay.h"

#include <QLabel>
#include <QVBoxLayout>

TCDPlay* CDPlay = nullptr;

TCDPlay::TCDPlay(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Tuvo_Soft CD Player"));
    setFixedSize(361, 213);
    auto* layout = new QVBoxLayout(this);
    VrLabel2 = new QLabel(QString(17, QLatin1Char(' ')) + QStringLiteral("Tuvo_CD Player"), this);
    VrLabel1 = new QLabel(QStringLiteral("STOPPED"), this);
    VrLabel1->setStyleSheet(QStringLiteral("color: lime; background: black; padding: 4px;"));
    layout->addWidget(VrLabel2);
    layout->addWidget(VrLabel1);
    layout->addStretch();
}
