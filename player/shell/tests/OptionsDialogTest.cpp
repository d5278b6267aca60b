// The options dialog beside a playing file: the decoders of the real graph listed and their
// pages embedded and live; skins applied to the main window and kept across a restart.
#include "ShellTestSupport.h"
#include "OlePanel.h"
#include "OptionForm.h"
#include "VideoForm.h"
#include "fcUtil.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// MainWindowTest::SetUp already starts the main window; the share directory is pointed at the
// build tree first, so skins and decoder pages are found there.
class OptionsDialog : public MainWindowTest {
protected:
    void SetUp() override {
        // Must be set before the base SetUp, whose start() creates the window that reads it.
        qputenv("TUVO_SHARE_DIR",
                (qEnvironmentVariable("TUVO_BUILD_DIR") + "/share/Tuvo_DVD").toUtf8());
        MainWindowTest::SetUp();
    }

    void TearDown() override {
        // Unset only after the window is gone.
        MainWindowTest::TearDown();
        qunsetenv("TUVO_SHARE_DIR");
    }

    // The dialog as the Options button shows it, without its modal loop.
    void showOptions() {
        frmOptions->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frmOptions));
    }

    // Looks an element up by name anywhere in the playing pipeline; found starts null. Callers
    // release what it returns with gst_object_unref.
    GstElement* element(const QString& name) const {
        GstElement* found = nullptr;
        FindFilterByName(GST_BIN(frmVideo->FFilterGraph().pipelineElement()), name, &found);
        return found;
    }

    // Reads the max-errors property, a setting both the generated page and the running element
    // expose.
    static int maxErrors(GstElement* e) {
        int value = 0;
        g_object_get(e, "max-errors", &value, nullptr);
        return value;
    }
};

