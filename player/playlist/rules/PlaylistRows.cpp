/*
 * Keeps the play list's rows with a current row number and a current path, and applies the list's
 * editing and playback rules to them. While sorted, rows are ordered case-insensitively: setSorted
 * and replaceAll stable-sort them, and add inserts each new row after any rows equal to it.
 * removeRows and moveRow re-find the current item by its path, whereas add, sorting and clear
 * leave CurrentIndex as a bare number. nextToPlay steps CurrentIndex past the rows that the
 * caller's predicate rejects.
 */
#include "PlaylistRows.h"

#include <algorithm>

namespace playlist {
namespace {

bool lessNoCase(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

} // namespace

int PlaylistRows::sortedPlace(const QString& path) const {
    // upper_bound puts a new row after any rows equal to it ignoring case. Example: in {"/a",
    // "/B"}, "/b" lands at 2.
    return int(std::upper_bound(m_rows.cbegin(), m_rows.cend(), path, lessNoCase) -
               m_rows.cbegin());
}

void PlaylistRows::setSorted(bool on) {
    m_sorted = on;
    if (on)
        std::stable_sort(m_rows.begin(), m_rows.end(), lessNoCase);
}

int PlaylistRows::add(const QString& path) {
    const int row = m_sorted ? sortedPlace(path) : count();
    m_rows.insert(row, path);
    return row;
}

void PlaylistRows::replaceAll(const QStringList& rows) {
    m_rows = rows;
    if (m_sorted)
        std::stable_sort(m_rows.begin(), m_rows.end(), lessNoCase);
    CurrentIndex = -1;
}

void PlaylistRows::clear() {
    m_rows.clear();
}

void PlaylistRows::removeRows(const QList<int>& selected) {
    if (selected.isEmpty())
        return;
    // The path is read before any deletion, because the indexes change afterwards.
    const QString current = GetCurrentItem();
    QList<int> doomed = selected;
    // Deleting in descending order keeps the indexes still to come valid; duplicate indexes are
    // dropped and out-of-range ones skipped.
    std::sort(doomed.begin(), doomed.end(), std::greater<>());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    for (const int row : doomed) {
        if (row >= 0 && row < count())
            m_rows.removeAt(row);
    }
    // With no current item the path is empty and CurrentIndex keeps its number. If the current row
    // was deleted, the index becomes -1 unless another row is equal to it ignoring case.
    SetCurrentItem(current);
}

bool PlaylistRows::moveRow(int from, int to) {
    if (m_sorted || from < 0 || from >= count() || to < 0 || to >= count() || from == to)
        return false;
    const QString current = GetCurrentItem();
    m_rows.move(from, to);
    // The moved row itself takes its new place directly, so a search cannot stop at an earlier
    // duplicate.
    if (CurrentIndex == from)
        CurrentIndex = to;
    else if (!current.isEmpty())
        SetCurrentItem(current);
    return true;
}

QString PlaylistRows::GetCurrentItem() const {
    if (CurrentIndex >= 0 && CurrentIndex < count())
        return m_rows.at(CurrentIndex);
    return {};
}

void PlaylistRows::SetCurrentItem(const QString& path) {
    if (path.isEmpty())
        return;
    CurrentIndex = -1;
    for (int i = 0; i < count(); ++i) {
        if (QString::compare(m_rows.at(i), path, Qt::CaseInsensitive) == 0) {
            CurrentIndex = i;
            return;
        }
    }
}

void PlaylistRows::makeCurrent(int row) {
    if (row < 0 || row >= count())
        return;
    CurrentIndex = row;
    CurrentFile = m_rows.at(row);
}

QString PlaylistRows::nextToPlay(bool wrap, const std::function<bool(const QString&)>& playable) {
    if (m_rows.isEmpty())
        return {};
    int row = CurrentIndex;
    // The loop runs at most count() tries, so each row is tried once and, with wrap, the current
    // row comes last.
    for (int tried = 0; tried < count(); ++tried) {
        // Any negative index starts at row 0. An index at or past the end wraps to 0, or ends the
        // call without wrap. Example: 2 rows with CurrentIndex 1 and no wrap leave CurrentIndex at
        // 2; a later call with wrap then plays row 0.
        row = std::max(row, -1) + 1;
        if (row >= count()) {
            if (!wrap) {
                CurrentIndex = row;
                return {};
            }
            row = 0;
        }
        if (playable(m_rows.at(row))) {
            CurrentIndex = row;
            CurrentFile = m_rows.at(row);
            return CurrentFile;
        }
    }
    CurrentIndex = -1; // a whole round found nothing to play
    return {};
}

QString rowFileName(const QString& row) {
    // With no separator both searches give -1, and mid(0) returns the whole row.
    const qsizetype cut = std::max(row.lastIndexOf(u'/'), row.lastIndexOf(u'\\'));
    return row.mid(cut + 1);
}

} // namespace playlist
