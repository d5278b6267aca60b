#include "PlaylistMain.h"

TPlayList1* PlayList1 = nullptr;

TPlayList1::TPlayList1(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("PlayList"));
    resize(420, 360);
}
