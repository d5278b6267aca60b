// Layout of the on-screen display and of the picture, as plain arithmetic.
#include "OverlayLayout.h"

#include "VideoGeometry.h"

#include <gtest/gtest.h>
#include <ostream>

// Readable failures of the placement tables (found by argument-dependent lookup).
static void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}

namespace {

using overlay::Frame;
using overlay::MakeFrame;

// MakeFrame's scale is the smaller of width/640 and height/480. The margin and S(n) truncate the
// scaled value. For 1920x1080 the scale is min(3, 2.25) = 2.25, so the margin is trunc(22.5) = 22,
// S(37) is trunc(83.25) = 83 and S(150) is trunc(337.5) = 337. In 320x240, S(37) is trunc(18.5) =
// 18.
TEST(OverlayFrame, ScaleMarginAndScaledLengths) {
    struct Case {
        QRect area;
        double scale;
        int margin;
        int s37, s150;
    };
    // The third area starts at 100,50, so L and B are checked as offsets from the area's corner
    // and not from the origin.
    const Case cases[] = {
        {QRect(0, 0, 640, 480), 1.0, 10, 37, 150},
        {QRect(0, 0, 320, 240), 0.5, 5, 18, 75},
        // The smaller ratio wins: a wide window scales by its height.
        {QRect(100, 50, 1280, 480), 1.0, 10, 37, 150},
        {QRect(0, 0, 1920, 1080), 2.25, 22, 83, 337},
    };
    for (const Case& c : cases) {
        const Frame f = MakeFrame(c.area);
        EXPECT_DOUBLE_EQ(f.scale, c.scale) << c.area.width();
        EXPECT_EQ(f.margin, c.margin) << c.area.width();
        // The inner box is the area inset by the margin on every side: L and B come from the left
        // and bottom edges, and W loses the margin twice.
        EXPECT_EQ(f.L, c.area.x() + c.margin);
        EXPECT_EQ(f.B, c.area.y() + c.area.height() - c.margin);
        EXPECT_EQ(f.W, c.area.width() - 2 * c.margin);
        EXPECT_EQ(f.S(37), c.s37) << c.area.width();
        EXPECT_EQ(f.S(150), c.s150) << c.area.width();
    }
}

TEST(OverlayFrame, StatusLineIn320x240SitsAbove75PixelsOfTheInnerBottom) {
    const Frame f = MakeFrame(QRect(0, 0, 320, 240));
    EXPECT_EQ(f.S(37), 18);
    // StatusPos takes the text's width and right-aligns it: x is R less that width, while the
    // height above B does not depend on it.
    const QPoint at = overlay::StatusPos(f, 100);
    EXPECT_EQ(f.B - at.y(), 75);
    EXPECT_EQ(at.x(), f.R - 100);
    EXPECT_EQ(f.margin, 5);
}

TEST(OverlayFrame, EveryScaledLengthIsAtLeastSeven) {
    // A 64x48 area gives scale 0.1, so most lengths scale below 7 and are raised to 7. Only S(n)
    // for n of 70 or more escapes the floor, for example S(100) = 10.
    const Frame f = MakeFrame(QRect(0, 0, 64, 48));
    for (int n : {1, 5, 10, 22, 32, 37, 50, 55, 69, 70, 100, 140, 150})
        EXPECT_GE(f.S(n), 7) << n;
    EXPECT_EQ(f.S(100), 10); // 100 x 0.1 reaches 7, so it scales
    // Segments and volume lines stay bounded by the scaled counts.
    EXPECT_EQ(overlay::ProgressSegments(f).size(), size_t(f.S(100)));
    EXPECT_EQ(overlay::VolumeLines(f).size(), size_t(f.S(30)));
}

TEST(OverlayText, StatusTimeLabelsAndAspectNames) {
    // For the speed modes the status shows the magnitude with an x, so -30 becomes 30x and 0.5
    // keeps its fraction. The plain play mode shows only the name.
    EXPECT_EQ(overlay::StatusText("Forward", 3, 10.0), "Forward 10x");
    EXPECT_EQ(overlay::StatusText("Reverse", 4, -30.0), "Reverse 30x");
    EXPECT_EQ(overlay::StatusText("Step", 6, 0.5), "Step 0.5x");
    EXPECT_EQ(overlay::StatusText("Play", 2, 1.0), "Play");
    const std::pair<int, const char*> labels[] = {
        {0, "Time"}, {1, "Total"}, {2, ""}, {3, "Remain"}};
    for (const auto& [mode, text] : labels)
        EXPECT_EQ(overlay::TimeLabel(mode), QString::fromLatin1(text)) << mode;
    const std::pair<int, const char*> names[] = {{0, "Keep AspectRation"},
                                                 {1, "Fit To Screen"},
                                                 {2, "Crop"},
                                                 {3, "Letterbox"},
                                                 {4, "Custom 16:9"}};
    for (const auto& [mode, text] : names)
        EXPECT_EQ(overlay::AspectName(mode, 16, 9), QString::fromLatin1(text)) << mode;
}

TEST(OverlayPanel, ProgressSegmentsRectangleAndMarker) {
    // The segment pitch is W / 100 = 6.2. Each segment is trunc(pitch / 2) = 3 wide, and a normal
    // segment is S(50) tall, reaching up from B = 470 to 420.
    const Frame f = MakeFrame(QRect(0, 0, 640, 480)); // W 620, 100 segments of 6.2 pixels
    const std::vector<overlay::Segment> segments = overlay::ProgressSegments(f);
    ASSERT_EQ(segments.size(), 100u);
    EXPECT_EQ(segments[0].rect, QRect(10, 420, 3, 50));
    EXPECT_EQ(segments[1].rect.x(), 16); // trunc(6.2)
    // Index 9 is drawn tall and index 8 is not, so tall segments stand out from the short ones
    // beside them.
    EXPECT_FALSE(segments[8].tall);
    EXPECT_TRUE(segments[9].tall);
    // B - S(55) .. B + S(5), and S(5) is the minimum 7.
    EXPECT_EQ(segments[9].rect, QRect(10 + 55, 415, 3, 477 - 415));
    // Up to the end of the last segment: 10 + trunc(99 x 6.2) + trunc(3.1).
    EXPECT_EQ(overlay::ProgressRect(f), QRect(10, 420, 626 - 10, 50));

    struct Marker {
        qint64 position, duration;
        int segment;
    };
    // A zero duration puts the marker on segment 0 whatever the position, so there is no division
    // by zero. Otherwise the segment is position x 100 / duration truncated, and 999 of 1000 gives
    // 99, not 100.
    for (const Marker& m :
         {Marker{0, 0, 0}, Marker{50, 0, 0}, Marker{25, 100, 25}, Marker{999, 1000, 99}})
        EXPECT_EQ(overlay::MarkerSegment(f, m.position, m.duration), m.segment) << m.position;
    // A click seeks in proportion to the clickable bar, truncated.
    const QRect bar = overlay::ProgressRect(f);
    // The bar is 616 wide from x 10. Half of it, 308 pixels, gives 308 / 616 x 1000 = 500. Both
    // ends map exactly to 0 and to the full duration.
    EXPECT_EQ(overlay::ProgressSeek(bar, bar.x() + bar.width() / 2, 1000), 500);
    EXPECT_EQ(overlay::ProgressSeek(bar, bar.x() + 1, 1000), 1); // 1000 / 616
    EXPECT_EQ(overlay::ProgressSeek(bar, bar.x() + bar.width(), 1000), 1000);
    EXPECT_EQ(overlay::ProgressSeek(bar, bar.x(), 1000), 0);
}

TEST(OverlayPanel, InformationRowsAndVolumeBar) {
    const Frame f = MakeFrame(QRect(0, 0, 640, 480));
    // Rows are S(30) apart, starting at 110 in VGA.
    EXPECT_EQ(overlay::InfoRowYs(f), (std::vector<int>{110, 140, 170, 200, 230}));
    EXPECT_EQ(overlay::InfoLabelRight(f), 250);
    // The value column starts 10 pixels right of the label column's right edge, leaving a gap
    // between label and value.
    EXPECT_EQ(overlay::InfoValueLeft(f), 260);
    const std::vector<int> lines = overlay::VolumeLines(f);
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines.front(), 120);
    // Line i of S(30) lines sits at 120 + trunc(140 x i / 30), so the spacing alternates between 4
    // and 5 pixels.
    EXPECT_EQ(lines[1], 124);                            // trunc(140 / 30)
    EXPECT_EQ(lines.back(), 255);                        // 120 + trunc(140 x 29 / 30)
    // Volume runs over 15 steps, 0 to 14. The block's top is 120 + trunc(140 x (14 - v) / 15): for
    // v = 0 that is 120 + trunc(130.67) = 250.
    EXPECT_EQ(overlay::VolumeBlockTop(f, 14), 120);      // full volume: the whole bar
    EXPECT_EQ(overlay::VolumeBlockTop(f, 0), 120 + 130); // silent: 14/15 of it is empty
    const std::vector<QPoint> letters = overlay::VolumeLetters(f);
    ASSERT_EQ(letters.size(), 6u);
    // The six letters share x = 35 and step down by 24, from 113 to 113 + 5 x 24 = 233.
    EXPECT_EQ(letters[0], QPoint(35, 113));
    EXPECT_EQ(letters[5], QPoint(35, 233));
}

