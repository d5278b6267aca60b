// The popup menu of the main window, its skin and the video surface: owner-drawn with a side
// band, every item running the handler of the button or command it names.
#include "MainForm.h"
#include "ShellGlobals.h"
#include "VideoForm.h"
#include "platform/ShowMessage.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>

namespace {

// Builds and shows the main window's context menu and maps its items onto the video window and the
// transport handlers. TBarPopupMenu paints a gradient band with the application title down its
// left side; SideBandWidth is both its left contents margin and the band's width, so items never
// overlap the band. createPopupMenu builds the menu once and stores the actions other handlers
// read. attachPopupMenu, contextMenuEvent and PopupAt all open that one menu at a screen position.
// Speed, full-screen and aspect items carry their value in the action's data or check state and
// pass through a shared handler.
constexpr int SideBandWidth = 26; // pixels left of the items

// The popup menu with the program's name on a vertical band beside the items.
class TBarPopupMenu : public QMenu {
public:
    // The left margin reserves the strip that paintEvent later fills.
    explicit TBarPopupMenu(QWidget* parent) : QMenu(parent) {
        setContentsMargins(SideBandWidth, 0, 0, 0);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The items are drawn first, so the band is painted over the margin area afterwards.
        QMenu::paintEvent(event);
        QPainter p(this);
        const QRect band(0, 0, SideBandWidth, height());
        QLinearGradient shade(band.topLeft(), band.bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 128));
        shade.setColorAt(1, QColor(0, 64, 192));
        p.fillRect(band, shade);
        QFont font(QStringLiteral("Tahoma"));
        font.setPixelSize(19);
        font.setBold(true);
        font.setItalic(true);
        p.setFont(font);
        p.setPen(Qt::white);
        // Read from bottom to top, as on a book's spine.
        p.translate(0, height());
        p.rotate(-90);
        // After the rotation, x runs up the band and y across it. The text rectangle is the menu's
        // height less 6 pixels at each end, by the band's 26-pixel width, so a 300-pixel menu
        // gives a 288-pixel text line.
        p.drawText(QRect(6, 0, height() - 12, SideBandWidth), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromLatin1(ApplicationTitle));
    }
};

QAction* item(QMenu* menu, const char* name, const QString& caption) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

} // namespace

