// The playlist window driven as a user would, on the offscreen platform: a generated folder
// browsed through the type masks, rows added, played, removed, dropped, saved and opened.
#include "PlaylistMain.h"
#include "platform/ShowMessage.h"
#include "platform/tests/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int VobBox = 2;
constexpr int AviBox = 10;

QStringList texts(const QListWidget* list) {
    QStringList all;
    for (int i = 0; i < list->count(); ++i)
        all << list->item(i)->text();
    return all;
}

void clickRow(QListWidget* list, int row) {
    const QRect place = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
}

void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

class PlaylistWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        platform::setMessageCaptureHook([this](const QString& text, const QString&, auto) {
            m_messages << text;
            return platform::MessageResult::Ok;
        });
        for (const char* name : {"a.mp3", "B.MP3", "vts_01_1.vob", "VTS_01_2.VOB", "clip.avi",
                                 "notes.txt", "sub/inner.mpg"}) {
            QDir().mkpath(QFileInfo(media(name)).absolutePath());
            touch(media(name));
        }
        w = std::make_unique<TPlayList1>();
        w->OnOpenFile = [this](const QString& path) { m_opened << path; };
        w->OnPreparePlay = [this](bool dvd) { m_dvdMask << dvd; };
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    void TearDown() override {
        w.reset();
        platform::setMessageCaptureHook({});
    }

    QString media(const QString& name) const { return m_home.filePath("media/" + name); }

    void click(QPushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // On the box itself: a check box answers only over its box and caption.
    void click(QCheckBox* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }

    // Adds the browser's files of these names, one click and one Add each.
    void addFromBrowser(const QStringList& names) {
        for (const QString& name : names) {
            const QList<QListWidgetItem*> found =
                w->FileListBox1->findItems(name, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << name.toStdString();
            clickRow(w->FileListBox1, w->FileListBox1->row(found.first()));
            click(w->epEfButton3);
        }
    }

    QTemporaryDir m_home;
    std::unique_ptr<TPlayList1> w;
    QStringList m_opened;
    QList<bool> m_dvdMask;
    QStringList m_messages;
};

TEST_F(PlaylistWindow, BrowseTickTypesAddAndPlay) {
    w->setDirectory(m_home.filePath("media"));
    EXPECT_EQ(w->Edit1->text(), m_home.filePath("media"));
    // A fresh window lists MP3 files of either case, and "All files" is unticked.
    EXPECT_EQ(texts(w->FileListBox1), QStringList({"a.mp3", "B.MP3"}));
    EXPECT_FALSE(w->btnAllFiles->isChecked());
    EXPECT_FALSE(w->btnAudioTracks->isEnabled());

    w->PageControl1->setCurrentIndex(1); // "File Types"
    click(w->typeBoxes[VobBox]);
    EXPECT_EQ(w->FileMask(), "*.VOB");
    EXPECT_EQ(texts(w->FileListBox1), QStringList({"vts_01_1.vob", "VTS_01_2.VOB"}));
    click(w->typeBoxes[AviBox]);
    EXPECT_EQ(w->FileMask(), "*.avi;*.VOB");
    EXPECT_EQ(texts(w->FileListBox1), QStringList({"clip.avi", "vts_01_1.vob", "VTS_01_2.VOB"}));
    click(w->btnAllFiles);
    EXPECT_FALSE(w->typeBoxes[VobBox]->isEnabled());
    EXPECT_EQ(texts(w->FileListBox1),
              QStringList({"a.mp3", "B.MP3", "clip.avi", "vts_01_1.vob", "VTS_01_2.VOB"}));
    click(w->btnAllFiles);
    click(w->typeBoxes[AviBox]); // unticked: VOB alone again
    EXPECT_EQ(w->FileMask(), "*.VOB");

    // A click in the file list leaves the path on the clipboard.
    w->PageControl1->setCurrentIndex(0);
    clickRow(w->FileListBox1, 1);
    EXPECT_EQ(QApplication::clipboard()->text(), media("VTS_01_2.VOB"));
    addFromBrowser({"VTS_01_2.VOB", "vts_01_1.vob"});
    EXPECT_EQ(w->rows().rows(), QStringList({media("vts_01_1.vob"), media("VTS_01_2.VOB")}));
    EXPECT_EQ(texts(w->ListBox1)[0], media("vts_01_1.vob"));

    // Play with the second row focused: it becomes current, opens, and the window hides.
    clickRow(w->ListBox1, 1);
    click(w->epEfButton10);
    EXPECT_EQ(m_opened, QStringList({media("VTS_01_2.VOB")}));
    EXPECT_EQ(m_dvdMask, QList<bool>({true})); // the mask is exactly "*.VOB"
    EXPECT_EQ(w->CurrentIndex(), 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->rows().count(), 2); // hiding keeps the list
}

TEST_F(PlaylistWindow, FolderClickShowsItsFilesAndPath) {
    w->setDirectory(m_home.filePath("media"));
    w->PageControl1->setCurrentIndex(1);
    click(w->btnAllFiles);
    w->PageControl1->setCurrentIndex(0);
    const QList<QListWidgetItem*> sub = w->DirectoryListBox1->findItems("sub", Qt::MatchExactly);
    ASSERT_EQ(sub.size(), 1);
    clickRow(w->DirectoryListBox1, w->DirectoryListBox1->row(sub.first()));
    EXPECT_EQ(w->Edit1->text(), media("sub"));
    EXPECT_EQ(texts(w->FileListBox1), QStringList({"inner.mpg"}));
}

TEST_F(PlaylistWindow, AddWithNothingSelectedAddsAnEmptyRowThatPlaysNothing) {
    w->setDirectory(m_home.filePath("media"));
    click(w->epEfButton3);
    EXPECT_EQ(w->rows().rows(), QStringList({""}));
    w->show();
    clickRow(w->ListBox1, 0);
    click(w->epEfButton10);
    EXPECT_EQ(m_opened, QStringList({""})); // the open-media operation does nothing with it
}

TEST_F(PlaylistWindow, DeleteKeyRemovesDoubleClickPlaysCloseEmpties) {
    for (const char* name : {"a.mp3", "B.MP3", "clip.avi"})
        w->AddFile(media(name));
    clickRow(w->ListBox1, 1);
    QTest::mouseDClick(w->ListBox1->viewport(), Qt::LeftButton, {},
                       w->ListBox1->visualItemRect(w->ListBox1->item(1)).center());
    EXPECT_EQ(m_opened, QStringList({media("B.MP3")}));
    EXPECT_EQ(w->CurrentIndex(), 1);

    w->show();
    clickRow(w->ListBox1, 0);
    QTest::keyClick(w->ListBox1, Qt::Key_Delete);
    EXPECT_EQ(w->rows().rows(), QStringList({media("B.MP3"), media("clip.avi")}));
    EXPECT_EQ(w->CurrentIndex(), 0); // the highlight followed its path

    w->close();
    EXPECT_EQ(w->rows().count(), 0);
    EXPECT_EQ(w->GetCurrentItem(), "");
    w->PlayNextFile(true);
    EXPECT_EQ(m_opened.size(), 1); // nothing more played
}

TEST_F(PlaylistWindow, DroppedFilesAndFoldersBecomeRows) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(media("clip.avi")), QUrl::fromLocalFile(media("sub")),
                  QUrl("https://example.invalid/remote.mp3")});
    const QPoint at = w->ListBox1->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(w->ListBox1->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(w->ListBox1->viewport(), &drop);
    EXPECT_EQ(w->rows().rows(), QStringList({media("clip.avi"), media("sub/inner.mpg")}));
}

