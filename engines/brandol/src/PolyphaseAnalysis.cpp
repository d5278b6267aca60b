#include "PolyphaseAnalysis.h"

#include <algorithm>
#include <cmath>

namespace brandol {

namespace {

// The analysis window C[0..256] of ISO/IEC 11172-3 table C.1 in units of 2^-21 (every value of
// that table is one of these multiples, rounded to nine places). The rest follows from the
// window's symmetry: C[512 - i] = -C[i], except C[512 - i] = C[i] when i is a multiple of 64.
constexpr int kWindowHalf[257] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,
    -3,     -4,     -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,
    -13,    -14,    -16,    -17,    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,
    -41,    -45,    -49,    -53,    -58,    -63,    -68,    -73,    -79,    -85,    -91,    -97,
    -104,   -111,   -117,   -125,   -132,   -139,   -147,   -154,   -161,   -169,   -176,   -183,
    -190,   -196,   -202,   -208,   213,    218,    222,    225,    227,    228,    228,    227,
    224,    221,    215,    208,    200,    189,    177,    163,    146,    127,    106,    83,
    57,     29,     -2,     -36,    -72,    -111,   -153,   -197,   -244,   -294,   -347,   -401,
    -459,   -519,   -581,   -645,   -711,   -779,   -848,   -919,   -991,   -1064,  -1137,  -1210,
    -1283,  -1356,  -1428,  -1498,  -1567,  -1634,  -1698,  -1759,  -1817,  -1870,  -1919,  -1962,
    -2001,  -2032,  -2057,  -2075,  -2085,  -2087,  -2080,  -2063,  2037,   2000,   1952,   1893,
    1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,    794,    605,    402,    185,
    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,  -3004,  -3351,
    -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,
    -7910,  -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,
    -9966,  -9935,  -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,
    6574,   5959,   5288,   4561,   3776,   2935,   2037,   1082,   70,     -998,   -2122,  -3300,
    -4533,  -5818,  -7154,  -8540,  -9975,  -11455, -12980, -14548, -16155, -17799, -19478, -21189,
    -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640, -37489, -39336, -41176, -43006,
    -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908,
    -74313, -74630, -74856, -74992, 75038};

struct Tables {
    float window[512];
    // cos((2k + 1) j pi / 64) at [j][k], j = 0..31: the matrixing of C.1.3 folded about its
    // symmetries (see analyse).
    float cosine[32][32];

    Tables() {
        for (int i = 0; i <= 256; ++i)
            window[i] = float(kWindowHalf[i] / 2097152.0);
        for (int i = 1; i < 256; ++i)
            window[512 - i] = i % 64 == 0 ? window[i] : -window[i];
        for (int j = 0; j < 32; ++j)
            for (int k = 0; k < 32; ++k)
                cosine[j][k] = float(std::cos((2 * k + 1) * j * M_PI / 64));
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

} // namespace

PolyphaseAnalysis::PolyphaseAnalysis() {
    tables();
}

void PolyphaseAnalysis::analyse(const float* in, float* out) {
    const Tables& t = tables();
    // Shift in: the newest sample gets the lowest index.
    m_newest = (m_newest + 512 - 32) & 511;
    for (int i = 0; i < 32; ++i) {
        const size_t at = size_t((m_newest + 31 - i) & 511);
        m_history[at] = in[i];
        m_history[at + 512] = in[i];
    }
    const float* x = &m_history[size_t(m_newest)];
    // Windowing and partial sums, written as row updates the compiler can vectorise.
    float y[64] = {};
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 64; ++i)
            y[i] += t.window[i + 64 * j] * x[i + 64 * j];
    // S[k] = sum over i of cos((2k + 1)(i - 16) pi / 64) y[i]. The cosine is even in i - 16 and
    // changes sign between i - 16 and 64 - (i - 16), and vanishes at i - 16 = 32, so 32 folded
    // values carry all of y.
    float z[32];
    z[0] = y[16];
    for (int j = 1; j <= 16; ++j)
        z[j] = y[16 + j] + y[16 - j];
    for (int j = 17; j < 32; ++j)
        z[j] = y[16 + j] - y[80 - j];
    float s[32] = {};
    for (int j = 0; j < 32; ++j)
        for (int k = 0; k < 32; ++k)
            s[k] += t.cosine[j][k] * z[j];
    std::copy(s, s + 32, out);
}

} // namespace brandol