void TfrmMain::createPopupMenu() {
    // Tahoma, which the side band asks for, is drawn with Liberation Sans wherever Tahoma is not
    // installed.
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"));
    auto* menu = new TBarPopupMenu(this);
    menu->setObjectName(QStringLiteral("BarPopupMenu1"));
    BarPopupMenu1 = menu;
    // Connects an action's triggered signal to a member handler that takes no argument; it is used
    // for every item that needs no value.
    const auto on = [this](QAction* a, void (TfrmMain::*handler)()) {
        connect(a, &QAction::triggered, this, handler);
    };

    on(item(menu, "Play2", QStringLiteral("Play")), &TfrmMain::btnPlayClick);
    on(item(menu, "Stop2", QStringLiteral("Stop")), &TfrmMain::btnStopClick);
    on(item(menu, "Pause2", QStringLiteral("Pause")), &TfrmMain::btnPauseClick);
    on(item(menu, "Pevious2", QStringLiteral("Pevious")), &TfrmMain::btnPrevClick);
    on(item(menu, "Next2", QStringLiteral("Next")), &TfrmMain::btnStepClick);

    // Speed submenus: "Play Normal", then the speeds; an item with an empty caption and the
    // last reverse speed do nothing.
    const auto speeds = [this, menu, on](const char* name, const QString& caption,
                                         const QString& normal, int sign, bool emptyItem) {
        QMenu* sub = menu->addMenu(caption);
        sub->menuAction()->setObjectName(QString::fromLatin1(name));
        on(sub->addAction(normal), &TfrmMain::btnPlayClick);
        sub->addSeparator();
        // Each item's data is the signed speed. For example, 10X in the Backward menu stores -10,
        // which SpeedItemClick sends to PlayReverse.
        const int values[] = {1, 2, 4, 10, 20, 30};
        for (int v : values) {
            QAction* a = sub->addAction(QStringLiteral("%1X").arg(v));
            a->setData(sign * v);
            if (v == 30 && sign < 0)
                continue;
            connect(a, &QAction::triggered, this, [this, a] { SpeedItemClick(a); });
            // The separator after 1X sets the normal speed apart from the faster ones.
            if (v == 1)
                sub->addSeparator();
        }
        if (emptyItem)
            sub->addAction(QString());
    };
    speeds("Forward2", QStringLiteral("Forward..."), QStringLiteral("Play Normal"), 1, true);
    speeds("Backward2", QStringLiteral("Backward..."), QStringLiteral("Play normal"), -1, false);

    // FullScreen1 is kept as a member because mniFullScreenClick reads its check and
    // SyncFullScreenCheck sets it.
    FullScreen1 = item(menu, "FullScreen1", QStringLiteral("FullScreen"));
    FullScreen1->setCheckable(true);
    on(FullScreen1, &TfrmMain::mniFullScreenClick);
    menu->addSeparator();

    QMenu* bookmarks = menu->addMenu(QStringLiteral("Bookmarks..."));
    bookmarks->menuAction()->setObjectName(QStringLiteral("Bookmarks1"));
    SaveBookmark1 = item(bookmarks, "SaveBookmark1", QStringLiteral("Save bookmark"));
    // These lambdas reach the global frmVideo at click time, not when the menu is built.
    connect(SaveBookmark1, &QAction::triggered, this, [] { frmVideo->SaveBookmark(); });
    bookmarks->addSeparator();
    RestoreBookmark1 = item(bookmarks, "RestoreBookmark1", QStringLiteral("Restore bookmark"));
    connect(RestoreBookmark1, &QAction::triggered, this, [] { frmVideo->RestoreBookmark(); });
    bookmarks->addAction(QString());
    menu->addSeparator();

    const auto slow = [this, menu](const char* name, const QString& caption,
                                   const std::pair<const char*, double>(&items)[2]) {
        QMenu* sub = menu->addMenu(caption);
        sub->menuAction()->setObjectName(QString::fromLatin1(name));
        // Each slow item captures its own speed. A negative one such as -0.25 runs
        // PlaySlowReverse, and a positive one runs PlaySlowForward.
        for (int i = 0; i < 2; ++i) {
            QAction* a = sub->addAction(QString::fromLatin1(items[i].first));
            const double speed = items[i].second;
            a->setData(speed);
            connect(a, &QAction::triggered, this, [speed] {
                if (speed < 0)
                    frmVideo->PlaySlowReverse(speed);
                else
                    frmVideo->PlaySlowForward(speed);
            });
            if (i == 0)
                sub->addSeparator();
        }
        sub->addAction(QString());
    };
    slow("Slowmotion1", QStringLiteral("Slow. Forward..."), {{"1/2 ", 0.5}, {"1/4", 0.25}});
    slow("SlowReverse1", QStringLiteral("Slow Reverse..."), {{"-1/2", -0.5}, {"-1/4", -0.25}});
    menu->addSeparator();

    QMenu* aspect = menu->addMenu(QStringLiteral("AspectRatio"));
    aspect->menuAction()->setObjectName(QStringLiteral("AspectRatio1"));
    // The group is owned by the window, and mniKeppAspectClick still sets every check itself.
    AspectRatioItems = new QActionGroup(this);
    const char* aspects[] = {"Keep aspect ratio", "Letterbox", "Crop",
                             "Fit to screen",     "4:3",       "16:9"};
    for (int v = 0; v < 6; ++v) {
        QAction* a = aspect->addAction(QString::fromLatin1(aspects[v]));
        a->setCheckable(true);
        a->setChecked(v == 0);
        // The data is the menu index 0 to 5, which mniKeppAspectClick translates into the video
        // surface's aspect mode.
        a->setData(v);
        AspectRatioItems->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { mniKeppAspectClick(a); });
    }

    QMenu* zoom = menu->addMenu(QStringLiteral("Digital Zoom..."));
    zoom->menuAction()->setObjectName(QStringLiteral("DigitalZoom2"));
    on(zoom->addAction(QStringLiteral("Up")), &TfrmMain::Up1Click);
    zoom->addSeparator();
    on(zoom->addAction(QStringLiteral("Down")), &TfrmMain::Down1Click);
    menu->addSeparator();

    connect(item(menu, "Subtitels2", QStringLiteral("Subtitels")), &QAction::triggered, this,
            [] { frmVideo->ToggleSubtitleMenu(); });
    // The DVD navigator never reports a karaoke disc, so the item could never do anything:
    // it is kept hidden.
    Karaoke1 = item(menu, "Karaoke1", QStringLiteral("Karaoke"));
    Karaoke1->setVisible(false);
    menu->addSeparator();
    on(item(menu, "Options1", QStringLiteral("Options")), &TfrmMain::btnOptionClick);
    on(item(menu, "About2", QStringLiteral("About")), &TfrmMain::About2Click);
    on(item(menu, "Exit2", QStringLiteral("Exit")), &TfrmMain::Exit2Click);

    // Just before each showing, both bookmark items take their enabled state from
    // SaveBookmarkEnabled, which updateBookmarkItems maintains.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        SaveBookmark1->setEnabled(SaveBookmarkEnabled);
        RestoreBookmark1->setEnabled(SaveBookmarkEnabled);
    });
}

