// Disc insertion and removal through the handler the udev monitor feeds, with events injected
// as udev would report them; the monitor itself is started and stopped for real.
#include "ShellTestSupport.h"
#include "VideoForm.h"
#include "ui/MediaChangeNotify.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Properties = QHash<QByteArray, QByteArray>;

const Properties kDiscIn = {{"ID_CDROM", "1"}, {"DISK_MEDIA_CHANGE", "1"}, {"ID_CDROM_MEDIA", "1"}};
const Properties kDiscOut = {{"ID_CDROM", "1"}, {"DISK_MEDIA_CHANGE", "1"}};
const Properties kEjectRequest = {{"ID_CDROM", "1"}, {"DISK_EJECT_REQUEST", "1"}};
const Properties kUsbStick = {{"ID_BUS", "usb"}, {"ID_FS_USAGE", "filesystem"}};
const Properties kHardDisk = {{"ID_BUS", "ata"}, {"ID_FS_USAGE", "filesystem"}};

class Disc : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Play in DVD mode searches these roots, so with none it finds no disc and offers the open
        // dialog instead.
        w->DvdSearchRoots = [] { return QStringList(); }; // no disc in any drive
        // Each run of the stubbed dialog is counted, along with whether the video form was in DVD
        // mode at that moment; it returns false every time.
        w->odgOpen = [this](QString&, int&) {
            ++m_dialogRuns;
            m_dialogInDvdMode << frmVideo->FIsDvd;
            return false;
        };
    }

    // Events go straight to the handler's deviceEvent, so no real drive or udev event is needed.
    void event(const QString& action, const QString& node, const Properties& properties) {
        w->SHChangeNotify1->deviceEvent(action, node, properties);
    }

    int m_dialogRuns = 0;
    QList<bool> m_dialogInDvdMode;
};

TEST_F(Disc, MonitorStartsAndStopsForReal) {
    ui::MediaChangeNotify notify;
    ASSERT_TRUE(notify.registerNotify()) << notify.errorString().toStdString();
    EXPECT_TRUE(notify.isRegistered());
    // A second registration while one is active must also succeed.
    ASSERT_TRUE(notify.registerNotify()) << "a renewal replaces the registration";
    notify.unregisterNotify();
    EXPECT_FALSE(notify.isRegistered());

    // The main window renews its own at every activation.
    w->FormActivate();
    EXPECT_TRUE(w->SHChangeNotify1->isRegistered());
    EXPECT_TRUE(m_user->messages.isEmpty()) << m_user->messages.join('\n').toStdString();
}

// Trace: the first insertion switches to DVD and its Play shows dialog 1. The repeated
// notification changes nothing. Removal gives File. A fresh insertion gives DVD and dialog 2. A
// disc in /dev/sr1 while in DVD mode toggles back to File and shows dialog 3.
TEST_F(Disc, InsertionTogglesTheModeAndActsAsPlayRemovalGoesToFile) {
    const struct {
        const char* name;
        const char* action;
        const char* node;
        const Properties* properties;
        const char* mode; // lblMode afterwards
        int dialogRuns;   // open dialogs shown so far
    } steps[] = {
        {"disc in while idle in File mode", "change", "/dev/sr0", &kDiscIn, "DVD", 1},
        {"the same notification again", "change", "/dev/sr0", &kDiscIn, "DVD", 1},
        {"disc out", "change", "/dev/sr0", &kDiscOut, "File", 1},
        {"disc in again", "change", "/dev/sr0", &kDiscIn, "DVD", 2},
        {"another drive's disc while in DVD mode", "change", "/dev/sr1", &kDiscIn, "File", 3},
        {"a drive's eject request is no media change", "change", "/dev/sr1", &kEjectRequest, "File",
         3},
        {"a hard disk partition", "add", "/dev/sda3", &kHardDisk, "File", 3},
    };
    // The steps share one window, so each expectation depends on every earlier step.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        event(s.action, s.node, *s.properties);
        EXPECT_EQ(w->lblMode->text(), s.mode);
        EXPECT_EQ(frmVideo->FIsDvd, QString(s.mode) == "DVD");
        // The open button is shown only in File mode.
        EXPECT_EQ(w->btnOpen->isVisible(), QString(s.mode) == "File");
        EXPECT_EQ(m_dialogRuns, s.dialogRuns);
    }
    // Play in DVD mode found no disc and offered the dialog; the toggle back to File mode
    // offered it as Play in File mode does.
    EXPECT_EQ(m_dialogInDvdMode, QList<bool>({true, true, false}));
}

