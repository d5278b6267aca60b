#pragma once
// Skinned controls of the player's windows. Every face is drawn in code; the skin's pictures
// are rendered on first use and kept for the life of the process.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

namespace ui {

// Base of the kit's controls: a control's hint is its tooltip.
class SkinWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void setHint(const QString& hint) { setToolTip(hint); }
    QString hint() const { return toolTip(); }
};

// The skin component's built-in picture collection: "Interface_Main.bmp" (the compact panel)
// and "Interface_Sec.bmp" (the panel with the speed-button row below it). Names compare
// case-insensitively; any other name gives a null pixmap.
QPixmap builtinSkinPicture(const QString& name);

// The program icon, for the windows and the notification area.
QIcon applicationIcon();

// The background of a borderless window: paints the current skin picture, takes the panel to
// the picture's size, and moves the top-level window while the left button drags the
// background (presses that a child control ignores reach the panel too).
class SkinPanel : public SkinWidget {
    Q_OBJECT
public:
    explicit SkinPanel(QWidget* parent = nullptr);

    // A name outside the collection leaves the plain body colour and the current size.
    void setSkinPicture(const QString& name);
    // A picture (of a skin) that replaces the collection's: each named picture becomes the
    // part of it at the top-left of the named picture's size, or all of it scaled to that size
    // when it is smaller. A null picture brings the collection back.
    void setCustomPicture(const QPixmap& picture);
    QPixmap customPicture() const { return m_custom; }
    QString skinPicture() const { return m_name; }
    QPixmap picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_name;
    QPixmap m_picture;
    QPixmap m_custom;
    QPoint m_grabOffset; // pointer position relative to the window's top-left while dragging
    bool m_dragging = false;
};

enum class Glyph {
    None,
    Play,
    Pause,
    Stop,
    Step,
    Prev,
    Next,
    FastReverse,
    FastForward,
    Open,
    Eject,
    Switch,
    Playlist,
    Options,
    Speaker,
    Mute,
    VolumeUp,
    VolumeDown,
    Repeat,
    Time,
    Osd,
    Menu,
    DiscMenu,
    Chapter,
    Subtitle,
    Camera,
    VideoCamera,
    Grab,
    Zoom,
    Title,
    Help,
    Expand,
    Collapse,
    Minimise,
    Power,
    Cross,
    Check,
    Dot,
};

// A latching skin button. A left press toggles the down state at once; releasing over the
// button keeps it and emits clicked(); releasing elsewhere puts the state back as it was
// before the press and emits nothing. setDown() never emits clicked().
class SkinButton : public SkinWidget {
    Q_OBJECT
public:
    explicit SkinButton(Glyph glyph = Glyph::None, QWidget* parent = nullptr);

    void setGlyph(Glyph glyph);
    Glyph glyph() const { return m_glyph; }
    // Drawn beside the glyph, or alone when the glyph is None.
    void setText(const QString& text);
    QString text() const { return m_text; }
    // Colour of the glyph while the button is up; invalid = the kit's default.
    void setGlyphColor(const QColor& color);

    // Playback rate of a speed button; negative values play in reverse.
    void setValue(int value) { m_value = value; }
    int value() const { return m_value; }

    void setDown(bool down);
    bool isDown() const { return m_down; }

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool shownDown() const;

    Glyph m_glyph;
    QString m_text;
    QColor m_glyphColor;
    int m_value = 0;
    bool m_down = false;
    bool m_pressed = false;       // left button went down here and is not yet released
    bool m_downAtPress = false;   // state to restore when the release misses the button
    bool m_pointerInside = false; // while pressed
    bool m_hover = false;
};

// Display text in the lit colour of the panel's display; elided at the right when too long.
class SkinLabel : public SkinWidget {
    Q_OBJECT
public:
    explicit SkinLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// A time display drawn from a strip of digit bitmaps, left-aligned and centred vertically.
// Characters of GlyphOrder take one strip cell each; '.' takes half a cell with a dot at the
// baseline; any other character leaves a blank cell so the columns stay where they were.
class DigitCounter : public SkinWidget {
    Q_OBJECT
public:
    static constexpr char GlyphOrder[] = "0123456789:";

    explicit DigitCounter(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }

    // The strip: one cell of cellSize() per character of GlyphOrder, side by side, on a
    // transparent background.
    static const QImage& digitStrip();
    static QSize cellSize();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// Horizontal progress and seek bar. The fill covers (position - minimum) / (maximum - minimum)
// of the width, the position clamped into the range for painting only; an empty range paints
// no fill. Mouse positions are reported in the bar's own pixels, not clamped, so a drag that
// leaves the bar reports x < 0 or x >= width.
class SkinSlider : public SkinWidget {
    Q_OBJECT
public:
    explicit SkinSlider(QWidget* parent = nullptr);

    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setPosition(int position);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int position() const { return m_position; }

    // Pixels of the width the fill covers for the current values.
    int fillWidth() const;

signals:
    void mousePressed(int x, Qt::MouseButton button);
    void mouseMovedTo(int x);
    void mouseReleased(int x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_minimum = 0;
    int m_maximum = 100;
    int m_position = 0;
};

// Vertical level bar lit from the bottom in segments: one segment per step when the range has
// at most 32 steps, else segments of about six pixels.
class SkinProgressBar : public SkinWidget {
    Q_OBJECT
public:
    explicit SkinProgressBar(QWidget* parent = nullptr);

    void setRange(int minimum, int maximum);
    void setPosition(int position);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int position() const { return m_position; }

    int segmentCount() const;
    // Segments lit for the current values, the position clamped into the range.
    int litSegments() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_minimum = 0;
    int m_maximum = 100;
    int m_position = 0;
};

// A small marker picture pointing down, of fixed size markerSize().
class SkinImage : public SkinWidget {
    Q_OBJECT
public:
    explicit SkinImage(QWidget* parent = nullptr);
    static QSize markerSize();

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ui
