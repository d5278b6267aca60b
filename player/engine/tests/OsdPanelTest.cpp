// The full on-screen panel drawn with the installed fonts, on the offscreen platform.
#include "VideoForm.h"
#include "fcVideoOption.h"

#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QString describe(const TfrmVideo::DrawnText& t) {
    return QStringLiteral("\"%1\" at %2,%3 %4x%5")
        .arg(t.text)
        .arg(t.ink.x())
        .arg(t.ink.y())
        .arg(t.ink.width())
        .arg(t.ink.height());
}

class OsdPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        fcVideoOption = &m_options;
        video = std::make_unique<TfrmVideo>();
        video->FOsdMode = 4;
        video->FPlayState = psPlay;
        video->FTimeMode = 1;
        video->FTimeText = QStringLiteral("01:23:45.678");
        video->SetFileName(QStringLiteral("/films/testfilm.mpg"));
        video->FFrameRate = 29.97;
        video->FVolume = 10;
    }
    void TearDown() override {
        video.reset();
        fcVideoOption = nullptr;
    }

    // The panel over a picture of that size filling its window, as the player draws it.
    QList<TfrmVideo::DrawnText> drawPanel(const QSize& size) {
        video->FVideoWidth = size.width();
        video->FVideoHeight = size.height();
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter canvas(&image);
        video->FDSVideoWindowOverlayUpdate(canvas, QRect(QPoint(0, 0), size));
        return video->drawnTexts();
    }

    TfcVideoOption m_options;
    std::unique_ptr<TfrmVideo> video;
};

TEST_F(OsdPanelTest, NoTwoTextsOfThePanelOverlapAtAnySize) {
    // The rows' longest values: the name of the aspect kept ("Keep AspectRation") and a
    // subtitle language.
    m_options.CurrentSubtitle = QStringLiteral("ENG English");
    for (const QSize size :
         {QSize(320, 240), QSize(640, 360), QSize(640, 480), QSize(1280, 720), QSize(1920, 1080)}) {
        const QList<TfrmVideo::DrawnText> texts = drawPanel(size);
        // Status, time, its label, title, five labels and values, six letters of VOLUME.
        ASSERT_EQ(texts.size(), 20) << size.width();
        for (qsizetype i = 0; i < texts.size(); ++i) {
            for (qsizetype j = i + 1; j < texts.size(); ++j) {
                EXPECT_FALSE(texts[i].ink.intersects(texts[j].ink))
                    << size.width() << "x" << size.height() << ": "
                    << describe(texts[i]).toStdString() << " overlaps "
                    << describe(texts[j]).toStdString();
            }
        }
    }
}

TEST_F(OsdPanelTest, TheDisplayFontIsTheInstalledBoldFaceOfOcrA) {
    drawPanel(QSize(640, 480)); // the display registers its font names when it first draws
    QFont font(QStringLiteral("OCR A Extended"));
    font.setBold(true);
    font.setPointSize(22);
    const QFontInfo resolved(font);
    EXPECT_EQ(resolved.family(), QStringLiteral("OCRABold"));
    EXPECT_TRUE(resolved.bold());
}

} // namespace
