// Frame capture into the grabber window, from a file and from a DVD (the Menu test disc of
// TestDiscs.h through the real DVD graph), with the picture on the video surface.
#include "Grab.h"
#include "MainForm.h"
#include "ShellGlobals.h"
#include "ShellTestSupport.h"
#include "VideoForm.h"
#include "engine/graph/VideoSurface.h"
#include "engine/graph/tests/TestDiscs.h"
#include "fcVideoMenu.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

namespace {

constexpr int Wait = 20000; // ms; the navigator and the graph under a loaded machine

// Mean difference per channel of two pictures of the same size; 255 when the sizes differ.
double meanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return double(sum) / (double(x.width()) * x.height() * 3);
}

// The main window and the grabber for one test, with a user of their own; the picture goes
// to the video surface.
class PlayerSession {
public:
    PlayerSession() {
        m_sink = qgetenv("TUVO_VIDEO_SINK");
        qunsetenv("TUVO_VIDEO_SINK");
        Grab1 = new TGrab1;
        frmMain = new TfrmMain;
    }
    ~PlayerSession() {
        delete frmMain;
        frmMain = nullptr;
        delete Grab1;
        Grab1 = nullptr;
        qputenv("TUVO_VIDEO_SINK", m_sink);
    }
    bool start(const QString& path) {
        if (!frmMain->FormCreate({path}))
            return false;
        frmMain->show();
        return true;
    }
    IsolatedUser user;

private:
    QByteArray m_sink;
};

class DvdMenu : public TestDiscsSuite {
protected:
    void SetUp() override {
        TestDiscsSuite::SetUp();
        if (IsSkipped())
            return;
        session = std::make_unique<PlayerSession>();
        ASSERT_TRUE(session->start(disc(QStringLiteral("Menu"))));
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                return frmVideo->FIsDvd && frmVideo->FDvdTitle == 0 && frmVideo->FVideoWidth > 0 &&
                       pictureShown();
            },
            Wait));
    }
    void TearDown() override { session.reset(); }

    static ui::VideoSurface& surface() { return *frmVideo->FDSVideoWindow; }
    static bool pictureShown() { return !surface().currentImage().isNull(); }

    std::unique_ptr<PlayerSession> session;
};

// A capture on a DVD takes the picture shown, and the grabber shows it.
TEST_F(DvdMenu, CaptureOnADvdTakesThePictureShown) {
    frmMain->btnVastleggenClick();
    ASSERT_TRUE(QFile::exists(TfrmVideo::GrabPath()));
    QImage grabbed(TfrmVideo::GrabPath(), "BMP");
    EXPECT_EQ(grabbed.size(), QSize(720, 576));
    EXPECT_EQ(Grab1->picture().size(), QSize(720, 576));
    EXPECT_TRUE(Grab1->isVisible());
}

// Button centres of the Menu disc's root menu, and a point between the first two, in the
// menu picture's own pixels (720 x 576).
const QPoint Button1(200, 130);
const QPoint Button2(200, 280);
const QPoint Button3(200, 430);
const QPoint Between(200, 205);

// A point of the menu picture on the surface, wherever the aspect mode and zoom put it.
QPoint onSurface(const ui::VideoSurface& surface, QPoint picturePoint) {
    const QRect shown = surface.pictureRect();
    const QSize native = surface.currentImage().size();
    return {shown.x() + int(qint64(picturePoint.x()) * shown.width() / native.width()),
            shown.y() + int(qint64(picturePoint.y()) * shown.height() / native.height())};
}

// Whether the picture shown has the menu's highlight colour (yellow) at a point.
bool highlightedAt(const ui::VideoSurface& surface, QPoint picturePoint) {
    const QColor c = surface.currentImage().pixelColor(picturePoint);
    return c.red() > 200 && c.green() > 200 && c.blue() < 80;
}

// Share of the pixels in a rectangle of the picture shown that are near white.
double whiteShare(const QImage& picture, const QRect& area) {
    int white = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            white += c.red() > 200 && c.green() > 200 && c.blue() > 200;
        }
    return double(white) / (area.width() * area.height());
}

