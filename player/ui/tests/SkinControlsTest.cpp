/*
 * Checks the skinned player widgets by sending them synthetic mouse events through
 * QApplication::sendEvent and by rendering them onto transparent images whose pixels are compared.
 * Buttons are checked for their toggle and click rules, and sliders for the raw coordinates they
 * report. Sliders and progress bars are also checked for how far their fill reaches compared with
 * a render of an empty widget. The digit counter must draw each character from its cell in a
 * shared glyph strip. Panels must size themselves from named skin pictures and drag their
 * top-level window.
 */
#include "ui/SkinControls.h"

#include "ui/SkinGeometry.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace ui;

namespace {

// sendEvent delivers synchronously, so the widget's state has already changed when this returns.
// The global position is mapped from the widget so that drag code reading global coordinates sees
// consistent values.
void sendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons held) {
    const QPointF global = target->mapToGlobal(QPointF(pos));
    QMouseEvent event(type, QPointF(pos), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A press reports the pressed button as held.
void press(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    sendMouse(w, QEvent::MouseButtonPress, pos, button, button);
}
// A move changes no button and passes on the buttons still held.
void moveTo(QWidget* w, QPoint pos, Qt::MouseButtons held = Qt::LeftButton) {
    sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, held);
}
// After a release no button is held.
void release(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    sendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

// The widget's own pixels on a transparent background.
QImage renderAlone(QWidget& w) {
    // Filled transparent so that pixels the widget does not paint stay zero. Renders then differ
    // only in what the widget draws.
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // An empty region renders the whole widget, and empty flags leave out both the window
    // background and child widgets.
    w.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

} // namespace

// A left press flips the down state at once. A release inside the 30×20 area keeps the flip and
// counts one click, while a release outside flips it back with no click. For example, "down,
// released outside" goes down→up on the press at (10,10) and back to down on the release at
// (-3,5). Straying out and returning before release still clicks, and the right button changes
// nothing.
TEST(SkinButton, PressTogglesAndOnlyAReleaseOverTheButtonClicks) {
    struct Case {
        const char* name;
        bool downBefore;
        Qt::MouseButton button;
        QPoint strayTo; // pointer leaves to here while held, when not null
        QPoint releaseAt;
        bool downAfter;
        int clicks;
    };
    const Case cases[] = {
        {"up, released inside", false, Qt::LeftButton, {}, {10, 10}, true, 1},
        {"down, released inside", true, Qt::LeftButton, {}, {5, 3}, false, 1},
        {"up, released outside", false, Qt::LeftButton, {}, {40, 10}, false, 0},
        {"down, released outside", true, Qt::LeftButton, {}, {-3, 5}, true, 0},
        {"strays out and comes back", false, Qt::LeftButton, {50, 50}, {12, 8}, true, 1},
        {"right button", false, Qt::RightButton, {}, {10, 10}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkinButton button(Glyph::Play);
        button.resize(30, 20);
        button.setDown(c.downBefore);
        QSignalSpy clicked(&button, &SkinButton::clicked);

        press(&button, {10, 10}, c.button);
        // Expected state right after the press: flipped for the left button, unchanged for any
        // other.
        EXPECT_EQ(button.isDown(), c.button == Qt::LeftButton ? !c.downBefore : c.downBefore);
        if (!c.strayTo.isNull())
            moveTo(&button, c.strayTo);
        release(&button, c.releaseAt, c.button);

        EXPECT_EQ(button.isDown(), c.downAfter);
        EXPECT_EQ(clicked.count(), c.clicks);
    }
}

// setDown must alter the drawn face without emitting clicked, and going back up must restore the
// up face pixel for pixel.
TEST(SkinButton, SetDownLatchesWithoutClickAndChangesTheFace) {
    SkinButton button(Glyph::Stop);
    button.resize(30, 20);
    QSignalSpy clicked(&button, &SkinButton::clicked);
    const QImage up = renderAlone(button);
    button.setDown(true);
    EXPECT_TRUE(button.isDown());
    EXPECT_NE(renderAlone(button), up);
    button.setDown(false);
    EXPECT_EQ(renderAlone(button), up);
    EXPECT_EQ(clicked.count(), 0);
}

// All seven widget types must copy their hint into the Qt tooltip and also return it from hint().
TEST(SkinWidgets, HintIsTheTooltip) {
    std::unique_ptr<SkinWidget> widgets[] = {
        std::make_unique<SkinButton>(),      std::make_unique<SkinLabel>(),
        std::make_unique<DigitCounter>(),    std::make_unique<SkinSlider>(),
        std::make_unique<SkinProgressBar>(), std::make_unique<SkinImage>(),
        std::make_unique<SkinPanel>()};
    for (auto& w : widgets) {
        SCOPED_TRACE(w->metaObject()->className());
        w->setHint(QStringLiteral("Volume bar"));
        EXPECT_EQ(w->toolTip(), QStringLiteral("Volume bar"));
        EXPECT_EQ(w->hint(), QStringLiteral("Volume bar"));
    }
}

// GlyphOrder is a character array whose sizeof counts the terminating null, hence the minus one.
// The strip is one row of 11 cells, and every pair of cells is compared so that no two glyphs look
// alike.
TEST(DigitCounter, StripHoldsOneDistinctCellPerGlyph) {
    const QImage& strip = DigitCounter::digitStrip();
    const QSize cell = DigitCounter::cellSize();
    const int cells = int(sizeof(DigitCounter::GlyphOrder)) - 1;
    ASSERT_EQ(cells, 11);
    ASSERT_EQ(strip.size(), QSize(cell.width() * cells, cell.height()));
    for (int a = 0; a < cells; ++a)
        for (int b = a + 1; b < cells; ++b)
            EXPECT_NE(strip.copy(a * cell.width(), 0, cell.width(), cell.height()),
                      strip.copy(b * cell.width(), 0, cell.width(), cell.height()))
                << "cells " << a << " and " << b;
}

// Every character except '.' is cut from the render at its expected x. It is compared with the
// strip cell at its index in GlyphOrder, or with a transparent cell when GlyphOrder lacks it, as
// for the space in "7 8".
TEST(DigitCounter, DrawsEachCharacterFromItsStripCell) {
    const QImage& strip = DigitCounter::digitStrip();
    const QSize cell = DigitCounter::cellSize();
    const QLatin1StringView order(DigitCounter::GlyphOrder);
    const QImage blank = [&] {
        QImage image(cell, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }();
    // x of each character in cells: '.' takes half a cell, anything else a whole one.
    struct Case {
        QString text;
        QList<double> columns;
    };
    const Case cases[] = {
        {"0123456789:", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"12:34", {0, 1, 2, 3, 4}},
        {"01:02:03.456", {0, 1, 2, 3, 4, 5, 6, 7, 8.5, 9.5, 10.5}},
        {"7 8", {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        DigitCounter counter;
        counter.setText(c.text);
        counter.resize(counter.sizeHint());
        // sizeHint must be exactly one cell high, or the cell copies would not line up.
        ASSERT_EQ(counter.height(), cell.height());
        const QImage shown = renderAlone(counter);
        int column = 0;
        for (QChar ch : c.text) {
            // '.' has no entry in columns and is not checked, so the column index does not advance
            // for it.
            if (ch == u'.')
                continue;
            // In "01:02:03.456" the '.' takes half a cell after column 7, so '4' starts at 8.5 ×
            // the cell width, rounded to a pixel.
            const int x = qRound(c.columns[column++] * cell.width());
            const QImage drawn = shown.copy(x, 0, cell.width(), cell.height());
            const auto index = order.indexOf(ch);
            const QImage expected =
                index < 0 ? blank
                          : strip.copy(int(index) * cell.width(), 0, cell.width(), cell.height());
            EXPECT_EQ(drawn, expected) << "character '" << ch.toLatin1() << "' at x " << x;
        }
    }
}

// The slider passes widget x coordinates on unchanged, even outside 0..299 (-20, 512, 305),
// whatever the y. A press also reports its button, so the right press counts as a second press
// with no release.
TEST(SkinSlider, ReportsBarPixelsUnclamped) {
    SkinSlider slider;
    slider.resize(300, 8);
    QSignalSpy pressed(&slider, &SkinSlider::mousePressed);
    QSignalSpy moved(&slider, &SkinSlider::mouseMovedTo);
    QSignalSpy released(&slider, &SkinSlider::mouseReleased);

    press(&slider, {37, 4});
    moveTo(&slider, {-20, 4});
    moveTo(&slider, {512, 30});
    release(&slider, {305, 4});
    press(&slider, {120, 2}, Qt::RightButton);

    ASSERT_EQ(pressed.count(), 2);
    EXPECT_EQ(pressed[0][0].toInt(), 37);
    EXPECT_EQ(pressed[0][1].value<Qt::MouseButton>(), Qt::LeftButton);
    EXPECT_EQ(pressed[1][0].toInt(), 120);
    EXPECT_EQ(pressed[1][1].value<Qt::MouseButton>(), Qt::RightButton);
    ASSERT_EQ(moved.count(), 2);
    EXPECT_EQ(moved[0][0].toInt(), -20);
    EXPECT_EQ(moved[1][0].toInt(), 512);
    ASSERT_EQ(released.count(), 1);
    EXPECT_EQ(released[0][0].toInt(), 305);
}

TEST(SkinSlider, FillCoversTheShareOfTheRange) {
    struct Case {
        int minimum, maximum, position;
        int fill; // pixels of 300
    };
    const Case cases[] = {
        {0, 100, 0, 0},     {0, 100, 25, 75}, {0, 100, 100, 300}, {50, 150, 100, 150},
        {0, 100, 250, 300}, {0, 100, -5, 0},  {0, 0, 0, 0},       {0, 3000, 1000, 100},
    };
    SkinSlider empty;
    empty.resize(300, 10);
    const QImage base = renderAlone(empty);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " @ " << c.position);
        SkinSlider slider;
        slider.resize(300, 10);
        slider.setMinimum(c.minimum);
        slider.setMaximum(c.maximum);
        slider.setPosition(c.position);
        EXPECT_EQ(slider.position(), c.position);
        const QImage shown = renderAlone(slider);
        int firstSame = 0;
        while (firstSame < 300 && shown.pixel(firstSame, 5) != base.pixel(firstSame, 5))
            ++firstSame;
        int differing = 0;
        for (int x = 0; x < 300; ++x)
            differing += shown.pixel(x, 5) != base.pixel(x, 5);
        EXPECT_NEAR(firstSame, c.fill, 1);
        // Equal counts mean every differing pixel lies in one run starting at x = 0.
        EXPECT_EQ(differing, firstSame) << "fill must be one run from the left";
    }
}

// Scans column 6 of a 12×72 bar with range 0..14 for pixels that differ from the empty render. The
// lit height is measured from the topmost such pixel to the bottom. For example, 7 of 14 is about
// 36 px and 1 of 14 about 5 px. The 2.5 px tolerance allows for segment edges, and 20 and −3 clamp
// to full and empty.
TEST(SkinProgressBar, LightsSegmentsFromTheBottom) {
    struct Case {
        int position;
        double share;
    };
    const Case cases[] = {{14, 1.0}, {7, 0.5}, {0, 0.0}, {20, 1.0}, {-3, 0.0}, {1, 1.0 / 14}};
    SkinProgressBar empty;
    empty.resize(12, 72);
    empty.setRange(0, 14);
    empty.setPosition(0);
    const QImage base = renderAlone(empty);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        SkinProgressBar bar;
        bar.resize(12, 72);
        bar.setRange(0, 14);
        bar.setPosition(c.position);
        const QImage shown = renderAlone(bar);
        int topmost = -1, bottommost = -1;
        for (int y = 0; y < 72; ++y) {
            if (shown.pixel(6, y) == base.pixel(6, y))
                continue;
            if (topmost < 0)
                topmost = y;
            bottommost = y;
        }
        if (c.share == 0) {
            EXPECT_EQ(topmost, -1);
            continue;
        }
        EXPECT_NEAR(72 - topmost, c.share * 72, 2.5);
        EXPECT_GE(bottommost, 68) << "the bottom segment lights first";
    }
}

// Known picture names resize the panel to the picture. An unknown name leaves a null picture but
// keeps the previous size.
TEST(SkinPanel, PicturesSetTheSizeAndUnknownNamesKeepIt) {
    SkinPanel panel;
    panel.setSkinPicture(QStringLiteral("Interface_Main.bmp"));
    EXPECT_EQ(panel.size(), skin::CompactSize);
    EXPECT_EQ(panel.picture().size(), skin::CompactSize);
    panel.setSkinPicture(QStringLiteral("Interface_Sec.bmp"));
    EXPECT_EQ(panel.size(), skin::ExpandedSize);
    EXPECT_EQ(panel.skinPicture(), QStringLiteral("Interface_Sec.bmp"));
    panel.setSkinPicture(QStringLiteral("Missing.bmp"));
    EXPECT_TRUE(panel.picture().isNull());
    EXPECT_EQ(panel.size(), skin::ExpandedSize);
}

// Drags are measured against the window position taken after show, and each one adds to the last.
// Dragging the background by (30,20) moves the window that far. The label drag from (5,5) to
// (−5,15) adds (−10,10), giving start + (20,30). A drag begun on a button leaves the window where
// it was.
TEST(SkinPanel, DraggingTheBackgroundOrADisplayLabelMovesTheWindow) {
    QWidget window(nullptr, Qt::FramelessWindowHint);
    auto* panel = new SkinPanel(&window);
    panel->setSkinPicture(QStringLiteral("Interface_Main.bmp"));
    window.resize(panel->size());
    auto* label = new SkinLabel(QStringLiteral("No file"), panel);
    label->setGeometry(100, 40, 120, 16);
    auto* button = new SkinButton(Glyph::Play, panel);
    button->setGeometry(300, 100, 40, 28);
    window.move(200, 150);
    window.show();
    const QPoint start = window.pos();

    press(panel, {10, 10});
    moveTo(panel, {40, 30});
    release(panel, {40, 30});
    EXPECT_EQ(window.pos(), start + QPoint(30, 20));

    press(label, {5, 5});
    moveTo(label, {-5, 15});
    release(label, {-5, 15});
    EXPECT_EQ(window.pos(), start + QPoint(20, 30));

    press(button, {5, 5});
    moveTo(button, {45, 45});
    release(button, {45, 45});
    EXPECT_EQ(window.pos(), start + QPoint(20, 30)) << "a button press must not drag";
}
