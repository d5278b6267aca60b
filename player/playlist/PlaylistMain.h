#pragma once
// The playlist window: a file browser filtered by media-type masks on the left, the play list
// with its switches on the right. Created second at start-up and shown on demand; hiding it
// keeps the list, closing it empties the list.
#include "FileMask.h"
#include "PlaylistBox.h"
#include "PlaylistRows.h"

#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TPlayList1 : public QWidget {
    Q_OBJECT
public:
    explicit TPlayList1(QWidget* parent = nullptr);
    ~TPlayList1() override;

    // Controls, named as the main window and the tests reach them.
    QTabWidget* PageControl1 = nullptr;
    QComboBox* DriveComboBox1 = nullptr;      // mounted volumes, then optical drives
    QListWidget* DirectoryListBox1 = nullptr; // the folder's ancestors, itself and subfolders
    QListWidget* FileListBox1 = nullptr;      // files of the folder that match FileMask
    QLineEdit* Edit1 = nullptr;               // the browser's folder
    QLineEdit* Edit2 = nullptr;               // play-list name
    QLineEdit* Edit5 = nullptr;               // invisible relay to the clipboard
    playlist::PlaylistBox* ListBox1 = nullptr;
    QCheckBox* ChkLoop = nullptr;        // "Play loop": the main window's automatic advance
    QCheckBox* CheckBox1 = nullptr;      // "Sort playlist."
    QCheckBox* CheckBox2 = nullptr;      // "Show path."
    QPushButton* epEfButton10 = nullptr; // Play
    QPushButton* epEfButton3 = nullptr;  // Add
    QPushButton* epEfButton4 = nullptr;  // Remove
    QPushButton* epEfButton8 = nullptr;  // Open Playlist
    QPushButton* epEfButton9 = nullptr;  // Save Playlist
    QCheckBox* btnAllFiles = nullptr;
    QCheckBox* btnAudioTracks = nullptr;                        // always disabled
    std::array<QCheckBox*, playlist::TypeBoxCount> typeBoxes{}; // in the order of typeBoxes()
    QPushButton* epEfButton2 = nullptr;                         // Select All
    QPushButton* epEfButton1 = nullptr;                         // Clear All

    // Set by the main window: opens a path as the playing medium.
    std::function<void(const QString& path)> OnOpenFile;
    // Set by the main window: Play's bookmark-menu step, before the path is opened; dvdMask
    // when the browser's mask is exactly "*.VOB".
    std::function<void(bool dvdMask)> OnPreparePlay;
    // The play-list dialogs; tests replace them. Given the dialog's remembered name, they
    // return false when cancelled, else true with the chosen name.
    std::function<bool(QString& fileName)> SaveDialog1;
    std::function<bool(QString& fileName)> OpenDialog2;

    const playlist::PlaylistRows& rows() const { return m_rows; }
    int CurrentIndex() const { return m_rows.CurrentIndex; }
    const QString& CurrentFile() const { return m_rows.CurrentFile; }
    QString FileMask() const { return m_mask.mask; }
    QString Directory() const { return m_directory; }

    void AddFile(const QString& path); // one row, as Add and a drop do
    QString GetCurrentItem() const;
    void SetCurrentItem(const QString& path);
    void PlayNextFile(bool wrap);
    // The caret row of the list, -1 when there is none.
    int FocusedIndex() const;
    void SetFocusedIndex(int row);

    // Browser: shows a folder and lists its files through the mask.
    void setDirectory(const QString& folder);
    // The full path of the file selected in the browser; empty when none is.
    QString selectedBrowserFile() const;

    void epEfButton10Click(); // Play
    void epEfButton3Click();  // Add
    void epEfButton4Click();  // Remove
    void epEfButton8Click();  // Open Playlist
    void epEfButton9Click();  // Save Playlist
    void CheckBox1Click();
    void CheckBox2Click();
    void FileListBox1Click();
    void typeBoxClick(int box);
    void btnAllFilesClick();
    void epEfButton2Click(); // Select All
    void epEfButton1Click(); // Clear All

    // The list, its switches, name and folder kept in the data folder between runs.
    void LoadSession();
    bool SaveSession() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildList(QWidget* client);
    void buildBrowser(QWidget* client);
    void buildFileTypes();
    void showRows(); // the list box from m_rows, keeping the caret row
    void fillFileList();
    void showMask();
    void playCurrent();
    void addDropped(const QStringList& paths);
    void moveDropped(int from, int to);

    playlist::PlaylistRows m_rows;
    playlist::MaskState m_mask;
    QString m_directory;
    QString m_saveName; // the save dialog's name; empty until one was chosen
    QString m_openName; // the open dialog's
};

extern TPlayList1* PlayList1;