class DvdMenuWindow : public DvdMenu {
protected:
    // Moves the mouse over a point of the menu until the navigator has answered with the
    // cursor: a hand over a button, the arrow elsewhere.
    bool hover(QPoint picturePoint, bool overButton) {
        const Qt::CursorShape wanted = overButton ? Qt::PointingHandCursor : Qt::ArrowCursor;
        int wiggle = 0;
        return QTest::qWaitFor(
            [&] {
                // A move to where the pointer already is may not reach the widget.
                QTest::mouseMove(&surface(),
                                 onSurface(surface(), picturePoint) + QPoint(wiggle++ % 2, 0));
                return surface().cursor().shape() == wanted;
            },
            Wait);
    }
    void click(QPoint picturePoint) {
        QTest::mouseClick(&surface(), Qt::LeftButton, {}, onSurface(surface(), picturePoint));
    }
    static bool waitForTitle(int title) {
        return QTest::qWaitFor([&] { return frmVideo->FDvdTitle == title; }, Wait);
    }
    static bool waitForHighlight(QPoint picturePoint) {
        return QTest::qWaitFor([&] { return highlightedAt(surface(), picturePoint); }, Wait);
    }
    static void press(int key) { QTest::keyClick(frmMain, Qt::Key(key)); }
};

// The window takes the menu picture's size; with the picture kept in aspect, letterboxed or
// zoomed, the mouse over each button selects it (hand cursor, highlight) and not between them,
// and a click on the second button starts title 2.
TEST_F(DvdMenuWindow, TheMouseSelectsEachButtonAndAClickStartsTheSecondTitle) {
    EXPECT_EQ(frmVideo->size(), QSize(720, 576));
    const struct {
        int aspectMode;
        int zoom;
    } views[] = {{0, 0}, {3, 0}, {0, 40}};
    for (const auto& view : views) {
        SCOPED_TRACE(testing::Message() << "aspect " << view.aspectMode << " zoom " << view.zoom);
        surface().setAspectMode(view.aspectMode);
        surface().setZoom(view.zoom);
        EXPECT_TRUE(hover(Button1, true));
        EXPECT_TRUE(hover(Between, false));
        EXPECT_TRUE(hover(Button3, true));
        EXPECT_TRUE(hover(Button2, true));
        EXPECT_TRUE(waitForHighlight(Button2));
        EXPECT_FALSE(highlightedAt(surface(), Button1));
    }
    click(Button2);
    EXPECT_TRUE(waitForTitle(2));
}

// Down and Return through the key dispatcher play title 2; the "Movie Menu" button brings the
// root menu back, where Down, Down, Up and Return play title 2 again.
TEST_F(DvdMenuWindow, TheKeysDriveTheMenuAndTheMovieMenuButtonReturnsToIt) {
    ASSERT_TRUE(waitForHighlight(Button1));
    press(Qt::Key_Down);
    EXPECT_TRUE(waitForHighlight(Button2));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitForTitle(2));
    // The window takes the title's smaller picture size, and the menu's again with the menu.
    EXPECT_TRUE(QTest::qWaitFor([] { return frmVideo->size() == QSize(352, 288); }, Wait));

    frmMain->btnMMenuClick();
    ASSERT_TRUE(waitForTitle(0));
    EXPECT_TRUE(QTest::qWaitFor([] { return frmVideo->size() == QSize(720, 576); }, Wait));
    for (const int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up})
        press(key);
    EXPECT_TRUE(waitForHighlight(Button2));
    press(Qt::Key_Return);
    EXPECT_TRUE(waitForTitle(2));
}

// Clicks on the menu, chapter jumps from the on-screen menu and the "Movie Menu" button, fifty
// in a row: each lands, none leaves the navigator hanging on the menu's still picture.
TEST_F(DvdMenuWindow, FiftyMenuClicksAndChapterJumpsInARowAllLand) {
    QElapsedTimer timer;
    qint64 slowest = 0;
    const auto lands = [&](const std::function<bool()>& done) {
        const bool ok = QTest::qWaitFor(done, Wait);
        slowest = std::max(slowest, timer.elapsed());
        return ok;
    };
    for (int round = 0, operations = 0; operations < 50; ++round, operations += 3) {
        timer.start();
        click(Button2);
        ASSERT_TRUE(lands([] { return frmVideo->FDvdTitle == 2; })) << "click " << round;
        const int wanted = 10 + round * 6;
        timer.start();
        frmVideo->ExecuteMenuCommand(QString::number(wanted), QString());
        ASSERT_TRUE(lands([&] { return frmVideo->FChapter == wanted; }))
            << "chapter " << wanted << " at " << frmVideo->FChapter;
        timer.start();
        frmMain->btnMMenuClick();
        // The menu has come when its picture shows: a click lands where the user sees it.
        ASSERT_TRUE(lands([] {
            return frmVideo->FDvdTitle == 0 && surface().currentImage().size() == QSize(720, 576);
        })) << "menu "
            << round;
    }
    RecordProperty("slowest_ms", int(slowest));
}

