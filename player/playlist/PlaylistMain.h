#pragma once
// The playlist window. Created second at start-up and shown on demand.
#include <QWidget>

class TPlayList1 : public QWidget {
    Q_OBJECT
public:
    explicit TPlayList1(QWidget* parent = nullptr);
};

extern TPlayList1* PlayList1;
