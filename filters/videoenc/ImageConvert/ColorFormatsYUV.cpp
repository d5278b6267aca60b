// YUY2 to YUV 4:2:0: Y bytes copied, chroma of the upper line (frames) or the mean of the two
// lines (fields). SSE2 on x86-64; any remainder byte by byte.
#include "ColorFormats.h"
#include "Kernels.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace vorant {
namespace {

// Y of one line: the even bytes. An odd width leaves the last group's second Y unused.
void lumaLine(const uint8_t* row, int width, uint16_t* y) {
    int x = 0;
#if defined(__x86_64__)
    const __m128i low = _mm_set1_epi16(0x00FF);
    for (; x + 8 <= width; x += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x), _mm_and_si128(v, low));
    }
#endif
    for (; x < width; ++x)
        y[x] = row[2 * x];
}

// U and V of `groups` 4-byte groups; with a second line, the floor of the two lines' mean.
void chromaLine(const uint8_t* row, const uint8_t* other, int groups, uint16_t* u, uint16_t* v) {
    int i = 0;
#if defined(__x86_64__)
    const __m128i low = _mm_set1_epi32(0x0000FFFF);
    auto chroma = [&](const uint8_t* p) { // U0 V0 U1 V1 ... as 16-bit lanes
        const __m128i c = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 8);
        if (!other)
            return c;
        const __m128i d =
            _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p - row + other)), 8);
        return _mm_srli_epi16(_mm_add_epi16(c, d), 1);
    };
    for (; i + 8 <= groups; i += 8) {
        const __m128i a = chroma(row + 4 * i), b = chroma(row + 4 * i + 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + i),
                         _mm_packs_epi32(_mm_and_si128(a, low), _mm_and_si128(b, low)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i),
                         _mm_packs_epi32(_mm_srli_epi32(a, 16), _mm_srli_epi32(b, 16)));
    }
#endif
    for (; i < groups; ++i) {
        if (other) {
            u[i] = uint16_t((row[4 * i + 1] + other[4 * i + 1]) >> 1);
            v[i] = uint16_t((row[4 * i + 3] + other[4 * i + 3]) >> 1);
        } else {
            u[i] = row[4 * i + 1];
            v[i] = row[4 * i + 3];
        }
    }
}

} // namespace

namespace detail {

void convertYuy2Lines(const SourceImage& src, const Planes& dst, bool averageChroma) {
    if (!src.top || src.width <= 0 || src.height <= 0)
        return;
    const int w = src.width, cw = chromaSize(w);
    for (int j = 0; 2 * j < src.height; ++j) {
        const bool lower = 2 * j + 1 < src.height;
        const uint8_t* up = src.top + 2 * j * src.stride;
        uint16_t* y0 = dst.y + std::ptrdiff_t(2 * j) * w;
        lumaLine(up, w, y0);
        if (lower)
            lumaLine(up + src.stride, w, y0 + w);
        const std::ptrdiff_t c = std::ptrdiff_t(j) * cw;
        chromaLine(up, averageChroma && lower ? up + src.stride : nullptr, cw, dst.u + c,
                   dst.v + c);
    }
}

} // namespace detail

void convertYuy2(const SourceImage& src, const Planes& dst) {
    detail::convertYuy2Lines(src, dst, false);
}

void convertYuy2Field(const SourceImage& frame, const Planes& dst, Field field) {
    if (frame.top)
        detail::convertYuy2Lines(detail::fieldOf(frame, field), dst, true);
}

static constexpr std::ptrdiff_t yuy2RowBytes(int width) {
    return std::ptrdiff_t(4) * chromaSize(width);
}

void YUY2toYUV420(int width, int height, const uint8_t* src, uint16_t* y, uint16_t* u,
                  uint16_t* v) {
    if (src && width > 0 && height > 0)
        convertYuy2({src, yuy2RowBytes(width), width, height}, {y, u, v});
}

void YUY2toYUV420Field(int width, int height, const uint8_t* src, uint16_t* y, uint16_t* u,
                       uint16_t* v, int parity) {
    if (src && width > 0 && height > 0)
        convertYuy2Field({src, yuy2RowBytes(width), width, height}, {y, u, v},
                         parity == 0 ? Field::Top : Field::Bottom);
}

} // namespace vorant
