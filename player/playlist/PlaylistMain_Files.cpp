// Play-list files of the playlist window: Save and Open with their dialogs, and the list kept
// in the data folder between runs.
#include "PlaylistFile.h"
#include "PlaylistMain.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/ShowMessage.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>

namespace {

// This is the caption of the error messages shown by Save and Open.
const QString Caption = QStringLiteral("PlayList");

// The list and its settings are kept as two files in the data folder.
QString sessionList() {
    return QDir(platform::dataDir()).filePath(QStringLiteral("Playlist.tpl"));
}
QString sessionSettings() {
    return QDir(platform::dataDir()).filePath(QStringLiteral("Playlist.ini"));
}

bool runDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& filter,
               QString& fileName) {
    // fileName works both ways. When it is non-empty, the dialog opens in its folder with it
    // preselected, and it is overwritten only when a file is accepted. Save allows new names and
    // adds "tpl" when no suffix is given, while Open requires an existing file.
    QFileDialog dialog(parent, {}, QFileInfo(fileName).absolutePath(), filter);
    dialog.setAcceptMode(mode);
    dialog.setDefaultSuffix(QStringLiteral("tpl"));
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().first();
    return true;
}

} // namespace

void TPlayList1::epEfButton9Click() {
    // A test's replacement dialog is used when one is set, otherwise the real file dialog.
    const auto ask = SaveDialog1 ? SaveDialog1 : [this](QString& name) {
        return runDialog(this, QFileDialog::AcceptSave,
                         QStringLiteral("Tuvo_DVD Play List (*.tpl)"), name);
    };
    QString name = m_saveName;
    if (ask(name)) {
        // The chosen name is remembered even when writing the file then fails.
        m_saveName = name;
        const playlist::PlaylistResult saved = playlist::savePlaylist(name, m_rows.rows());
        if (!saved.ok)
            platform::ShowMessage(saved.error, Caption);
    }
    // This also runs on cancel, so the field shows the last chosen save name, which is empty until
    // a name has been chosen.
    Edit2->setText(m_saveName);
}

void TPlayList1::epEfButton8Click() {
    const auto ask = OpenDialog2 ? OpenDialog2 : [this](QString& name) {
        return runDialog(this, QFileDialog::AcceptOpen, QStringLiteral("Tuvo DVD PlayList (*.tpl)"),
                         name);
    };
    QString name = m_openName;
    if (ask(name)) {
        m_openName = name;
        QStringList lines;
        const playlist::PlaylistResult read = playlist::loadPlaylist(name, lines);
        if (read.ok) {
            // The rows are replaced only when the file was read. On failure the list is kept and
            // the error is shown.
            m_rows.replaceAll(lines);
            showRows();
        } else {
            platform::ShowMessage(read.error, Caption);
        }
    }
    Edit2->setText(m_openName);
}

void TPlayList1::LoadSession() {
    const platform::IniFile ini(sessionSettings());
    const QString section = QStringLiteral("PlayList");
    const auto flag = [&](const char* key, bool def) {
        // Flags are stored as integers, and any non-zero value counts as ticked.
        return ini.readInteger(section, QString::fromLatin1(key), def ? 1 : 0) != 0;
    };
    ChkLoop->setChecked(flag("Loop", true));
    CheckBox1->setChecked(flag("Sort", true));
    CheckBox2->setChecked(flag("ShowPath", false));
    // setChecked does not emit clicked, so the sort and path switches are applied here directly.
    m_rows.setSorted(CheckBox1->isChecked());
    ListBox1->showPath = CheckBox2->isChecked();
    const QString name = ini.readString(section, QStringLiteral("Name"));
    if (!name.isEmpty())
        Edit2->setText(name);
    const QString folder = ini.readString(section, QStringLiteral("Folder"));
    // A folder that no longer exists is ignored, and the browser stays on the constructor's home
    // folder.
    if (!folder.isEmpty() && QDir(folder).exists())
        setDirectory(folder);

    QStringList lines;
    if (playlist::loadPlaylist(sessionList(), lines).ok) {
        // The rows come back in the order they were kept, sorted or not.
        const bool sorted = m_rows.sorted();
        m_rows.setSorted(false);
        m_rows.replaceAll(lines);
        m_rows.setSorted(sorted);
        // The current row and file are restored only after replaceAll, so they pair with the
        // loaded rows. They default to -1 and an empty string, and nothing is restored when the
        // list file cannot be read.
        m_rows.CurrentIndex = ini.readInteger(section, QStringLiteral("CurrentIndex"), -1);
        m_rows.CurrentFile = ini.readString(section, QStringLiteral("CurrentFile"));
        showRows();
    }
}

bool TPlayList1::SaveSession() const {
    platform::removeStaleTemporaryFiles(sessionList());
    platform::removeStaleTemporaryFiles(sessionSettings());
    // The list is written before the settings. If the list cannot be saved, false is returned and
    // the settings are left untouched.
    if (!playlist::savePlaylist(sessionList(), m_rows.rows()).ok)
        return false;
    platform::IniFile ini(sessionSettings());
    const QString section = QStringLiteral("PlayList");
    // The booleans are written as integers, which LoadSession reads back as non-zero for ticked.
    ini.writeInteger(section, QStringLiteral("Loop"), ChkLoop->isChecked());
    ini.writeInteger(section, QStringLiteral("Sort"), CheckBox1->isChecked());
    ini.writeInteger(section, QStringLiteral("ShowPath"), CheckBox2->isChecked());
    ini.writeInteger(section, QStringLiteral("CurrentIndex"), m_rows.CurrentIndex);
    ini.writeStringExact(section, QStringLiteral("CurrentFile"), m_rows.CurrentFile);
    ini.writeStringExact(section, QStringLiteral("Name"), Edit2->text());
    ini.writeStringExact(section, QStringLiteral("Folder"), m_directory);
    return ini.save();
}
