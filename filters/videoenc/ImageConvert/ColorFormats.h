#pragma once
// Packed video frames (24-bit BGR, YUY2) to planar YUV 4:2:0 in 16-bit samples, one frame or one
// field at a time, for the encoding engine. Plain functions on the caller's buffers: no state, no
// allocation, no platform calls.
//
// Every RGB result is the IEEE double evaluation, in this order, of
//   Y = ((B*kB + G*kG) + R*kR) * (1/255) * 230 + 10
//   U, V the same with the 2x2 block means (sum * 0.25) and the offset 128.5
// clipped to 0..255 and truncated toward zero. The vector paths do the same operations on the
// same operands (no fused multiply-add anywhere), so every path gives the same bits.
//
// Geometry beyond even sizes: an odd last column or line is encoded, its 2x2 block completed
// by repeating the column or line (so a one-pixel border has the colour of its neighbour). The
// chroma planes are ceil(w/2) wide and ceil(lines/2) high. A field has h/2 lines (truncated:
// both fields of an odd-height frame are the same size, the last line is dropped).
#include <cstddef>
#include <cstdint>

namespace vorant {

inline constexpr int kMatrixCount = 7;
inline constexpr int kEncoderMatrix = 1; // the row the encoder filter passes

struct MatrixRow {
    double y[3]; // weights of R, G, B
    double u[3];
    double v[3];
};
extern const MatrixRow kColorMatrix[kMatrixCount];

// The picture as rows in picture order: `top` is the first byte of the top line, `stride` the
// signed distance in bytes from one picture line to the next (negative for bottom-up bitmaps).
struct SourceImage {
    const uint8_t* top = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;
};

struct Planes {
    uint16_t* y = nullptr; // width x lines, rows packed
    uint16_t* u = nullptr; // chromaWidth(width) x chromaLines(lines), rows packed
    uint16_t* v = nullptr;
};

constexpr int chromaSize(int n) {
    return (n + 1) / 2;
}
// Lines of one field of a frame `height` lines high.
constexpr int fieldLines(int height) {
    return height / 2;
}

enum class Field { Top = 0, Bottom = 1 };

void convertRgb24(const SourceImage& src, const Planes& dst, int matrix);
void convertYuy2(const SourceImage& src, const Planes& dst);
// The field's lines as a picture of their own; YUY2 chroma is the mean of the two lines of a
// field block, RGB chroma the block mean as for frames.
void convertRgb24Field(const SourceImage& frame, const Planes& dst, Field field, int matrix);
void convertYuy2Field(const SourceImage& frame, const Planes& dst, Field field);

// The designed entry points on packed rows: 3w bytes bottom-up for RGB24, top-down rows of
// 4*ceil(w/2) bytes (2w for even widths) for YUY2. A null source does nothing. Matrix indexes
// outside 0..6 take row 1.
void RGB24toYUV420(int width, int height, const uint8_t* src, uint16_t* y, uint16_t* u, uint16_t* v,
                   int matrix);
// parity 1: top field (picture lines 0, 2, 4, ...); 0: bottom field.
void RGB24toYUV420Field(int width, int height, const uint8_t* src, uint16_t* y, uint16_t* u,
                        uint16_t* v, int parity, int matrix);
void YUY2toYUV420(int width, int height, const uint8_t* src, uint16_t* y, uint16_t* u, uint16_t* v);
// parity 0: top field; 1: bottom field (the opposite of the RGB24 field converter).
void YUY2toYUV420Field(int width, int height, const uint8_t* src, uint16_t* y, uint16_t* u,
                       uint16_t* v, int parity);

// ---- the arithmetic, exposed for the exhaustive checks and the benchmarks ----

// One output channel: offset + 230/255 * weighted sum of (b, g, r). Chroma takes a block's
// sums with its weights divided by 4: (sum * 0.25) * k and sum * (k * 0.25) are the same double,
// a power-of-two scale commuting with every rounding.
struct Weights {
    double kB, kG, kR;
    double offset;
};
Weights lumaWeights(int matrix);
Weights chromaWeights(int matrix, bool v);

// The plain formula for one value, the reference of every path.
uint16_t weighOne(int32_t b, int32_t g, int32_t r, const Weights& w);

enum class Isa { Scalar, Sse2, Avx2 };
// What this processor can run; Avx2 only when it has it.
bool isaAvailable(Isa isa);
// The path the converters use from now on (the best available at start); returns the
// previous one. For tests and benchmarks; not to be called while a conversion runs.
Isa selectIsa(Isa isa);
Isa currentIsa();

// out[i] = weighOne(b[i], g[i], r[i], w) for i < n, on the selected path.
void weighRow(const int32_t* b, const int32_t* g, const int32_t* r, int n, uint16_t* out,
              const Weights& w);

} // namespace vorant
