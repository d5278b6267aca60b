// The input-device remotes on the "Remote Control" page: the switch, the key map table with
// its learn, remove and default buttons, and the map's line in the settings file.
#include "OptionForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>

using commands::Command;

namespace {

// Column indexes shared by the fill, read and learn paths: the key text sits in an item, and the
// command sits in a combo box set as the cell widget.
constexpr int KeyColumn = 0;
constexpr int CommandColumn = 1;
// Property name of the key map in the settings file, registered with fsOption in
// setupInputKeyStorage.
const QString kInputKeysKey = QStringLiteral("tblInputKeys_Map");

} // namespace

QWidget* TfrmOptions::createInputRemoteControls() {
    chbInputRemote = new QCheckBox(QStringLiteral("Input device remotes active"));
    chbInputRemote->setObjectName(QStringLiteral("chbInputRemote"));
    chbInputRemote->setToolTip(
        QStringLiteral("Infra-red and media remotes the system offers as input devices"));
    chbInputRemote->setChecked(true);
    btnInputKeys = new QPushButton(QStringLiteral("Keys..."));
    btnInputKeys->setObjectName(QStringLiteral("btnInputKeys"));

    // The map has a window of its own: the page has no room for a table beside the port.
    dlgInputKeys = new QDialog(this);
    dlgInputKeys->setObjectName(QStringLiteral("dlgInputKeys"));
    dlgInputKeys->setWindowTitle(QStringLiteral("Input device keys"));
    dlgInputKeys->resize(420, 360);
    connect(btnInputKeys, &QPushButton::clicked, dlgInputKeys, &QDialog::show);

    tblInputKeys = new QTableWidget(0, 2);
    tblInputKeys->setObjectName(QStringLiteral("tblInputKeys"));
    tblInputKeys->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Command")});
    tblInputKeys->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tblInputKeys->verticalHeader()->hide();
    tblInputKeys->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblInputKeys->setSelectionMode(QAbstractItemView::SingleSelection);
    // Only user edits of key cells should mark the map. setInputKeyMap blocks this signal while it
    // refills the table. Remove and Default set the flag themselves, because removeRow and the
    // blocked refill do not emit it.
    connect(tblInputKeys, &QTableWidget::itemChanged, this, [this] { m_inputKeysEdited = true; });

    btnInputLearn = new QPushButton(QStringLiteral("Learn"));
    btnInputLearn->setObjectName(QStringLiteral("btnInputLearn"));
    btnInputRemove = new QPushButton(QStringLiteral("Remove"));
    btnInputRemove->setObjectName(QStringLiteral("btnInputRemove"));
    btnInputDefault = new QPushButton(QStringLiteral("Default"));
    btnInputDefault->setObjectName(QStringLiteral("btnInputDefault"));
    lblInputKeys = new QLabel;
    lblInputKeys->setObjectName(QStringLiteral("lblInputKeys"));
    lblInputKeys->setWordWrap(true);
    connect(btnInputLearn, &QPushButton::clicked, this, [this] {
        // The flag only records that a learn is pending; TakeInputKey clears it when a code
        // arrives.
        m_learningInputKey = true;
        lblInputKeys->setText(QStringLiteral("Press a key on the remote"));
    });
    connect(btnInputRemove, &QPushButton::clicked, this, [this] {
        // With nothing selected, currentRow gives -1 and the click does nothing.
        const int row = tblInputKeys->currentRow();
        if (row < 0)
            return;
        tblInputKeys->removeRow(row);
        m_inputKeysEdited = true;
    });
    connect(btnInputDefault, &QPushButton::clicked, this, [this] {
        setInputKeyMap(commands::DefaultInputKeyMap());
        m_inputKeysEdited = true;
    });
    // The table starts on the default map, so it is filled before the storage loader replaces it
    // with the stored one.
    setInputKeyMap(commands::DefaultInputKeyMap());

    auto* layout = new QGridLayout(dlgInputKeys);
    // The table spans rows 0 to 3 beside the three buttons. Row 3 takes the spare height so the
    // buttons stay at the top, and the message label runs under both columns.
    layout->addWidget(tblInputKeys, 0, 0, 4, 1);
    layout->addWidget(btnInputLearn, 0, 1);
    layout->addWidget(btnInputRemove, 1, 1);
    layout->addWidget(btnInputDefault, 2, 1);
    layout->addWidget(lblInputKeys, 4, 0, 1, 2);
    layout->setRowStretch(3, 1);

    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(chbInputRemote);
    rowLayout->addStretch();
    rowLayout->addWidget(btnInputKeys);
    return row;
}

