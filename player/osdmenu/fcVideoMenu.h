#pragma once
// The on-screen menu: pages of entries drawn over the video and driven by up, down, select
// (keyboard, remote control) or the mouse. No widgets: the video window hands in the painter
// of its overlay and runs the chosen commands through OnSelect.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QVector>
#include <functional>

class QPainter;

// One entry of the item table.
struct TfcMenuItem {
    int ItemId = 0;     // position in the table
    int ParentPage = 0; // page that lists the entry; -1: none
    int TargetPage = 0; // page opened after the entry is chosen; 0: the main page
    QString Caption;
    QString Command;    // handed to the video window; empty for pure navigation
    QString BitmapName; // picture resource drawn beside the caption; empty: none
    QImage Bitmap;      // the loaded picture, red made transparent; null when none
};

// Colours and font of the menu, from the option store.
struct TfcMenuLook {
    QColor BackColor = QColor(0x54, 0x54, 0x29);
    QColor Color = QColor(0, 255, 0);
    QColor SelectedColor = QColor(0, 255, 0);
    QString FontName = QStringLiteral("Arial CE");
};

class TfcVideoMenu {
public:
    static constexpr int MainPage = 0;
    static constexpr int AspectPage = 2;
    static constexpr int AudioPage = 100;
    static constexpr int ChapterPage = 200;
    static constexpr int SubtitlePage = 300;
    static constexpr int VisibleRows = 6;

    struct PageItem {
        int Index = 0; // into Items
        bool Selected = false;
        QRect Rect; // screen rectangle of the last Draw; empty until drawn
        int TextWidth = 0;
        int TextHeight = 0;
    };

    TfcVideoMenu();

    void Reset();
    bool OpenPage(int page);
    void MoveUp();
    void MoveDown();
    void SelectIndex(int i);
    void Choose();
    int ItemCount() const { return int(PageItems.size()); }
    QRect ItemRect(int i) const;
    void AddSubtitleItem(const QString& command, const QString& caption);
    void AddChapterItem(const QString& command, const QString& caption);
    bool ShowMain();
    bool ShowChapterPage();
    bool ShowSubtitlePage();
    // area is the video area; scale the overlay's design scale (640 x 480 = 1).
    void Draw(QPainter& canvas, double scale, const QRect& area);

    QVector<TfcMenuItem> Items;
    QVector<PageItem> PageItems;
    int CurrentPage = -1; // -1 after a reset until a page opens
    int Selected = 0;     // index into PageItems
    int FirstVisible = 0; // index into PageItems of the first row drawn
    bool HasBitmaps = false;
    QString PageTitle;
    QString CurrentCommand;  // Command of the selected entry
    bool SinglePage = false; // opened on the chapter or subtitle page: a choice closes
    int VolumeValue = 0;
    int VolumeMax = 14;
    int ZoomValue = 0;
    int ZoomMax = 100;
    TfcMenuLook Look;

    std::function<void(const QString& command, const QString& caption)> OnSelect;
    std::function<void()> OnClose;

private:
    void addItem(int parent, int target, const QString& caption, const QString& command,
                 const QString& bitmap);
    void select(int i);
    void drawBar(QPainter& canvas, const QRect& row, int value, int maximum, int s2, int s15);
};

// The menu picture of that name ("MENU_1" ... "MENU_7", "MENU_0"), 75 x 75 pixels, with its red
// made transparent; null when there is none.
QImage LoadMenuPicture(const QString& name);
