// The arithmetic on four doubles at a time; compiled for AVX2 (never with FMA) and run only
// where the processor has it.
#include "Kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#include <initializer_list>

namespace vorant::detail {
namespace {

struct Constants {
    __m256d kB, kG, kR, inv, k230, offset, lo, hi;
    bool clip; // false when no input in 0..1020 can leave 0..255 (every row of the table)
    explicit Constants(const Weights& w)
        : kB(_mm256_set1_pd(w.kB)), kG(_mm256_set1_pd(w.kG)), kR(_mm256_set1_pd(w.kR)),
          inv(_mm256_set1_pd(kInv255)), k230(_mm256_set1_pd(230.0)),
          offset(_mm256_set1_pd(w.offset)), lo(_mm256_setzero_pd()), hi(_mm256_set1_pd(255.0)),
          clip(!inRange(w)) {}
    // The extremes of the weighted sum over inputs up to 1020, with a margin far beyond the
    // rounding of the few operations.
    static bool inRange(const Weights& w) {
        double low = 0, high = 0;
        for (const double k : {w.kB, w.kG, w.kR})
            (k < 0 ? low : high) += k * 1020;
        return w.offset + low * 230 / 255 > 0.01 && w.offset + high * 230 / 255 < 254.99;
    }
};

// Four values from four int32 (b, g, r) each: the formula's operations in its order.
inline __m128i weigh4(__m128i b, __m128i g, __m128i r, const Constants& c) {
    const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(b), c.kB),
                                                    _mm256_mul_pd(_mm256_cvtepi32_pd(g), c.kG)),
                                      _mm256_mul_pd(_mm256_cvtepi32_pd(r), c.kR));
    __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(sum, c.inv), c.k230), c.offset);
    if (c.clip)
        v = _mm256_min_pd(_mm256_max_pd(v, c.lo), c.hi);
    return _mm256_cvttpd_epi32(v);
}

inline __m128i load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

} // namespace

void weighRowAvx2(const int32_t* b, const int32_t* g, const int32_t* r, int n, uint16_t* out,
                  const Weights& w) {
    const Constants c(w);
    auto four = [&](int i) {
        return weigh4(load(reinterpret_cast<const uint8_t*>(b + i)),
                      load(reinterpret_cast<const uint8_t*>(g + i)),
                      load(reinterpret_cast<const uint8_t*>(r + i)), c);
    };
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packs_epi32(four(i), four(i + 4)));
    for (; i < n; ++i)
        out[i] = weigh(b[i], g[i], r[i], w);
}

int rgbLinePairAvx2(const uint8_t* up, const uint8_t* down, int width, uint16_t* y0, uint16_t* y1,
                    uint16_t* u, uint16_t* v, const Weights& luma, const Weights& cb,
                    const Weights& cr) {
    const Constants cy(luma), cu(cb), cv(cr);
    // The blue, green and red bytes of four pixels (12 bytes) as four int32 each.
    const __m128i shB = _mm_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1);
    const __m128i shG = _mm_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1);
    const __m128i shR = _mm_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
    int x = 0;
    // Eight pixels a step; the second load of a step reads up to byte 3x + 27.
    for (; 3 * x + 28 <= 3 * width; x += 8) {
        const __m128i a0 = load(up + 3 * x), a1 = load(up + 3 * x + 12);
        const __m128i b0 = load(down + 3 * x), b1 = load(down + 3 * x + 12);
        const __m128i aB0 = _mm_shuffle_epi8(a0, shB), aG0 = _mm_shuffle_epi8(a0, shG),
                      aR0 = _mm_shuffle_epi8(a0, shR);
        const __m128i aB1 = _mm_shuffle_epi8(a1, shB), aG1 = _mm_shuffle_epi8(a1, shG),
                      aR1 = _mm_shuffle_epi8(a1, shR);
        const __m128i bB0 = _mm_shuffle_epi8(b0, shB), bG0 = _mm_shuffle_epi8(b0, shG),
                      bR0 = _mm_shuffle_epi8(b0, shR);
        const __m128i bB1 = _mm_shuffle_epi8(b1, shB), bG1 = _mm_shuffle_epi8(b1, shG),
                      bR1 = _mm_shuffle_epi8(b1, shR);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + x),
                         _mm_packs_epi32(weigh4(aB0, aG0, aR0, cy), weigh4(aB1, aG1, aR1, cy)));
        if (y1)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + x),
                             _mm_packs_epi32(weigh4(bB0, bG0, bR0, cy), weigh4(bB1, bG1, bR1, cy)));
        // The four 2x2 blocks' sums: the two lines added, then neighbouring columns.
        const __m128i sB = _mm_hadd_epi32(_mm_add_epi32(aB0, bB0), _mm_add_epi32(aB1, bB1));
        const __m128i sG = _mm_hadd_epi32(_mm_add_epi32(aG0, bG0), _mm_add_epi32(aG1, bG1));
        const __m128i sR = _mm_hadd_epi32(_mm_add_epi32(aR0, bR0), _mm_add_epi32(aR1, bR1));
        const __m128i uv = _mm_packs_epi32(weigh4(sB, sG, sR, cu), weigh4(sB, sG, sR, cv));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), uv);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm_unpackhi_epi64(uv, uv));
    }
    return x;
}

} // namespace vorant::detail
#endif
