/*
 * Builds the on-screen menu from a fixed table of entries, plus chapter and subtitle entries
 * appended later, and paints it with a QPainter. OpenPage filters Items by ParentPage into
 * PageItems, which hold indices into Items. select keeps exactly one PageItem flagged and mirrors
 * its Command into CurrentCommand. MoveUp and MoveDown move the selection and scroll a window of
 * VisibleRows rows. Choose reports the entry through OnSelect, then closes (single-page mode) or
 * opens the entry's TargetPage. Draw stores each visible row's rectangle, so ItemRect returns
 * something only after a Draw.
 */
#include "fcVideoMenu.h"

#include "OverlayLayout.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// page becomes ParentPage and opens becomes TargetPage. The row on page -1 is listed nowhere; it
// exists to name page 0, because OpenPage takes a page's title from the first entry that opens it
// from elsewhere.
struct FixedItem {
    int page;
    int opens;
    const char* caption;
    const char* command;
    const char* bitmap;
};

// The fixed table; chapter and subtitle entries are appended after a reset.
constexpr FixedItem kFixedItems[] = {
    {.page = -1, .opens = 0, .caption = "MAIN MENU", .command = "", .bitmap = ""},
    {.page = 0, .opens = 200, .caption = "Playlist/Chapters", .command = "", .bitmap = "MENU_2"},
    {.page = 0, .opens = 300, .caption = "Subtitles", .command = "", .bitmap = "MENU_1"},
    {.page = 0, .opens = 0, .caption = "OSD On/Off", .command = "OSD", .bitmap = "MENU_5"},
    {.page = 0, .opens = 2, .caption = "Aspect ratio", .command = "", .bitmap = "MENU_6"},
    {.page = 0, .opens = 0, .caption = "Fullscreen", .command = "FS", .bitmap = "MENU_3"},
    {.page = 0, .opens = 100, .caption = "Audio", .command = "", .bitmap = "MENU_4"},
    {.page = 2, .opens = 2, .caption = "Keep Aspect ratio", .command = "AR0", .bitmap = ""},
    {.page = 2, .opens = 2, .caption = "16:9", .command = "AR1", .bitmap = ""},
    {.page = 2, .opens = 2, .caption = "4:3", .command = "AR2", .bitmap = ""},
    {.page = 2, .opens = 2, .caption = "<- Zoom ->", .command = "", .bitmap = ""},
    {.page = 2, .opens = 2, .caption = "", .command = "ZBAR", .bitmap = ""},
    {.page = 2, .opens = 0, .caption = "Back to Main menu", .command = "", .bitmap = ""},
    {.page = 100, .opens = 100, .caption = "Mute", .command = "MUTE", .bitmap = "MENU_7"},
    {.page = 100, .opens = 100, .caption = "<- Volume ->", .command = "", .bitmap = ""},
    {.page = 100, .opens = 100, .caption = "", .command = "VBAR", .bitmap = ""},
    {.page = 100, .opens = 0, .caption = "Back to Main menu", .command = "", .bitmap = ""},
    {.page = 300, .opens = 0, .caption = "None", .command = "OFF", .bitmap = ""},
};

// The colour key of the menu pictures. Only its RGB bits are compared, so the alpha of the loaded
// pixels does not matter.
const QRgb TransparentRed = qRgb(255, 0, 0);

// Every even screen row across the rectangle: the see-through hatching of the menu.
void hatch(QPainter& canvas, const QRect& r, const QColor& colour) {
    canvas.setPen(colour);
    // Starts on the first even row inside the rectangle: a top of 101 gives 102. Odd rows are left
    // alone, so the video shows through.
    for (int y = r.top() + (r.top() & 1); y <= r.bottom(); y += 2)
        canvas.drawLine(r.left(), y, r.right(), y);
}

