/*
 * Lays out the track dialog and the status page in dialog units scaled from the widget font. OK
 * writes the ticks into the module-wide selection, and closes the dialog only when at least one
 * track is ticked. An active status page registers itself and its window under g_pageMutex, then
 * installs postToPage as the module poster. Each post is queued to the window's thread, where the
 * labels are read back from moduleValues. Deactivate unregisters the page, so queued messages that
 * arrive later are dropped.
 */
#include "TrackDialog.h"

#include "ModuleValues.h"
#include "filters/Result.h"
#include "platform/ShowMessage.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <mutex>

using namespace filters;

namespace trevak {

QRect dialogUnits(const QFont& font, int x, int y, int width, int height) {
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52 letters are measured at once, and the width per 26 is then halved with rounding; e.g.
    // 312 px gives 312/26 = 12, then (12+1)/2 = 6 px per character.
    const int averageWidth = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    const int charHeight = metrics.height();
    const auto across = [&](int v) { return v * averageWidth / 4; };
    // Integer division truncates: with averageWidth 6 and height 13, across(50) = 50*6/4 = 75 px
    // and down(14) = 14*13/8 = 22 px.
    const auto down = [&](int v) { return v * charHeight / 8; };
    return {across(x), down(y), across(width), down(height)};
}

TrackDialog::TrackDialog(int trackCount, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select track(s)"));
    setWindowFlags(Qt::Dialog | Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(dialogUnits(font(), 0, 0, 193, 126).size());
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(kIdOk));
    ok->setGeometry(dialogUnits(font(), 136, 7, 50, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QString::number(kIdCancel));
    cancel->setGeometry(dialogUnits(font(), 136, 24, 50, 14));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QString::number(kIdTrackList));
    m_list->setGeometry(dialogUnits(font(), 7, 7, 122, 112));
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(1);
    m_list->setColumnWidth(0, 150);
    // One unchecked checkable item per track, labelled from 1; okClicked reads them back by row
    // index, so row j stands for track j+1.
    for (int i = 0; i < trackCount; ++i) {
        auto* item =
            new QTreeWidgetItem(m_list, {QStringLiteral("Track ") + QString::number(i + 1)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    connect(ok, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(0); });
}

void TrackDialog::okClicked() {
    std::array<bool, kMaxTracks>& selection = moduleValues().selection;
    int ticked = 0;
    // Every listed row is written, ticked or not, up to kMaxTracks; entries past the item count
    // keep their earlier values.
    for (int j = 0; j < m_list->topLevelItemCount() && j < kMaxTracks; ++j) {
        const bool on = m_list->topLevelItem(j)->checkState(0) == Qt::Checked;
        selection[size_t(j)] = on;
        ticked += on;
    }
    // With nothing ticked the dialog stays open behind the error message, so OK cannot close it
    // with an empty selection.
    if (ticked > 0) {
        done(1);
        return;
    }
    platform::ShowMessage(QStringLiteral("Select tracks to play!"), QStringLiteral("Error"));
}

int runTrackDialog(int trackCount, QWidget* parent) {
    TrackDialog dialog(trackCount, parent);
    // Only done(1) from okClicked maps to 1; Cancel's done(0), closing the window or any other
    // result gives 0.
    return dialog.exec() == 1 ? 1 : 0;
}

// ---- status page ----

namespace {

std::mutex g_pageMutex;
StatusPage* g_page = nullptr;   // the page that gets the messages; guarded by g_pageMutex
QPointer<QWidget> g_pageWindow; // its window; guarded by g_pageMutex

// Runs on any thread: queues the message to the page's window, never blocks on it.
void postToPage(int message) {
    // The lock is held only while queuing; Qt::QueuedConnection returns without waiting for the
    // window's thread.
    std::lock_guard lock(g_pageMutex);
    if (!g_page || !g_pageWindow)
        return;
    // The pointers are copied so the queued call can check that this same page and window are
    // still the registered ones.
    StatusPage* page = g_page;
    QWidget* window = g_pageWindow;
    QMetaObject::invokeMethod(
        window,
        [page, window, message] {
            // The check runs again on the window's thread: if Deactivate ran, or another page
            // activated in between, the message is dropped. handleMessage runs with g_pageMutex
            // held, so it must not call postToPage.
            std::lock_guard again(g_pageMutex);
            if (g_page == page && g_pageWindow == window)
                page->handleMessage(message);
        },
        Qt::QueuedConnection);
}

QLabel* label(QWidget* parent, const QString& text, int x, int y, int id = 0) {
    auto* l = new QLabel(text, parent);
    // A label with an id is a value field 100 units wide; a caption is 150 wide. Both are 10 units
    // high.
    l->setGeometry(dialogUnits(parent->font(), x, y, id ? 100 : 150, 10));
    if (id)
        l->setObjectName(QString::number(id));
    return l;
}

} // namespace

std::unique_ptr<PropertyPage> StatusPage::create() {
    return std::make_unique<StatusPage>();
}

StatusPage::~StatusPage() {
    // Unregisters the page before destruction, so no queued message can reach a destroyed page.
    Deactivate();
}

HRESULT StatusPage::GetPageInfo(PageInfo* info) {
    if (!info)
        return E_POINTER;
    info->title = "Trevak source properties";
    // No page widget exists yet, so the application font gives the size.
    const QRect size = dialogUnits(QApplication::font(), 0, 0, 232, 131);
    info->width = size.width();
    info->height = size.height();
    return S_OK;
}

HRESULT StatusPage::Activate(QWidget* parent) {
    // Deactivating first drops any earlier widgets and registration, so Activate can be called
    // again.
    Deactivate();
    auto* page = new QWidget(parent);
    page->setGeometry(dialogUnits(page->font(), 0, 0, 232, 131));
    auto* icon = new QLabel(page);
    icon->setPixmap(page->style()->standardIcon(QStyle::SP_DriveCDIcon).pixmap(32, 32));
    icon->move(dialogUnits(page->font(), 5, 5, 0, 0).topLeft());
    label(page, QStringLiteral("Lantrel Trevak source"), 35, 11);
    label(page, QStringLiteral("CD-ROM device:"), 35, 72);
    m_device = label(page, QStringLiteral("None"), 95, 72, kIdDevice);
    label(page, QStringLiteral("Current location:"), 35, 82);
    m_location = label(page, QStringLiteral("0"), 95, 82, kIdLocation);
    label(page, QStringLiteral("Current track"), 35, 97);
    m_track = label(page, QStringLiteral("0"), 95, 97, kIdTrack);
    label(page, QStringLiteral("Tracks count"), 35, 107);
    m_tracksCount = label(page, QStringLiteral("0"), 95, 107, kIdTracksCount);
    auto* second = new QLabel(page);
    second->setObjectName(QStringLiteral("107"));
    second->setPixmap(page->style()->standardIcon(QStyle::SP_MediaVolume).pixmap(32, 32));
    second->move(dialogUnits(page->font(), 192, 17, 0, 0).topLeft());
    page->show();
    // Registration comes before the poster is installed. The three posts after it fill the new
    // labels with the values already stored.
    m_page = page;
    {
        std::lock_guard lock(g_pageMutex);
        g_page = this;
        g_pageWindow = page;
    }
    // The poster stays installed after Deactivate; postToPage then returns early because g_page is
    // null.
    moduleValues().post = &postToPage;
    for (const int message : {WM_TREVAK_POSITION, WM_TREVAK_DEVICE, WM_TREVAK_TRACKS})
        postToPage(message);
    return S_OK;
}

HRESULT StatusPage::Deactivate() {
    {
        std::lock_guard lock(g_pageMutex);
        if (g_page == this) {
            g_page = nullptr;
            g_pageWindow = nullptr;
        }
    }
    // The labels are children of m_page and are destroyed with it, so only the pointers are
    // cleared here.
    m_device = m_location = m_track = m_tracksCount = nullptr;
    // If the parent has already destroyed the page, the QPointer yields null and the delete does
    // nothing.
    delete m_page.data();
    m_page = nullptr;
    return S_OK;
}

void StatusPage::handleMessage(int message) {
    // Guards a message that was handled after the page widget went away.
    if (!m_page)
        return;
    const ModuleValues& values = moduleValues();
    switch (message) {
    case WM_TREVAK_POSITION: {
        m_location->setText(QString::asprintf("%d bytes", values.position.load()));
        const int track = values.track.load();
        // Track 0 means the position is still inside the WAV header.
        m_track->setText(track == 0 ? QStringLiteral("Header") : QString::number(track));
        break;
    }
    case WM_TREVAK_DEVICE:
        m_device->setText(QString::fromStdString(values.deviceText()));
        break;
    case WM_TREVAK_TRACKS:
        m_tracksCount->setText(QString::number(values.trackCount.load()));
        break;
    default:
        break;
    }
}

} // namespace trevak
