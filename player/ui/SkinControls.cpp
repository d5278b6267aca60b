/*
 * Implements the skinned controls, each painting its own face with QPainter from the colours and
 * fonts of SkinPaint. SkinPanel picks a built-in picture by name, optionally replaced by a custom
 * one, and drags the top-level window. SkinButton latches on press and settles the state on
 * release. DigitCounter copies cells from one digit strip that is rendered on the first call and
 * shared by every counter. SkinSlider and SkinProgressBar both turn their position into a share of
 * the range through rangeFraction.
 */
#include "SkinControls.h"

#include "SkinPaint.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace ui {

namespace {

// Share of the range that `position` stands for, the position clamped into the range.
double rangeFraction(int minimum, int maximum, int position) {
    // An empty or inverted range gives 0, so the division below never divides by zero.
    if (maximum <= minimum)
        return 0.0;
    // The clamp and the difference are held in qint64 because maximum - minimum can overflow int.
    // For example, INT_MIN..INT_MAX spans about 4.29e9. With minimum 0, maximum 100 and position
    // 150, the clamp gives 100 and the result is 1.0.
    const qint64 clamped = std::clamp(position, minimum, maximum);
    return double(clamped - minimum) / double(qint64(maximum) - minimum);
}

} // namespace

// ---------------------------------------------------------------------------------------------

SkinPanel::SkinPanel(QWidget* parent) : SkinWidget(parent) {}

// The built-in picture fixes the size, and a custom picture only fills that size. With a built-in
// picture of 600x178, a custom 800x300 picture gives its top-left 600x178. A custom 500x300
// picture is narrower, so all of it is stretched to 600x178.
void SkinPanel::setSkinPicture(const QString& name) {
    m_name = name;
    m_picture = builtinSkinPicture(name);
    // A name outside the collection leaves m_picture null, so the custom picture is not used
    // either.
    if (!m_custom.isNull() && !m_picture.isNull()) {
        const QSize size = m_picture.size();
        m_picture = m_custom.width() >= size.width() && m_custom.height() >= size.height()
                        ? m_custom.copy(QRect(QPoint(0, 0), size))
                        : m_custom.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // With no picture the panel keeps its current size.
    if (!m_picture.isNull())
        resize(m_picture.size());
    update();
}

// Re-applying the current name makes the new custom picture take effect at once. A null picture
// falls back to the built-in one.
void SkinPanel::setCustomPicture(const QPixmap& picture) {
    m_custom = picture;
    setSkinPicture(m_name);
}

void SkinPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), paint::body());
    if (!m_picture.isNull())
        p.drawPixmap(0, 0, m_picture);
}

void SkinPanel::mousePressEvent(QMouseEvent* event) {
    // An ignored press travels on to the parent widget.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = true;
    // The offset stays fixed during the drag, so the grabbed point stays under the pointer as the
    // window moves.
    m_grabOffset = event->globalPosition().toPoint() - window()->pos();
}

void SkinPanel::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging)
        window()->move(event->globalPosition().toPoint() - m_grabOffset);
}