QFont menuFont(const QString& name, int pointSize, bool underline) {
    // The static initialiser runs the substitution once, on the first call, before any menu font
    // is built.
    static const bool substituted = [] {
        // The designed default face; the metric-compatible one is installed instead.
        QFont::insertSubstitution(QStringLiteral("Arial CE"), QStringLiteral("Liberation Sans"));
        return true;
    }();
    (void)substituted;
    QFont font(name);
    font.setPointSize(pointSize);
    font.setBold(true);
    font.setUnderline(underline);
    return font;
}

// Text placed by its top-left corner, as the layout was designed.
void textOut(QPainter& canvas, int x, int y, const QString& text) {
    const QFontMetrics m(canvas.font());
    // drawText places text on its baseline; adding the ascent turns y into the top edge.
    canvas.drawText(QPoint(x, y + m.ascent()), text);
}

} // namespace

QImage LoadMenuPicture(const QString& name) {
    QImage image(QStringLiteral(":/osdmenu/%1.bmp").arg(name));
    // A missing resource gives a null image, which callers treat as having no picture.
    if (image.isNull())
        return {};
    // ARGB32 makes every scan line an array of QRgb and gives the pixels an alpha channel to
    // clear.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0x00FFFFFF) == (TransparentRed & 0x00FFFFFF))
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return image;
}

TfcVideoMenu::TfcVideoMenu() {
    Reset();
}

void TfcVideoMenu::addItem(int parent, int target, const QString& caption, const QString& command,
                           const QString& bitmap) {
    TfcMenuItem item;
    // Items only grows by append and Reset clears it, so ItemId always equals the entry's index.
    item.ItemId = int(Items.size());
    item.ParentPage = parent;
    item.TargetPage = target;
    item.Caption = caption;
    item.Command = command;
    item.BitmapName = bitmap;
    if (!bitmap.isEmpty())
        item.Bitmap = LoadMenuPicture(bitmap); // a missing picture leaves the entry without one
    Items.append(item);
}

void TfcVideoMenu::Reset() {
    Items.clear();
    for (const FixedItem& f : kFixedItems)
        addItem(f.page, f.opens, QString::fromLatin1(f.caption), QString::fromLatin1(f.command),
                QString::fromLatin1(f.bitmap));
    HasBitmaps = false;
    // Setting -1 first stops OpenPage's same-page shortcut: otherwise reopening page 0 would keep
    // PageItems that point into the old table.
    CurrentPage = -1;
    OpenPage(MainPage);
}

bool TfcVideoMenu::OpenPage(int page) {
    if (page == CurrentPage)
        return true;
    PageItems.clear();
    HasBitmaps = false;
    for (int i = 0; i < Items.size(); ++i) {
        if (Items[i].ParentPage != page)
            continue;
        PageItem p;
        p.Index = i;
        PageItems.append(p);
        // A single picture on the page makes Draw reserve the picture column for every row.
        HasBitmaps = HasBitmaps || !Items[i].Bitmap.isNull();
    }
    Selected = 0;
    FirstVisible = 0;
    CurrentPage = page;
    // On an empty page, CurrentPage still changes, PageTitle keeps the previous page's title and
    // Selected points at nothing. Every caller of PageItems guards against emptiness.
    if (PageItems.isEmpty())
        return false;
    for (const TfcMenuItem& item : Items) {
        // The first entry that opens this page from another page names it: "Aspect ratio" gives
        // "ASPECT RATIO". For page 0 this is the page -1 row.
        if (item.TargetPage == page && item.ParentPage != page) {
            PageTitle = item.Caption.toUpper();
            break;
        }
    }
    select(0);
    return true;
}

void TfcVideoMenu::select(int i) {
    // i must be a valid PageItems index. Clearing every flag first keeps exactly one row selected.
    for (PageItem& p : PageItems)
        p.Selected = false;
    Selected = i;
    PageItems[i].Selected = true;
    CurrentCommand = Items[PageItems[i].Index].Command;
}

