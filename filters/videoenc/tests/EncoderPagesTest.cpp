// The two pages on the offscreen platform: the property page's values, and the options page
// showing, enabling and applying the module's settings.
#include "m2vEncoderFilter.h"
#include "m2vEncoderFilterProp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QWidget>
#include <gtest/gtest.h>

using namespace filters;
using namespace vorant;

namespace {

// A filter with no pins that is not the encoder, so the property page has nothing to read from it
// and Connect is expected to answer E_NOINTERFACE.
class PlainFilter final : public BaseFilter {
public:
    PlainFilter() : BaseFilter("plain", GUID_NULL, &m_lock) {}
    int GetPinCount() override { return 0; }
    BasePin* GetPin(int) override { return nullptr; }

private:
    CritSec m_lock;
};

// Returns null when no child has that type and object name; the tests dereference most results
// directly, so a renamed control crashes the test instead of failing it.
template <class T> T* find(QWidget& parent, const char* name) {
    return parent.findChild<T*>(QString::fromLatin1(name));
}

// Value labels are looked up by the decimal control id as object name; a missing label yields
// "<missing>", which turns a lost label into an ordinary text mismatch.
QString shown(QWidget& parent, int id) {
    auto* label = parent.findChild<QLabel*>(QString::number(id));
    return label ? label->text() : QStringLiteral("<missing>");
}

// Snapshots the module-wide encoder settings and debug flag, and restores both on destruction, so
// a test that sets them or calls Apply does not change what later tests see.
class SettingsGuard {
public:
    SettingsGuard() : m_saved(encoderSettings()), m_debug(debugMessages()) {}
    ~SettingsGuard() {
        setEncoderSettings(m_saved);
        setDebugMessages(m_debug);
    }

private:
    EncoderSettings m_saved;
    bool m_debug;
};

TEST(EncoderPages, PropertyPageShowsTheVideoInfoOrQuestionMarks) {
    HRESULT hr = E_FAIL;
    const auto filter = M2VDSEncodeFilter::CreateInstance(&hr);
    ASSERT_EQ(hr, S_OK);
    PlainFilter plain;
    const struct {
        const char* name;
        BaseFilter* object;
        HRESULT connect;
        std::vector<QString> texts; // 1006, 1003, 1004, 1009, 1011
    } cases[] = {
        {"encoder", filter.get(), S_OK, {"24 bit", "0", "0", "5000 KBit/sec.", "1/0 sec."}},
        {"other filter", &plain, E_NOINTERFACE, {"?", "?", "?", "?", "?"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh page per case, so the encoder connected in the first case cannot leak into the
        // second.
        const auto page = VideoPropertyPage::create();
        EXPECT_EQ(page->Connect(c.object), c.connect);
        QWidget parent;
        // Activation still succeeds after a refused Connect; the fields then show "?".
        ASSERT_EQ(page->Activate(&parent), S_OK);
        const int ids[] = {kIdColors, kIdWidth, kIdHeight, kIdBitrate, kIdFrameTime};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(shown(parent, ids[i]), c.texts[i]) << ids[i];
        EXPECT_EQ(page->IsDirty(), S_FALSE);
    }
}

TEST(EncoderPages, OptionsPageShowsEnablesAndAppliesTheSettings) {
    SettingsGuard guard;
    // Field order, as the Apply check below bears out: MPEG version, profile index, bitrate,
    // I-frame, P-frame, speed, motion index, frame rate, interlaced. So this is MPEG-1, profile 1
    // ("MPEG-1 Video CD"), 25 fps, progressive.
    setEncoderSettings({1, 1, 1150000, 12, 3, 3, 1, 25, 0});
    const auto page = VideoOptionsPage::create();
    QWidget parent;
    ASSERT_EQ(page->Activate(&parent), S_OK);
    auto* profile = find<QComboBox>(parent, "cmbProfile");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->count(), 8);
    EXPECT_EQ(profile->currentText(), "MPEG-1 Video CD");
    EXPECT_EQ(find<QComboBox>(parent, "cmbFramerate")->currentText(), "25");
    EXPECT_TRUE(find<QRadioButton>(parent, "rbMpeg1")->isChecked());
    EXPECT_FALSE(find<QCheckBox>(parent, "chbAllowRgb")->isEnabled());
    EXPECT_EQ(page->IsDirty(), S_FALSE);

    // A profile other than Custom: details off, speed on; Custom turns them on.
    const auto enabled = [&](const char* name) {
        // Checked relative to the parent, so the never-shown parent does not make every control
        // read as disabled.
        return find<QWidget>(parent, name)->isEnabledTo(&parent);
    };
    for (const char* detail : {"speBitrate", "speIFrame", "spePFrame", "cmbMotion", "cmbFramerate",
                               "rbMpeg1", "rbMpeg2", "chbDebug"})
        EXPECT_FALSE(enabled(detail)) << detail;
    EXPECT_TRUE(enabled("tbrSpeed"));
    // Changing the profile alone marks the page dirty, before any Apply.
    profile->setCurrentIndex(0);
    for (const char* detail : {"speBitrate", "speIFrame", "cmbMotion", "rbMpeg2", "chbDebug"})
        EXPECT_TRUE(enabled(detail)) << detail;
    EXPECT_EQ(page->IsDirty(), S_OK);

    find<QRadioButton>(parent, "rbMpeg2")->setChecked(true);
    find<QSpinBox>(parent, "speBitrate")->setValue(4000000);
    find<QSpinBox>(parent, "speIFrame")->setValue(15);
    find<QSlider>(parent, "tbrSpeed")->setValue(11);
    find<QComboBox>(parent, "cmbMotion")->setCurrentIndex(3);
    // Index 4 of the frame-rate combo is stored as 60, as the expected settings show.
    find<QComboBox>(parent, "cmbFramerate")->setCurrentIndex(4);
    find<QCheckBox>(parent, "chbInterlaced")->setChecked(true);
    find<QCheckBox>(parent, "chbDebug")->setChecked(false);
    // Apply writes every control back into the settings and the debug flag, then leaves the page
    // clean.
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(encoderSettings(), (EncoderSettings{2, 0, 4000000, 15, 3, 11, 3, 60, 1}));
    EXPECT_FALSE(debugMessages());
    EXPECT_EQ(page->IsDirty(), S_FALSE);
}

TEST(EncoderPages, OptionsPageKeepsWhatItCannotShow) {
    SettingsGuard guard;
    // A frame rate the combo does not offer and a version of neither button.
    setEncoderSettings({3, 0, 1000000, 12, 3, 3, 1, 15, 0});
    const auto page = VideoOptionsPage::create();
    QWidget parent;
    ASSERT_EQ(page->Activate(&parent), S_OK);
    EXPECT_EQ(find<QComboBox>(parent, "cmbFramerate")->currentIndex(), -1);
    EXPECT_FALSE(find<QRadioButton>(parent, "rbMpeg1")->isChecked());
    EXPECT_FALSE(find<QRadioButton>(parent, "rbMpeg2")->isChecked());
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(encoderSettings().frameRate, 15);
    EXPECT_EQ(encoderSettings().mpegVersion, 3);
}

} // namespace