// Text width that grows with the point size, as a real font's does.
overlay::Measure widthPerPoint(int pixelsPerPoint) {
    // This fake measure gives a text width proportional to the size and a height equal to it, so
    // only the horizontal limit matters.
    return [pixelsPerPoint](int size) { return QSize(size * pixelsPerPoint, size); };
}

// Glyph boxes of extra pixels over the point size: the ink of a tall face.
overlay::Measure tallerBy(int pixels) {
    // Here the width equals the size and the height exceeds it by a fixed amount, so only the
    // vertical step decides the size.
    return [pixels](int size) { return QSize(size, size + pixels); };
}

// InfoRowSize steps n down from 22 and returns S(n) for the first n that passes two tests. The
// label's left edge, labels' right minus width, must not be left of lettersRight, and the glyph
// height must not exceed the row step. Below n = 10 it gives up and returns S(10).
TEST(OverlayPanel, RowsShrinkUntilTheyClearTheVolumeLettersAndEachOther) {
    const Frame vga = MakeFrame(QRect(0, 0, 640, 480));   // labels end at 250, rows 30 apart
    const Frame small = MakeFrame(QRect(0, 0, 320, 240)); // labels end at 125, rows 15 apart
    struct Case {
        const char* what;
        Frame f;
        int lettersRight;
        overlay::Measure rows;
        int size;
    };
    const Case cases[] = {
        {"fits at S(22)", vga, 60, widthPerPoint(8), 22}, // 250 - 176 = 74
        {"touching the letters fits", vga, 74, widthPerPoint(8), 22},
        {"one pixel in: one size down", vga, 75, widthPerPoint(8), 21},
        {"shrinks until clear", vga, 60, widthPerPoint(10), 19}, // 250 - 190 = 60
        {"never clears: stops at S(10)", vga, 240, widthPerPoint(10), 10},
        {"small window: S(21) is 10, S(19) is 9", small, 30, widthPerPoint(10), 9},
        {"glyphs as tall as the step fit", vga, 0, tallerBy(8), 22},
        {"taller glyphs shrink", vga, 0, tallerBy(12), 18},
        {"small window: 9 + 6 is the step", small, 0, tallerBy(6), 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlay::InfoRowSize(c.f, c.lettersRight, c.rows), c.size) << c.what;
}

TEST(OverlayPanel, VolumeLettersShrinkUntilTheyClearEachOther) {
    const Frame vga = MakeFrame(QRect(0, 0, 640, 480));   // letters 24 apart
    const Frame small = MakeFrame(QRect(0, 0, 320, 240)); // letters 12 apart
    // Letter height may equal the 24-pixel spacing but not exceed it: 22 + 2 fits, 22 + 3 does
    // not, 21 + 3 does.
    EXPECT_EQ(overlay::VolumeLetterSize(vga, tallerBy(2)), 22);
    EXPECT_EQ(overlay::VolumeLetterSize(vga, tallerBy(3)), 21);
    EXPECT_EQ(overlay::VolumeLetterSize(small, tallerBy(1)), 11);
    // 11 + 3 and 10 + 3 are too tall; S(19) is 9.
    EXPECT_EQ(overlay::VolumeLetterSize(small, tallerBy(3)), 9);
    // The letters' right edge is the left margin, a 25-pixel offset (as in x = 35 above) and the
    // letter size.
    EXPECT_EQ(overlay::VolumeLettersRight(vga, 21), 10 + 25 + 21);
}

TEST(OverlayPanel, TitleShrinksToTenThenOverflows) {
    const Frame f = MakeFrame(QRect(0, 0, 640, 480));
    struct Case {
        int pixelsPerPoint, timeWidth, size;
    };
    // The title starts at S(32) and steps down while it does not clear the time on the right. With
    // 20 pixels per point, 21 points is too wide and 20 is the first that passes.
    const Case cases[] = {
        {5, 200, 32},   // 160 px: fits beside the time
        {20, 200, 20},  // shrinks until L + width < R - time width (20 x 20 = 400 < 420)
        {100, 200, 10}, // never fits: stops at S(10)
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlay::TitleSize(f, c.timeWidth, widthPerPoint(c.pixelsPerPoint)), c.size)
            << c.pixelsPerPoint;
}

TEST(OverlaySubtitles, AWideLineShrinksAloneAndStopsAtSix) {
    const Frame f = MakeFrame(QRect(0, 0, 640, 480));                // W 620
    // The subtitle starts at the given size p and is returned as S(p). It shrinks while wider than
    // W: 16 x 40 = 640 exceeds 620, and 15 x 40 = 600 fits.
    EXPECT_EQ(overlay::SubtitleSize(f, 20, widthPerPoint(10)), 20);  // 200 px fits
    EXPECT_EQ(overlay::SubtitleSize(f, 20, widthPerPoint(40)), 15);  // 15 x 40 = 600
    // p stops at 6 even when nothing fits, and S(6) is then raised to the floor of 7.
    EXPECT_EQ(overlay::SubtitleSize(f, 20, widthPerPoint(1000)), 7); // p stops at 6, S(6) is 7
    EXPECT_EQ(overlay::SubtitleBaseY(f), 470 - 10);
}

TEST(PictureGeometry, AspectModesAndZoom) {
    struct Case {
        const char* what;
        QRect area;
        QSize picture;
        int mode, x, y, zoom;
        QRect expected;
    };
    const QRect vga(0, 0, 640, 480);
    // Keep fits the picture's ratio inside the area and centres it. For 16:9 in 640x480 the height
    // is 360, so it sits at y = (480 - 360) / 2 = 60.
    const Case cases[] = {
        {"keep 4:3 in 4:3", vga, {320, 240}, 0, 0, 0, 0, vga},
        {"keep 16:9 letterboxed", vga, {640, 360}, 0, 0, 0, 0, QRect(0, 60, 640, 360)},
        {"keep tall picture pillarboxed", vga, {240, 480}, 0, 0, 0, 0, QRect(200, 0, 240, 480)},
        {"fit to screen", vga, {640, 360}, 1, 0, 0, 0, vga},
        {"letterbox", vga, {640, 360}, 3, 0, 0, 0, QRect(0, 60, 640, 360)},
        {"custom 235:100", vga, {320, 240}, 4, 235, 100, 0, QRect(0, 104, 640, 272)},
        {"custom 4:3 in a wide window",
         QRect(0, 0, 800, 300),
         {640, 360},
         4,
         4,
         3,
         0,
         QRect(200, 0, 400, 300)},
        {"custom 0 takes the picture's ratio", vga, {640, 360}, 4, 0, 9, 0, QRect(0, 60, 640, 360)},
        {"crop covers the window", vga, {640, 360}, 2, 0, 0, 0, QRect(-106, 0, 853, 480)},
        {"zoom 100 doubles, centred", vga, {320, 240}, 0, 0, 0, 100, QRect(-320, -240, 1280, 960)},
        {"zoom 50", vga, {640, 360}, 0, 0, 0, 50, QRect(-160, -30, 960, 540)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geometry::PictureRect(c.area, c.picture, c.mode, c.x, c.y, c.zoom), c.expected)
            << c.what;
}

TEST(WindowPlacement, DockedAboveWhenThereIsRoomElseBelowAlwaysOnTheScreen) {
    struct Case {
        const char* what;
        QRect main;
        QSize video;
        QList<QRect> screens;
        QPoint expected;
    };
    const QRect desktop(0, 0, 1280, 1024);
    // A panel along the top leaves 0..27 to the desktop environment.
    const QRect underPanel(0, 28, 1280, 996);
    const QRect second(1280, 0, 1920, 1080);
    const Case cases[] = {
        {"above, centred", QRect(340, 600, 600, 200), {640, 360}, {desktop}, QPoint(320, 240)},
        {"exactly room above", QRect(340, 360, 600, 200), {640, 360}, {desktop}, QPoint(320, 0)},
        {"at the top: below", QRect(0, 0, 600, 200), {640, 360}, {desktop}, QPoint(0, 200)},
        {"one pixel short above: below",
         QRect(340, 359, 600, 200),
         {640, 360},
         {desktop},
         QPoint(320, 559)},
        {"below the top panel",
         QRect(340, 28, 600, 200),
         {640, 360},
         {underPanel},
         QPoint(320, 228)},
        {"right edge: clamped left",
         QRect(1000, 600, 280, 200),
         {640, 360},
         {desktop},
         QPoint(640, 240)},
        {"left edge: clamped right",
         QRect(-100, 600, 200, 200),
         {640, 360},
         {desktop},
         QPoint(0, 240)},
        {"room neither above nor below: clamped to the top",
         QRect(340, 400, 600, 200),
         {640, 700},
         {desktop},
         QPoint(320, 0)},
        {"main window below the screen: clamped up",
         QRect(340, 1100, 600, 200),
         {640, 360},
         {desktop},
         QPoint(320, 1024 - 360)},
        {"larger than a small screen: top-left on it",
         QRect(100, 300, 600, 200),
         {1280, 720},
         {QRect(0, 0, 800, 600)},
         QPoint(0, 0)},
        {"main window on the second screen, at its top",
         QRect(2600, 0, 600, 200),
         {640, 360},
         {desktop, second},
         QPoint(2560, 200)},
        {"main window across both: the screen holding its centre",
         QRect(1200, 900, 600, 100),
         {640, 360},
         {desktop, second},
         QPoint(1280, 540)},
        {"main window off every screen: the one it overlaps most",
         QRect(1200, 1050, 400, 100),
         {640, 360},
         {desktop, second},
         QPoint(1280, 690)},
        {"no screen known: the designed place",
         QRect(0, 0, 600, 200),
         {640, 360},
         {},
         QPoint(-20, -360)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geometry::DockedPosition(c.main, c.video, c.screens), c.expected) << c.what;
}

TEST(WindowPlacement, AWindowOffTheScreenIsMovedOntoItsScreen) {
    const QList<QRect> screens{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)};
    struct Case {
        QRect frame;
        QPoint expected;
    };
    const Case cases[] = {
        {QRect(100, 100, 640, 360), QPoint(100, 100)},   // on the screen: stays
        {QRect(418, 346, 1280, 720), QPoint(0, 304)},    // grown past the right and bottom edges
        {QRect(-50, -40, 640, 360), QPoint(0, 0)},       // off the top left
        {QRect(3000, 900, 640, 360), QPoint(2560, 720)}, // second screen, past its corner
    };
    for (const Case& c : cases)
        EXPECT_EQ(geometry::KeptOnScreen(c.frame, screens), c.expected) << c.frame.x();
}

} // namespace
