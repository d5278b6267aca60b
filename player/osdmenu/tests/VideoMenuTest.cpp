// The on-screen menu's pages, navigation and drawing, on a real painter.
#include "fcVideoMenu.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// The captions of the current page in row order.
QStringList captionsOf(const TfcVideoMenu& menu) {
    QStringList captions;
    for (const TfcVideoMenu::PageItem& p : menu.PageItems)
        captions << menu.Items[p.Index].Caption;
    return captions;
}

// Chapter commands are the numbers "1" to count, so a test can read an entry's position back from
// CurrentCommand. EXPECT is used because gtest's ASSERT macros need a function that returns void.
TfcVideoMenu withChapters(int count) {
    TfcVideoMenu menu;
    for (int i = 1; i <= count; ++i)
        menu.AddChapterItem(QString::number(i), QStringLiteral("Chapter %1").arg(i));
    EXPECT_TRUE(menu.ShowChapterPage());
    return menu;
}

QImage drawn(TfcVideoMenu& menu, const QSize& size = QSize(640, 480), double scale = 1.0) {
    // A black image starts with every pixel unpainted, so any non-black pixel came from Draw.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    menu.Draw(painter, scale, image.rect());
    return image;
}

TEST(VideoMenu, ResetOpensTheMainPageOfTheFixedTable) {
    TfcVideoMenu menu;
    // 18 is the size of the fixed table: 1 title row, 6 main, 6 aspect, 4 audio and 1 subtitle
    // entry.
    ASSERT_EQ(menu.Items.size(), 18);
    for (int i = 0; i < menu.Items.size(); ++i)
        EXPECT_EQ(menu.Items[i].ItemId, i);
    EXPECT_EQ(menu.CurrentPage, 0);
    EXPECT_EQ(menu.PageTitle, QStringLiteral("MAIN MENU"));
    EXPECT_EQ(captionsOf(menu), QStringList({"Playlist/Chapters", "Subtitles", "OSD On/Off",
                                             "Aspect ratio", "Fullscreen", "Audio"}));
    // The main page entries carry MENU_ pictures, so the picture column is reserved.
    EXPECT_TRUE(menu.HasBitmaps);
    EXPECT_EQ(menu.Selected, 0);
    EXPECT_TRUE(menu.PageItems[0].Selected);

    struct {
        int page;
        const char* title;
        int count;
        const char* firstCommand;
    } const pages[] = {
        {2, "ASPECT RATIO", 6, "AR0"},
        {100, "AUDIO", 4, "MUTE"},
        {300, "SUBTITLES", 1, "OFF"},
    };
    // Each title is the caption of the main-page entry that opens the page, in upper case. The
    // aspect page's six rows include the zoom caption, the ZBAR row and "Back to Main menu".
    for (const auto& p : pages) {
        SCOPED_TRACE(p.title);
        ASSERT_TRUE(menu.OpenPage(p.page));
        EXPECT_EQ(menu.PageTitle, QString::fromLatin1(p.title));
        EXPECT_EQ(menu.ItemCount(), p.count);
        EXPECT_EQ(menu.CurrentCommand, QString::fromLatin1(p.firstCommand));
    }
    EXPECT_FALSE(menu.OpenPage(200)); // no chapters added
    EXPECT_EQ(menu.ItemCount(), 0);
}

TEST(VideoMenu, MenuPicturesHaveRedAsTransparent) {
    // MENU_0 to MENU_7 must all load at 75 x 75 with a transparent corner pixel; MENU_8 does not
    // exist.
    for (int i = 0; i <= 7; ++i) {
        const QString name = QStringLiteral("MENU_%1").arg(i);
        SCOPED_TRACE(name.toStdString());
        const QImage picture = LoadMenuPicture(name);
        ASSERT_EQ(picture.size(), QSize(75, 75));
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    }
    EXPECT_TRUE(LoadMenuPicture(QStringLiteral("MENU_8")).isNull());
    TfcVideoMenu menu;
    // An entry has a picture exactly when it names one, so every named resource loaded.
    for (const TfcMenuItem& item : menu.Items)
        EXPECT_EQ(item.Bitmap.isNull(), item.BitmapName.isEmpty()) << item.Caption.toStdString();
}

