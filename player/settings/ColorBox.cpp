/*
 * Fills a combo box with sixteen named colours, each item holding its colour value as item data
 * beside a swatch icon. setSelected finds a colour by that data and appends an item for any colour
 * not yet listed, so selected() later returns exactly the colour it was given.
 */
#include "ColorBox.h"

#include <QPixmap>

namespace {

struct NamedColour {
    const char* name;
    TColor value;
};

constexpr NamedColour kStandardColours[] = {
    {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080},  {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},     {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
};

} // namespace

ColorBox::ColorBox(QWidget* parent) : QComboBox(parent) {
    for (const NamedColour& c : kStandardColours)
        addColour(c.value, QString::fromLatin1(c.name));
    setCurrentIndex(0);
    // activated is raised only by the user's choice and not by setCurrentIndex, so setSelected
    // emits nothing.
    connect(this, &QComboBox::activated, this, [this] { emit colorChanged(selected()); });
}

TColor ColorBox::selected() const {
    return currentIndex() < 0 ? clBlack : TColor(currentData().toInt());
}

void ColorBox::setSelected(TColor colour) {
    int index = findData(int(colour));
    if (index < 0) {
        // A negative colour is named "System n" from its low byte; any other is named by its
        // colour's "#rrggbb" form.
        const QString name = colour < 0 ? QStringLiteral("System %1").arg(colour & 0xFF)
                                        : colorFromColorRef(colour).name();
        index = addColour(colour, name);
    }
    setCurrentIndex(index);
}

int ColorBox::addColour(TColor colour, const QString& name) {
    QPixmap swatch(16, 12);
    swatch.fill(colorFromColorRef(colour));
    addItem(QIcon(swatch), name, int(colour));
    return count() - 1;
}
