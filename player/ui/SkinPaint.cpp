/*
 * Paints the skin's shared look with QPainter: a fixed palette, a font helper, centred bold
 * captions, recessed insets and vector glyphs. drawGlyph maps each glyph onto a unit square
 * centred in its box. Shapes are given as fractions from 0 to 1, so they scale with the box's
 * smaller side. The local Unit, triangle and arrowHead helpers turn those fractions into painter
 * points. The public drawing functions wrap their work in save/restore, so the caller's pen,
 * brush, font and hints come back unchanged. The private helpers draw with whatever pen and brush
 * are current.
 */
#include "SkinPaint.h"

#include "SkinControls.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>

namespace ui::paint {

QColor lit() {
    return QColor(0x5e, 0xf2, 0xc8);
}
// Same hue as lit() but with alpha 24 of 255, so unlit segments show only faintly over what lies
// behind them.
QColor ghost() {
    return QColor(0x5e, 0xf2, 0xc8, 24);
}
QColor amber() {
    return QColor(0xff, 0xb3, 0x47);
}
QColor glyph() {
    return QColor(0xd3, 0xd8, 0xde);
}
QColor body() {
    return QColor(0x2b, 0x2e, 0x33);
}

// The named face carries a sans-serif style hint, so Qt can fall back to a sans-serif family when
// that face is missing. The size is set in pixels, so text height follows the skin's pixel layout.
QFont font(int pixelSize, bool bold) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// The font size follows the box: 42% of the box height, rounded, with a floor of 7 pixels. A
// 20-pixel box gives qRound(8.4) = 8. Letter spacing adds 0.4 pixels between characters.
void drawCaption(QPainter& p, const QString& text, const QRectF& box, const QColor& color) {
    QFont f = font(std::max(7, qRound(box.height() * 0.42)), true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    p.save();
    p.setFont(f);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

// Three rounded rects are drawn back to front. First comes a faint white rect reaching one pixel
// further down than the others. Next a near-opaque black rect, one pixel larger on each side,
// covers the white except that lowest pixel row, which leaves a light lip under a dark rim. Last
// comes the floor, graded from a darker shade at the top through the given colour at a quarter of
// the way down to a slightly lighter one. Drawing the white after the black would hide the rim.
void drawInset(QPainter& p, const QRectF& rect, qreal radius, const QColor& floor) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 34));
    p.drawRoundedRect(rect.adjusted(-1, -1, 1, 2), radius + 1, radius + 1);
    p.setBrush(QColor(0, 0, 0, 200));
    p.drawRoundedRect(rect.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, floor.darker(160));
    g.setColorAt(0.25, floor);
    g.setColorAt(1, floor.lighter(112));
    p.setBrush(g);
    p.drawRoundedRect(rect, radius, radius);
    p.restore();
}

namespace {

// Maps a unit square, centred in the box, to the painter's coordinates.
struct Unit {
    QRectF square;
    // (0,0) is the square's top-left and (1,1) its bottom-right. For a 20×20 square at (5,5),
    // (0.5, 0.25) maps to (15, 10).
    QPointF operator()(qreal x, qreal y) const {
        return {square.left() + x * square.width(), square.top() + y * square.height()};
    }
    // Both origin and size are unit fractions. On a 20-pixel square, rect(0.2, 0.14, 0.2, 0.72) is
    // 4 × 14.4 pixels.
    QRectF rect(qreal x, qreal y, qreal w, qreal h) const {
        return {(*this)(x, y), QSizeF(w * square.width(), h * square.height())};
    }
    qreal size() const { return square.width(); }
};

// Uses the painter's current pen and brush; callers choose fill or stroke mode beforehand.
void triangle(QPainter& p, const Unit& u, qreal x0, qreal y0, qreal x1, qreal y1, qreal x2,
              qreal y2) {
    const QPointF pts[3] = {u(x0, y0), u(x1, y1), u(x2, y2)};
    p.drawPolygon(pts, 3);
}

// Normalises direction, so only its angle matters. The base sits length back from the tip, and its
// two corners lie 0.7·length to either side along the perpendicular. For tip (10,10), direction
// (1,0) and length 5, the base is (5,10) and the corners are (5,13.5) and (5,6.5).
void arrowHead(QPainter& p, QPointF tip, QPointF direction, qreal length) {
    const qreal n = std::hypot(direction.x(), direction.y());
    const QPointF d = direction / n;
    const QPointF side(-d.y(), d.x());
    const QPointF base = tip - d * length;
    const QPointF pts[3] = {tip, base + side * length * 0.7, base - side * length * 0.7};
    p.drawPolygon(pts, 3);
}

} // namespace