void TfcVideoMenu::MoveUp() {
    if (PageItems.isEmpty())
        return;
    // With nine entries and the first selected, s becomes -1 and wraps to 8, and the window moves
    // to 8 - 5 = 3. With six or fewer entries the window stays at 0. Stepping above the window
    // scrolls it up by one row.
    int s = Selected - 1;
    if (s < FirstVisible) {
        if (s < 0) {
            s = ItemCount() - 1;
            if (ItemCount() > VisibleRows)
                FirstVisible = s - (VisibleRows - 1);
        } else {
            FirstVisible = s;
        }
    }
    select(s);
}

void TfcVideoMenu::MoveDown() {
    if (PageItems.isEmpty())
        return;
    int s = Selected + 1;
    // Past the last entry, the selection and the window both return to the top. From Selected 5
    // with the window at 0, s = 6 exceeds row 5, so the window moves to 1.
    if (s >= ItemCount()) {
        s = 0;
        FirstVisible = 0;
    } else if (s > FirstVisible + VisibleRows - 1) {
        ++FirstVisible;
    }
    select(s);
}

void TfcVideoMenu::SelectIndex(int i) {
    // Out-of-range indices are ignored. FirstVisible is left as it is.
    if (i < 0 || i >= ItemCount())
        return;
    select(i);
}

void TfcVideoMenu::Choose() {
    if (Selected < 0 || Selected >= ItemCount())
        return;
    const TfcMenuItem item = Items[PageItems[Selected].Index]; // OnSelect may reset the table
    if (OnSelect)
        OnSelect(item.Command, item.Caption);
    // SinglePage is set by ShowChapterPage and ShowSubtitlePage: a choice then closes the menu and
    // leaves the page unchanged.
    if (SinglePage) {
        if (OnClose)
            OnClose();
        return;
    }
    // A target page without entries, such as the chapter page before any chapters are added, falls
    // back to the main page.
    if (!OpenPage(item.TargetPage))
        OpenPage(MainPage);
}

QRect TfcVideoMenu::ItemRect(int i) const {
    // Rows outside the visible window give an empty rectangle. A visible row gives whatever the
    // last Draw stored, which stays empty until the first Draw.
    if (i < FirstVisible || i >= ItemCount() || i > FirstVisible + VisibleRows - 1)
        return QRect(0, 0, 0, 0);
    return PageItems[i].Rect;
}

void TfcVideoMenu::AddSubtitleItem(const QString& command, const QString& caption) {
    // Subtitle entries follow the fixed "None" entry on their page, and choosing one leads back to
    // the main page.
    addItem(SubtitlePage, MainPage, caption, command, QString());
}

void TfcVideoMenu::AddChapterItem(const QString& command, const QString& caption) {
    addItem(ChapterPage, MainPage, caption, command, QString());
}

bool TfcVideoMenu::ShowMain() {
    SinglePage = false;
    return OpenPage(MainPage);
}

bool TfcVideoMenu::ShowChapterPage() {
    SinglePage = true;
    return OpenPage(ChapterPage);
}

bool TfcVideoMenu::ShowSubtitlePage() {
    SinglePage = true;
    return OpenPage(SubtitlePage);
}