// Moves on a page of nine entries: the selection and the first of the six rows shown.
TEST(VideoMenu, MovingScrollsAWindowOfSixRows) {
    struct Step {
        const char* move;
        int selected;
        int firstVisible;
    };
    // On nine chapters: up from 0 wraps to 8 with the window at 3; moving up to 3 keeps the
    // window; 2 scrolls it to 2; down then stays in rows 2 to 7 until 8 moves it to 3; the last
    // down wraps both to 0.
    const Step upFirst[] = {{"up", 8, 3},   {"up", 7, 3},   {"up", 6, 3},   {"up", 5, 3},
                            {"up", 4, 3},   {"up", 3, 3},   {"up", 2, 2},   {"down", 3, 2},
                            {"down", 4, 2}, {"down", 5, 2}, {"down", 6, 2}, {"down", 7, 2},
                            {"down", 8, 3}, {"down", 0, 0}};
    TfcVideoMenu menu = withChapters(9);
    for (const Step& s : upFirst) {
        SCOPED_TRACE(::testing::Message() << s.move << " to " << s.selected);
        if (QByteArray(s.move) == "up")
            menu.MoveUp();
        else
            menu.MoveDown();
        EXPECT_EQ(menu.Selected, s.selected);
        EXPECT_EQ(menu.FirstVisible, s.firstVisible);
        EXPECT_EQ(menu.CurrentCommand, QString::number(s.selected + 1));
        for (int i = 0; i < menu.ItemCount(); ++i)
            EXPECT_EQ(menu.PageItems[i].Selected, i == s.selected);
    }

    TfcVideoMenu downFirst = withChapters(9);
    // Six downs from the top reach entry 6, one row past the window, which scrolls it by one.
    for (int i = 0; i < 6; ++i)
        downFirst.MoveDown();
    EXPECT_EQ(downFirst.Selected, 6);
    EXPECT_EQ(downFirst.FirstVisible, 1);

    // Up from the first of six wraps without scrolling.
    TfcVideoMenu main;
    // The main page has six entries, no more than VisibleRows, so the wrap to 5 leaves the window
    // at 0.
    main.MoveUp();
    EXPECT_EQ(main.Selected, 5);
    EXPECT_EQ(main.FirstVisible, 0);
    main.SelectIndex(9); // past the last: ignored
    EXPECT_EQ(main.Selected, 5);
    main.SelectIndex(2);
    EXPECT_EQ(main.CurrentCommand, QStringLiteral("OSD"));
    EXPECT_FALSE(main.PageItems[5].Selected);
}

TEST(VideoMenu, ChoosingRunsTheEntryAndOpensItsPage) {
    TfcVideoMenu menu;
    QStringList selected;
    int closed = 0;
    menu.OnSelect = [&](const QString& command, const QString& caption) {
        selected << command + QLatin1Char('|') + caption;
    };
    menu.OnClose = [&] { ++closed; };

    // "Playlist/Chapters" without chapter entries falls back to the main page.
    menu.Choose();
    EXPECT_EQ(menu.CurrentPage, 0);
    EXPECT_EQ(selected, QStringList({"|Playlist/Chapters"}));

    menu.SelectIndex(3); // "Aspect ratio"
    menu.Choose();
    EXPECT_EQ(menu.CurrentPage, 2);
    // "16:9" opens its own page, so OpenPage returns early and Selected stays at 1.
    menu.MoveDown(); // "16:9" stays on its page, selection kept
    menu.Choose();
    EXPECT_EQ(menu.CurrentPage, 2);
    EXPECT_EQ(menu.Selected, 1);
    EXPECT_EQ(selected.last(), QStringLiteral("AR1|16:9"));
    menu.SelectIndex(5); // "Back to Main menu"
    menu.Choose();
    EXPECT_EQ(menu.CurrentPage, 0);
    EXPECT_EQ(closed, 0);

    // Opened straight on the chapter page: a choice closes the menu.
    menu.AddChapterItem(QStringLiteral("2"), QStringLiteral("Part 2"));
    ASSERT_TRUE(menu.ShowChapterPage());
    // The chapter entry is appended after the fixed table. The page title comes from the main-page
    // entry that opens page 200.
    EXPECT_EQ(menu.PageTitle, QStringLiteral("PLAYLIST/CHAPTERS"));
    menu.Choose();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(selected.last(), QStringLiteral("2|Part 2"));
    EXPECT_TRUE(menu.ShowMain());
    EXPECT_FALSE(menu.SinglePage);
}

// Counts consecutive pixels of exactly that colour along row y, starting at from.
int colourRunLength(const QImage& image, int y, int from, QRgb colour) {
    int n = 0;
    for (int x = from; x < image.width() && image.pixel(x, y) == colour; ++x)
        ++n;
    return n;
}

