#include "PlaylistMain.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QListWidget>
#include <QVBoxLayout>

TPlayList1* PlayList1 = nullptr;

TPlayList1::TPlayList1(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("PlayList"));
    resize(420, 360);
    lstPlayList = new QListWidget(this);
    ChkLoop = new QCheckBox(QStringLiteral("Play loop"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lstPlayList);
    layout->addWidget(ChkLoop);
    connect(lstPlayList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (OnOpenFile)
            OnOpenFile(item->data(Qt::UserRole).toString());
    });
}

void TPlayList1::AddFile(const QString& path) {
    auto* item = new QListWidgetItem(QFileInfo(path).fileName(), lstPlayList);
    item->setData(Qt::UserRole, path);
}

int TPlayList1::FocusedIndex() const {
    return lstPlayList->currentRow();
}

void TPlayList1::SetFocusedIndex(int index) {
    lstPlayList->setCurrentRow(index);
}

bool TPlayList1::PlayNextFile(bool wrap) {
    const int count = lstPlayList->count();
    if (count == 0)
        return false;
    int row = FocusedIndex() + 1;
    if (row >= count) {
        if (!wrap)
            return false;
        row = 0;
    }
    SetFocusedIndex(row);
    if (OnOpenFile)
        OnOpenFile(lstPlayList->item(row)->data(Qt::UserRole).toString());
    return true;
}
