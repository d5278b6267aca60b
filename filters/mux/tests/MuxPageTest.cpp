// The property page on the offscreen platform: the five values of the filter's video info, or
// "?" when the object has none.
#include "MuxPropertyPage.h"
#include "zentor/MuxFilter.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

using namespace filters;
using namespace zentor;

namespace {

// Has no pins and does not give the page the filter's video info, so Connect to it returns
// E_NOINTERFACE. It hands the base class the address of its own lock.
class PlainFilter final : public BaseFilter {
public:
    PlainFilter() : BaseFilter("plain", GUID_NULL, &m_lock) {}
    int GetPinCount() override { return 0; }
    BasePin* GetPin(int) override { return nullptr; }

private:
    CritSec m_lock;
};

// Finds the child label whose object name is the decimal id. An absent label gives "<missing>", so
// the comparison fails with a readable value instead of dereferencing null.
QString shown(QWidget& parent, int id) {
    auto* label = parent.findChild<QLabel*>(QString::number(id));
    return label ? label->text() : QStringLiteral("<missing>");
}

TEST(MuxPageTest, ShowsTheFilterVideoInfo) {
    HRESULT hr = E_FAIL;
    auto filter = HelvaneMP2MFilter::CreateInstance(&hr);
    ASSERT_EQ(hr, S_OK);
    auto page = MuxPropertyPage::create();
    ASSERT_EQ(page->Connect(filter.get()), S_OK);
    QWidget parent;
    ASSERT_EQ(page->Activate(&parent), S_OK);
    EXPECT_EQ(shown(parent, 1006), "24 bit");
    EXPECT_EQ(shown(parent, 1003), "0");
    EXPECT_EQ(shown(parent, 1004), "0");
    EXPECT_EQ(shown(parent, 1009), "5000 KBit/sec.");
    EXPECT_EQ(shown(parent, 1011), "1/0 sec."); // 3600 units of 100 ns, integer division
    // Nothing was edited on the page, so it reports clean, and Apply still succeeds.
    EXPECT_EQ(page->IsDirty(), S_FALSE);
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(page->Deactivate(), S_OK);
    // Deactivate must remove every label it created under the parent. findChild with no name
    // matches any QLabel.
    EXPECT_EQ(parent.findChild<QLabel*>(), nullptr);
}

TEST(MuxPageTest, WithoutMuxInfoShowsQuestionMarks) {
    PlainFilter plain;
    auto page = MuxPropertyPage::create();
    // The failed Connect leaves the page without data, yet Activate still succeeds and builds all
    // five labels.
    EXPECT_EQ(page->Connect(&plain), E_NOINTERFACE);
    QWidget parent;
    ASSERT_EQ(page->Activate(&parent), S_OK);
    for (const int id : {1006, 1003, 1004, 1009, 1011})
        EXPECT_EQ(shown(parent, id), "?") << id;
}

} // namespace