TEST_F(PlaylistWindow, SaveAndOpenThroughTheDialogs) {
    QString answer; // empty: the dialog is cancelled
    w->SaveDialog1 = [&](QString& name) {
        if (answer.isEmpty())
            return false;
        name = answer;
        return true;
    };
    w->OpenDialog2 = w->SaveDialog1;

    // Cancelled before any name was chosen: the name field is emptied.
    click(w->epEfButton9);
    EXPECT_EQ(w->Edit2->text(), "");

    w->AddFile(media("clip.avi"));
    w->AddFile(media("a.mp3"));
    answer = m_home.filePath("lists/mine.tpl");
    click(w->epEfButton9);
    EXPECT_EQ(w->Edit2->text(), answer);
    EXPECT_TRUE(m_messages.isEmpty());

    // An old list with an empty middle line, opened while sorting is on.
    const QString old = m_home.filePath("lists/old.tpl");
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("C:\\Movies\\b.avi\r\n\r\nC:\\Movies\\a.avi\r\n");
    }
    w->SetCurrentItem(media("a.mp3"));
    answer = old;
    click(w->epEfButton8);
    EXPECT_EQ(w->rows().rows(), QStringList({"", "C:/Movies/a.avi", "C:/Movies/b.avi"}));
    EXPECT_EQ(w->CurrentIndex(), -1);
    EXPECT_EQ(w->Edit2->text(), old);

    // The saved one comes back as it was.
    answer = m_home.filePath("lists/mine.tpl");
    click(w->epEfButton8);
    EXPECT_EQ(w->rows().rows(), QStringList({media("a.mp3"), media("clip.avi")}));

    // Failures are told and lose nothing: the rows stay, the old file stays.
    answer = m_home.filePath("lists/missing.tpl");
    click(w->epEfButton8);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains("missing.tpl"));
    EXPECT_EQ(w->rows().count(), 2);
    EXPECT_EQ(w->Edit2->text(), answer); // the dialog's name is shown all the same
    answer = m_home.filePath("lists");   // a folder cannot be replaced by a list
    click(w->epEfButton9);
    EXPECT_EQ(m_messages.size(), 2);
    EXPECT_TRUE(QFileInfo(answer).isDir());
}

TEST_F(PlaylistWindow, ListSwitchesAndNameComeBackInTheNextRun) {
    w->CheckBox1->click(); // sorting off: the order added stays
    w->AddFile(media("clip.avi"));
    w->AddFile(media("a.mp3"));
    w->ChkLoop->click();   // off
    w->CheckBox2->click(); // show path
    w->setDirectory(media("sub"));
    w->SetFocusedIndex(1);
    w->epEfButton10Click();
    ASSERT_TRUE(w->SaveSession());

    TPlayList1 next;
    next.LoadSession();
    EXPECT_EQ(next.rows().rows(), QStringList({media("clip.avi"), media("a.mp3")}));
    EXPECT_FALSE(next.ChkLoop->isChecked());
    EXPECT_FALSE(next.CheckBox1->isChecked());
    EXPECT_TRUE(next.CheckBox2->isChecked());
    EXPECT_EQ(next.CurrentIndex(), 1);
    EXPECT_EQ(next.CurrentFile(), media("a.mp3"));
    EXPECT_EQ(next.Directory(), media("sub"));
    EXPECT_TRUE(QFile::exists(m_home.filePath("data/Tuvo_DVD/Playlist.tpl")));
}

} // namespace
