#pragma once
// The rows of the play list and its current item, without a window. A row is a path string as
// the browser or a play-list file gave it; empty and duplicate rows are allowed.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace playlist {

class PlaylistRows {
public:
    const QStringList& rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }

    // Row of the current item. Below 0 or not below count(): none. Adding, sorting and clearing
    // leave the number alone, so it may then name another row.
    int CurrentIndex = -1;
    // The path Play or PlayNextFile last made current; playback starts from it, not the row.
    QString CurrentFile;

    bool sorted() const { return m_sorted; }
    // On: the rows are sorted now and new rows land at their sorted place (case-insensitive);
    // off: the present order stays.
    void setSorted(bool on);

    int add(const QString& path);             // the row it landed in
    void replaceAll(const QStringList& rows); // Open: no current row afterwards
    void clear();                             // CurrentIndex and CurrentFile stay
    // Deletes the given rows; the current item's highlight follows its path, or disappears
    // when it was deleted itself.
    void removeRows(const QList<int>& selected);
    // Moves a row to another place (dragging); only while unsorted. The current item follows.
    bool moveRow(int from, int to);

    QString GetCurrentItem() const;
    // First row equal to path without regard to case becomes current (-1: none); an empty
    // path changes nothing.
    void SetCurrentItem(const QString& path);
    // Play with a focused row: that row becomes current.
    void makeCurrent(int row);

    // The next row to play after CurrentIndex, which it becomes; empty when nothing plays.
    // Rows that playable refuses (a file that is gone, an empty row) are passed over, each row
    // tried at most once. Past the last row: with wrap the first row follows; without, nothing
    // plays and no row stays current (CurrentIndex == count()).
    QString nextToPlay(bool wrap, const std::function<bool(const QString&)>& playable);

private:
    int sortedPlace(const QString& path) const;

    QStringList m_rows;
    bool m_sorted = true;
};

// The file name of a row as the list shows it without paths: after the last "/" or "\".
QString rowFileName(const QString& row);

} // namespace playlist
