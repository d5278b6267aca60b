// The browser half of the playlist window: drives, folders, the file list and the media-type
// masks of the "File Types" tab.
#include "PlaylistMain.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyledItemDelegate>
#include <QTabWidget>

namespace {

// Each folder item's display text stays the bare name. The full path and depth are kept in these
// roles.
constexpr int PathRole = Qt::UserRole;      // full path of a drive or folder entry
constexpr int DepthRole = Qt::UserRole + 1; // a folder's depth below the root, for its indent

// Folder rows indented by their depth; the text stays the bare name, so typing a name finds it.
class FolderDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // The painted row shifts 8 pixels right per level, so a folder at depth 3 starts 24 pixels
        // in.
        option->rect.adjust(8 * index.data(DepthRole).toInt(), 0, 0, 0);
    }
};

// The tab behind the type boxes: a teal gradient from top to bottom.
class GradientPage : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0, 128, 128));
        g.setColorAt(1, QColor(0, 48, 64));
        p.fillRect(rect(), g);
    }
};

// Drive letters on this system: mounted volumes in mount order, then optical drives.
QList<QPair<QString, QString>> drives() {
    // Volumes that are not valid or not ready are skipped. The caption is the root alone when the
    // display name equals it, otherwise "root [name]", such as "/media/usb [USB]".
    QList<QPair<QString, QString>> found; // caption, folder
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = volume.rootPath();
        const QString name = volume.displayName();
        found.append({name == root ? root : QStringLiteral("%1 [%2]").arg(root, name), root});
    }
    const QDir dev(QStringLiteral("/dev"));
    // The System filter lists device nodes. Each optical drive, such as /dev/sr0, uses its device
    // path as both caption and folder.
    for (const QString& sr : dev.entryList({QStringLiteral("sr*")}, QDir::System, QDir::Name))
        found.append({dev.filePath(sr), dev.filePath(sr)});
    return found;
}

} // namespace

void TPlayList1::buildBrowser(QWidget* client) {
    PageControl1 = new QTabWidget(client);
    PageControl1->setGeometry(8, 24, 177, 401);
    PageControl1->setDocumentMode(true); // flat button tabs
    auto* page = new QWidget;
    PageControl1->addTab(page, QStringLiteral("Browser"));
    DriveComboBox1 = new QComboBox(page);
    DriveComboBox1->setGeometry(2, 5, 169, 19);
    // The item data holds the root path. The activated handler opens it, and setDirectory matches
    // folders against it.
    for (const auto& [caption, root] : drives())
        DriveComboBox1->addItem(caption, root);
    DirectoryListBox1 = new QListWidget(page);
    DirectoryListBox1->setGeometry(0, 32, 169, 324);
    DirectoryListBox1->setItemDelegate(new FolderDelegate(DirectoryListBox1));
    FileListBox1 = new QListWidget(client);
    FileListBox1->setGeometry(192, 26, 465, 188);

    connect(DriveComboBox1, &QComboBox::activated, this,
            [this](int index) { setDirectory(DriveComboBox1->itemData(index).toString()); });
    // A click shows the folder's files; a double click or Enter also opens it into its subfolders.
    connect(DirectoryListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // A click changes the folder and its files without rebuilding the folder list, so the
        // ancestors and siblings stay listed.
        const QString folder = item->data(PathRole).toString();
        Edit1->setText(folder);
        m_directory = folder;
        fillFileList();
    });
    connect(DirectoryListBox1, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { setDirectory(item->data(PathRole).toString()); });
    connect(FileListBox1, &QListWidget::itemClicked, this, &TPlayList1::FileListBox1Click);
}

void TPlayList1::buildFileTypes() {
    auto* page = new GradientPage;
    PageControl1->addTab(page, QStringLiteral("File Types"));
    int top = 8;
    // Each box goes 16 pixels below the previous one, starting at 8. Its caption is made white to
    // stand out on the dark gradient.
    const auto place = [&](QCheckBox* box) {
        box->setGeometry(8, top, 165, 16);
        QPalette white = box->palette();
        white.setColor(QPalette::WindowText, Qt::white); // the caption; the tick keeps its colour
        box->setPalette(white);
        top += 16;
        return box;
    };
    btnAllFiles = place(new QCheckBox(QStringLiteral("All files (*.*)"), page));
    btnAudioTracks = place(new QCheckBox(QStringLiteral("AudioCD Tracks (*.CDA)"), page));
    // This box is disabled and gets no click handler.
    btnAudioTracks->setEnabled(false);
    for (int i = 0; i < playlist::TypeBoxCount; ++i) {
        const playlist::TypeBox& type = playlist::typeBoxes()[i];
        typeBoxes[i] = place(new QCheckBox(QString::fromLatin1(type.caption), page));
        typeBoxes[i]->setObjectName(QString::fromLatin1(type.name));
        // The lambda captures i, so each handler reports its box's position in typeBoxes().
        connect(typeBoxes[i], &QCheckBox::clicked, this, [this, i] { typeBoxClick(i); });
    }
    epEfButton2 = new QPushButton(QStringLiteral("Select All"), page);
    epEfButton2->setGeometry(17, 344, 65, 25);
    epEfButton1 = new QPushButton(QStringLiteral("Clear All"), page);
    epEfButton1->setGeometry(89, 344, 65, 25);
    connect(btnAllFiles, &QCheckBox::clicked, this, &TPlayList1::btnAllFilesClick);
    connect(epEfButton2, &QPushButton::clicked, this, &TPlayList1::epEfButton2Click);
    connect(epEfButton1, &QPushButton::clicked, this, &TPlayList1::epEfButton1Click);
}