// Appends one row: the key's display name, or its decimal code when InputKeyName gives none, plus
// a combo listing every command.
void TfrmOptions::addInputKeyRow(int code, Command command) {
    const int row = tblInputKeys->rowCount();
    tblInputKeys->insertRow(row);
    QString name = commands::InputKeyName(code);
    tblInputKeys->setItem(row, KeyColumn,
                          new QTableWidgetItem(name.isEmpty() ? QString::number(code) : name));
    auto* box = new QComboBox;
    for (Command c : commands::AllCommands())
        box->addItem(commands::CommandName(c));
    // The combo index is taken as the command's value here and in inputKeyMap, so AllCommands must
    // list the commands in the order of their values.
    box->setCurrentIndex(int(command));
    // Connected after the initial index is set, so building a row never marks the map edited.
    connect(box, &QComboBox::currentIndexChanged, this, [this] { m_inputKeysEdited = true; });
    tblInputKeys->setCellWidget(row, CommandColumn, box);
}

void TfrmOptions::setInputKeyMap(const commands::InputKeyMap& map) {
    // Blocks itemChanged during the refill, so loading or resetting the map does not count as an
    // edit.
    const QSignalBlocker quiet(tblInputKeys);
    tblInputKeys->setRowCount(0);
    for (const commands::InputKeyBinding& b : map)
        addInputKeyRow(b.code, b.command);
}

// Rebuilds the map from the table in row order. A row is dropped when its key text gives a code
// below 0, when its cell has no combo, or when the combo has no selection.
commands::InputKeyMap TfrmOptions::inputKeyMap() const {
    commands::InputKeyMap map;
    for (int row = 0; row < tblInputKeys->rowCount(); ++row) {
        const QTableWidgetItem* key = tblInputKeys->item(row, KeyColumn);
        const auto* box = qobject_cast<QComboBox*>(tblInputKeys->cellWidget(row, CommandColumn));
        const int code = key ? commands::InputKeyCode(key->text()) : -1;
        if (code < 0 || !box || box->currentIndex() < 0)
            continue;
        map.append({code, Command(box->currentIndex())});
    }
    return map;
}

// A learned code overwrites the key of the selected row and keeps that row's command. With no row
// selected, it appends a row bound to Play and selects it, so the next learned key replaces that
// row's key instead of adding another.
void TfrmOptions::TakeInputKey(int code) {
    m_learningInputKey = false;
    int row = tblInputKeys->currentRow();
    if (row < 0) {
        addInputKeyRow(code, Command::Play);
        row = tblInputKeys->rowCount() - 1;
        tblInputKeys->selectRow(row);
    }
    const QString name = commands::InputKeyName(code);
    tblInputKeys->item(row, KeyColumn)->setText(name.isEmpty() ? QString::number(code) : name);
    // Shows the key's name as feedback; for a key without a name, the label is left empty while
    // the cell shows the number.
    lblInputKeys->setText(name);
    m_inputKeysEdited = true;
}

void TfrmOptions::setupInputKeyStorage() {
    // Until a file is loaded, the text to store is the formatted default map.
    m_inputKeysText = commands::FormatInputKeyMap(commands::DefaultInputKeyMap());
    fsOption.addProperty(
        kInputKeysKey, FormStorage::Kind::Text,
        [this] {
            // An unedited table writes back the loaded text verbatim, so entries the parser
            // dropped or reported survive a save. Only after an edit is the table formatted anew.
            return m_inputKeysEdited ? commands::FormatInputKeyMap(inputKeyMap()) : m_inputKeysText;
        },
        [this](const QString& text) {
            const commands::InputKeyMapParse parsed = commands::ParseInputKeyMap(text);
            // The raw text is kept even when parsing reported an error, so it can be written back
            // unchanged.
            m_inputKeysText = text;
            setInputKeyMap(parsed.map);
            m_inputKeysEdited = false;
            // An empty error clears any earlier message, including a leftover learn prompt.
            lblInputKeys->setText(parsed.error);
            if (!parsed.error.isEmpty())
                reportError(parsed.error);
        });
}
