// Every path of the converters' arithmetic against the plain formula, over every input it can
// meet: luma over all 2^24 (R, G, B) values for each matrix row, chroma over every triple of
// block sums (0..1020 each) for the encoder's row. The formula is evaluated once per input and
// compared with each path this processor can run (for chroma, each path the converters can
// choose: the scalar path only where there is no vector path).
#include "ColorFormats.h"
#include "PlainFormula.h"

#include <gtest/gtest.h>
#include <vector>

namespace vorant {
namespace {

// The paths this processor can run; `withScalar` false leaves the scalar path out where a
// vector path exists (the converters then never choose it).
std::vector<Isa> availablePaths(bool withScalar) {
    std::vector<Isa> paths;
    for (const Isa isa : {Isa::Sse2, Isa::Avx2})
        if (isaAvailable(isa))
            paths.push_back(isa);
    if (withScalar || paths.empty())
        paths.insert(paths.begin(), Isa::Scalar);
    return paths;
}

// Runs `row(g, r, want)` for every (g, r) below `n`; `want` gets the formula's values for
// b = 0..n-1, and each path's weighRow must give the same.
template <class Formula>
void compareAllPaths(int n, const Weights& w, const char* what, bool withScalar, Formula formula) {
    const std::vector<Isa> paths = availablePaths(withScalar);
    const Isa previous = currentIsa();
    std::vector<int32_t> b(n), g(n), r(n);
    std::vector<uint16_t> want(n), got(n);
    for (int i = 0; i < n; ++i)
        b[i] = i;
    long mismatches = 0;
    for (int red = 0; red < n; ++red) {
        std::fill(r.begin(), r.end(), red);
        for (int green = 0; green < n; ++green) {
            std::fill(g.begin(), g.end(), green);
            for (int blue = 0; blue < n; ++blue)
                want[blue] = uint16_t(formula(blue, green, red));
            for (const Isa isa : paths) {
                selectIsa(isa);
                weighRow(b.data(), g.data(), r.data(), n, got.data(), w);
                if (got != want && ++mismatches < 5)
                    ADD_FAILURE() << what << " path " << int(isa) << " r " << red << " g " << green;
            }
        }
    }
    selectIsa(previous);
    EXPECT_EQ(mismatches, 0) << what;
}

TEST(Exhaustive, LumaEqualsFormulaForEveryRgbValueOnEveryPath) {
    for (int m = 0; m < kMatrixCount; ++m)
        compareAllPaths(256, lumaWeights(m), "Y", true,
                        [m](int b, int g, int r) { return test::plainY(b, g, r, m); });
}

constexpr int kSums = 1021; // a block's channel sum runs 0..4*255

TEST(Exhaustive, ChromaUEqualsFormulaForEveryBlockSumOnEveryPath) {
    compareAllPaths(
        kSums, chromaWeights(kEncoderMatrix, false), "U", false,
        [](int b, int g, int r) { return test::plainChroma(b, g, r, kEncoderMatrix, false); });
}

TEST(Exhaustive, ChromaVEqualsFormulaForEveryBlockSumOnEveryPath) {
    compareAllPaths(
        kSums, chromaWeights(kEncoderMatrix, true), "V", false,
        [](int b, int g, int r) { return test::plainChroma(b, g, r, kEncoderMatrix, true); });
}

} // namespace
} // namespace vorant