void TfrmMain::attachPopupMenu(QWidget* widget) {
    // A custom context-menu request gives a position in the widget's own coordinates, so it is
    // mapped to the screen before the shared menu opens.
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(widget, &QWidget::customContextMenuRequested, this,
            [this, widget](const QPoint& pos) { PopupAt(widget->mapToGlobal(pos)); });
}

void TfrmMain::contextMenuEvent(QContextMenuEvent* event) {
    // The main window's own right-click already carries a screen position and needs no mapping.
    PopupAt(event->globalPos());
}

void TfrmMain::PopupAt(const QPoint& globalPos) {
    BarPopupMenu1->popup(globalPos);
}

void TfrmMain::SpeedItemClick(QAction* item) {
    // The stored signed speed chooses the direction: -20 plays reverse and 4 plays forward. These
    // items never store 0.
    const int v = item->data().toInt();
    if (v < 0)
        frmVideo->PlayReverse(v);
    else
        frmVideo->PlayForward(v);
}

// Mode 3 is the one SyncFullScreenCheck treats as full screen. Unticking returns to whichever mode
// the video window held before.
void TfrmMain::mniFullScreenClick() {
    // The item has ticked or unticked itself already.
    if (FullScreen1->isChecked())
        frmVideo->SetWindowMode(3);
    else
        frmVideo->RestorePrevWindowMode();
}

void TfrmMain::SyncFullScreenCheck(int windowMode) {
    // Only mode 3 ticks the item, so any other mode unticks it.
    FullScreen1->setChecked(windowMode == 3);
}

void TfrmMain::mniKeppAspectClick(QAction* item) {
    // Each action's check is set by hand, so only the chosen aspect stays ticked.
    for (QAction* a : AspectRatioItems->actions())
        a->setChecked(a == item);
    // Menu values 0 keep, 1 letterbox, 2 crop, 3 fit to screen, 4 4:3, 5 16:9 onto the video
    // surface's modes (0 keep, 1 fit to screen, 2 crop, 3 letterbox, 4 custom).
    switch (item->data().toInt()) {
    case 0:
        frmVideo->SetAspectMode(0);
        break;
    case 1:
        frmVideo->SetAspectMode(3);
        break;
    case 2:
        frmVideo->SetAspectMode(2);
        break;
    case 3:
        frmVideo->SetAspectMode(1);
        break;
    case 4:
        // The custom mode takes the ratio as two numbers, here 4 and 3.
        frmVideo->SetAspectMode(4, 4, 3);
        break;
    case 5:
        frmVideo->SetAspectMode(4, 16, 9);
        break;
    default:
        break;
    }
}

void TfrmMain::About2Click() {
    const QString text = QStringLiteral("%1 %2\n"
                                        "A media and DVD player.\n\n"
                                        "It uses these libraries, each under its own licence:\n"
                                        "Qt 6 - GNU LGPL 3\n"
                                        "GStreamer 1.22 and its plugins - GNU LGPL 2.1 or later\n"
                                        "FFmpeg libavcodec, libavutil - GNU LGPL 2.1 or later\n"
                                        "libudev - GNU LGPL 2.1 or later\n"
                                        "libgsf - GNU LGPL 2.1\n"
                                        "uchardet - MPL 1.1 / GNU GPL 2 / GNU LGPL 2.1\n"
                                        "LAME - GNU LGPL 2\n"
                                        "libevdev - MIT\n"
                                        "X11 RandR and XTest - MIT");
    // The title and the application version fill %1 and %2, and the same title fills the message
    // box's caption.
    platform::ShowMessage(
        text.arg(QString::fromLatin1(ApplicationTitle), QCoreApplication::applicationVersion()),
        QStringLiteral("About %1").arg(QString::fromLatin1(ApplicationTitle)));
}
