#pragma once
// A colour box: a drop-down of the standard colours that also holds any other colour it is
// given, so a stored colour is shown and written back unchanged.
#include "settings/store/ColorRef.h"

#include <QComboBox>

class ColorBox : public QComboBox {
    Q_OBJECT
public:
    explicit ColorBox(QWidget* parent = nullptr);

    TColor selected() const; // black when nothing is selected
    void setSelected(TColor colour);

signals:
    void colorChanged(TColor colour); // user choices only

private:
    int addColour(TColor colour, const QString& name);
};
