// The property page on the offscreen platform: its controls, the correction of a bit rate the
// layer does not offer, the list that follows the layer, and Apply.
#include "AudioFilterProp.h"
#include "AudioSettings.h"
#include "filters/EngineTestSupport.h"

#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QWidget>
#include <gtest/gtest.h>

using namespace filters;
using namespace kesprel;
using filters::test::Message;
using filters::test::MessageCapture;

namespace {

class SettingsGuard {
public:
    SettingsGuard() : m_saved(audioSettings()) {}
    ~SettingsGuard() { setAudioSettings(m_saved); }

private:
    brandol::AudioSettings m_saved;
};

template <class T> T* control(QWidget& page, int id) {
    return page.findChild<T*>(QString::number(id));
}

QStringList items(QComboBox* combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// The page opened on the given settings, the messages it showed recorded; the module's settings
// come back when it goes.
struct OpenPage {
    SettingsGuard guard;
    MessageCapture capture;
    QWidget host;
    std::unique_ptr<PropertyPage> page = AudioFilterProp::create();
    OpenPage(int32_t layer, int32_t bitRate, int32_t mode) {
        brandol::AudioSettings s;
        s.layer = layer;
        s.bitRate = bitRate;
        s.mode = mode;
        setAudioSettings(s);
        EXPECT_EQ(page->Activate(&host), S_OK);
    }
};

TEST(AudioPage, ShowsItsControlsWithIdsAndCaptions) {
    OpenPage open(2, 224, 0);
    QWidget& host = open.host;
    const struct {
        int id;
        const char* caption;
        bool enabled;
        bool checked;
    } buttons[] = {
        {1000, "Layer 1", false, false},      {1001, "Layer 2", true, true},
        {1002, "Layer 3", true, false},       {1004, "Stereo", true, true},
        {1006, "Joint stereo", false, false}, {1005, "Dual", true, false},
        {1003, "Mono", true, false},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.id);
        auto* button = control<QRadioButton>(host, b.id);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), b.caption);
        EXPECT_EQ(button->accessibleName(), b.caption);
        EXPECT_EQ(button->isEnabled(), b.enabled);
        EXPECT_EQ(button->isChecked(), b.checked);
    }
    QStringList groups;
    for (auto* group : host.findChildren<QGroupBox*>())
        groups << group->title();
    EXPECT_EQ(groups, (QStringList{"MPEG Layer", "Mode", "Bit rate"}));
    auto* rates = control<QComboBox>(host, 1007);
    ASSERT_TRUE(rates);
    EXPECT_EQ(rates->accessibleName(), "Bit rate");
    EXPECT_EQ(items(rates),
              (QStringList{"64", "96", "112", "128", "160", "192", "224", "256", "320", "384"}));
    EXPECT_EQ(rates->currentText(), "224");
    PageInfo info;
    ASSERT_EQ(open.page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(info.title, "Properties");
}

TEST(AudioPage, BitRateTheLayerDoesNotOfferIsCorrectedWithAMessage) {
    const struct {
        int layer, bitRate;
        const char* selected;
        bool message;
    } cases[] = {
        {1, 112, "96", true},
        {1, 160, "128", true},
        {1, 224, "192", true},
        {2, 448, "384", true},
        // Layer 3 offers 384 in its list but no layer 3 stream carries it: the next lower.
        {3, 448, "320", true},
        {1, 448, "448", false},
        {2, 112, "112", false},
        {3, 64, "64", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.layer) + " " + std::to_string(c.bitRate));
        OpenPage open(c.layer, c.bitRate, 0);
        EXPECT_EQ(control<QComboBox>(open.host, 1007)->currentText(), c.selected);
        const std::vector<Message> correction{{"Wrong bitrate! Seting to valid bitrate!", "Error"}};
        EXPECT_EQ(open.capture.messages, c.message ? correction : std::vector<Message>{});
        // The correction is shown, not stored, until Apply.
        EXPECT_EQ(audioSettings().bitRate, c.bitRate);
        ASSERT_EQ(open.page->Apply(), S_OK);
        EXPECT_EQ(audioSettings().bitRate, QString(c.selected).toInt());
    }
}

