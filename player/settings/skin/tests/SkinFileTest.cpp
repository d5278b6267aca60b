// Reading skin files and composing their pictures.
#include "SkinFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One table row: its name, which also names the test, the skin text, the faces expected in order,
// and the expected error text, empty for none.
struct LayoutCase {
    const char* name;
    const char* text;
    QList<skin::SkinBlit> blits;
    const char* error;
};

// Lets gtest show a failing case by its name rather than by its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class SkinLayoutRead : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SkinLayoutRead, GivesTheFacesInFileOrder) {
    const LayoutCase& c = GetParam();
    const skin::SkinLayout layout = skin::readSkinLayout(c.text);
    EXPECT_EQ(layout.error.toStdString(), c.error);
    // An ASSERT here keeps the loop below from indexing past the shorter list; the streamed i tags
    // which face differs.
    ASSERT_EQ(layout.blits.size(), c.blits.size());
    for (qsizetype i = 0; i < c.blits.size(); ++i) {
        EXPECT_EQ(layout.blits[i].source, c.blits[i].source) << i;
        EXPECT_EQ(layout.blits[i].target, c.blits[i].target) << i;
    }
}

// In the carry-over case, [c] has no keys yet still gets the face of [b]. In the limit case, the
// RECT width is right - left = 2147483642 - (-5) = 2147483647, clamped to 1000000. The CLIPRECT
// corner clamps to (1000000, -1000000), and the source then takes the clamped place size.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkinLayoutRead,
    ::testing::Values(
        LayoutCase{"source_takes_the_size_of_the_target",
                   "[btnPlay]\nRECT=10,20,30,40\nCLIPRECT=100,200,5,5\n",
                   {{QRect(100, 200, 30, 40), QRect(10, 20, 30, 40)}},
                   ""},
        LayoutCase{"rectangles_carry_over_to_later_sections",
                   "[a]\nRECT=1,2,3,4\nCLIPRECT=5,6,0,0\n[b]\nRECT=7,8,9,10\n[c]\n",
                   {{QRect(5, 6, 3, 4), QRect(1, 2, 3, 4)},
                    {QRect(5, 6, 9, 10), QRect(7, 8, 9, 10)},
                    {QRect(5, 6, 9, 10), QRect(7, 8, 9, 10)}},
                   ""},
        LayoutCase{"sections_without_faces_are_passed_over",
                   "[Defaults]\nRECT=1,1,1,1\nCLIPRECT=1,1,1,1\n[MainSkin]\nCLIPRECT=2,2,2,2\n"
                   "[ClpImage]\nCLIPRECT=3,3,3,3\n[lblTime]\nCLIPRECT=4,4,4,4\n"
                   "[imgLogo]\nCLIPRECT=5,5,5,5\n[btnStop]\nRECT=0,0,2,2\n",
                   {},
                   ""},
        LayoutCase{"no_clip_rectangle_copies_nothing", "[btnStop]\nRECT=0,0,2,2\n", {}, ""},
        LayoutCase{"keys_compare_in_any_case_and_empty_values_are_skipped",
                   "[a]\nrect=1,1,2,2\nClipRect= 3 , 4 ,9,9\n[b]\nCLIPRECT=\nRECT=5,5,1,1\n",
                   {{QRect(3, 4, 2, 2), QRect(1, 1, 2, 2)}, {QRect(3, 4, 1, 1), QRect(5, 5, 1, 1)}},
                   ""},
        LayoutCase{"a_word_stops_the_reading_keeping_earlier_faces",
                   "[a]\nRECT=1,1,2,2\nCLIPRECT=3,3,1,1\n[b]\nRECT=1,one,2,2\n",
                   {{QRect(3, 3, 2, 2), QRect(1, 1, 2, 2)}},
                   "'one' is not a valid integer value"},
        LayoutCase{"coordinates_beyond_the_limit_keep_the_face_size",
                   "[a]\nRECT=-5,-5,2147483647,2147483647\nCLIPRECT=2147483647,-2147483648,1,1\n",
                   {{QRect(1000000, -1000000, 1000000, 1000000), QRect(-5, -5, 1000000, 1000000)}},
                   ""},
        LayoutCase{"a_missing_piece_is_no_integer",
                   "[a]\nCLIPRECT=1,2,3\n",
                   {},
                   "'' is not a valid integer value"}),
    [](const auto& info) { return std::string(info.param.name); });

// First face: extra (0,0) 2×2 onto (1,1), so (1,1) and (2,2) turn red while (0,0) and (3,3) stay
// black. Second: cut to the 2×2 at (2,2) of extra and shifted by (4,0), so extra's blue (3,3)
// lands on (7,3). Third: it lies wholly outside extra and is skipped.
TEST(SkinCompose, CopiesFacesAndCutsThemToBothPictures) {
    QImage main(8, 4, QImage::Format_RGB32);
    main.fill(Qt::black);
    QImage extra(4, 4, QImage::Format_RGB32);
    extra.fill(Qt::red);
    extra.setPixel(3, 3, qRgb(0, 0, 255));
    const QImage out = skin::composeSkin(
        main, extra,
        {{QRect(0, 0, 2, 2), QRect(1, 1, 2, 2)},
         {QRect(2, 2, 4, 4), QRect(6, 2, 4, 4)},        // reaches past both pictures
         {QRect(100000, 0, 5, 5), QRect(0, 0, 5, 5)}}); // outside the extra picture
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(3, 3), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(7, 3), qRgb(0, 0, 255));
    EXPECT_EQ(out.size(), main.size());
}

// The steps build on one folder: layout only, then SkinMain.bmp, then SkinExt.bmp, then a bad
// layout, so each message is the first failure loadSkin meets.
TEST(SkinLoad, MissingPicturesAndBadValuesGiveTheirMessages) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir d(dir.path());
    // A failed ASSERT inside this lambda returns from the lambda only, not from the test.
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(d.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("Skin.skn", "[btnPlay]\nRECT=0,0,2,2\nCLIPRECT=0,0,2,2\n");
    skin::ComposedSkin s = skin::loadSkin(dir.path());
    EXPECT_TRUE(s.picture.isNull());
    EXPECT_EQ(s.error, QStringLiteral("Cannot open file \"%1\". No such file or directory")
                           .arg(d.filePath("SkinMain.bmp")));

    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(d.filePath("SkinMain.bmp"), "BMP"));
    s = skin::loadSkin(dir.path());
    EXPECT_EQ(s.error, QStringLiteral("Cannot open file \"%1\". No such file or directory")
                           .arg(d.filePath("SkinExt.bmp")));

    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(d.filePath("SkinExt.bmp"), "BMP"));
    s = skin::loadSkin(dir.path());
    EXPECT_TRUE(s.error.isEmpty()) << s.error.toStdString();
    // The 2×2 face copies white from extra over (0,0) to (1,1); (3,3) lies outside it and keeps
    // main's green.
    EXPECT_EQ(s.picture.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(s.picture.pixel(3, 3), qRgb(0, 255, 0));

    // Both pictures exist now, so the error comes from the layout and no picture is composed.
    write("Skin.skn", "[btnPlay]\nRECT=0,0,2,x2\n");
    s = skin::loadSkin(dir.path());
    EXPECT_TRUE(s.picture.isNull());
    EXPECT_EQ(s.error, "'x2' is not a valid integer value");
}

} // namespace
