// weighRow on two doubles at a time: the x86-64 baseline.
#include "Kernels.h"

#if defined(__x86_64__)
#include <emmintrin.h>

namespace vorant::detail {

// Turns n pixels given as int32 blue, green and red arrays into 16-bit values with the same
// operations in the same order as weigh. It does eight a step through the SSE2 lambda and leaves
// any tail of fewer than eight to weigh itself.
void weighRowSse2(const int32_t* b, const int32_t* g, const int32_t* r, int n, uint16_t* out,
                  const Weights& w) {
    const __m128d sb = _mm_set1_pd(w.kB), sg = _mm_set1_pd(w.kG), sr = _mm_set1_pd(w.kR);
    const __m128d inv = _mm_set1_pd(kInv255);
    const __m128d k230 = _mm_set1_pd(230.0), offset = _mm_set1_pd(w.offset);
    const __m128d lo = _mm_setzero_pd(), hi = _mm_set1_pd(255.0);
    // Two pixels: loads two int32 per channel at i, weights and sums them, scales by 1/255 and
    // 230, adds the offset, clamps to 0..255 and truncates toward zero.
    auto two = [&](int i) {
        auto load = [&](const int32_t* p) {
            return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i)));
        };
        __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(load(b), sb), _mm_mul_pd(load(g), sg)),
                                 _mm_mul_pd(load(r), sr));
        __m128d v = _mm_add_pd(_mm_mul_pd(_mm_mul_pd(sum, inv), k230), offset);
        // Clamped on every call, whatever the weights.
        v = _mm_min_pd(_mm_max_pd(v, lo), hi);
        return _mm_cvttpd_epi32(v); // two int32 in the low half
    };
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        // Joins two pairs into four int32; the signed pack to int16 cannot saturate, since values
        // are at most 255.
        const __m128i a = _mm_unpacklo_epi64(two(i), two(i + 2));
        const __m128i c = _mm_unpacklo_epi64(two(i + 4), two(i + 6));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, c));
    }
    for (; i < n; ++i)
        out[i] = weigh(b[i], g[i], r[i], w);
}

} // namespace vorant::detail
#endif
