#pragma once
// The per-path bodies of weighRow; each is compiled with its own instruction set.
#include "ColorFormats.h"

namespace vorant::detail {

// The reciprocal the formula multiplies by: the double nearest to 1/255.
inline constexpr double kInv255 = 1.0 / 255.0;

inline uint16_t weigh(int32_t b, int32_t g, int32_t r, const Weights& w) {
    const double sum = (double(b) * w.kB + double(g) * w.kG) + double(r) * w.kR;
    double value = sum * kInv255;
    value = value * 230.0;
    value = value + w.offset;
    if (value < 0.0)
        value = 0.0;
    if (value > 255.0)
        value = 255.0;
    return uint16_t(int32_t(value));
}

// The lines of one field as a picture of their own.
inline SourceImage fieldOf(const SourceImage& frame, Field field) {
    return {frame.top + (field == Field::Bottom ? frame.stride : 0), 2 * frame.stride, frame.width,
            fieldLines(frame.height)};
}

void convertYuy2Lines(const SourceImage& src, const Planes& dst, bool averageChroma);

void weighRowScalar(const int32_t* b, const int32_t* g, const int32_t* r, int n, uint16_t* out,
                    const Weights& w);
void weighRowSse2(const int32_t* b, const int32_t* g, const int32_t* r, int n, uint16_t* out,
                  const Weights& w);
// The whole RGB24 conversion of the line pair `up`, `down` (the same line when there is no
// lower one; then y1 is null) from its first pixel on; returns how many pixels it did (a
// multiple of 8 that never reads past the lines' 3 * width bytes). The rest is left to the
// caller.
int rgbLinePairAvx2(const uint8_t* up, const uint8_t* down, int width, uint16_t* y0, uint16_t* y1,
                    uint16_t* u, uint16_t* v, const Weights& luma, const Weights& cb,
                    const Weights& cr);

void weighRowAvx2(const int32_t* b, const int32_t* g, const int32_t* r, int n, uint16_t* out,
                  const Weights& w);

} // namespace vorant::detail