void SkinPanel::mouseReleaseEvent(QMouseEvent* event) {
    // Only the left button ends a drag, matching the press that started it.
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

// ---------------------------------------------------------------------------------------------

SkinButton::SkinButton(Glyph glyph, QWidget* parent) : SkinWidget(parent), m_glyph(glyph) {
    setAttribute(Qt::WA_Hover);
}

void SkinButton::setGlyph(Glyph glyph) {
    m_glyph = glyph;
    update();
}

void SkinButton::setText(const QString& text) {
    m_text = text;
    update();
}

void SkinButton::setGlyphColor(const QColor& color) {
    m_glyphColor = color;
    update();
}

void SkinButton::setDown(bool down) {
    m_down = down;
    update();
}

// While pressed with the pointer outside, the button shows the state from before the press, which
// is what a release there would restore. Otherwise it shows m_down, which the press has already
// toggled.
bool SkinButton::shownDown() const {
    return m_pressed && !m_pointerInside ? m_downAtPress : m_down;
}

QSize SkinButton::sizeHint() const {
    return QSize(32, 24);
}

void SkinButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool down = shownDown();
    // The half-pixel inset keeps the one-pixel antialiased outline on whole pixels. The radius is
    // capped at 4.5: for the 24-pixel hint the height is 23, and 23/4 = 5.75 is capped.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::min(4.5, r.height() / 4);

    QLinearGradient face(r.topLeft(), r.bottomLeft());
    if (down) {
        face.setColorAt(0, QColor(0x17, 0x1a, 0x1d));
        face.setColorAt(1, QColor(0x2a, 0x2e, 0x33));
    } else if (m_hover) {
        face.setColorAt(0, QColor(0x68, 0x6f, 0x78));
        face.setColorAt(0.5, QColor(0x4c, 0x52, 0x59));
        face.setColorAt(1, QColor(0x3a, 0x3e, 0x45));
    } else {
        face.setColorAt(0, QColor(0x57, 0x5d, 0x65));
        face.setColorAt(0.5, QColor(0x41, 0x46, 0x4d));
        face.setColorAt(1, QColor(0x2f, 0x33, 0x39));
    }
    p.setPen(QPen(QColor(0x0c, 0x0d, 0x0f), 1));
    p.setBrush(face);
    p.drawRoundedRect(r, radius, radius);

    // The line is inset by the radius so it stops short of the rounded corners: a dark shadow when
    // down, a light highlight when up.
    const QRectF inner = r.adjusted(1, 1, -1, -1);
    if (down) {
        p.setPen(QPen(QColor(0, 0, 0, 120), 1));
        p.drawLine(QPointF(inner.left() + radius, inner.top() + 0.5),
                   QPointF(inner.right() - radius, inner.top() + 0.5));
    } else {
        p.setPen(QPen(QColor(255, 255, 255, 60), 1));
        p.drawLine(QPointF(inner.left() + radius, inner.top() + 0.5),
                   QPointF(inner.right() - radius, inner.top() + 0.5));
    }

    // A down button always uses the lit colour and ignores setGlyphColor. A disabled button keeps
    // its colour at alpha 90.
    QColor color = down ? paint::lit() : (m_glyphColor.isValid() ? m_glyphColor : paint::glyph());
    if (!isEnabled())
        color.setAlpha(90);

    // When down, the content moves one pixel lower and loses two pixels at the bottom to the
    // indicator strip.
    QRectF content = r.adjusted(3, 3, -3, -3);
    if (down) {
        content.translate(0, 1);
        // The indicator strip of a latched key.
        const qreal w = std::max(6.0, r.width() * 0.36);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(paint::lit().red(), paint::lit().green(), paint::lit().blue(), 200));
        p.drawRoundedRect(QRectF(r.center().x() - w / 2, r.bottom() - 3.5, w, 2), 1, 1);
        content.adjust(0, 0, 0, -2);
    }

    // Example for the default 32x24 button when up: content is 25x17, so glyphSide = 17 * 0.78 =
    // 13.26.
    const qreal glyphSide = std::min(content.height(), content.width()) * 0.78;
    // There are three layouts: glyph only, text only (glyph None), or a small glyph and text
    // centred together as one group.
    if (m_text.isEmpty()) {
        const QRectF box(content.center().x() - content.width() / 2,
                         content.center().y() - glyphSide / 2, content.width(), glyphSide);
        paint::drawGlyph(p, m_glyph, box, color);
    } else if (m_glyph == Glyph::None) {
        QFont f = paint::font(qRound(std::min(content.height() * 0.72, 13.0)), true);
        p.setFont(f);
        p.setPen(color);
        p.drawText(content, Qt::AlignCenter, m_text);
    } else {
        QFont f = paint::font(qRound(std::min(content.height() * 0.5, 11.0)), true);
        const qreal textWidth = QFontMetricsF(f).horizontalAdvance(m_text);
        // The glyph is capped at 9 pixels and set 1.5 pixels before the text. The pair's total
        // width is centred on the content.
        const qreal gs = std::min(glyphSide * 0.62, 9.0);
        const qreal total = gs + 1.5 + textWidth;
        const qreal left = content.center().x() - total / 2;
        paint::drawGlyph(p, m_glyph, QRectF(left, content.center().y() - gs / 2, gs, gs), color);
        p.setFont(f);
        p.setPen(color);
        p.drawText(QRectF(left + gs + 1.5, content.top(), textWidth + 2, content.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }
}

void SkinButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_pointerInside = true;
    // The pre-press state is saved so a release outside the button can undo the toggle.
    m_downAtPress = m_down;
    m_down = !m_down;
    update();
}

