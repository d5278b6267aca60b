/*
 * Checks SystemTimeCode's two 32-bit words. Addition carries from the low word into the high word,
 * and comparison orders by high word and then by the unsigned low word. The time stamp and MPEG-2
 * SCR fields it writes must decode, through the test parser's decoders, to its 33-bit value.
 */
#include "zentor/SystemTimeCode.h"

#include "MuxStreams.h"

#include <gtest/gtest.h>

namespace zentor {
namespace {

TEST(SystemTimeCode, AddCarriesOutOfTheLowWord) {
    struct Case {
        SystemTimeCode a, b, sum;
    };
    // 0xFFFFFFFF + 1 wraps the low word to 0 and carries 1. In the fourth case the high words 1 +
    // 0 plus the carry give 2.
    const Case cases[] = {
        {{9000, 0}, {36000, 0}, {45000, 0}},
        {{0xFFFFFFFF, 0}, {1, 0}, {0, 1}},
        {{0xFFFF0000, 0}, {0x00020000, 0}, {0x00010000, 1}},
        {{0xFFFFFFFF, 1}, {0xFFFFFFFF, 0}, {0xFFFFFFFE, 2}},
        {{5, 1}, {7, 1}, {12, 2}},
    };
    for (const Case& c : cases) {
        SystemTimeCode t = c.a;
        t.add(c.b);
        EXPECT_EQ(t, c.sum) << c.a.low() << "+" << c.b.low();
    }
}

TEST(SystemTimeCode, ComparesHighWordFirstThenLowUnsigned) {
    struct Case {
        SystemTimeCode a, b;
        bool less;
    };
    // 0x80000000 against 1 gives false, so the low words compare as unsigned.
    const Case cases[] = {
        {{1, 0}, {2, 0}, true},           {{2, 0}, {2, 0}, false},
        {{0xFFFFFFFF, 0}, {0, 1}, true},  {{0, 1}, {0xFFFFFFFF, 0}, false},
        {{0x80000000, 0}, {1, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.isLessThan(c.b), c.less) << c.a.low() << " " << c.b.low();
        EXPECT_EQ(c.a.isGreaterOrEqual(c.b), !c.less);
    }
}

TEST(SystemTimeCode, TimeFieldsCarryAll33BitsWithTheirMarkers) {
    // {0xFFFFFFFF, 1} is the largest 33-bit value.
    const SystemTimeCode values[] = {{0, 0}, {9000, 0}, {0x23456789, 1}, {0xFFFFFFFF, 1}};
    for (const SystemTimeCode& v : values) {
        std::uint8_t field[6] = {};
        for (std::uint8_t prefix : {0x20, 0x30, 0x10}) {
            v.writeTimeStamp(field, prefix);
            EXPECT_EQ(field[0] & 0xF0, prefix);
            EXPECT_EQ(test::decodeTimeStamp(field), static_cast<std::int64_t>(v.value33()));
        }
        v.writeMpeg2Scr(field);
        EXPECT_EQ(test::decodeMpeg2Scr(field), static_cast<std::int64_t>(v.value33()));
    }
    // A known MPEG-1 SCR field: 9000 ticks.
    std::uint8_t field[5];
    SystemTimeCode(9000, 0).writeTimeStamp(field, 0x20);
    // 0x46 << 7 is 8960 and 0x51 >> 1 is 40, which add up to 9000. The low bits of 0x21, 0x01 and
    // 0x51 are the markers.
    const std::uint8_t expected[5] = {0x21, 0x00, 0x01, 0x46, 0x51};
    EXPECT_TRUE(std::equal(field, field + 5, expected));
}

} // namespace
} // namespace zentor