void TPlayList1::setDirectory(const QString& folder) {
    const QDir dir(folder);
    // The folder is made absolute, so a relative path resolves against the working folder. The
    // drive match and the ancestor chain both use this absolute form.
    m_directory = dir.absolutePath();
    Edit1->setText(m_directory);

    // The drive whose root is the longest start of the folder.
    int drive = -1;
    // The drive is the one with the longest matching root. With roots "/" and "/home" and the
    // folder "/home/u", "/" matches every folder, but "/home" also matches through its "/home/"
    // prefix and is longer, so it wins. "/home2" does not match "/home" because the slash is
    // required. With no match the index stays -1, and the combo shows nothing.
    qsizetype longest = -1;
    for (int i = 0; i < DriveComboBox1->count(); ++i) {
        const QString root = DriveComboBox1->itemData(i).toString();
        const bool inside = m_directory == root || root == QLatin1String("/") ||
                            m_directory.startsWith(root + u'/');
        if (inside && root.size() > longest) {
            longest = root.size();
            drive = i;
        }
    }
    DriveComboBox1->setCurrentIndex(drive);

    // The folder's ancestors from the root down, itself, then its subfolders, indented by depth.
    DirectoryListBox1->clear();
    QStringList chain;
    // The loop walks upward, prepending each absolute path, until it reaches the root or cdUp
    // fails. For "/home/u" this gives "/", "/home", "/home/u".
    for (QDir up = dir;;) {
        chain.prepend(up.absolutePath());
        if (up.isRoot() || !up.cdUp())
            break;
    }
    int depth = 0;
    const auto addFolder = [&](const QString& path, int level) {
        // The root keeps "/" as its shown name, and every other folder shows its last path
        // component.
        const QString name = path == QLatin1String("/") ? path : QDir(path).dirName();
        auto* item = new QListWidgetItem(name, DirectoryListBox1);
        item->setData(PathRole, path);
        item->setData(DepthRole, level);
        return item;
    };
    for (const QString& path : chain)
        addFolder(path, depth++);
    // The caret goes on the folder itself, the last chain entry, before the subfolders are
    // appended after it.
    DirectoryListBox1->setCurrentRow(DirectoryListBox1->count() - 1);
    const QStringList subfolders =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // Subfolders sit one level deeper than the folder itself, because depth now equals the chain's
    // length.
    for (const QString& sub : subfolders)
        addFolder(dir.filePath(sub), depth);
    fillFileList();
}

void TPlayList1::fillFileList() {
    FileListBox1->clear();
    const QDir dir(m_directory);
    // Only the folder's own files are listed, in case-insensitive name order, and any name the
    // mask rejects is left out.
    const QStringList files = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : files) {
        if (playlist::matchesMask(m_mask.mask, name))
            FileListBox1->addItem(name);
    }
}

QString TPlayList1::selectedBrowserFile() const {
    const QListWidgetItem* item = FileListBox1->currentItem();
    // The current item must also be selected, so a caret on an unselected row yields an empty
    // path.
    if (!item || !item->isSelected())
        return {};
    return QDir(m_directory).filePath(item->text());
}

void TPlayList1::FileListBox1Click() {
    // selectAll makes selectedText the whole path. When no file is selected, the clipboard is set
    // to an empty string.
    Edit5->setText(selectedBrowserFile());
    Edit5->selectAll();
    QGuiApplication::clipboard()->setText(Edit5->selectedText());
}

void TPlayList1::showMask() {
    // The boxes are pushed from m_mask, and the type boxes are enabled only when typeBoxesEnabled
    // allows it. The file list is refiltered and the play list repainted.
    btnAllFiles->setChecked(m_mask.allFiles);
    for (int i = 0; i < playlist::TypeBoxCount; ++i) {
        typeBoxes[i]->setChecked(m_mask.ticked[i]);
        typeBoxes[i]->setEnabled(m_mask.typeBoxesEnabled);
    }
    fillFileList();
    ListBox1->viewport()->update();
}

void TPlayList1::typeBoxClick(int box) {
    // Each mask handler changes MaskState and then calls showMask, so every box shows the state
    // MaskState worked out, not just the raw click.
    m_mask.clickType(box);
    showMask();
}

void TPlayList1::btnAllFilesClick() {
    m_mask.clickAllFiles();
    showMask();
}

void TPlayList1::epEfButton2Click() {
    m_mask.selectAll();
    showMask();
}

void TPlayList1::epEfButton1Click() {
    m_mask.clearAll();
    showMask();
}
