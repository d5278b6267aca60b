#include "Grab.h"

#include <QLabel>
#include <QPushButton>

TGrab1* Grab1 = nullptr;

TGrab1::TGrab1(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Grabber"));
    setFixedSize(338, 312);
    Image1 = new QLabel(this);
    Image1->setGeometry(12, 12, 313, 225);
    Image1->setStyleSheet(QStringLiteral("background: black;"));
    Button1 = new QPushButton(QStringLiteral("open file"), this);
    Button1->setGeometry(12, 250, 90, 28);
    Button1->hide();
    Button2 = new QPushButton(QStringLiteral("capture"), this);
    Button2->setGeometry(124, 250, 90, 28);
    Button3 = new QPushButton(QStringLiteral("Save"), this);
    Button3->setGeometry(235, 250, 90, 28);
}
