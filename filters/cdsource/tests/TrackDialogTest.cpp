// The track dialog and the status page on the offscreen platform.
#include "TrackDialog.h"

#include "ModuleValues.h"
#include "platform/ShowMessage.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace trevak;

namespace {

// Each message the capture hook receives is stored here as "caption: text". SetUp clears it before
// every test.
QStringList captured;

class TrackDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        captured.clear();
        // The hook answers Ok so that no real message box opens. TearDown removes the hook again.
        platform::setMessageCaptureHook(
            [](const QString& text, const QString& caption, platform::MessageButtons) {
                captured << caption + ": " + text;
                return platform::MessageResult::Ok;
            });
    }
    void TearDown() override { platform::setMessageCaptureHook({}); }
};

TEST_F(TrackDialogTest, ListsTracksUntickedAndOkWritesTheTickedFlags) {
    // All flags are set to true first. This shows that the dialog starts unticked whatever is
    // stored, and that flags past the track count are left untouched.
    moduleValues().selection.fill(true);
    TrackDialog dialog(12);
    EXPECT_EQ(dialog.windowTitle(), "Select track(s)");
    QTreeWidget* list = dialog.trackList();
    ASSERT_EQ(list->topLevelItemCount(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(list->topLevelItem(i)->text(0), "Track " + QString::number(i + 1));
        EXPECT_EQ(list->topLevelItem(i)->checkState(0), Qt::Unchecked);
    }
    list->topLevelItem(2)->setCheckState(0, Qt::Checked);
    list->topLevelItem(4)->setCheckState(0, Qt::Checked);
    dialog.show();
    dialog.grab().save(qEnvironmentVariable("TUVO_BUILD_DIR") + "/track_dialog.png");
    // Buttons and labels are found by an object name equal to their dialog item id.
    QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(kIdOk)), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_TRUE(captured.isEmpty());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(moduleValues().selection[size_t(i)], i == 2 || i == 4 || i >= 12) << i;
}

TEST_F(TrackDialogTest, OkWithNothingTickedAsksAndStaysOpen) {
    moduleValues().selection.fill(true);
    TrackDialog dialog(3);
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(kIdOk)), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(captured, QStringList{"Error: Select tracks to play!"});
    // OK writes the flags before it checks for an empty selection. So index 0 is false while the
    // dialog stays open, and index 3, past the 3 tracks, stays true.
    EXPECT_FALSE(moduleValues().selection[0]); // the flags written stay
    EXPECT_TRUE(moduleValues().selection[3]);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(kIdCancel)), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
}

QString textOf(QWidget* parent, int id) {
    auto* label = parent->findChild<QLabel*>(QString::number(id));
    // "<missing>" makes a failed lookup show up plainly in the comparison instead of crashing on
    // null.
    return label ? label->text() : QStringLiteral("<missing>");
}

TEST_F(TrackDialogTest, StatusPageShowsTheStoredValuesAndFollowsThePosts) {
    // The stored values are reset so the page starts from known defaults: position 0 is shown as
    // "0 bytes" and track 0 as "Header".
    moduleValues().setDeviceText("None");
    postTrackCount(0);
    postPosition(0, 0);
    QWidget host;
    auto page = StatusPage::create();
    filters::PageInfo info;
    page->GetPageInfo(&info);
    EXPECT_EQ(info.title, "Trevak source properties");
    EXPECT_EQ(page->IsDirty(), filters::S_FALSE);
    ASSERT_EQ(page->Activate(&host), filters::S_OK);
    QCoreApplication::processEvents();
    host.resize(info.width, info.height);
    host.grab().save(qEnvironmentVariable("TUVO_BUILD_DIR") + "/status_page.png");
    EXPECT_EQ(textOf(&host, kIdDevice), "None");
    EXPECT_EQ(textOf(&host, kIdLocation), "0 bytes");
    EXPECT_EQ(textOf(&host, kIdTrack), "Header");
    EXPECT_EQ(textOf(&host, kIdTracksCount), "0");

    // Posts from another thread arrive on the page's.
    std::thread reader([] {
        postDevice("Image drive     extra");
        postTrackCount(12);
        // 44 + 2352 = 2396, which is the "2396 bytes" expected below.
        postPosition(44 + 2352, 3);
    });
    reader.join();
    // The posts reach the page as queued events. QTRY processes events and retries for up to 20
    // seconds until the label changes.
    QTRY_COMPARE_WITH_TIMEOUT(textOf(&host, kIdLocation), QString("2396 bytes"), 20000);
    EXPECT_EQ(textOf(&host, kIdTrack), "3");
    // The posted device text is shown cut to its first 16 characters.
    EXPECT_EQ(textOf(&host, kIdDevice), "Image drive     ");
    EXPECT_EQ(textOf(&host, kIdTracksCount), "12");

    // Deactivated: values are stored, nothing is shown.
    page->Deactivate();
    postPosition(1000, 1);
    QCoreApplication::processEvents();
    // After Deactivate, a post still updates the stored position, but the labels are gone from the
    // host.
    EXPECT_EQ(moduleValues().position.load(), 1000);
    EXPECT_EQ(host.findChild<QLabel*>(QString::number(kIdLocation)), nullptr);
}

} // namespace