TEST_F(OptionsDialog, DecoderPagesOfThePlayingFileAreEmbeddedAndLive) {
    ASSERT_TRUE(QFileInfo::exists(demoDescriptor())) << demoDescriptor().toStdString();
    w->OpenMediaFile(demoDescriptor());
    ASSERT_EQ(frmVideo->FPlayState, psPlay);
    showOptions();

    QString video, audio;
    // Each listed name must resolve to an element of the graph. The first of each panel kind is
    // kept, and each lookup's reference is dropped before the next.
    for (int row = 0; row < frmOptions->lbxProperty->count(); ++row) {
        const QString name = frmOptions->lbxProperty->item(row)->text();
        GstElement* e = element(name);
        ASSERT_TRUE(e) << name.toStdString();
        const DecoderPanel panel = DecoderPanelOf(e);
        if (panel == DecoderPanel::Video && video.isEmpty())
            video = name;
        if (panel == DecoderPanel::Audio && audio.isEmpty())
            audio = name;
        gst_object_unref(e);
    }
    ASSERT_FALSE(video.isEmpty()) << "no video decoder listed";
    ASSERT_FALSE(audio.isEmpty()) << "no audio decoder listed";
    ASSERT_TRUE(frmOptions->pnlVideo && frmOptions->pnlVideo->PropertyLoaded());
    ASSERT_TRUE(frmOptions->pnlAudio && frmOptions->pnlAudio->PropertyLoaded());

    // The Video sub-page sizes the dialog to the decoder's page.
    frmOptions->pclOptions->setCurrentWidget(frmOptions->tsMovie);
    frmOptions->pclMovie->setCurrentWidget(frmOptions->tsVideo);
    const TOlePanel& panel = *frmOptions->pnlVideo;
    // The dialog grows to the embedded page plus 30 pixels of width and 130 of height; a 400 by
    // 300 page, for example, gives 430 by 430.
    EXPECT_EQ(frmOptions->size(), QSize(panel.Width() + 30, panel.Height() + 130));
    EXPECT_TRUE(frmOptions->btnApply->isVisible());

    // An edit on the generated page reaches the running decoder with Apply.
    auto* box = frmOptions->pnlVideo->findChild<QSpinBox*>("max-errors");
    ASSERT_TRUE(box);
    GstElement* decoder = element(video);
    ASSERT_TRUE(decoder);
    const int before = maxErrors(decoder);
    EXPECT_EQ(box->value(), before);
    box->setValue(before + 7);
    EXPECT_EQ(maxErrors(decoder), before) << "nothing changes before Apply";
    QTest::mouseClick(frmOptions->btnApply, Qt::LeftButton);
    EXPECT_EQ(maxErrors(decoder), before + 7);

    // Double-click opens the separate property window, titled with the element's name.
    const auto rows = frmOptions->lbxProperty->findItems(audio, Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    frmOptions->lbxProperty->setCurrentItem(rows.first());
    GstElement* audioDecoder = element(audio);
    ASSERT_TRUE(audioDecoder);
    const int audioBefore = maxErrors(audioDecoder);
    QString title;
    // The double-click below runs the property window's modal loop. This zero-delay timer fires
    // inside that loop, records the title, edits the value and presses OK. Without a window it
    // returns, and the checks below fail.
    QTimer::singleShot(0, [&] {
        QDialog* frame = frmOptions->propertyWindow();
        if (!frame)
            return;
        title = frame->windowTitle();
        if (auto* edit = frame->findChild<QSpinBox*>("max-errors"))
            edit->setValue(audioBefore + 3);
        frame->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    // Emitted directly instead of simulating a double-click on the row.
    emit frmOptions->lbxProperty->itemDoubleClicked(rows.first());
    EXPECT_EQ(title, audio);
    EXPECT_EQ(maxErrors(audioDecoder), audioBefore + 3);
    // OK both applies the edit and closes the window.
    EXPECT_EQ(frmOptions->propertyWindow(), nullptr);

    gst_object_unref(decoder);
    gst_object_unref(audioDecoder);
    frmOptions->hide();
    // Hiding the dialog drops the embedded video page.
    EXPECT_EQ(frmOptions->pnlVideo, nullptr);
    EXPECT_TRUE(m_user->messages.isEmpty()) << m_user->messages.join('\n').toStdString();
}

TEST_F(OptionsDialog, NothingOpenLeavesTheVideoAndAudioPagesEmpty) {
    showOptions();
    EXPECT_FALSE(frmOptions->pnlVideo->PropertyLoaded());
    EXPECT_FALSE(frmOptions->pnlAudio->PropertyLoaded());
    frmOptions->pclOptions->setCurrentWidget(frmOptions->tsMovie);
    frmOptions->pclMovie->setCurrentWidget(frmOptions->tsVideo);
    // With no page to embed, the dialog keeps its own size and shows no Apply.
    EXPECT_EQ(frmOptions->size(), QSize(540, 470));
    EXPECT_FALSE(frmOptions->btnApply->isVisible());
}

TEST_F(OptionsDialog, ZoomSliderZoomsTheVideoAtOnce) {
    showOptions();
    // The zoom applies as the slider moves, with no Apply.
    frmOptions->tbrZoom->setValue(37);
    EXPECT_EQ(frmVideo->FZoom, 37);
}

TEST_F(OptionsDialog, AppliedSkinChangesTheMainWindowAndSurvivesARestart) {
    // The built-in look, grabbed before any skin is chosen.
    const QImage builtin = w->grab().toImage();
    showOptions();
    frmOptions->pclOptions->setCurrentWidget(frmOptions->tsSkin);
    const auto rows = frmOptions->lstFile->findItems("Ocean", Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    frmOptions->lstFile->setCurrentItem(rows.first());
    // Selecting a skin only previews it; the main window changes only with Apply.
    EXPECT_EQ(w->grab().toImage(), builtin) << "choosing only previews";
    QTest::mouseClick(frmOptions->btnApply, Qt::LeftButton);
    frmOptions->hide();
    const QImage skinned = w->grab().toImage();
    EXPECT_EQ(skinned.size(), builtin.size());
    EXPECT_NE(skinned, builtin);

    // Deleting and starting again acts as a restart; the applied skin must come back from the
    // settings.
    delete frmMain;
    start();
    EXPECT_EQ(frmOptions->AppliedSkin(), "Ocean");
    EXPECT_EQ(w->grab().toImage(), skinned);

    // The expanded panel takes the skin too.
    QTest::mouseClick(w->btnExpand, Qt::LeftButton, {}, w->btnExpand->rect().center());
    EXPECT_EQ(w->pnlSkin->skinPicture(), "Interface_Sec.bmp");
    EXPECT_FALSE(w->pnlSkin->customPicture().isNull());
    EXPECT_TRUE(m_user->messages.isEmpty()) << m_user->messages.join('\n').toStdString();
}

} // namespace
