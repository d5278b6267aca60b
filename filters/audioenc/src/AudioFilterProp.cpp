/*
 * Builds the property page's controls from the module's settings, tracks edits with a dirty flag
 * and writes the page's choices back on Apply. Controls are found again by their object names, the
 * control ids, so fillBitRates, checkedLayer, the signal handlers and Apply all work on whatever
 * Activate created under m_page. fillBitRates and the handlers expect Activate's controls to
 * exist; Apply returns early without a page. Apply corrects a rate the chosen layer and mode
 * cannot carry, showing the same message as Activate, then stores the whole record.
 */
#include "AudioFilterProp.h"

#include "AudioSettings.h"
#include "platform/ShowMessage.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWidget>

using namespace filters;

namespace kesprel {
namespace {

// Finds a control by the decimal text of its id; a null page gives null.
template <class T> T* control(QWidget* page, int id) {
    return page ? page->findChild<T*>(QString::number(id)) : nullptr;
}

// A missing button counts as unchecked.
bool checked(QWidget* page, int id) {
    const auto* button = control<QRadioButton>(page, id);
    return button && button->isChecked();
}

// One radio button: its control id, its caption, the settings value it stands for and whether it
// can be picked.
struct Choice {
    int id;
    const char* caption;
    int value;
    bool enabled;
};

// A group of radio buttons, the one with `current` checked (none when no value matches).
QGroupBox* buttonGroup(QWidget* page, const char* title, std::initializer_list<Choice> choices,
                       int current) {
    // All widgets are parented to the box, so deleting the page in Deactivate deletes them; the
    // QButtonGroup keeps the buttons mutually exclusive.
    auto* box = new QGroupBox(QString::fromLatin1(title), page);
    box->setAccessibleName(box->title());
    auto* column = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    for (const Choice& c : choices) {
        auto* button = new QRadioButton(QString::fromLatin1(c.caption), box);
        button->setObjectName(QString::number(c.id));
        button->setAccessibleName(button->text());
        button->setEnabled(c.enabled);
        // A value matched by no choice leaves every button unchecked; checkedLayer and Apply then
        // fall to their last case, layer 3 and mono.
        button->setChecked(c.value == current);
        group->addButton(button);
        column->addWidget(button);
    }
    return box;
}

} // namespace

std::unique_ptr<PropertyPage> AudioFilterProp::create() {
    return std::make_unique<AudioFilterProp>();
}

// Keeps no reference to the filter.
HRESULT AudioFilterProp::Connect(BaseFilter*) {
    return S_OK; // the settings are the module's, not the filter's
}

HRESULT AudioFilterProp::Disconnect() {
    return S_OK;
}

HRESULT AudioFilterProp::GetPageInfo(PageInfo* info) {
    if (!info)
        return E_POINTER;
    *info = {"Properties", 300, 190};
    return S_OK;
}

HRESULT AudioFilterProp::Activate(QWidget* parent) {
    if (!parent)
        return E_POINTER;
    // Drops any page left by an earlier Activate, so activating again does not stack pages.
    Deactivate();
    const brandol::AudioSettings s = audioSettings();
    m_page = new QWidget(parent);
    auto* row = new QHBoxLayout(m_page);
    // "Layer 1" and "Joint stereo" are not offered on the page.
    row->addWidget(buttonGroup(m_page, "MPEG Layer",
                               {{kIdLayer1, "Layer 1", 1, false},
                                {kIdLayer2, "Layer 2", 2, true},
                                {kIdLayer3, "Layer 3", 3, true}},
                               s.layer));
    row->addWidget(buttonGroup(m_page, "Mode",
                               {{kIdStereo, "Stereo", brandol::kModeStereo, true},
                                {kIdJointStereo, "Joint stereo", brandol::kModeJointStereo, false},
                                {kIdDual, "Dual", brandol::kModeDualChannel, true},
                                {kIdMono, "Mono", brandol::kModeMono, true}},
                               s.mode));
    auto* rateBox = new QGroupBox(QStringLiteral("Bit rate"), m_page);
    rateBox->setAccessibleName(rateBox->title());
    auto* rateRow = new QHBoxLayout(rateBox);
    auto* rates = new QComboBox(rateBox);
    rates->setObjectName(QString::number(kIdBitRate));
    rates->setAccessibleName(QStringLiteral("Bit rate"));
    rateRow->addWidget(rates);
    rateRow->addWidget(new QLabel(QStringLiteral("kbps"), rateBox));
    auto* rateColumn = new QVBoxLayout;
    rateColumn->addWidget(rateBox);
    rateColumn->addStretch();
    row->addLayout(rateColumn);

    // A stored rate the layer's list lacks, or the mode cannot carry, is corrected on the page.
    fillBitRates(s.layer, validBitRate(s.layer, s.mode, s.bitRate));
    if (validBitRate(s.layer, s.mode, s.bitRate) != s.bitRate)
        showWrongBitRate();

    // Cleared after the controls are filled and before the handlers are connected, so building the
    // page never marks it dirty.
    m_dirty = false;
    const auto changed = [this] { m_dirty = true; };
    QObject::connect(rates, &QComboBox::currentIndexChanged, m_page, changed);
    for (int id : {kIdLayer1, kIdLayer2, kIdLayer3}) {
        // Each connection uses m_page as its context, so it goes away when the page is deleted.
        QObject::connect(control<QRadioButton>(m_page, id), &QRadioButton::toggled, m_page,
                         [this, changed](bool on) {
                             // toggled fires for the button turned off as well as the one turned
                             // on; only the latter refills the list.
                             if (!on)
                                 return;
                             // A new layer brings its own list; the rate shown stays when
                             // the list has it, else the next lower one is taken.
                             auto* combo = control<QComboBox>(m_page, kIdBitRate);
                             // The current text is the rate in kbit/s. The mode is not considered
                             // here; Apply corrects a rate the mode cannot carry.
                             fillBitRates(checkedLayer(), combo->currentText().toInt());
                             changed();
                         });
    }
    for (int id : {kIdStereo, kIdJointStereo, kIdDual, kIdMono})
        QObject::connect(control<QRadioButton>(m_page, id), &QRadioButton::toggled, m_page,
                         changed);
    m_page->show();
    return S_OK;
}

void AudioFilterProp::showWrongBitRate() {
    platform::ShowMessage(QStringLiteral("Wrong bitrate! Seting to valid bitrate!"),
                          QStringLiteral("Error"));
}

void AudioFilterProp::fillBitRates(int layer, int bitRate) {
    auto* combo = control<QComboBox>(m_page, kIdBitRate);
    // Blocks the combo box's signals, so the refill's index changes do not set the dirty flag; the
    // layer handler marks the page dirty itself.
    const QSignalBlocker quiet(combo);
    combo->clear();
    // Exactly one entry gets selected, since validBitRate returns a member of the same list the
    // loop walks.
    const int chosen = validBitRate(layer, bitRate);
    for (const int32_t rate : bitRatesOf(layer)) {
        combo->addItem(QString::number(rate), rate);
        if (rate == chosen)
            combo->setCurrentIndex(combo->count() - 1);
    }
}

// The first checked of "Layer 1" and "Layer 2", otherwise 3.
int AudioFilterProp::checkedLayer() const {
    return checked(m_page, kIdLayer1) ? 1 : checked(m_page, kIdLayer2) ? 2 : 3;
}

HRESULT AudioFilterProp::Deactivate() {
    // Deleting a null page does nothing, so Deactivate may be called any number of times.
    delete m_page;
    m_page = nullptr;
    return S_OK;
}

HRESULT AudioFilterProp::Apply() {
    if (!m_page)
        return S_OK;
    // Starts from the current record, so fields the page does not show keep their values.
    brandol::AudioSettings s = audioSettings();
    s.layer = checkedLayer();
    // With no entry selected, the previous bit rate stays.
    if (const auto* combo = control<QComboBox>(m_page, kIdBitRate); combo->currentIndex() >= 0)
        s.bitRate = combo->currentData().toInt();
    // The mode buttons are tested in this order; with none checked the mode becomes mono.
    s.mode = checked(m_page, kIdStereo)        ? brandol::kModeStereo
             : checked(m_page, kIdJointStereo) ? brandol::kModeJointStereo
             : checked(m_page, kIdDual)        ? brandol::kModeDualChannel
                                               : brandol::kModeMono;
    // Chosen together, a mode and a rate may not fit (mono layer 2 at 224 kbit/s): the stream
    // could not be written, so the page corrects the rate as it does for the layer's list.
    if (const int32_t fitting = validBitRate(s.layer, s.mode, s.bitRate); fitting != s.bitRate) {
        showWrongBitRate();
        // Refilling shows the corrected rate, so page and settings agree after Apply.
        fillBitRates(s.layer, fitting);
        s.bitRate = fitting;
    }
    setAudioSettings(s);
    m_dirty = false;
    return S_OK;
}

HRESULT AudioFilterProp::IsDirty() {
    return m_dirty ? S_OK : S_FALSE;
}

} // namespace kesprel
