#pragma once
// The playlist window. Created second at start-up and shown on demand.
#include <QWidget>
#include <functional>

class QCheckBox;
class QListWidget;

class TPlayList1 : public QWidget {
    Q_OBJECT
public:
    explicit TPlayList1(QWidget* parent = nullptr);

    QCheckBox* ChkLoop = nullptr;       // "Play loop"
    QListWidget* lstPlayList = nullptr; // one row per file; the focused row is the current one

    // Opens a file in the player; set by the main window.
    std::function<void(const QString& path)> OnOpenFile;

    void AddFile(const QString& path);
    // Focused-row index of the list; -1 when no row has the focus.
    int FocusedIndex() const;
    void SetFocusedIndex(int index);
    // Focuses and opens the row after the focused one. Past the last row it starts again at
    // the first when wrap is set, else nothing happens. False when nothing was opened.
    bool PlayNextFile(bool wrap);
};

extern TPlayList1* PlayList1;
