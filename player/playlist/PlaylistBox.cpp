/*
 * Shows the play list's rows in a QListWidget and turns the user's edits into signals. A private
 * delegate paints every row at a fixed height, colours the current row, and shows either the whole
 * path or only the file name. The box never changes its own rows. Drops and the Delete key are
 * reported through pathsDropped, rowDragged and deletePressed, and the owner then changes its
 * PlaylistRows and refills the box. The delegate reads CurrentIndex and showPath each time it
 * paints, so after changing either the owner only needs to repaint the viewport.
 */
#include "PlaylistBox.h"

#include "PlaylistRows.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>

namespace playlist {
namespace {

// sizeHint returns this height, and the box uses uniform item sizes, so every row is this tall
// whatever the font.
constexpr int RowHeight = 13; // pixels, fixed

// It keeps references to the rows and the box, so both must outlive it. Its Qt parent is the box,
// which deletes it, and the const_cast exists only because a QObject parent must be non-const.
class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(const PlaylistRows& rows, const PlaylistBox& box)
        : QStyledItemDelegate(const_cast<PlaylistBox*>(&box)), m_rows(rows), m_box(box) {}

    // Colours are applied in rising priority: the palette base, then the selection highlight, then
    // the current row in red with white text. A selected row that is also current is therefore
    // still drawn red.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QColor back = option.palette.color(QPalette::Base);
        QColor text = option.palette.color(QPalette::Text);
        if (option.state & QStyle::State_Selected) {
            back = option.palette.color(QPalette::Highlight);
            text = option.palette.color(QPalette::HighlightedText);
        }
        // This compares the view row with CurrentIndex, so view row n must be row n of the rows,
        // which showRows keeps by refilling the box from rows() in order.
        if (index.row() == m_rows.CurrentIndex) {
            back = QColor(255, 0, 0);
            text = Qt::white;
        }
        // Saving and restoring the painter keeps the pen set here from leaking into the next row
        // painted with the same painter.
        painter->save();
        painter->fillRect(option.rect, back);
        painter->setPen(text);
        const QString row = index.data(Qt::DisplayRole).toString();
        painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          m_box.showPath ? row : rowFileName(row));
        // The dotted focus frame takes the row's text colour. It is shrunk by one pixel on the
        // right and bottom so it stays inside the row.
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(text, 1, Qt::DotLine));
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), RowHeight};
    }

private:
    const PlaylistRows& m_rows;
    const PlaylistBox& m_box;
};

} // namespace

// The delegate receives *this while the box is still being built, which works because it reads the
// box only when painting. Extended selection lets Remove take several rows at once. Move is the
// default for internal drags, but dropEvent cancels it.
PlaylistBox::PlaylistBox(const PlaylistRows& rows, QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new RowDelegate(rows, *this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

// A drag that starts in this box is always accepted. Any other drag is accepted when at least one
// URL is a local file, so a drag holding one web link and one local file is taken, and later only
// the local path is emitted.
bool PlaylistBox::acceptsDrag(QDropEvent* event) const {
    if (event->source() == this)
        return true;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

void PlaylistBox::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptsDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PlaylistBox::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptsDrag(event)) {
        event->ignore();
        return;
    }
    // The base handler places the drop indicator. An outside drag is then forced to Copy, so its
    // source is never told to move or delete anything.
    QListWidget::dragMoveEvent(event); // draws the indicator
    if (event->source() != this)
        event->setDropAction(Qt::CopyAction);
    event->accept();
}

void PlaylistBox::dropEvent(QDropEvent* event) {
    if (event->source() == this) {
        const int from = currentRow();
        // A drop below the last row hits no item, so row() gives -1 and the target becomes the
        // last row. With 5 rows, a drop in the empty space gives to = 4.
        int to = indexAt(event->position().toPoint()).row();
        if (to < 0)
            to = count() - 1;
        // The view never moves the item itself: the rows are the list's, the box only shows them.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        // The source row is the caret row, which is the row the user pressed to start the drag.
        // Only this single row is reported, even when several rows are selected.
        if (from >= 0)
            emit rowDragged(from, to);
        return;
    }
    QStringList paths;
    // Non-local URLs are skipped, and local paths keep the order they had in the drop.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    // The drop is accepted even when no local path was found, but the signal is emitted only for a
    // non-empty list.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (!paths.isEmpty())
        emit pathsDropped(paths);
}

// Delete is consumed here and reported to the owner. Every other key goes to the list's normal
// navigation.
void PlaylistBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        emit deletePressed();
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace playlist
