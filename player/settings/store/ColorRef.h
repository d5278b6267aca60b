#pragma once
// Colours as the settings file and the option store keep them: a 32-bit value with red in
// the low byte, then green, then blue. Values with the top bit set (negative) are system
// colour references; they are kept as they are and never produced from a QColor.
#include <QColor>
#include <QString>
#include <cstdint>

using TColor = std::int32_t;

constexpr TColor clBlack = 0;
constexpr TColor clWhite = 0x00FFFFFF;

TColor colorToColorRef(const QColor& color);
// A system colour reference has no fixed value here and comes out black.
QColor colorFromColorRef(TColor value);

// Decimal text, also the unsigned form a 32-bit value may have been written in; anything
// else is black.
TColor parseColorRef(const QString& text);
