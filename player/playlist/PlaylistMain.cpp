/*
 * Builds the playlist window and handles its list half: the buttons, the switches and the list
 * box's drop and key signals. The window has a fixed size and wraps a scroll area, and every
 * control sits at an absolute position. The rows live in m_rows. Every change goes through m_rows,
 * and showRows then rebuilds the list box. Changes that affect only drawing, such as the current
 * item or the path switch, just repaint the viewport. Playing goes through the OnPreparePlay and
 * OnOpenFile callbacks, and each is skipped when unset.
 */
#include "PlaylistMain.h"

#include "PlaylistBox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

// It starts null, and this file never assigns it.
TPlayList1* PlayList1 = nullptr;

namespace {

QPushButton* makeButton(QWidget* parent, const char* text, QRect place) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setGeometry(place);
    return button;
}

QCheckBox* makeCheckBox(QWidget* parent, const char* text, QRect place, bool ticked) {
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setGeometry(place);
    box->setChecked(ticked);
    return box;
}

// The field is read-only and frameless, so it looks like a label, but its text can still be
// selected and copied.
QLineEdit* makeNameField(QWidget* parent, const QString& text, QRect place) {
    auto* edit = new QLineEdit(text, parent);
    edit->setGeometry(place);
    edit->setReadOnly(true);
    edit->setFrame(false);
    return edit;
}

// A row that names a file that is there (or a device); the automatic advance passes over the
// others instead of stopping at them.
bool rowPlayable(const QString& row) {
    return !row.isEmpty() && QFileInfo::exists(row);
}

} // namespace

TPlayList1::TPlayList1(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("PlayList"));
    setObjectName(QStringLiteral("PlayList1"));
    setFixedSize(678, 490);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    // The positions are laid out for the small dialog font of 11 pixels; a larger desktop font
    // would clip the captions.
    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(11);
    setFont(small);

    auto* scroll = new QScrollArea(this);
    // The scroll area fills the window and holds a client of the same fixed size. Every control
    // below is placed in client coordinates.
    scroll->setGeometry(rect());
    scroll->setFrameShape(QFrame::NoFrame);
    auto* client = new QWidget;
    client->setFixedSize(678, 490);
    scroll->setWidget(client);

    // The order matters. buildFileTypes adds a tab to the browser's PageControl1, and showMask and
    // setDirectory use widgets from all three builders.
    buildList(client);
    buildBrowser(client);
    buildFileTypes();
    // Edit5 stays hidden. FileListBox1Click uses it only to select a path before copying it to the
    // clipboard.
    Edit5->hide();

    // The mask is computed before showMask ticks the boxes from it. setDirectory then fills the
    // browser from the home folder.
    m_mask.updateFileMask();
    showMask();
    setDirectory(QDir::homePath());
}

TPlayList1::~TPlayList1() = default;

void TPlayList1::buildList(QWidget* client) {
    (new QLabel(QStringLiteral("Path:"), client))->move(192, 6);
    Edit1 = makeNameField(client, {}, {219, 6, 409, 13});
    (new QLabel(QStringLiteral("Playlist:"), client))->move(192, 226);
    Edit2 = makeNameField(client, QStringLiteral("default"), {231, 226, 330, 14});
    Edit5 = new QLineEdit(client);
    Edit5->setGeometry(192, 192, 121, 21);

    ListBox1 = new playlist::PlaylistBox(m_rows, client);
    ListBox1->setGeometry(192, 248, 463, 177);
    // ChkLoop has no handler here. Its state is only read, for example by SaveSession.
    ChkLoop = makeCheckBox(client, "Play loop", {408, 429, 73, 17}, true);
    CheckBox1 = makeCheckBox(client, "Sort playlist.", {488, 429, 81, 17}, true);
    CheckBox2 = makeCheckBox(client, "Show path.", {576, 425, 81, 21}, false);
    epEfButton10 = makeButton(client, "Play", {192, 452, 65, 25});
    epEfButton3 = makeButton(client, "Add", {359, 452, 75, 25});
    epEfButton4 = makeButton(client, "Remove", {435, 452, 75, 25});
    epEfButton8 = makeButton(client, "Open Playlist", {511, 452, 75, 25});
    epEfButton9 = makeButton(client, "Save Playlist", {587, 452, 75, 25});

    connect(CheckBox1, &QCheckBox::clicked, this, &TPlayList1::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::clicked, this, &TPlayList1::CheckBox2Click);
    connect(epEfButton10, &QPushButton::clicked, this, &TPlayList1::epEfButton10Click);
    connect(epEfButton3, &QPushButton::clicked, this, &TPlayList1::epEfButton3Click);
    connect(epEfButton4, &QPushButton::clicked, this, &TPlayList1::epEfButton4Click);
    connect(epEfButton8, &QPushButton::clicked, this, &TPlayList1::epEfButton8Click);
    connect(epEfButton9, &QPushButton::clicked, this, &TPlayList1::epEfButton9Click);
    // A double click makes the row the caret and then plays exactly as Play does, so the clicked
    // row becomes current.
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        SetFocusedIndex(ListBox1->row(item));
        epEfButton10Click();
    });
    // The Delete key acts as the Remove button on the current selection.
    connect(ListBox1, &playlist::PlaylistBox::deletePressed, this, &TPlayList1::epEfButton4Click);
    connect(ListBox1, &playlist::PlaylistBox::pathsDropped, this, &TPlayList1::addDropped);
    connect(ListBox1, &playlist::PlaylistBox::rowDragged, this, &TPlayList1::moveDropped);
}

