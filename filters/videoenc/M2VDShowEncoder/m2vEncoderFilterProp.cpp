/*
 * Builds the encoder's two pages as Qt widget trees. The property page copies the filter's video
 * info through IVideoInfo once, at Connect, and shows it in five read-only labels, or "?" in each
 * when no info came back. The options page ignores the filter it is connected to. Its Activate
 * fills named controls from the module's encoder settings and tracks edits in m_dirty. Its Apply
 * finds the same controls by object name and writes the settings and the debug flag back. Apply
 * writes only between Activate and Deactivate, because Deactivate deletes the widget tree.
 */
#include "m2vEncoderFilterProp.h"

#include "m2vEncoderFilter.h"
#include "vorant/Engine.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>
#include <climits>

using namespace filters;

namespace vorant {

// ---- property page ----

std::unique_ptr<PropertyPage> VideoPropertyPage::create() {
    return std::make_unique<VideoPropertyPage>();
}

HRESULT VideoPropertyPage::Connect(BaseFilter* object) {
    // Cleared first, so a Connect that fails leaves the page showing "?" rather than the previous
    // filter's values.
    m_info.reset();
    if (!object)
        return E_POINTER;
    void* found = nullptr;
    if (object->QueryInterface(IID_IVideoInfo, &found) != S_OK || !found)
        return E_NOINTERFACE;
    VIDEOINFOHEADER* info = nullptr;
    // The header is copied, so the page shows the values as they were at Connect. A later format
    // change shows only after a new Connect. A failed getVideoInfoHeader still returns S_OK, with
    // m_info left empty.
    if (static_cast<IVideoInfo*>(found)->getVideoInfoHeader(&info) == S_OK && info)
        m_info = *info;
    return S_OK;
}

HRESULT VideoPropertyPage::Disconnect() {
    return S_OK;
}

HRESULT VideoPropertyPage::GetPageInfo(PageInfo* info) {
    if (!info)
        return E_POINTER;
    *info = {"Properties", 240, 140};
    return S_OK;
}

HRESULT VideoPropertyPage::Activate(QWidget* parent) {
    if (!parent)
        return E_POINTER;
    // Drops any page from an earlier Activate, so a second Activate does not leave two pages under
    // the parent.
    Deactivate();
    m_page = new QWidget(parent);
    auto* form = new QFormLayout(m_page);
    // The zeros of value_or never reach the screen: without info each label shows "?".
    const VIDEOINFOHEADER info = m_info.value_or(VIDEOINFOHEADER{});
    const struct {
        const char* caption;
        int id;
        QString text;
    } rows[] = {
        {"Colors:", kIdColors, QStringLiteral("%1 bit").arg(info.bmiHeader.biBitCount)},
        {"Width:", kIdWidth, QString::number(info.bmiHeader.biWidth)},
        {"Height:", kIdHeight, QString::number(info.bmiHeader.biHeight)},
        {"Bitrate:", kIdBitrate, QStringLiteral("%1 KBit/sec.").arg(info.dwBitRate)},
        // 100-ns units over 10000, an integer division.
        {"Avg Frame Time:", kIdFrameTime,
         QStringLiteral("1/%1 sec.").arg(qlonglong(info.AvgTimePerFrame / 10000))},
    };
    for (const auto& row : rows) {
        auto* value = new QLabel(m_info ? row.text : QStringLiteral("?"), m_page);
        // The object name is the numeric control id, for example "1003" for the width, which is
        // how a caller finds a value label.
        value->setObjectName(QString::number(row.id));
        form->addRow(QString::fromLatin1(row.caption), value);
    }
    m_page->show();
    return S_OK;
}

HRESULT VideoPropertyPage::Deactivate() {
    // Deleting the QWidget deletes its child labels and layout too; deleting null does nothing, so
    // Deactivate may be called any number of times.
    delete m_page;
    m_page = nullptr;
    return S_OK;
}

HRESULT VideoPropertyPage::Apply() {
    return S_OK;
}

HRESULT VideoPropertyPage::IsDirty() {
    return S_FALSE;
}

// ---- options page ----

namespace {

template <class T> T* child(QWidget* page, const char* name) {
    // findChild searches recursively, so controls inside the group boxes are found. The result is
    // null when there is no page or no child of that name and type.
    return page ? page->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

QSpinBox* spin(QWidget* parent, const char* name, int maximum, int value) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // Every spin box starts at 0; setValue clamps a stored value outside the range, so a stored -1
    // shows as 0 and Apply then writes 0.
    box->setRange(0, maximum);
    box->setValue(value);
    return box;
}

QLabel* label(QWidget* parent, const char* name, const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

std::unique_ptr<PropertyPage> VideoOptionsPage::create() {
    return std::make_unique<VideoOptionsPage>();
}

HRESULT VideoOptionsPage::Connect(BaseFilter*) {
    return S_OK; // the settings are the module's, not the filter's
}

HRESULT VideoOptionsPage::Disconnect() {
    return S_OK;
}

HRESULT VideoOptionsPage::GetPageInfo(PageInfo* info) {
    if (!info)
        return E_POINTER;
    *info = {"Encoder Options", 360, 300};
    return S_OK;
}

HRESULT VideoOptionsPage::Activate(QWidget* parent) {
    if (!parent)
        return E_POINTER;
    Deactivate();
    // Read again at each Activate, so the page shows values stored since by another page or
    // through SetEncoderSettings.
    const EncoderSettings s = encoderSettings();
    m_page = new QWidget(parent);
    auto* top = new QVBoxLayout(m_page);

    auto* profileRow = new QFormLayout;
    auto* profile = new QComboBox(m_page);
    profile->setObjectName(QStringLiteral("cmbProfile"));
    for (const char* name : kProfileNames)
        profile->addItem(QString::fromLatin1(name));
    // An out-of-range stored profile selects nothing (index -1); Apply then keeps the stored
    // profile.
    profile->setCurrentIndex(s.profile >= 0 && s.profile < kProfileCount ? s.profile : -1);
    profileRow->addRow(label(m_page, "lblProfile", "Profile:"), profile);
    // The speed and "Interlaced" stay usable with every profile: they are outside the groups.
    auto* speed = new QSlider(Qt::Horizontal, m_page);
    speed->setObjectName(QStringLiteral("tbrSpeed"));
    // setValue clamps a stored speed outside 0..11 to the nearest end, and Apply writes the
    // clamped value.
    speed->setRange(0, 11);
    speed->setValue(s.speed);
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(new QLabel(QStringLiteral("low"), m_page));
    speedRow->addWidget(speed);
    speedRow->addWidget(new QLabel(QStringLiteral("high"), m_page));
    profileRow->addRow(label(m_page, "lblSpeed", "Speed:"), speedRow);
    auto* interlaced = new QCheckBox(QStringLiteral("Interlaced"), m_page);
    interlaced->setObjectName(QStringLiteral("chbInterlaced"));
    interlaced->setChecked(s.interlaced != 0);
    profileRow->addRow(interlaced);
    top->addLayout(profileRow);

    auto* quality = new QGroupBox(QStringLiteral("Encoder / Quality"), m_page);
    quality->setObjectName(QStringLiteral("grpQuality"));
    auto* qualityForm = new QFormLayout(quality);
    auto* motion = new QComboBox(quality);
    motion->setObjectName(QStringLiteral("cmbMotion"));
    motion->addItems({"0", "1", "2", "3"});
    motion->setCurrentIndex(s.motionEstimation >= 0 && s.motionEstimation <= 3 ? s.motionEstimation
                                                                               : -1);
    qualityForm->addRow(label(quality, "lblMotion", "Motion estimation:"), motion);
    qualityForm->addRow(label(quality, "lblIFrame", "I frame distance:"),
                        spin(quality, "speIFrame", 32767, s.iFrameDistance));
    qualityForm->addRow(label(quality, "lblPFrame", "P frame distance:"),
                        spin(quality, "spePFrame", 32767, s.pFrameDistance));
    top->addWidget(quality);

    auto* codec = new QGroupBox(QStringLiteral("Codec Options"), m_page);
    codec->setObjectName(QStringLiteral("grpCodec"));
    auto* codecForm = new QFormLayout(codec);
    auto* versions = new QHBoxLayout;
    auto* mpeg1 = new QRadioButton(QStringLiteral("MPEG 1"), codec);
    mpeg1->setObjectName(QStringLiteral("rbMpeg1"));
    auto* mpeg2 = new QRadioButton(QStringLiteral("MPEG 2"), codec);
    mpeg2->setObjectName(QStringLiteral("rbMpeg2"));
    // Neither checked for a version other than 1 or 2: Apply then keeps it.
    auto* versionGroup = new QButtonGroup(codec);
    // Exclusivity goes back on only after the initial checks, so from then on checking one version
    // unchecks the other.
    versionGroup->setExclusive(false);
    versionGroup->addButton(mpeg1);
    versionGroup->addButton(mpeg2);
    mpeg1->setChecked(s.mpegVersion == 1);
    mpeg2->setChecked(s.mpegVersion == 2);
    versionGroup->setExclusive(true);
    versions->addWidget(mpeg1);
    versions->addWidget(mpeg2);
    codecForm->addRow(versions);
    codecForm->addRow(label(codec, "lblBitrate", "Bitrate:\n(bit/sec)"),
                      spin(codec, "speBitrate", INT_MAX, s.bitRate));
    auto* rate = new QComboBox(codec);
    rate->setObjectName(QStringLiteral("cmbFramerate"));
    // Ends as the index of the last kFrameRates entry equal to the stored rate, or -1 when none
    // is.
    int rateIndex = -1;
    for (int i = 0; i < int(std::size(kFrameRates)); ++i) {
        rate->addItem(QString::number(kFrameRates[i]));
        if (kFrameRates[i] == s.frameRate)
            rateIndex = i;
    }
    rate->setCurrentIndex(rateIndex); // other rates select nothing
    codecForm->addRow(label(codec, "lblFramerate", "Framerate\n ( fr/sec )"), rate);
    auto* debug = new QCheckBox(QStringLiteral("Debug"), codec);
    debug->setObjectName(QStringLiteral("chbDebug"));
    debug->setChecked(debugMessages());
    codecForm->addRow(debug);
    auto* allowRgb = new QCheckBox(QStringLiteral("Allow RGB"), codec);
    allowRgb->setObjectName(QStringLiteral("chbAllowRgb"));
    allowRgb->setEnabled(false); // never read
    codecForm->addRow(allowRgb);
    top->addWidget(codec);

    // Cleared before the connections below exist, so the initial values set above do not count as
    // edits.
    m_dirty = false;
    const auto changed = [this] { m_dirty = true; };
    // Each connection has m_page as its context, so it ends when Deactivate deletes the page.
    for (QSpinBox* box : m_page->findChildren<QSpinBox*>())
        QObject::connect(box, &QSpinBox::valueChanged, m_page, changed);
    for (QComboBox* box : m_page->findChildren<QComboBox*>())
        QObject::connect(box, &QComboBox::currentIndexChanged, m_page, changed);
    // This covers the radio buttons and all three check boxes, including the disabled "Allow RGB".
    for (QAbstractButton* box : m_page->findChildren<QAbstractButton*>())
        QObject::connect(box, &QAbstractButton::toggled, m_page, changed);
    // The slider is neither a spin box, a combo box nor a button, so it needs its own connection.
    QObject::connect(speed, &QSlider::valueChanged, m_page, changed);
    QObject::connect(profile, &QComboBox::currentIndexChanged, m_page, [this] { enableDetails(); });
    // Run once so the groups' enabled state matches the stored profile before the page is shown.
    enableDetails();
    m_page->show();
    return S_OK;
}

// The detail controls are for "Custom" only.
void VideoOptionsPage::enableDetails() {
    auto* profile = child<QComboBox>(m_page, "cmbProfile");
    // A profile that selects nothing (index -1), or no page at all, disables both groups as well.
    const bool custom = profile && profile->currentIndex() == 0;
    for (const char* name : {"grpQuality", "grpCodec"})
        if (auto* w = child<QWidget>(m_page, name))
            w->setEnabled(custom);
}

HRESULT VideoOptionsPage::Deactivate() {
    delete m_page;
    m_page = nullptr;
    return S_OK;
}

HRESULT VideoOptionsPage::Apply() {
    // Never activated or already deactivated: nothing is written and the call still succeeds.
    if (!m_page)
        return S_OK;
    // Starts from the stored settings, so any field whose control selects nothing keeps its stored
    // value.
    EncoderSettings s = encoderSettings();
    if (child<QRadioButton>(m_page, "rbMpeg1")->isChecked())
        s.mpegVersion = 1;
    else if (child<QRadioButton>(m_page, "rbMpeg2")->isChecked())
        s.mpegVersion = 2;
    if (const int i = child<QComboBox>(m_page, "cmbProfile")->currentIndex(); i >= 0)
        s.profile = i;
    s.bitRate = child<QSpinBox>(m_page, "speBitrate")->value();
    s.iFrameDistance = child<QSpinBox>(m_page, "speIFrame")->value();
    s.pFrameDistance = child<QSpinBox>(m_page, "spePFrame")->value();
    s.speed = child<QSlider>(m_page, "tbrSpeed")->value();
    if (const int i = child<QComboBox>(m_page, "cmbMotion")->currentIndex(); i >= 0)
        s.motionEstimation = i;
    if (const int i = child<QComboBox>(m_page, "cmbFramerate")->currentIndex(); i >= 0)
        s.frameRate = kFrameRates[i];
    s.interlaced = child<QCheckBox>(m_page, "chbInterlaced")->isChecked() ? 1 : 0;
    setEncoderSettings(s);
    setDebugMessages(child<QCheckBox>(m_page, "chbDebug")->isChecked());
    m_dirty = false;
    return S_OK;
}

HRESULT VideoOptionsPage::IsDirty() {
    // Follows the page convention: S_OK means there are unapplied edits, S_FALSE means there are
    // none.
    return m_dirty ? S_OK : S_FALSE;
}

} // namespace vorant