void SkinButton::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed)
        return;
    // A repaint happens only when the pointer crosses the edge, because shownDown depends on this
    // flag.
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != m_pointerInside) {
        m_pointerInside = inside;
        update();
    }
}

void SkinButton::mouseReleaseEvent(QMouseEvent* event) {
    // A release without a matching left press here is passed on untouched.
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    update();
    // Inside the button the toggled state stays and clicked() is emitted. Outside it, the saved
    // state returns.
    if (rect().contains(event->position().toPoint()))
        emit clicked();
    else
        m_down = m_downAtPress;
}

void SkinButton::enterEvent(QEnterEvent*) {
    m_hover = true;
    update();
}

void SkinButton::leaveEvent(QEvent*) {
    m_hover = false;
    update();
}

// ---------------------------------------------------------------------------------------------

SkinLabel::SkinLabel(const QString& text, QWidget* parent)
    : SkinWidget(parent), m_text(text), m_color(paint::lit()) {
    setFont(paint::font(11, true));
}

void SkinLabel::setText(const QString& text) {
    // Equal text returns early and skips the repaint.
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void SkinLabel::setColor(const QColor& color) {
    m_color = color;
    update();
}

void SkinLabel::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

QSize SkinLabel::sizeHint() const {
    const QFontMetrics fm(font());
    // The two extra pixels leave room for the one-pixel halo drawn left and right of the text.
    return QSize(fm.horizontalAdvance(m_text) + 2, fm.height());
}

void SkinLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    // Elision uses the widget's width, so the halo and the main text show the same shortened
    // string.
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, width());
    // A faint halo, as a fluorescent display glows around its characters.
    QColor halo = m_color;
    halo.setAlpha(40);
    p.setPen(halo);
    // The text is drawn four times, offset by one pixel at alpha 40, before the full-colour text
    // goes on top.
    for (const QPoint& d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
        p.drawText(rect().translated(d), int(m_alignment), shown);
    p.setPen(m_color);
    p.drawText(rect(), int(m_alignment), shown);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Size in pixels of one strip cell; the counter's layout and sizeHint use the same numbers.
constexpr int CellWidth = 16;
constexpr int CellHeight = 30;

// Seven segments a..g: top, upper right, lower right, bottom, lower left, upper left, middle.
constexpr unsigned char SegmentsOf[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66,
                                          0x6d, 0x7d, 0x07, 0x7f, 0x6f};

// Index s matches bit s of SegmentsOf. Any index past 5 gives the middle bar. Each segment is a
// six-point polygon with pointed ends, 3.2 pixels thick.
QPolygonF segment(int index) {
    const qreal t = 3.2; // stroke thickness
    // With these numbers l = 2.5, r = 13.5, top = 2, bottom = 28 and mid = 15.
    const qreal l = 2.5, r = CellWidth - 2.5, top = 2, bottom = CellHeight - 2;
    const qreal mid = (top + bottom) / 2;
    auto horizontal = [&](qreal y) {
        return QPolygonF({QPointF(l + 1, y), QPointF(l + 1 + t / 2, y - t / 2),
                          QPointF(r - 1 - t / 2, y - t / 2), QPointF(r - 1, y),
                          QPointF(r - 1 - t / 2, y + t / 2), QPointF(l + 1 + t / 2, y + t / 2)});
    };
    auto vertical = [&](qreal x, qreal y0, qreal y1) {
        return QPolygonF({QPointF(x, y0 + 1), QPointF(x + t / 2, y0 + 1 + t / 2),
                          QPointF(x + t / 2, y1 - 1 - t / 2), QPointF(x, y1 - 1),
                          QPointF(x - t / 2, y1 - 1 - t / 2), QPointF(x - t / 2, y0 + 1 + t / 2)});
    };
    switch (index) {
    case 0:
        return horizontal(top + t / 2);
    case 1:
        return vertical(r - t / 2, top + t / 2, mid);
    case 2:
        return vertical(r - t / 2, mid, bottom - t / 2);
    case 3:
        return horizontal(bottom - t / 2);
    case 4:
        return vertical(l + t / 2, mid, bottom - t / 2);
    case 5:
        return vertical(l + t / 2, top + t / 2, mid);
    default:
        return horizontal(mid);
    }
}

QImage renderDigitStrip() {
    // sizeof counts the terminating NUL: "0123456789:" is 12 bytes, which gives 11 cells.
    const int cells = int(sizeof(DigitCounter::GlyphOrder)) - 1;
    QImage strip(CellWidth * cells, CellHeight, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    QColor glow = paint::lit();
    glow.setAlpha(70);
    for (int cell = 0; cell < cells; ++cell) {
        p.save();
        // A slight forward lean, the way segment displays are cut.
        p.translate(cell * CellWidth + 1.5, 0);
        // The shear combines with the translation, so each cell leans about its own left edge.
        p.setTransform(QTransform().shear(-0.06, 0), true);
        p.setPen(Qt::NoPen);
        // Cells 0 to 9 draw all seven segments: lit ones with a glow pen, unlit ones in the ghost
        // colour so they stay faintly visible. The one remaining cell is the colon's two squares.
        if (cell < 10) {
            for (int s = 0; s < 7; ++s) {
                const bool on = SegmentsOf[cell] & (1u << s);
                if (on) {
                    p.setPen(QPen(glow, 1.6));
                    p.setBrush(paint::lit());
                } else {
                    p.setPen(Qt::NoPen);
                    p.setBrush(paint::ghost());
                }
                p.drawPolygon(segment(s));
            }
        } else {
            p.setPen(QPen(glow, 1.6));
            p.setBrush(paint::lit());
            const qreal x = CellWidth / 2.0 - 1.5;
            p.drawRect(QRectF(x, CellHeight * 0.3, 3, 3));
            p.drawRect(QRectF(x, CellHeight * 0.62, 3, 3));
        }
        p.restore();
    }
    return strip;
}

} // namespace

DigitCounter::DigitCounter(QWidget* parent) : SkinWidget(parent) {}

const QImage& DigitCounter::digitStrip() {
    // A function-local static is rendered on the first call and then shared by every counter.
    static const QImage strip = renderDigitStrip();
    return strip;
}

QSize DigitCounter::cellSize() {
    return QSize(CellWidth, CellHeight);
}

void DigitCounter::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    update();
}

