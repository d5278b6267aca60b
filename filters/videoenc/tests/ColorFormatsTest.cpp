// The converters on small pictures: known colours, which source row becomes the top line,
// which chroma a YUY2 frame or field keeps, odd sizes, and every path against a direct reading
// of the conversion rules on a random picture.
#include "ColorFormats.h"

#include "PlainFormula.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace vorant {
namespace {

struct Yuv {
    std::vector<uint16_t> y, u, v;
    Yuv(int w, int lines)
        : y(size_t(w) * lines, 0xDEAD), u(size_t(chromaSize(w)) * chromaSize(lines), 0xDEAD),
          v(u.size(), 0xDEAD) {}
    Planes planes() { return {y.data(), u.data(), v.data()}; }
};

// A bottom-up BGR bitmap, packed rows, filled with one colour.
std::vector<uint8_t> solidBgr(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> bmp;
    for (int i = 0; i < w * h; ++i)
        bmp.insert(bmp.end(), {b, g, r});
    return bmp;
}

TEST(ColorFormats, SolidBlocksGiveDesignedValues) {
    struct Case {
        const char* name;
        uint8_t r, g, b;
        uint16_t y, u, v;
    } cases[] = {
        {"black", 0, 0, 0, 10, 128, 128},
        {"white", 255, 255, 255, 240, 128, 128},
        {"red", 255, 0, 0, 78, 89, 243},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bmp = solidBgr(2, 2, c.r, c.g, c.b);
        Yuv out(2, 2);
        RGB24toYUV420(2, 2, bmp.data(), out.y.data(), out.u.data(), out.v.data(), kEncoderMatrix);
        EXPECT_EQ(out.y, std::vector<uint16_t>(4, c.y));
        EXPECT_EQ(out.u[0], c.u);
        EXPECT_EQ(out.v[0], c.v);
    }
}

TEST(ColorFormats, RgbTopLineIsTheLastRowInMemory) {
    // Four rows, each one grey level: memory row k has level 40*k.
    std::vector<uint8_t> bmp;
    for (int row = 0; row < 4; ++row)
        for (int i = 0; i < 6; ++i)
            bmp.push_back(uint8_t(40 * row));
    Yuv out(2, 4);
    RGB24toYUV420(2, 4, bmp.data(), out.y.data(), out.u.data(), out.v.data(), kEncoderMatrix);
    for (int line = 0; line < 4; ++line)
        EXPECT_EQ(out.y[2 * line],
                  test::plainY(40 * (3 - line), 40 * (3 - line), 40 * (3 - line), kEncoderMatrix))
            << "line " << line;
}

TEST(ColorFormats, RgbFieldTakesTheLinesOfItsParity) {
    // Picture line L (memory row 7-L) has grey level 20*L + 10.
    std::vector<uint8_t> bmp;
    for (int row = 0; row < 8; ++row)
        for (int i = 0; i < 6; ++i)
            bmp.push_back(uint8_t(20 * (7 - row) + 10));
    for (const int parity : {1, 0}) {
        SCOPED_TRACE(parity);
        Yuv out(2, 4);
        RGB24toYUV420Field(2, 8, bmp.data(), out.y.data(), out.u.data(), out.v.data(), parity,
                           kEncoderMatrix);
        const int first = parity == 1 ? 0 : 1;
        for (int k = 0; k < 4; ++k) {
            const int level = 20 * (first + 2 * k) + 10;
            EXPECT_EQ(out.y[2 * k], test::plainY(level, level, level, kEncoderMatrix)) << k;
        }
        // Chroma of field rows 0 and 1: picture lines first and first + 2.
        const int a = 20 * first + 10, b = 20 * (first + 2) + 10;
        const int sum = 2 * a + 2 * b;
        EXPECT_EQ(out.u[0], test::plainChroma(sum, sum, sum, kEncoderMatrix, false));
    }
}

// A YUY2 picture 2 pixels wide: line k holds Y = 10+k, 20+k and chroma U = 100+k, V = 200+k.
std::vector<uint8_t> yuy2Lines(int lines) {
    std::vector<uint8_t> p;
    for (int k = 0; k < lines; ++k)
        p.insert(p.end(), {uint8_t(10 + k), uint8_t(100 + k), uint8_t(20 + k), uint8_t(200 + k)});
    return p;
}

TEST(ColorFormats, Yuy2FrameKeepsUpperLineChromaAndFieldAveragesIt) {
    const auto src = yuy2Lines(8);
    Yuv frame(2, 8);
    YUY2toYUV420(2, 8, src.data(), frame.y.data(), frame.u.data(), frame.v.data());
    EXPECT_EQ(frame.y[0], 10); // the top line is the first row
    EXPECT_EQ(frame.y[1], 20);
    EXPECT_EQ(frame.y[2], 11);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(frame.u[j], 100 + 2 * j);
        EXPECT_EQ(frame.v[j], 200 + 2 * j);
    }
    struct Case {
        int parity, first;
    } cases[] = {{0, 0}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parity);
        Yuv field(2, 4);
        YUY2toYUV420Field(2, 8, src.data(), field.y.data(), field.u.data(), field.v.data(),
                          c.parity);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(field.y[2 * k], 10 + c.first + 2 * k);
        // Lines first and first + 2: (U + U') >> 1, rounding down an odd sum.
        for (int j = 0; j < 2; ++j) {
            const int upper = c.first + 4 * j, lower = upper + 2;
            EXPECT_EQ(field.u[j], (200 + upper + lower) >> 1);
            EXPECT_EQ(field.v[j], (400 + upper + lower) >> 1);
        }
    }
}

