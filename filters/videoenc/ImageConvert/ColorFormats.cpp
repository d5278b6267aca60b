// RGB24 to YUV 4:2:0, the matrix table and the choice of the arithmetic path.
#include "ColorFormats.h"

#include "Kernels.h"

#include <algorithm>
#include <atomic>

namespace vorant {

// Each row stores its weights in R, G, B order; lumaWeights and chromaWeights reverse that into
// Weights' B, G, R order. Rows 1, 2 and 4 hold equal values.
const MatrixRow kColorMatrix[kMatrixCount] = {
    {{0.2125, 0.7154, 0.0721}, {-0.115, -0.386, 0.5}, {0.5, -0.454, -0.046}},
    {{0.299, 0.587, 0.114}, {-0.169, -0.331, 0.5}, {0.5, -0.419, -0.081}},
    {{0.299, 0.587, 0.114}, {-0.169, -0.331, 0.5}, {0.5, -0.419, -0.081}},
    {{0.3, 0.59, 0.11}, {-0.169, -0.331, 0.5}, {0.5, -0.421, -0.079}},
    {{0.299, 0.587, 0.114}, {-0.169, -0.331, 0.5}, {0.5, -0.419, -0.081}},
    {{0.212, 0.701, 0.087}, {-0.116, -0.384, 0.5}, {0.5, -0.445, -0.055}},
    {{0.257, 0.504, 0.098}, {-0.148, -0.291, 0.439}, {0.439, -0.368, -0.071}},
};

namespace {

const MatrixRow& matrixRow(int matrix) {
    // An out-of-range index, for example -1 or 7, reads row kEncoderMatrix (1) instead of going
    // outside the table.
    return kColorMatrix[matrix >= 0 && matrix < kMatrixCount ? matrix : kEncoderMatrix];
}

Isa bestIsa() {
    // On x86-64, isaAvailable reports Sse2 as always present, so Scalar is chosen there only when
    // asked for.
    return isaAvailable(Isa::Avx2) ? Isa::Avx2 : isaAvailable(Isa::Sse2) ? Isa::Sse2 : Isa::Scalar;
}

// Set once during static initialization; selectIsa swaps it, and every conversion reads it.
std::atomic<Isa> g_isa{bestIsa()};

// Pixels converted per pass: the scratch rows live on the stack.
constexpr int kChunk = 256;

// On the stack this is 6 * 257 * 4 + 3 * 128 * 4 = 7704 bytes per conversion.
struct RowPair {
    // One spare element past a chunk: an odd last column is repeated into it.
    int32_t b0[kChunk + 1], g0[kChunk + 1], r0[kChunk + 1];
    int32_t b1[kChunk + 1], g1[kChunk + 1], r1[kChunk + 1];
    int32_t sb[kChunk / 2], sg[kChunk / 2], sr[kChunk / 2];
};

// Pixels are read in B, G, R byte order. For an odd n, element n repeats the last pixel, so the
// edge block counts that column twice; for example, n = 5 sets b[5] = b[4].
void unpackBgr(const uint8_t* row, int n, int32_t* b, int32_t* g, int32_t* r) {
    for (int x = 0; x < n; ++x) {
        b[x] = row[3 * x];
        g[x] = row[3 * x + 1];
        r[x] = row[3 * x + 2];
    }
    if (n & 1) {
        b[n] = b[n - 1];
        g[n] = g[n - 1];
        r[n] = r[n - 1];
    }
}

// Each sum covers a 2x2 block, at most 4 * 255 = 1020. With blocks = (n + 1) / 2, the last block
// of an odd n reads the spare element.
void blockSums(const int32_t* top, const int32_t* bottom, int blocks, int32_t* sums) {
    for (int i = 0; i < blocks; ++i)
        sums[i] = top[2 * i] + top[2 * i + 1] + bottom[2 * i] + bottom[2 * i + 1];
}

} // namespace

Weights lumaWeights(int matrix) {
    const MatrixRow& m = matrixRow(matrix);
    return {m.y[2], m.y[1], m.y[0], 10.0};
}

Weights chromaWeights(int matrix, bool v) {
    const double* k = v ? matrixRow(matrix).v : matrixRow(matrix).u;
    // The weights are quartered so that a block's sum of four samples is weighed as its mean.
    return {k[2] * 0.25, k[1] * 0.25, k[0] * 0.25, 128.5};
}

uint16_t weighOne(int32_t b, int32_t g, int32_t r, const Weights& w) {
    return detail::weigh(b, g, r, w);
}

bool isaAvailable(Isa isa) {
#if defined(__x86_64__)
    if (isa == Isa::Avx2)
        return __builtin_cpu_supports("avx2");
    // Sse2 and Scalar need no runtime check on x86-64; only Avx2 does.
    return true;
#else
    return isa == Isa::Scalar;
#endif
}

Isa selectIsa(Isa isa) {
    // An unavailable request falls back to the best path rather than failing; exchange hands back
    // the path used until now.
    return g_isa.exchange(isaAvailable(isa) ? isa : bestIsa());
}

Isa currentIsa() {
    return g_isa.load(std::memory_order_relaxed);
}

void detail::weighRowScalar(const int32_t* b, const int32_t* g, const int32_t* r, int n,
                            uint16_t* out, const Weights& w) {
    for (int i = 0; i < n; ++i)
        out[i] = weigh(b[i], g[i], r[i], w);
}

void weighRow(const int32_t* b, const int32_t* g, const int32_t* r, int n, uint16_t* out,
              const Weights& w) {
    // The path is read on every call, so a selectIsa takes effect from the next row. Builds other
    // than x86-64 always run the scalar path.
    switch (currentIsa()) {
#if defined(__x86_64__)
    case Isa::Avx2:
        return detail::weighRowAvx2(b, g, r, n, out, w);
    case Isa::Sse2:
        return detail::weighRowSse2(b, g, r, n, out, w);
#endif
    default:
        return detail::weighRowScalar(b, g, r, n, out, w);
    }
}

void convertRgb24(const SourceImage& src, const Planes& dst, int matrix) {
    if (!src.top || src.width <= 0 || src.height <= 0)
        return;
    const Weights luma = lumaWeights(matrix);
    const Weights cb = chromaWeights(matrix, false);
    const Weights cr = chromaWeights(matrix, true);
    // The chroma width is ceil(w / 2); for example, w = 5 gives cw = 3.
    const int w = src.width, cw = chromaSize(w);
    RowPair s;
    for (int j = 0; 2 * j < src.height; ++j) {
        // For an odd height the last pass has no lower line: for example, height 5 runs j = 0, 1,
        // 2, and at j = 2 down aliases up, so the chroma block repeats the line and no second Y
        // row is written.
        const bool lower = 2 * j + 1 < src.height;
        const uint8_t* up = src.top + 2 * j * src.stride;
        const uint8_t* down = lower ? up + src.stride : up;
        uint16_t* y0 = dst.y + std::ptrdiff_t(2 * j) * w;
        uint16_t* u = dst.u + std::ptrdiff_t(j) * cw;
        uint16_t* v = dst.v + std::ptrdiff_t(j) * cw;
        int done = 0;
#if defined(__x86_64__)
        // The AVX2 line-pair kernel returns how many columns it finished; the chunk loop converts
        // the rest, starting at done.
        if (currentIsa() == Isa::Avx2)
            done = detail::rgbLinePairAvx2(up, down, w, y0, lower ? y0 + w : nullptr, u, v, luma,
                                           cb, cr);
#endif
        for (int x0 = done; x0 < w; x0 += kChunk) {
            const int n = std::min(kChunk, w - x0), blocks = (n + 1) / 2;
            unpackBgr(up + 3 * x0, n, s.b0, s.g0, s.r0);
            unpackBgr(down + 3 * x0, n, s.b1, s.g1, s.r1);
            weighRow(s.b0, s.g0, s.r0, n, y0 + x0, luma);
            if (lower)
                weighRow(s.b1, s.g1, s.r1, n, y0 + w + x0, luma);
            blockSums(s.b0, s.b1, blocks, s.sb);
            blockSums(s.g0, s.g1, blocks, s.sg);
            blockSums(s.r0, s.r1, blocks, s.sr);
            // Chroma column x0 / 2 is the block of the chunk's first pixel.
            weighRow(s.sb, s.sg, s.sr, blocks, u + x0 / 2, cb);
            weighRow(s.sb, s.sg, s.sr, blocks, v + x0 / 2, cr);
        }
    }
}

void convertRgb24Field(const SourceImage& frame, const Planes& dst, Field field, int matrix) {
    if (frame.top)
        convertRgb24(detail::fieldOf(frame, field), dst, matrix);
}

// The bitmap's last row in memory is the top line.
static SourceImage bottomUpRgb(int width, int height, const uint8_t* src) {
    // Rows are 3 * width bytes with no padding. For example, width 4 and height 2 give top = src +
    // 12 and stride -12.
    const std::ptrdiff_t row = std::ptrdiff_t(3) * width;
    return {src + (height - 1) * row, -row, width, height};
}

void RGB24toYUV420(int width, int height, const uint8_t* src, uint16_t* y, uint16_t* u, uint16_t* v,
                   int matrix) {
    if (src && width > 0 && height > 0)
        convertRgb24(bottomUpRgb(width, height, src), {y, u, v}, matrix);
}

void RGB24toYUV420Field(int width, int height, const uint8_t* src, uint16_t* y, uint16_t* u,
                        uint16_t* v, int parity, int matrix) {
    // Any parity other than 1 selects the bottom field.
    if (src && width > 0 && height > 0)
        convertRgb24Field(bottomUpRgb(width, height, src), {y, u, v},
                          parity == 1 ? Field::Top : Field::Bottom, matrix);
}

} // namespace vorant