QSize DigitCounter::sizeHint() const {
    // Example: "12:34.5" has six full cells and one dot, giving 6 * 16 + 8 = 104 pixels.
    int width = 0;
    for (QChar c : m_text)
        width += c == u'.' ? CellWidth / 2 : CellWidth;
    return QSize(width, CellHeight);
}

void DigitCounter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QLatin1StringView order(GlyphOrder);
    const QImage& strip = digitStrip();
    // The strip is centred vertically; a widget shorter than a cell gives a negative y and crops
    // the cell.
    const int y = (height() - CellHeight) / 2;
    int x = 0;
    for (QChar c : m_text) {
        // The character's place in GlyphOrder is its cell in the strip.
        const auto index = order.indexOf(c);
        if (index >= 0) {
            p.drawImage(QPoint(x, y), strip,
                        QRect(int(index) * CellWidth, 0, CellWidth, CellHeight));
            x += CellWidth;
        } else if (c == u'.') {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(paint::lit());
            p.drawEllipse(QPointF(x + CellWidth / 4.0, y + CellHeight - 3.5), 1.8, 1.8);
            x += CellWidth / 2;
        } else {
            // Unknown characters leave a blank full cell so the following columns do not shift.
            x += CellWidth;
        }
    }
}

// ---------------------------------------------------------------------------------------------

SkinSlider::SkinSlider(QWidget* parent) : SkinWidget(parent) {
    // Mouse tracking makes mouseMovedTo fire even with no button held.
    setMouseTracking(true);
}

void SkinSlider::setMinimum(int minimum) {
    m_minimum = minimum;
    update();
}

void SkinSlider::setMaximum(int maximum) {
    m_maximum = maximum;
    update();
}

void SkinSlider::setPosition(int position) {
    if (position == m_position)
        return;
    m_position = position;
    update();
}

int SkinSlider::fillWidth() const {
    // Example: range 0..100, position 25 and width 300 give 75 pixels. The result is truncated,
    // not rounded.
    return int(rangeFraction(m_minimum, m_maximum, m_position) * width());
}

void SkinSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const qreal radius = r.height() / 2;
    QPainterPath track;
    track.addRoundedRect(r, radius, radius);
    p.fillPath(track, QColor(0x05, 0x0d, 0x0b));
    // Tick marks every tenth of the bar, dim like unlit segments.
    p.setPen(QPen(paint::ghost(), 1));
    for (int i = 1; i < 10; ++i) {
        // Rounding plus 0.5 puts each tick on a pixel centre, which keeps it one pixel wide.
        const qreal x = qRound(r.width() * i / 10.0) + 0.5;
        p.drawLine(QPointF(x, r.top() + 2), QPointF(x, r.bottom() - 2));
    }

    const int fill = fillWidth();
    if (fill > 0) {
        p.save();
        p.setClipPath(track);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, paint::lit().lighter(130));
        g.setColorAt(0.5, paint::lit());
        g.setColorAt(1, paint::lit().darker(170));
        p.fillRect(QRectF(0, 0, fill, r.height()), g);
        // A light edge up to two pixels wide marks the end of the fill. A fill of 1 gives a
        // one-pixel edge starting at 0.
        p.fillRect(QRectF(std::max(0, fill - 2), 0, std::min(fill, 2), r.height()),
                   QColor(235, 255, 248));
        p.restore();
    }
    p.setPen(QPen(QColor(0, 0, 0, 160), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void SkinSlider::mousePressEvent(QMouseEvent* event) {
    // The x position is not clamped, and the button is passed on so receivers can tell buttons
    // apart.
    emit mousePressed(event->position().toPoint().x(), event->button());
}

void SkinSlider::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMovedTo(event->position().toPoint().x());
}

void SkinSlider::mouseReleaseEvent(QMouseEvent* event) {
    emit mouseReleased(event->position().toPoint().x());
}

// ---------------------------------------------------------------------------------------------

SkinProgressBar::SkinProgressBar(QWidget* parent) : SkinWidget(parent) {}

void SkinProgressBar::setRange(int minimum, int maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    update();
}

void SkinProgressBar::setPosition(int position) {
    if (position == m_position)
        return;
    m_position = position;
    update();
}

int SkinProgressBar::segmentCount() const {
    // The difference is taken in 64 bits to avoid int overflow. Example: range 0..10 gives 10
    // segments. Range 0..100 on a 70-pixel bar gives 70/6 = 11. A zero or negative range still
    // gives at least one segment.
    const qint64 steps = qint64(m_maximum) - m_minimum;
    if (steps >= 1 && steps <= 32)
        return int(steps);
    return std::max(1, height() / 6);
}

int SkinProgressBar::litSegments() const {
    // The result is rounded to the nearest segment. Position 50 in 0..100 with 11 segments gives
    // round(5.5) = 6.
    return qRound(rangeFraction(m_minimum, m_maximum, m_position) * segmentCount());
}

void SkinProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x05, 0x0d, 0x0b));
    const int count = segmentCount();
    const int lit = litSegments();
    const qreal gap = 1;
    // The height is shared after a one-pixel border and the gaps. Example: 70 pixels and 11
    // segments give (68 - 10) / 11 ≈ 5.27.
    const qreal h = (height() - 2 - gap * (count - 1)) / count;
    for (int i = 0; i < count; ++i) {
        // Segment 0 sits at the bottom, and each next one is h + gap higher.
        const qreal y = height() - 1 - (i + 1) * h - i * gap;
        const QRectF seg(1, y, width() - 2, h);
        if (i < lit) {
            // From the display colour at the bottom to amber at the top.
            const qreal t = count > 1 ? qreal(i) / (count - 1) : 0;
            const QColor a = paint::lit(), b = paint::amber();
            p.fillRect(seg, QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t * t,
                                             a.greenF() + (b.greenF() - a.greenF()) * t * t,
                                             a.blueF() + (b.blueF() - a.blueF()) * t * t));
        } else {
            p.fillRect(seg, QColor(0x5e, 0xf2, 0xc8, 30));
        }
    }
}

// ---------------------------------------------------------------------------------------------

SkinImage::SkinImage(QWidget* parent) : SkinWidget(parent) {
    // The widget is pinned to the marker size, so layouts cannot stretch the triangle.
    setFixedSize(markerSize());
}

QSize SkinImage::markerSize() {
    return QSize(9, 7);
}

void SkinImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A triangle whose point is at the bottom centre; the half-pixel offsets keep its outline
    // sharp.
    const QPointF pts[3] = {QPointF(0.5, 0.5), QPointF(width() - 0.5, 0.5),
                            QPointF(width() / 2.0, height() - 0.5)};
    p.setPen(QPen(QColor(0x3a, 0x22, 0x00), 1));
    p.setBrush(paint::amber());
    p.drawPolygon(pts, 3);
}

} // namespace ui
