// The skin's built-in pictures and the program icon.
#include "SkinControls.h"
#include "SkinGeometry.h"
#include "SkinPaint.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

namespace ui {

namespace {

// The area is covered with a three-stop vertical gradient before the grain is added.
void drawBrushedMetal(QPainter& p, const QRect& area) {
    QLinearGradient shade(area.topLeft(), area.bottomLeft());
    shade.setColorAt(0, QColor(0x3d, 0x41, 0x47));
    shade.setColorAt(0.45, QColor(0x2c, 0x2f, 0x34));
    shade.setColorAt(1, QColor(0x1d, 0x1f, 0x23));
    p.fillRect(area, shade);
    // Fixed seed: the same grain on every start.
    QRandomGenerator grain(0x5eed);
    // One streak per 90 square pixels, so a 360×90 area gets 360 streaks. Each streak starts at a
    // random point inside the area and runs 30 to 189 pixels to the right, so it may extend past
    // the area's right edge. About half are white with alpha 4–11 and the rest black with alpha
    // 6–17.
    for (int i = 0; i < area.width() * area.height() / 90; ++i) {
        const int y = area.top() + grain.bounded(area.height());
        const int x = area.left() + grain.bounded(area.width());
        const int length = 30 + grain.bounded(160);
        const bool light = grain.bounded(2) == 0;
        p.setPen(light ? QColor(255, 255, 255, 4 + grain.bounded(8))
                       : QColor(0, 0, 0, 6 + grain.bounded(12)));
        p.drawLine(x, y, x + length, y);
    }
}

// A dark copy is drawn one pixel higher first, and the coloured text then covers all of it except
// a dark line above the letters.
void drawEngraved(QPainter& p, const QRectF& box, Qt::Alignment align, const QString& text,
                  const QFont& font, const QColor& color) {
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, 170));
    p.drawText(box.translated(0, -1), int(align), text);
    p.setPen(color);
    p.drawText(box, int(align), text);
}

// The inset reaches 1.5 pixels beyond the cell on each side, so the button drawn in the cell sits
// inside a recess with a visible margin.
void drawSocket(QPainter& p, const QRect& cell) {
    paint::drawInset(p, QRectF(cell).adjusted(-1.5, -1.5, 1.5, 1.5), 5, QColor(0x1d, 0x20, 0x24));
}

void drawRowSockets(QPainter& p, const skin::CellRow& row) {
    for (int i = 0; i < row.count; ++i)
        drawSocket(p, row.cell(i));
}

// The inset is 4 pixels larger than the glass on each side. The glass then covers the inset's
// floor with its own gradient, plus a reflection over its top 45% that fades from faint white to
// clear.
void drawDisplay(QPainter& p) {
    const QRectF glass = skin::Display;
    paint::drawInset(p, glass.adjusted(-4, -4, 4, 4), 9, QColor(0x0e, 0x10, 0x12));
    QLinearGradient g(glass.topLeft(), glass.bottomLeft());
    g.setColorAt(0, QColor(0x04, 0x12, 0x0f));
    g.setColorAt(1, QColor(0x0a, 0x20, 0x1a));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(glass, 5, 5);
    // Reflection on the upper part of the glass.
    QLinearGradient gloss(glass.topLeft(),
                          QPointF(glass.left(), glass.top() + glass.height() * 0.45));
    gloss.setColorAt(0, QColor(255, 255, 255, 22));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(gloss);
    p.drawRoundedRect(
        QRectF(glass.left() + 1, glass.top() + 1, glass.width() - 2, glass.height() * 0.45), 4, 4);
    QColor rule = paint::lit();
    rule.setAlpha(40);
    p.setPen(QPen(rule, 1));
    // A 1-pixel line at a half-pixel y covers exactly one pixel row under the antialiasing turned
    // on earlier in drawPanelFace, instead of blurring across two rows.
    p.drawLine(QPointF(glass.left() + 10, glass.top() + 26.5),
               QPointF(glass.right() - 10, glass.top() + 26.5));
}

