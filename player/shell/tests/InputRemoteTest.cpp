// Input-device remotes end to end: kernel input records written to a socket the main window's
// reader watches run the mapped commands on the demo movie, the Remote page learns keys, and
// the map the user edits survives a restart while a broken one loses nothing.
#include "ui/InputRemote.h"

#include "MainForm.h"
#include "OptionForm.h"
#include "ShellGlobals.h"
#include "ShellTestSupport.h"
#include "VideoForm.h"
#include "fcVideoOption.h"
#include "platform/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Each test gets a user of its own; start() builds the main window and hands its input reader one
// end of a socket pair, and the test writes kernel input records into the other end as if it were
// the remote's device node.
class InputRemoteControl : public ::testing::Test {
protected:
    // Media plays into fakesinks for the whole suite, so opening the demo needs no real audio or
    // video output.
    static void SetUpTestSuite() { useFakeSinks(); }

    void SetUp() override {
        m_user = std::make_unique<IsolatedUser>();
        ASSERT_TRUE(m_user->isValid());
    }

    // The spy goes first, before the window whose InputRemote1 it is connected to. The user goes
    // last, so whatever the window stores while it is deleted still lands in that user's files.
    void TearDown() override {
        m_keys.reset();
        delete frmMain;
        // m_device stays -1 when start() never ran or a test already closed its end.
        if (m_device >= 0)
            ::close(m_device);
        m_user.reset();
    }

    // The settings file the window reads at creation and writes on exit, inside the isolated
    // user's config directory.
    QString iniPath() const {
        return m_user->filePath(QStringLiteral("XDG_CONFIG_HOME/TuvoDVD.ini"));
    }

    // Meant to be called before start(), so the window picks the value up when it is created; the
    // directory is made first because a fresh user has none.
    void writeSetting(const char* key, const QString& value) {
        QDir().mkpath(QFileInfo(iniPath()).path());
        platform::IniFile file(iniPath());
        file.writeString("Options", key, value);
        ASSERT_TRUE(file.save());
    }

    // Starts the main window and hands its reader one end of a socket as a remote's node.
    void start() {
        frmMain = new TfrmMain;
        w = frmMain;
        // Reports a notification area whatever the desktop offers, so hiding behaves the same on
        // every machine.
        w->TrayAvailable = [] { return true; };
        ASSERT_TRUE(w->FormCreate({}));
        w->show();
        ASSERT_NE(w->InputRemote1, nullptr);
        int pair[2];
        // Non-blocking, so the reader never stalls on an empty socket; pair[0] goes to the window
        // and pair[1] is kept here as the device end.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
        m_device = pair[1];
        // The spy is attached before the descriptor is watched, so no key the reader reports can
        // be missed.
        m_keys = std::make_unique<QSignalSpy>(w->InputRemote1, &ui::InputRemote::keyPressed);
        w->InputRemote1->watchDescriptor(pair[0], QStringLiteral("test remote"));
    }

    // One key pressed and released, as a remote sends it; waits until the press was handled.
    void press(int code) {
        QByteArray bytes;
        // Value 1 is the press and 0 the release. Each record is followed by a zeroed one, which
        // is EV_SYN with SYN_REPORT and closes the report as the kernel does, so four records go
        // out in one write.
        for (int value : {1, 0}) {
            input_event e{};
            e.type = EV_KEY;
            e.code = std::uint16_t(code);
            e.value = value;
            bytes.append(reinterpret_cast<const char*>(&e), sizeof e);
            input_event sync{};
            bytes.append(reinterpret_cast<const char*>(&sync), sizeof sync);
        }
        // Counted before the write, so a key handled while the write is still returning is not
        // taken for an earlier one.
        const qsizetype before = m_keys->count();
        ASSERT_EQ(::write(m_device, bytes.constData(), size_t(bytes.size())), bytes.size());
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_keys->count() > before; }, 30'000));
    }

    TfrmMain* w = nullptr;
    std::unique_ptr<IsolatedUser> m_user;
    std::unique_ptr<QSignalSpy> m_keys;
    int m_device = -1;
};