// Uses the largest square centred in box: a 40×20 box at the origin yields a 20×20 square spanning
// x 10 to 30. Filled shapes are the default. Cases that need outlines switch over with stroke()
// and back with fill().
void drawGlyph(QPainter& p, Glyph g, const QRectF& box, const QColor& color) {
    const qreal side = std::min(box.width(), box.height());
    const Unit u{QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side)};
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The stroke width is 11% of the square's side, never below 1.3 pixels. A 20-pixel square
    // gives 2.2.
    QPen pen(color, std::max(1.3, side * 0.11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Captures pen by reference, so it applies the pen as it stands at the moment of the call.
    auto stroke = [&] {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    };
    auto fill = [&] {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
    };
    auto line = [&](qreal x0, qreal y0, qreal x1, qreal y1) { p.drawLine(u(x0, y0), u(x1, y1)); };
    // Text glyphs widen the box by 4 pixels on each side, giving words such as MENU or TITLE room
    // beyond the button box. The height stays the same, so the font size still comes from the box
    // height.
    auto caption = [&](const QString& text) {
        drawCaption(p, text, QRectF(box.left() - 4, box.top(), box.width() + 8, box.height()),
                    color);
    };

    switch (g) {
    case Glyph::None:
        break;
    case Glyph::Play:
        triangle(p, u, 0.24, 0.1, 0.24, 0.9, 0.9, 0.5);
        break;
    case Glyph::Pause:
        p.drawRect(u.rect(0.2, 0.14, 0.2, 0.72));
        p.drawRect(u.rect(0.6, 0.14, 0.2, 0.72));
        break;
    case Glyph::Stop:
        p.drawRect(u.rect(0.18, 0.18, 0.64, 0.64));
        break;
    case Glyph::Step:
        triangle(p, u, 0.12, 0.16, 0.12, 0.84, 0.62, 0.5);
        p.drawRect(u.rect(0.7, 0.16, 0.15, 0.68));
        break;
    case Glyph::Prev:
        p.drawRect(u.rect(0.04, 0.22, 0.12, 0.56));
        triangle(p, u, 0.52, 0.22, 0.52, 0.78, 0.17, 0.5);
        triangle(p, u, 0.9, 0.22, 0.9, 0.78, 0.55, 0.5);
        break;
    case Glyph::Next:
        triangle(p, u, 0.1, 0.22, 0.1, 0.78, 0.45, 0.5);
        triangle(p, u, 0.48, 0.22, 0.48, 0.78, 0.83, 0.5);
        p.drawRect(u.rect(0.84, 0.22, 0.12, 0.56));
        break;
    case Glyph::FastReverse:
        triangle(p, u, 0.5, 0.2, 0.5, 0.8, 0.06, 0.5);
        triangle(p, u, 0.94, 0.2, 0.94, 0.8, 0.5, 0.5);
        break;
    case Glyph::FastForward:
        triangle(p, u, 0.06, 0.2, 0.06, 0.8, 0.5, 0.5);
        triangle(p, u, 0.5, 0.2, 0.5, 0.8, 0.94, 0.5);
        break;
    // The folder outline and the inner rectangle share one path. Under the path's default odd-even
    // fill, the inner rectangle is left unfilled and shows as a window through the folder.
    case Glyph::Open: {
        QPainterPath path;
        path.moveTo(u(0.06, 0.22));
        path.lineTo(u(0.38, 0.22));
        path.lineTo(u(0.46, 0.32));
        path.lineTo(u(0.94, 0.32));
        path.lineTo(u(0.94, 0.82));
        path.lineTo(u(0.06, 0.82));
        path.closeSubpath();
        path.addRect(u.rect(0.14, 0.42, 0.72, 0.32));
        p.drawPath(path);
        break;
    }
    case Glyph::Eject:
        triangle(p, u, 0.5, 0.12, 0.9, 0.56, 0.1, 0.56);
        p.drawRect(u.rect(0.1, 0.68, 0.8, 0.16));
        break;
    // Each line ends at 0.72 or 0.28, just inside its arrow head. A head's base sits 0.24 of the
    // side back from its tip at 0.94 or 0.06, so the filled head hides the line's round cap.
    case Glyph::Switch:
        stroke();
        line(0.12, 0.34, 0.72, 0.34);
        line(0.88, 0.66, 0.28, 0.66);
        fill();
        arrowHead(p, u(0.94, 0.34), QPointF(1, 0), side * 0.24);
        arrowHead(p, u(0.06, 0.66), QPointF(-1, 0), side * 0.24);
        break;
    case Glyph::Playlist:
        stroke();
        line(0.1, 0.22, 0.9, 0.22);
        line(0.1, 0.46, 0.9, 0.46);
        line(0.1, 0.7, 0.46, 0.7);
        fill();
        triangle(p, u, 0.6, 0.58, 0.6, 0.92, 0.92, 0.75);
        break;
    // Builds a 16-step outline in which step i spans angles (i−0.5)π/8 to (i+0.5)π/8. Even steps
    // use radius 0.46·side and odd steps 0.34·side, and straight edges join consecutive arcs,
    // giving 8 flat-topped teeth. Tooth 0 is centred on angle 0, pointing right. The odd-even rule
    // makes the added central circle a hole.
    case Glyph::Options: {
        QPainterPath gear;
        gear.setFillRule(Qt::OddEvenFill);
        const QPointF c = u(0.5, 0.5);
        const int teeth = 8;
        for (int i = 0; i < teeth * 2; ++i) {
            const qreal a0 = (i - 0.5) * M_PI / teeth;
            const qreal a1 = (i + 0.5) * M_PI / teeth;
            const qreal r = (i % 2 == 0 ? 0.46 : 0.34) * side;
            const QPointF p0 = c + QPointF(std::cos(a0), std::sin(a0)) * r;
            const QPointF p1 = c + QPointF(std::cos(a1), std::sin(a1)) * r;
            // Only the first point starts the subpath; every later point continues it, and
            // closeSubpath joins the last edge back to the start.
            if (i == 0)
                gear.moveTo(p0);
            else
                gear.lineTo(p0);
            gear.lineTo(p1);
        }
        gear.closeSubpath();
        gear.addEllipse(c, side * 0.15, side * 0.15);
        p.drawPath(gear);
        break;
    }
    // Both share the filled cone; stroke mode is then switched on for either the waves or the
    // cross.
    case Glyph::Speaker:
    case Glyph::Mute: {
        const QPointF cone[6] = {u(0.06, 0.36), u(0.24, 0.36), u(0.46, 0.14),
                                 u(0.46, 0.86), u(0.24, 0.64), u(0.06, 0.64)};
        p.drawPolygon(cone, 6);
        stroke();
        if (g == Glyph::Speaker) {
            // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock.
            // Start −50·16 with span 100·16 runs from 50° below to 50° above the rightward
            // horizontal, facing away from the cone.
            p.drawArc(u.rect(0.3, 0.3, 0.4, 0.4), -50 * 16, 100 * 16);
            p.drawArc(u.rect(0.18, 0.14, 0.72, 0.72), -50 * 16, 100 * 16);
        } else {
            line(0.62, 0.34, 0.92, 0.66);
            line(0.62, 0.66, 0.92, 0.34);
        }
        break;
    }
    case Glyph::VolumeUp:
        stroke();
        line(0.2, 0.5, 0.8, 0.5);
        line(0.5, 0.2, 0.5, 0.8);
        break;
    case Glyph::VolumeDown:
        stroke();
        line(0.2, 0.5, 0.8, 0.5);
        break;
    case Glyph::Repeat: {
        stroke();
        const QRectF ring = u.rect(0.16, 0.16, 0.68, 0.68);
        const qreal start = 60;
        // A 280° arc starting at 60° leaves an 80° gap clockwise from that start.
        p.drawArc(ring, int(start * 16), 280 * 16);
        fill();
        const qreal a = qDegreesToRadians(start);
        // The tip is the ring point at 60°. Its y uses −sin because screen y grows downward. The
        // vector (sin a, cos a) is the clockwise tangent at that point, so the head sits 0.08 of
        // the side beyond the arc's start and points into the gap.
        const QPointF tip = ring.center() + QPointF(std::cos(a), -std::sin(a)) * ring.width() / 2;
        arrowHead(p, tip + QPointF(std::sin(a), std::cos(a)) * side * 0.08,
                  QPointF(std::sin(a), std::cos(a)), side * 0.3);
        break;
    }
    case Glyph::Time:
        stroke();
        p.drawEllipse(u.rect(0.1, 0.1, 0.8, 0.8));
        line(0.5, 0.5, 0.5, 0.26);
        line(0.5, 0.5, 0.68, 0.58);
        break;
    case Glyph::Osd:
        caption(QStringLiteral("OSD"));
        break;
    case Glyph::Menu:
        caption(QStringLiteral("MENU"));
        break;
    case Glyph::Chapter:
        caption(QStringLiteral("CH"));
        break;
    case Glyph::Subtitle:
        caption(QStringLiteral("SUB"));
        break;
    case Glyph::Title:
        caption(QStringLiteral("TITLE"));
        break;
    // Draws the text directly rather than through drawCaption: the question mark's pixel size is
    // 95% of the square's side. The final restore undoes the font and pen change.
    case Glyph::Help: {
        QFont f = font(qRound(side * 0.95), true);
        p.setFont(f);
        p.setPen(color);
        p.drawText(u.square, Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    // The odd-even rule punches the centre hole. A translucent black arc then sweeps 70° from
    // 100°, shading the upper-left part of the disc face.
    case Glyph::DiscMenu: {
        QPainterPath disc;
        disc.setFillRule(Qt::OddEvenFill);
        disc.addEllipse(u.rect(0.08, 0.08, 0.84, 0.84));
        disc.addEllipse(u.rect(0.4, 0.4, 0.2, 0.2));
        p.drawPath(disc);
        p.setPen(QPen(QColor(0, 0, 0, 110), std::max(1.0, side * 0.06)));
        p.setBrush(Qt::NoBrush);
        p.drawArc(u.rect(0.2, 0.2, 0.6, 0.6), 100 * 16, 70 * 16);
        break;
    }
    // The lens circle is a hole in the rounded body. The small rectangle on top overlaps the
    // body's top edge by 0.02 of the side, so the two read as one shape.
    case Glyph::Camera: {
        QPainterPath cam;
        cam.setFillRule(Qt::OddEvenFill);
        cam.addRoundedRect(u.rect(0.06, 0.3, 0.88, 0.56), side * 0.08, side * 0.08);
        cam.addEllipse(u.rect(0.34, 0.4, 0.32, 0.32));
        p.drawPath(cam);
        p.drawRect(u.rect(0.32, 0.18, 0.3, 0.14));
        break;
    }
    case Glyph::VideoCamera:
        p.drawRoundedRect(u.rect(0.04, 0.26, 0.6, 0.48), side * 0.08, side * 0.08);
        triangle(p, u, 0.68, 0.5, 0.96, 0.28, 0.96, 0.72);
        break;
    // Eight lines form four corner brackets with legs 0.24 of the side long, leaving the middle of
    // each edge open; a filled dot marks the centre.
    case Glyph::Grab:
        stroke();
        line(0.1, 0.34, 0.1, 0.1);
        line(0.1, 0.1, 0.34, 0.1);
        line(0.66, 0.1, 0.9, 0.1);
        line(0.9, 0.1, 0.9, 0.34);
        line(0.9, 0.66, 0.9, 0.9);
        line(0.9, 0.9, 0.66, 0.9);
        line(0.34, 0.9, 0.1, 0.9);
        line(0.1, 0.9, 0.1, 0.66);
        fill();
        p.drawEllipse(u(0.5, 0.5), side * 0.12, side * 0.12);
        break;
    case Glyph::Zoom:
        stroke();
        p.drawEllipse(u.rect(0.12, 0.12, 0.54, 0.54));
        // pen is this call's local copy, so the 1.6× handle width lasts only for this glyph.
        pen.setWidthF(pen.widthF() * 1.6);
        p.setPen(pen);
        line(0.64, 0.64, 0.88, 0.88);
        break;
    case Glyph::Expand:
        stroke();
        line(0.2, 0.36, 0.5, 0.64);
        line(0.5, 0.64, 0.8, 0.36);
        break;
    case Glyph::Collapse:
        stroke();
        line(0.2, 0.64, 0.5, 0.36);
        line(0.5, 0.36, 0.8, 0.64);
        break;
    case Glyph::Minimise:
        stroke();
        line(0.22, 0.72, 0.78, 0.72);
        break;
    case Glyph::Power:
        stroke();
        // Starting at 125° and sweeping 290° ends at 55°, leaving a 70° gap centred on the top,
        // through which the vertical stroke runs.
        p.drawArc(u.rect(0.16, 0.2, 0.68, 0.68), 125 * 16, 290 * 16);
        line(0.5, 0.1, 0.5, 0.46);
        break;
    case Glyph::Cross:
        stroke();
        line(0.26, 0.26, 0.74, 0.74);
        line(0.26, 0.74, 0.74, 0.26);
        break;
    case Glyph::Check:
        stroke();
        line(0.18, 0.52, 0.4, 0.74);
        line(0.4, 0.74, 0.84, 0.26);
        break;
    case Glyph::Dot:
        p.drawEllipse(u(0.5, 0.5), side * 0.16, side * 0.16);
        break;
    }
    p.restore();
}

} // namespace ui::paint