// The 120 chapters of title 2 give a chapter page of 100 items; next and previous chapter move
// the time code by one chapter (0.4 s) across a second's boundary.
TEST_F(DvdMenuWindow, TheChapterPageAndNextAndPreviousChapter) {
    click(Button2);
    ASSERT_TRUE(waitForTitle(2));
    TfcVideoMenu& menu = *frmVideo->FMenu;
    frmMain->btnChapterClick();
    ASSERT_EQ(frmVideo->FMenuMode, 2);
    EXPECT_EQ(menu.ItemCount(), 100);
    EXPECT_EQ(menu.Items[menu.PageItems[99].Index].Command, QStringLiteral("100"));
    frmMain->btnChapterClick();
    ASSERT_EQ(frmVideo->FMenuMode, 0);

    // Chapter 50 starts at 19.6 s, 51 at 20.0 s.
    frmVideo->PlayChapter(50);
    ASSERT_TRUE(QTest::qWaitFor([] { return frmVideo->FChapter == 50; }, Wait));
    frmVideo->Pause();
    frmVideo->NextChapter();
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return frmVideo->FChapter == 51 && frmVideo->FPosition >= 20 * 10'000'000LL; }, Wait))
        << frmVideo->FChapter << " " << frmVideo->FPosition;
    frmVideo->PrevChapter();
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return frmVideo->FChapter == 50 && frmVideo->FPosition < 20 * 10'000'000LL; }, Wait))
        << frmVideo->FChapter << " " << frmVideo->FPosition;
}

// Title 1 has an English subpicture (a box at the left of the 352 x 288 picture) and a German
// one (a box at the right): the subtitle page names both, and each choice shows its box.
TEST_F(DvdMenuWindow, TheSubtitlePageNamesBothLanguagesAndEachShowsItsPicture) {
    click(Button1);
    ASSERT_TRUE(waitForTitle(1));
    ASSERT_TRUE(
        QTest::qWaitFor([] { return surface().currentImage().size() == QSize(352, 288); }, Wait));
    TfcVideoMenu& menu = *frmVideo->FMenu;
    frmMain->btnSubClick();
    ASSERT_NE(frmVideo->FMenuMode, 0);
    ASSERT_EQ(menu.CurrentPage, TfcVideoMenu::SubtitlePage);
    QStringList names;
    for (const auto& item : menu.PageItems)
        names << menu.Items[item.Index].Caption;
    EXPECT_TRUE(names.contains(QStringLiteral("English"))) << names.join(',').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("German"))) << names.join(',').toStdString();
    frmVideo->SetMenuMode(0);

    const QRect left(40, 228, 100, 24);
    const QRect right(210, 228, 100, 24);
    for (const auto& [command, shownBox, hiddenBox] :
         {std::tuple{"S0", left, right}, std::tuple{"S1", right, left}}) {
        SCOPED_TRACE(command);
        const QRect shown = shownBox; // a lambda may not take a structured binding here
        const QRect hidden = hiddenBox;
        frmVideo->ExecuteMenuCommand(QString::fromLatin1(command), QString());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QImage picture = surface().currentImage();
                return picture.size() == QSize(352, 288) && whiteShare(picture, shown) > 0.9 &&
                       whiteShare(picture, hidden) < 0.5;
            },
            Wait));
    }
}

