#pragma once
// The CD audio player window. Created third at start-up; shown when the user opens CD tracks.
#include <QWidget>

class QLabel;

class TCDPlay : public QWidget {
    Q_OBJECT
public:
    explicit TCDPlay(QWidget* parent = nullptr);

    QLabel* VrLabel1 = nullptr; // mode text
    QLabel* VrLabel2 = nullptr; // title
};

extern TCDPlay* CDPlay;