void TfcVideoMenu::Draw(QPainter& canvas, double scale, const QRect& area) {
    if (PageItems.isEmpty())
        return;
    overlay::Frame f;
    f.scale = scale;
    // Every length runs through the frame's S at the given scale, so the layout is designed at
    // scale 1.
    const auto S = [&f](double n) { return f.S(n); };
    const int left = area.left();
    const int top = area.top();
    const int w = area.width();
    const int centre = left + w / 2;

    canvas.save();
    // Transparent mode draws text without a filled background box, so the hatching around it stays
    // visible.
    canvas.setBackgroundMode(Qt::TransparentMode);
    hatch(canvas, area, Look.BackColor);

    canvas.setFont(menuFont(Look.FontName, S(37), true));
    canvas.setPen(Look.Color);
    const int titleWidth = QFontMetrics(canvas.font()).horizontalAdvance(PageTitle);
    textOut(canvas, centre - titleWidth / 2, top, PageTitle);

    canvas.setFont(menuFont(Look.FontName, S(32), false));
    const QFontMetrics m(canvas.font());
    int widest = 0;
    // The widest caption is taken from FirstVisible to the end of the page, and all drawn rows
    // share the resulting left and right edges.
    for (int i = FirstVisible; i < ItemCount(); ++i) {
        PageItem& p = PageItems[i];
        p.TextWidth = m.horizontalAdvance(Items[p.Index].Caption);
        p.TextHeight = m.height();
        widest = std::max(widest, p.TextWidth);
    }
    // If every measured caption is empty, only the title and the hatching are drawn.
    if (widest >= 1) {
        // At scale 1 on a 640-wide area with widest 200, rows run from 320 - 100 - 74 = 146 (or
        // from 220 without pictures) up to 420, exclusive.
        const int rowLeft = centre - widest / 2 - (HasBitmaps ? S(74) : 0);
        const int rowRight = centre - widest / 2 + widest; // exclusive
        for (int r = 0; r < VisibleRows && FirstVisible + r < ItemCount(); ++r) {
            PageItem& p = PageItems[FirstVisible + r];
            const TfcMenuItem& item = Items[p.Index];
            // Rows start S(100) below the top and are S(60) apart: at scale 1, row 2 starts at
            // 220.
            const int y = top + S(100) + S(60) * r;
            p.Rect = QRect(QPoint(rowLeft, y), QPoint(rowRight - 1, y + S(60) - 1));
            if (p.Selected)
                hatch(canvas, p.Rect, Look.SelectedColor);
            if (item.Command == QLatin1String("VBAR")) {
                drawBar(canvas, p.Rect, VolumeValue, VolumeMax, S(2), S(15));
            } else if (item.Command == QLatin1String("ZBAR")) {
                drawBar(canvas, p.Rect, ZoomValue, ZoomMax, S(2), S(15));
            } else {
                canvas.setPen(Look.Color);
                textOut(canvas, centre - p.TextWidth / 2, y, item.Caption);
                if (HasBitmaps && !item.Bitmap.isNull()) {
                    // At scale 1 the square spans 64 x 64 pixels, ending 10 pixels left of the
                    // caption column. drawImage scales the 75 x 75 picture into it.
                    const QRect square(QPoint(centre - widest / 2 - S(74), y - S(2)),
                                       QPoint(centre - widest / 2 - S(10) - 1, y + S(62) - 1));
                    canvas.drawImage(square, item.Bitmap);
                }
            }
        }
    }
    canvas.restore();
}

void TfcVideoMenu::drawBar(QPainter& canvas, const QRect& row, int value, int maximum, int s2,
                           int s15) {
    canvas.setPen(Look.Color);
    canvas.setBrush(Qt::NoBrush);
    // Shrinking by one keeps the one-pixel outline inside the row, since drawRect with a pen
    // covers width + 1 pixels.
    canvas.drawRect(row.adjusted(0, 0, -1, -1));
    // A zero value, or a zero maximum that would otherwise be divided by, leaves only the outline.
    if (value <= 0 || maximum <= 0)
        return;
    const int right = row.left() + row.width(); // exclusive
    const int start = row.left() + s15;
    // The block fills the row minus s15 at each end, scaled by value / maximum. For a row width of
    // 300, value 8 and maximum 14: (300 - 30) / 1.75 = 154.28, truncated to 154.
    const int width = int(std::trunc((right - start - s15) / (double(maximum) / value)));
    if (width > 0)
        canvas.fillRect(QRect(start, row.top() + s2, width, row.height() - 2 * s2), Look.Color);
}
