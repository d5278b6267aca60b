#pragma once
// The frame grabber window: shows the last captured frame.
#include <QWidget>

class QLabel;
class QPushButton;

class TGrab1 : public QWidget {
    Q_OBJECT
public:
    explicit TGrab1(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;        // 313 x 225
    QPushButton* Button1 = nullptr;  // "open file", hidden
    QPushButton* Button2 = nullptr;  // "capture"
    QPushButton* Button3 = nullptr;  // "Save"
};

extern TGrab1* Grab1;