TEST_F(Disc, RemovalDuringPlaybackShowsFileAndPlaybackGoesOn) {
    ASSERT_TRUE(QFileInfo::exists(demoDescriptor()));
    w->OpenMediaFile(demoDescriptor());
    ASSERT_EQ(frmVideo->FPlayState, psPlay);
    // The mode is forced to DVD by hand, because the opened file is no disc.
    frmVideo->FIsDvd = true;
    w->lblMode->setText("DVD");
    event("change", "/dev/sr0", kDiscOut);
    EXPECT_EQ(w->lblMode->text(), "File");
    EXPECT_EQ(frmVideo->FPlayState, psPlay);
}

// /dev/sdc1 is mounted from the start on a folder without VIDEO_TS. /dev/sdb1 has no mount point
// until mounted is set.
TEST_F(Disc, RemovableDriveCountsOnceMountedWithAVideoTsFolder) {
    QTemporaryDir volume, plain;
    ASSERT_TRUE(QDir(volume.path()).mkdir("VIDEO_TS"));
    QString mounted; // empty until "mounted"
    w->SHChangeNotify1->mountPointOf = [&](const QString& node) {
        return node == "/dev/sdb1" ? mounted : node == "/dev/sdc1" ? plain.path() : QString();
    };
    QSignalSpy inserted(w->SHChangeNotify1, &ui::MediaChangeNotify::mediaInserted);

    event("add", "/dev/sdc1", kUsbStick); // mounted at once, but holds no DVD
    event("add", "/dev/sdb1", kUsbStick);
    EXPECT_EQ(w->lblMode->text(), "File");
    mounted = volume.path();
    // Setting mounted emits nothing by itself, so the handler must look up the mount point again
    // later; the wait allows up to 20 s for that.
    ASSERT_TRUE(inserted.wait(20'000));
    EXPECT_EQ(inserted.count(), 1);
    // The signal carries the mount point, not the device node.
    EXPECT_EQ(inserted.first().first().toString(), volume.path());
    EXPECT_EQ(w->lblMode->text(), "DVD");

    // The removal of a device never counted as inserted must leave the mode alone.
    event("remove", "/dev/sdc1", kUsbStick); // never counted, so no removal either
    EXPECT_EQ(w->lblMode->text(), "DVD");
    event("remove", "/dev/sdb1", kUsbStick);
    EXPECT_EQ(w->lblMode->text(), "File");
}

// Eject closes playback first, then asks for the drive. A drive that cannot be opened produces no
// message to the user.
TEST_F(Disc, EjectStopsAndClosesAndAFailingDriveStaysSilent) {
    ASSERT_TRUE(QFileInfo::exists(demoDescriptor()));
    w->OpenMediaFile(demoDescriptor());
    ASSERT_EQ(frmVideo->FPlayState, psPlay);
    QStringList asked;
    w->EjectDevice = [&] {
        asked << "asked";
        return m_user->filePath("not-a-drive"); // no such device: the door stays shut
    };
    QTest::mouseClick(w->btnCD, Qt::LeftButton, {}, w->btnCD->rect().center());
    EXPECT_EQ(frmVideo->FPlayState, psClose);
    EXPECT_EQ(asked.size(), 1);
    // The button must not stay pressed after the click.
    EXPECT_FALSE(w->btnCD->isDown());
    EXPECT_TRUE(m_user->messages.isEmpty()) << m_user->messages.join('\n').toStdString();
}

} // namespace