// The volume bar's block: from 15 pixels inside the row over the value's share of the rest.
TEST(VideoMenu, BarsFillTheirValueShare) {
    TfcVideoMenu menu;
    menu.Look.Color = QColor(0, 255, 0);
    menu.Look.SelectedColor = QColor(0, 0, 255);
    menu.Look.BackColor = QColor(40, 40, 40);
    ASSERT_TRUE(menu.OpenPage(100));
    // Selecting "Mute" keeps the selection hatching off the bar row that is measured.
    menu.SelectIndex(0);
    const QRgb green = qRgb(0, 255, 0);

    int previous = -1;
    for (int value : {0, 7, 8, 14}) {
        SCOPED_TRACE(value);
        menu.VolumeValue = value;
        const QImage image = drawn(menu);
        const QRect row = menu.ItemRect(2);
        ASSERT_FALSE(row.isEmpty());
        EXPECT_EQ(row.top(), 100 + 2 * 60);
        EXPECT_EQ(row.height(), 60);
        // Outline in the menu colour.
        EXPECT_EQ(image.pixel(row.left(), row.top()), green);
        EXPECT_EQ(image.pixel(row.right(), row.bottom()), green);
        const int y = row.center().y();
        // This mirrors drawBar with s15 = 15 at scale 1: 30 pixels of the row are margins. Value 7
        // of 14 fills half of the rest.
        const int expected = value == 0 ? 0 : int((row.width() - 30) / (14.0 / value));
        EXPECT_EQ(colourRunLength(image, y, row.left() + 15, green), expected);
        // The block leaves two pixels free at the top.
        EXPECT_EQ(image.pixel(row.left() + 15, row.top() + 1), qRgb(0, 0, 0));
        EXPECT_GT(expected, previous);
        previous = expected;
    }

    menu.SelectIndex(1);
    // From "<- Volume ->" one row down is the VBAR row.
    menu.MoveDown();
    EXPECT_EQ(menu.CurrentCommand, QStringLiteral("VBAR"));
    ASSERT_TRUE(menu.OpenPage(2));
    menu.ZoomValue = 50;
    const QImage image = drawn(menu);
    const QRect zoomRow = menu.ItemRect(4);
    EXPECT_EQ(colourRunLength(image, zoomRow.center().y(), zoomRow.left() + 15, green),
              int((zoomRow.width() - 30) / 2.0));
}

TEST(VideoMenu, DrawLaysOutTitleRowsAndHatching) {
    TfcVideoMenu menu = withChapters(9);
    menu.Look.Color = QColor(0, 255, 0);
    menu.Look.SelectedColor = QColor(0, 0, 255);
    menu.Look.BackColor = QColor(255, 255, 0);
    // The wrap leaves entries 3 to 8 in the window, so Draw stores rectangles only for them.
    menu.MoveUp(); // entries 4 to 9 shown, the ninth selected
    const QImage image = drawn(menu);

    // Background hatching: every even row of the area, odd rows untouched.
    EXPECT_EQ(image.pixel(3, 0), qRgb(255, 255, 0));
    EXPECT_EQ(image.pixel(3, 1), qRgb(0, 0, 0));
    // 478 is the last even row of a 480-high area.
    EXPECT_EQ(image.pixel(639, 478), qRgb(255, 255, 0));

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(menu.ItemRect(i).isEmpty()) << i;
    for (int i = 3; i < 9; ++i) {
        const QRect r = menu.ItemRect(i);
        EXPECT_EQ(r.top(), 100 + 60 * (i - 3)) << i;
        EXPECT_EQ(r.left(), menu.ItemRect(3).left());
    }
    // The selected row is hatched in the selection colour, the others are not.
    const QRect sel = menu.ItemRect(8);
    // The sample point is moved down to the first even row inside the rectangle, since hatching
    // covers only even rows.
    EXPECT_EQ(image.pixel(sel.left() + 1, sel.top() + (sel.top() & 1)), qRgb(0, 0, 255));
    const QRect other = menu.ItemRect(7);
    EXPECT_EQ(image.pixel(other.left() + 1, other.top() + (other.top() & 1)), qRgb(255, 255, 0));

    // The title in the menu colour, centred in the top rows.
    int titlePixels = 0;
    // The title is drawn from the top of the area, so the top 60 rows must hold a good number of
    // green title pixels.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 640; ++x)
            titlePixels += image.pixel(x, y) == qRgb(0, 255, 0);
    EXPECT_GT(titlePixels, 100);

    // A small area keeps the smallest lengths at 7.
    TfcVideoMenu small;
    drawn(small, QSize(64, 48), 0.1);
    EXPECT_EQ(small.ItemRect(0).top(), 10); // S(100) = 10, S(60) = 7 rather than 6
    // The second row starts at 10 + 7 = 17.
    EXPECT_EQ(small.ItemRect(1).top(), 17);
    EXPECT_EQ(small.ItemRect(1).height(), 7);

    // An empty page draws nothing.
    TfcVideoMenu empty;
    empty.OpenPage(200);
    // Draw returns at once on an empty page, so even the hatched pixel (3, 0) stays black.
    EXPECT_EQ(drawn(empty).pixel(3, 0), qRgb(0, 0, 0));
}

} // namespace