TEST_F(InputRemoteControl, PlayPauseAndTheRightArrowDriveTheDemo) {
    start();
    w->OpenMediaFile(demoDescriptor());
    ASSERT_EQ(frmVideo->FPlayState, psPlay);
    press(KEY_PLAYPAUSE);
    EXPECT_EQ(frmVideo->FPlayState, psPause);
    press(KEY_PLAYPAUSE);
    EXPECT_EQ(frmVideo->FPlayState, psPlay);
    // The right arrow runs what the keyboard's does: fast forward at 2x.
    press(KEY_RIGHT);
    EXPECT_EQ(frmVideo->FPlayState, psForward);
    EXPECT_EQ(frmVideo->FRate, 2.0);
    press(KEY_STOP);
    // Stopping may also close the medium, so either state is accepted.
    EXPECT_TRUE(frmVideo->FPlayState == psStop || frmVideo->FPlayState == psClose);
    // Because press() waits for keyPressed, this line also shows that the signal fires for a key
    // with no command; the empty message list shows nothing was reported for it.
    press(KEY_A); // bound to nothing
    EXPECT_TRUE(m_user->messages.isEmpty()) << m_user->messages.join('\n').toStdString();
}

TEST_F(InputRemoteControl, LearntKeyIsStoredAndRunsAfterARestart) {
    start();
    QTableWidget* table = frmOptions->tblInputKeys;
    frmOptions->show();
    // Learning writes the next key into the selected row, here the first.
    table->selectRow(0);
    frmOptions->btnInputLearn->click();
    EXPECT_TRUE(frmOptions->LearningInputKey());
    w->OpenMediaFile(demoDescriptor());
    // The demo is playing, so a command run by this key would change the state checked next.
    press(KEY_RED);
    EXPECT_EQ(frmVideo->FPlayState, psPlay); // learning runs nothing
    EXPECT_FALSE(frmOptions->LearningInputKey());
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("KEY_RED"));
    auto* command = qobject_cast<QComboBox*>(table->cellWidget(0, 1));
    ASSERT_NE(command, nullptr);
    command->setCurrentText(QStringLiteral("Stop"));
    frmOptions->hide(); // saves
    // Shut down and deleted as at a restart. The device end is closed and marked -1 so TearDown
    // does not close it twice, and start() replaces frmMain and opens a fresh socket pair.
    w->RequestExit();
    delete frmMain;
    ::close(m_device);
    m_device = -1;

    start();
    // The learnt row comes back from the settings file written when the dialog was hidden.
    EXPECT_EQ(frmOptions->tblInputKeys->item(0, 0)->text(), QStringLiteral("KEY_RED"));
    w->OpenMediaFile(demoDescriptor());
    ASSERT_EQ(frmVideo->FPlayState, psPlay);
    press(KEY_RED);
    EXPECT_TRUE(frmVideo->FPlayState == psStop || frmVideo->FPlayState == psClose);
}

TEST_F(InputRemoteControl, ABrokenStoredMapIsReportedAndWrittenBackUnchanged) {
    // One entry the program knows and one it does not.
    const QString stored = QStringLiteral("KEY_STOP=Stop,KEY_FUTURE=Teleport");
    writeSetting("tblInputKeys_Map", stored);
    start();
    // The label quotes the entry it could not read, so the user sees what was skipped.
    EXPECT_TRUE(frmOptions->lblInputKeys->text().contains(QStringLiteral("KEY_FUTURE=Teleport")));
    // Only the entry that could be read becomes a row.
    ASSERT_EQ(frmOptions->tblInputKeys->rowCount(), 1);
    w->OpenMediaFile(demoDescriptor());
    press(KEY_STOP);
    EXPECT_TRUE(frmVideo->FPlayState == psStop || frmVideo->FPlayState == psClose);
    w->RequestExit();
    delete frmMain;
    // Cleared so TearDown's delete does nothing.
    frmMain = nullptr;
    platform::IniFile file(iniPath());
    // The stored text comes back exactly as written, the unreadable entry included, so it is not
    // lost.
    EXPECT_EQ(file.readString("Options", "tblInputKeys_Map", {}), stored);
}

// No start() here: the window is made by hand and no socket is opened, so m_device stays -1 and
// TearDown closes nothing.
TEST_F(InputRemoteControl, SwitchedOffOnTheRemotePageNothingIsRead) {
    writeSetting("chbInputRemote_Checked", QStringLiteral("0"));
    frmMain = new TfrmMain;
    w = frmMain;
    ASSERT_TRUE(w->FormCreate({}));
    EXPECT_EQ(w->InputRemote1, nullptr);
    // Ticking the box creates the reader at once and unticking removes it, without a restart.
    frmOptions->chbInputRemote->setChecked(true);
    EXPECT_NE(w->InputRemote1, nullptr);
    frmOptions->chbInputRemote->setChecked(false);
    EXPECT_EQ(w->InputRemote1, nullptr);
}

} // namespace
