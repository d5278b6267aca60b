#pragma once
// The conversion formula written out once more, for the checks: the products summed in the
// written order, times the double nearest 1/255, times 230, plus the offset, clipped, truncated.
// Compiled without contraction like the converters.
#include "ColorFormats.h"

#include <cstdint>

namespace vorant::test {

inline int plainValue(double b, double g, double r, const double k[3], double offset) {
    const double sum = (b * k[2] + g * k[1]) + r * k[0];
    double value = sum * (1.0 / 255.0);
    value = value * 230.0;
    value = value + offset;
    value = value < 0.0 ? 0.0 : value > 255.0 ? 255.0 : value;
    return int(value);
}

inline int plainY(int b, int g, int r, int matrix) {
    return plainValue(b, g, r, kColorMatrix[matrix].y, 10.0);
}

// From the sums of the four pixels of a block.
inline int plainChroma(int sumB, int sumG, int sumR, int matrix, bool v) {
    return plainValue(sumB * 0.25, sumG * 0.25, sumR * 0.25,
                      v ? kColorMatrix[matrix].v : kColorMatrix[matrix].u, 128.5);
}

} // namespace vorant::test