TEST(AudioPage, ApplyStoresLayerRateAndMode) {
    OpenPage open(2, 224, 0);
    QWidget& host = open.host;
    PropertyPage* page = open.page.get();
    EXPECT_EQ(page->IsDirty(), S_FALSE);
    // Layer 3 keeps 224; the list is the same.
    control<QRadioButton>(host, 1002)->setChecked(true);
    control<QRadioButton>(host, 1003)->setChecked(true);
    auto* rates = control<QComboBox>(host, 1007);
    EXPECT_EQ(rates->currentText(), "224");
    rates->setCurrentIndex(rates->findText("320"));
    EXPECT_EQ(page->IsDirty(), S_OK);
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(page->IsDirty(), S_FALSE);
    const brandol::AudioSettings s = audioSettings();
    EXPECT_EQ(s.layer, 3);
    EXPECT_EQ(s.bitRate, 320);
    EXPECT_EQ(s.mode, 3);

    // Back to layer 2 with dual channel.
    control<QRadioButton>(host, 1001)->setChecked(true);
    control<QRadioButton>(host, 1005)->setChecked(true);
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(audioSettings().layer, 2);
    EXPECT_EQ(audioSettings().mode, 2);
    EXPECT_EQ(audioSettings().bitRate, 320);
}

// A mode and a rate chosen together that no MPEG-1 stream can carry are corrected like a rate
// the layer lacks: on opening the page with stored settings, and on Apply.
TEST(AudioPage, RatesTheModeCannotCarryAreCorrected) {
    const struct {
        int layer, bitRate, mode;
        const char* selected;
    } stored[] = {{2, 224, 3, "192"}, {2, 384, 3, "192"}, {3, 384, 0, "320"}, {2, 224, 0, "224"}};
    const std::vector<Message> correction{{"Wrong bitrate! Seting to valid bitrate!", "Error"}};
    for (const auto& c : stored) {
        SCOPED_TRACE(std::to_string(c.layer) + " " + std::to_string(c.bitRate) + " mode " +
                     std::to_string(c.mode));
        OpenPage open(c.layer, c.bitRate, c.mode);
        EXPECT_EQ(control<QComboBox>(open.host, 1007)->currentText(), c.selected);
        EXPECT_EQ(open.capture.messages,
                  QString(c.selected).toInt() == c.bitRate ? std::vector<Message>{} : correction);
        ASSERT_EQ(open.page->Apply(), S_OK);
        EXPECT_EQ(audioSettings().bitRate, QString(c.selected).toInt());
    }

    // The default 224 kbit/s layer 2, then "Mono" ticked: Apply corrects to 192.
    OpenPage open(2, 224, 0);
    control<QRadioButton>(open.host, 1003)->setChecked(true);
    ASSERT_EQ(open.page->Apply(), S_OK);
    EXPECT_EQ(open.capture.messages, correction);
    EXPECT_EQ(control<QComboBox>(open.host, 1007)->currentText(), "192");
    EXPECT_EQ(audioSettings().bitRate, 192);
    EXPECT_EQ(audioSettings().mode, 3);
}

TEST(AudioPage, LayerOneBringsItsOwnListAndTheNextLowerRate) {
    OpenPage open(2, 224, 0);
    QWidget& host = open.host;
    PropertyPage* page = open.page.get();
    // "Layer 1" is disabled for the user, but the layer may come from the element property.
    control<QRadioButton>(host, 1000)->setChecked(true);
    auto* rates = control<QComboBox>(host, 1007);
    EXPECT_EQ(items(rates), (QStringList{"64", "96", "128", "192", "256", "320", "384", "448"}));
    EXPECT_EQ(rates->currentText(), "192");
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(audioSettings().layer, 1);
    EXPECT_EQ(audioSettings().bitRate, 192);
}

} // namespace