// The popup menu's bookmark items on a disc opened from the command line: enabled, and a
// restore after playing on in another chapter returns to the saved title and time.
TEST_F(DvdMenuWindow, TheBookmarkItemsSaveAndRestoreThePlace) {
    emit frmMain->BarPopupMenu1->aboutToShow();
    ASSERT_TRUE(frmMain->SaveBookmark1->isEnabled());
    ASSERT_TRUE(frmMain->RestoreBookmark1->isEnabled());
    click(Button2);
    ASSERT_TRUE(waitForTitle(2));
    frmVideo->PlayChapter(80); // 31.6 s
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return frmVideo->FChapter == 80 && frmVideo->FPosition >= 32 * 10'000'000LL; }, Wait));
    ui::DvdPlaybackState saved;
    ASSERT_TRUE(frmVideo->FDVDGraph().getState(saved));
    frmMain->SaveBookmark1->trigger();
    ASSERT_TRUE(QFile::exists(TfrmVideo::BookmarkPath()));

    frmVideo->PlayChapter(10);
    ASSERT_TRUE(QTest::qWaitFor([] { return frmVideo->FChapter == 10; }, Wait));
    frmMain->RestoreBookmark1->trigger(); // returns once the saved picture is reached
    ui::DvdPlaybackState now;
    ASSERT_TRUE(frmVideo->FDVDGraph().getState(now));
    EXPECT_EQ(now.title, 2);
    EXPECT_NEAR(double(now.time100ns), double(saved.time100ns), 10'000'000.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frmVideo->FChapter >= saved.chapter; }, Wait))
        << frmVideo->FChapter;
}

class FrameCapture : public ::testing::Test {
protected:
    // A film whose every frame differs, without loss, so a frame is known by its picture.
    static void SetUpTestSuite() {
        s_folder = new QTemporaryDir;
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25",
                      "-t", "6", "-c:v", "ffv1", s_folder->filePath(QStringLiteral("film.mkv"))});
        ASSERT_TRUE(ffmpeg.waitForFinished(60'000) && ffmpeg.exitCode() == 0);
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    static QString film() { return s_folder->filePath(QStringLiteral("film.mkv")); }
    // The frame at seconds as ffmpeg decodes it.
    static QImage reference(double seconds) {
        const QString out = s_folder->filePath(QStringLiteral("ref%1.bmp").arg(seconds));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-ss", QString::number(seconds), "-i", film(),
                      "-frames:v", "1", out});
        if (!ffmpeg.waitForFinished(60'000) || ffmpeg.exitCode() != 0)
            return {};
        return QImage(out);
    }
    static inline QTemporaryDir* s_folder = nullptr;
};

// The bitmap equals the decoded frame at the paused position, is a 24-bit bitmap a standard
// reader opens, and the grabber shows it; a second capture at another time shows the second.
TEST_F(FrameCapture, TheGrabbedBitmapIsTheFrameAtThePausedPosition) {
    PlayerSession session;
    ASSERT_TRUE(session.start(film()));
    ASSERT_TRUE(QTest::qWaitFor([] { return frmVideo->FPlayState == psPlay; }, Wait));
    frmVideo->Pause();
    for (const double seconds : {2.0, 4.0}) {
        frmVideo->SeekTo(qint64(seconds * 10'000'000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return std::llabs(frmVideo->GetPosition() - qint64(seconds * 1e7)) < 400'000; },
            Wait));
        QTest::qWait(200); // the picture of the seek reaches the grabber
        const QImage expected = reference(seconds);
        ASSERT_FALSE(expected.isNull());
        frmMain->btnVastleggenClick();
        QFile file(TfrmVideo::GrabPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(54);
        ASSERT_EQ(header.left(2), "BM");
        EXPECT_EQ(qFromLittleEndian<quint16>(header.constData() + 28), 24); // bits per pixel
        const QImage grabbed(TfrmVideo::GrabPath(), "BMP");
        EXPECT_LT(meanDifference(grabbed, expected), 6.0) << seconds;
        EXPECT_TRUE(Grab1->isVisible());
        EXPECT_LT(meanDifference(Grab1->picture(), expected), 6.0) << seconds;
        // Save writes the picture shown to the file chosen.
        const QString saved = session.user.filePath(QStringLiteral("saved"));
        Grab1->AskSavePath = [&] { return saved; };
        Grab1->Button3Click();
        EXPECT_LT(meanDifference(QImage(saved + QStringLiteral(".bmp")), expected), 6.0);
    }
}

// Without a captured picture the grabber says so.
TEST_F(FrameCapture, AMissingBitmapGivesAMessage) {
    PlayerSession session;
    Grab1->FormActivate();
    ASSERT_EQ(session.user.messages.size(), 1);
    EXPECT_TRUE(session.user.messages.first().contains(QStringLiteral("Grab.bmp")));
}

} // namespace
