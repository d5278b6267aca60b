#pragma once
// The play list's list box: rows drawn with the current item in red, files and folders dropped
// from the desktop, rows reordered by dragging, Delete removes.
#include <QListWidget>

namespace playlist {

class PlaylistRows;

class PlaylistBox : public QListWidget {
    Q_OBJECT
public:
    PlaylistBox(const PlaylistRows& rows, QWidget* parent);

    bool showPath = false; // rows show their whole path, else the file name

signals:
    void pathsDropped(const QStringList& paths); // local files and folders, in drop order
    void rowDragged(int from, int to);
    void deletePressed();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool acceptsDrag(QDropEvent* event) const;
};

} // namespace playlist