// Paints the static panel back to front: metal, frame, engraved lettering, power light, display,
// wells, button sockets and grille. The expanded panel also gets the seam and extension plate.
// Antialiasing is switched on before the light and stays on for everything after, because the
// painter state is not saved or restored here.
void drawPanelFace(QPainter& p, const QSize& size, bool expanded) {
    const QRect all(QPoint(0, 0), size);
    drawBrushedMetal(p, all);

    // Frame of the body: dark outline, lit upper and left edges, shaded lower edge.
    p.setPen(QColor(0x08, 0x09, 0x0a));
    // Shrinking by one keeps the 1-pixel outline inside the pixmap, since a QRect outline drawn
    // with a pen spans width+1 by height+1 pixels.
    p.drawRect(all.adjusted(0, 0, -1, -1));
    p.setPen(QColor(255, 255, 255, 70));
    p.drawLine(1, 1, size.width() - 2, 1);
    p.setPen(QColor(255, 255, 255, 30));
    p.drawLine(1, 1, 1, size.height() - 2);
    p.setPen(QColor(0, 0, 0, 140));
    p.drawLine(1, size.height() - 2, size.width() - 2, size.height() - 2);
    p.drawLine(size.width() - 2, 1, size.width() - 2, size.height() - 2);

    // Brand.
    QFont brand = paint::font(15, true);
    brand.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    drawEngraved(p, QRectF(16, 5, 90, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TUVO"),
                 brand, QColor(0xd8, 0xdc, 0xe2));
    QFont dvd = paint::font(15, false);
    dvd.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    drawEngraved(p, QRectF(72, 5, 60, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("DVD"),
                 dvd, paint::lit());
    QFont small = paint::font(8, true);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    drawEngraved(p, QRectF(122, 6, 220, 20), Qt::AlignLeft | Qt::AlignVCenter,
                 QStringLiteral("DIGITAL VIDEO PLAYER"), small, QColor(0x8a, 0x90, 0x98));

    // Power indicator beside the window keys.
    const QPointF led(skin::WindowButtons.x - 7, skin::WindowButtons.y + 8.5);
    QRadialGradient halo(led, 6);
    halo.setColorAt(0, QColor(0x5e, 0xf2, 0xc8, 150));
    halo.setColorAt(1, QColor(0x5e, 0xf2, 0xc8, 0));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(led, 6, 6);
    p.setBrush(paint::lit().lighter(120));
    p.drawEllipse(led, 2, 2);

    drawDisplay(p);
    paint::drawInset(p, skin::SeekWell, 9, QColor(0x0c, 0x0e, 0x10));
    paint::drawInset(p, skin::VolumeWell, 5, QColor(0x0c, 0x0e, 0x10));

    drawRowSockets(p, skin::TransportRow);
    drawRowSockets(p, skin::VolumeButtons);
    for (const skin::CellRow& row : skin::FunctionGrid)
        drawRowSockets(p, row);
    // The expand button's socket appears only on the compact panel.
    if (!expanded)
        drawSocket(p, skin::ExpandButton);

    // Grille.
    for (int y = skin::Grille.top() + 3; y < skin::Grille.bottom(); y += 5) {
        const int shift = ((y - skin::Grille.top()) / 5) % 2 ? 2 : 0;
        for (int x = skin::Grille.left() + 3 + shift; x < skin::Grille.right(); x += 5) {
            p.setBrush(QColor(255, 255, 255, 26));
            p.drawEllipse(QPointF(x, y + 0.8), 1.4, 1.4);
            p.setBrush(QColor(0, 0, 0, 190));
            p.drawEllipse(QPointF(x, y), 1.4, 1.4);
        }
    }

    // The seam follows the compact panel's last row: a dark line, with a light line just below it.
    if (expanded) {
        const int seam = skin::CompactSize.height() - 1;
        p.setPen(QColor(0, 0, 0, 170));
        p.drawLine(8, seam, size.width() - 9, seam);
        p.setPen(QColor(255, 255, 255, 36));
        p.drawLine(8, seam + 1, size.width() - 9, seam + 1);
        paint::drawInset(p, skin::ExtensionPlate, 6, QColor(0x1a, 0x1c, 0x20));
    }
}

QPixmap renderPanel(bool expanded) {
    const QSize size = expanded ? skin::ExpandedSize : skin::CompactSize;
    QPixmap pixmap(size);
    pixmap.fill(paint::body());
    QPainter p(&pixmap);
    drawPanelFace(p, size, expanded);
    return pixmap;
}

// Drawn on a 64-unit design grid scaled by s = side/64, so a 16-pixel icon uses s = 0.25. Pen
// widths never go below one pixel. The transparent fill keeps the corners outside the rounded
// plate see-through.
QPixmap renderIcon(int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, side, side);
    const qreal s = side / 64.0;

    QLinearGradient plate(r.topLeft(), r.bottomLeft());
    plate.setColorAt(0, QColor(0x4a, 0x4f, 0x56));
    plate.setColorAt(1, QColor(0x1c, 0x1e, 0x22));
    p.setPen(QPen(QColor(0x08, 0x09, 0x0a), std::max(1.0, s)));
    p.setBrush(plate);
    p.drawRoundedRect(r.adjusted(s, s, -s, -s), 12 * s, 12 * s);

    // A disc with a faint sheen.
    const QPointF c(32 * s, 32 * s);
    QConicalGradient sheen(c, 30);
    sheen.setColorAt(0, QColor(0xcf, 0xd6, 0xde));
    sheen.setColorAt(0.25, QColor(0x8e, 0x97, 0xa3));
    sheen.setColorAt(0.5, QColor(0xe4, 0xea, 0xf0));
    sheen.setColorAt(0.75, QColor(0x8a, 0xa8, 0xa2));
    sheen.setColorAt(1, QColor(0xcf, 0xd6, 0xde));
    QPainterPath disc;
    // With the odd-even rule the small circle becomes the disc's centre hole.
    disc.setFillRule(Qt::OddEvenFill);
    disc.addEllipse(c, 24 * s, 24 * s);
    disc.addEllipse(c, 5 * s, 5 * s);
    p.setPen(QPen(QColor(0x20, 0x22, 0x26), std::max(1.0, s)));
    p.setBrush(sheen);
    p.drawPath(disc);

    // The play key over the disc.
    const QPointF tri[3] = {QPointF(26 * s, 20 * s), QPointF(26 * s, 44 * s),
                            QPointF(47 * s, 32 * s)};
    p.setPen(QPen(QColor(0x06, 0x2a, 0x20), std::max(1.0, 1.5 * s), Qt::SolidLine, Qt::SquareCap,
                  Qt::RoundJoin));
    p.setBrush(paint::lit());
    p.drawPolygon(tri, 3);
    return pixmap;
}

} // namespace

// Names are lower-cased before lookup, so any capitalisation of a name shares one cache entry.
// Only the two panel names are known. Any other name returns a null pixmap that is not cached, so
// it is checked again on every call. Cached pixmaps stay for the life of the program.
QPixmap builtinSkinPicture(const QString& name) {
    static QHash<QString, QPixmap> cache;
    const QString key = name.toLower();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QPixmap picture;
    if (key == QLatin1String("interface_main.bmp"))
        picture = renderPanel(false);
    else if (key == QLatin1String("interface_sec.bmp"))
        picture = renderPanel(true);
    else
        return picture;
    cache.insert(key, picture);
    return picture;
}

// Built once on first use at seven sizes, so QIcon can pick the nearest size for each place it is
// shown; later calls return the same icon.
QIcon applicationIcon() {
    static const QIcon icon = [] {
        QIcon i;
        for (int side : {16, 24, 32, 48, 64, 128, 256})
            i.addPixmap(renderIcon(side));
        return i;
    }();
    return icon;
}

} // namespace ui
