#pragma once
// Drawing shared by the kit's controls and its built-in pictures; not part of the kit's API.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace ui {
enum class Glyph;

namespace paint {

QColor lit();   // lit display segments, display text and latched glyphs
QColor ghost(); // unlit display segments
QColor amber(); // markers and the top of the level bar
QColor glyph(); // glyphs of buttons that are up
QColor body();  // plain panel colour

QFont font(int pixelSize, bool bold);

void drawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& color);
void drawCaption(QPainter& p, const QString& text, const QRectF& box, const QColor& color);

// A recess in the panel: dark rim, shaded floor and a light lower lip.
void drawInset(QPainter& p, const QRectF& rect, qreal radius, const QColor& floor);

} // namespace paint
} // namespace ui