void TPlayList1::showRows() {
    // clear() and addItems() rebuild every item and lose the caret, so the caret is restored only
    // when it is still in range. For example, a caret on row 7 is dropped when only 5 rows remain.
    // NoUpdate restores the caret without selecting the row. Updates stay off during the rebuild,
    // and the viewport is repainted once at the end.
    const int caret = ListBox1->currentRow();
    ListBox1->setUpdatesEnabled(false);
    ListBox1->clear();
    ListBox1->addItems(m_rows.rows());
    if (caret >= 0 && caret < ListBox1->count())
        ListBox1->setCurrentRow(caret, QItemSelectionModel::NoUpdate);
    ListBox1->setUpdatesEnabled(true);
    ListBox1->viewport()->update();
}

void TPlayList1::AddFile(const QString& path) {
    m_rows.add(path);
    showRows();
}

QString TPlayList1::GetCurrentItem() const {
    return m_rows.GetCurrentItem();
}

// Only a repaint is needed, because the current row is drawn by the delegate and not stored in the
// items.
void TPlayList1::SetCurrentItem(const QString& path) {
    m_rows.SetCurrentItem(path);
    ListBox1->viewport()->update();
}

int TPlayList1::FocusedIndex() const {
    return ListBox1->currentRow();
}

void TPlayList1::SetFocusedIndex(int row) {
    ListBox1->setCurrentRow(row);
}

void TPlayList1::playCurrent() {
    // CurrentFile is passed as it stands, which can be empty when nothing has been made current.
    if (OnOpenFile)
        OnOpenFile(m_rows.CurrentFile);
}

void TPlayList1::PlayNextFile(bool wrap) {
    if (m_rows.count() == 0)
        return;
    // nextToPlay uses rowPlayable to pass over missing files. The list is repainted whatever the
    // result, and it plays only when a path came back.
    const QString path = m_rows.nextToPlay(wrap, rowPlayable);
    ListBox1->viewport()->update();
    if (!path.isEmpty())
        playCurrent();
}

void TPlayList1::epEfButton10Click() {
    if (OnPreparePlay)
        OnPreparePlay(m_mask.mask == QLatin1String("*.VOB"));
    const int focused = FocusedIndex();
    // The caret row becomes current before playing. With no caret, the file that is already
    // current plays. Hiding the window afterwards keeps the list, whereas closing it would empty
    // it.
    if (focused >= 0) {
        m_rows.makeCurrent(focused);
        ListBox1->viewport()->update();
    }
    playCurrent();
    hide();
}

void TPlayList1::epEfButton3Click() {
    AddFile(selectedBrowserFile());
}

void TPlayList1::epEfButton4Click() {
    QList<int> selected;
    // The rows of all selected items are collected, in the order selectedItems() gives them. An
    // empty selection changes nothing.
    for (const QListWidgetItem* item : ListBox1->selectedItems())
        selected << ListBox1->row(item);
    if (selected.isEmpty())
        return;
    m_rows.removeRows(selected);
    showRows();
}

void TPlayList1::CheckBox1Click() {
    m_rows.setSorted(CheckBox1->isChecked());
    showRows();
}

void TPlayList1::CheckBox2Click() {
    ListBox1->showPath = CheckBox2->isChecked();
    ListBox1->viewport()->update();
}

void TPlayList1::addDropped(const QStringList& paths) {
    for (const QString& path : paths) {
        // A dropped file is added as it is, without checking any mask.
        if (!QFileInfo(path).isDir()) {
            m_rows.add(path);
            continue;
        }
        // A folder brings its media files, those of its subfolders too, in name order.
        QStringList found;
        // Only readable files are walked, through every subfolder. They are filtered by the
        // all-files mask whatever types are ticked, and collection stops once 10000 files have
        // been found for this folder.
        QDirIterator it(path, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (it.hasNext() && found.size() < 10000) {
            const QString file = it.next();
            if (playlist::matchesMask(playlist::allFilesMask(), it.fileName()))
                found << file;
        }
        // Sorting compares full paths without regard to case, so "/a/B.mp3" comes before
        // "/a/c.avi". The box is refilled once, after all paths are added.
        found.sort(Qt::CaseInsensitive);
        for (const QString& file : found)
            m_rows.add(file);
    }
    showRows();
}

void TPlayList1::moveDropped(int from, int to) {
    // When moveRow refuses, nothing changes. When it succeeds, the caret follows the moved row to
    // its new place.
    if (m_rows.moveRow(from, to)) {
        showRows();
        ListBox1->setCurrentRow(to);
    }
}

void TPlayList1::closeEvent(QCloseEvent* event) {
    // Closing empties both the rows and the box before the base handler runs.
    m_rows.clear();
    showRows();
    QWidget::closeEvent(event);
}