TEST(ColorFormats, Yuy2FieldMeanRoundsDown) {
    const std::vector<uint8_t> src = {0, 1, 0, 255, 0, 0, 0, 0, 0, 2, 0, 254, 0, 0, 0, 0};
    Yuv field(2, 2);
    YUY2toYUV420Field(2, 4, src.data(), field.y.data(), field.u.data(), field.v.data(), 0);
    EXPECT_EQ(field.u[0], 1); // (1 + 2) >> 1
    EXPECT_EQ(field.v[0], 254);
}

TEST(ColorFormats, NullSourceWritesNothing) {
    Yuv out(2, 2);
    RGB24toYUV420(2, 2, nullptr, out.y.data(), out.u.data(), out.v.data(), 1);
    YUY2toYUV420(2, 2, nullptr, out.y.data(), out.u.data(), out.v.data());
    YUY2toYUV420Field(2, 4, nullptr, out.y.data(), out.u.data(), out.v.data(), 0);
    RGB24toYUV420Field(2, 4, nullptr, out.y.data(), out.u.data(), out.v.data(), 1, 1);
    EXPECT_EQ(out.y, std::vector<uint16_t>(4, 0xDEAD));
    EXPECT_EQ(out.u[0], 0xDEAD);
}

// ---- the conversion rules read directly, on any size ----

struct Picture {
    int w, h;
    std::vector<uint8_t> top; // top-down packed BGR rows
    int at(int x, int line, int c) const {
        // Outside the picture: the nearest column or line (an odd size's completed block).
        x = std::min(x, w - 1);
        line = std::min(line, h - 1);
        return top[(size_t(line) * w + x) * 3 + c];
    }
};

Yuv directRgb(const Picture& p, int matrix) {
    Yuv out(p.w, p.h);
    const int cw = chromaSize(p.w);
    for (int line = 0; line < p.h; ++line)
        for (int x = 0; x < p.w; ++x)
            out.y[size_t(line) * p.w + x] =
                test::plainY(p.at(x, line, 0), p.at(x, line, 1), p.at(x, line, 2), matrix);
    for (int j = 0; j < chromaSize(p.h); ++j)
        for (int i = 0; i < cw; ++i) {
            int s[3] = {};
            for (int c = 0; c < 3; ++c)
                s[c] = p.at(2 * i, 2 * j, c) + p.at(2 * i + 1, 2 * j, c) +
                       p.at(2 * i, 2 * j + 1, c) + p.at(2 * i + 1, 2 * j + 1, c);
            out.u[size_t(j) * cw + i] = test::plainChroma(s[0], s[1], s[2], matrix, false);
            out.v[size_t(j) * cw + i] = test::plainChroma(s[0], s[1], s[2], matrix, true);
        }
    return out;
}

TEST(ColorFormats, EveryPathMatchesTheRulesOnRandomPicturesOfAnySize) {
    std::mt19937 random(7);
    struct Size {
        int w, h;
    } sizes[] = {{2, 2}, {352, 288}, {37, 21}, {1, 1}, {3, 2}, {2, 3}, {600, 5}};
    for (const Isa isa : {Isa::Scalar, Isa::Sse2, Isa::Avx2}) {
        if (!isaAvailable(isa))
            continue;
        const Isa previous = selectIsa(isa);
        for (const Size& size : sizes) {
            SCOPED_TRACE(::testing::Message() << int(isa) << " " << size.w << "x" << size.h);
            Picture p{size.w, size.h, std::vector<uint8_t>(size_t(size.w) * size.h * 3)};
            for (uint8_t& byte : p.top)
                byte = uint8_t(random());
            for (const int matrix : {kEncoderMatrix, 0, 6}) {
                const Yuv want = directRgb(p, matrix);
                Yuv got(p.w, p.h);
                convertRgb24({p.top.data(), std::ptrdiff_t(3) * p.w, p.w, p.h}, got.planes(),
                             matrix);
                EXPECT_EQ(got.y, want.y);
                EXPECT_EQ(got.u, want.u);
                EXPECT_EQ(got.v, want.v);
            }
        }
        selectIsa(previous);
    }
}

TEST(ColorFormats, OddSizesRepeatTheLastColumnAndLine) {
    // 3 x 3: the third column and line are completed by themselves; 3 x 3 YUY2 rows are two
    // groups (8 bytes), the last group's second Y unused.
    const std::vector<uint8_t> yuy2 = {1, 50, 2, 60, 3, 70, 99, 80, //
                                       4, 51, 5, 61, 6, 71, 99, 81, //
                                       7, 52, 8, 62, 9, 72, 99, 82};
    Yuv out(3, 3);
    YUY2toYUV420(3, 3, yuy2.data(), out.y.data(), out.u.data(), out.v.data());
    EXPECT_EQ(out.y, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(out.u, (std::vector<uint16_t>{50, 70, 52, 72}));
    EXPECT_EQ(out.v, (std::vector<uint16_t>{60, 80, 62, 82}));
}

TEST(ColorFormats, FieldsOfOddHeightHaveTheSameLines) {
    // Five lines: each field has two; the fifth line is in neither.
    const auto src = yuy2Lines(5);
    for (const int parity : {0, 1}) {
        Yuv field(2, 2);
        YUY2toYUV420Field(2, 5, src.data(), field.y.data(), field.u.data(), field.v.data(), parity);
        EXPECT_EQ(field.y[0], 10 + parity);
        EXPECT_EQ(field.y[2], 12 + parity);
    }
}

} // namespace
} // namespace vorant
