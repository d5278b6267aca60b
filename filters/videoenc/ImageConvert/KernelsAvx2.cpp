// weighRow on four doubles at a time; compiled for AVX2 (never with FMA) and run only where
// the processor has it.
#include "Kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace vorant::detail {

void weighRowAvx2(const int32_t* b, const int32_t* g, const int32_t* r, int n, uint16_t* out,
                  const Weights& w) {
    const __m256d sb = _mm256_set1_pd(w.kB), sg = _mm256_set1_pd(w.kG), sr = _mm256_set1_pd(w.kR);
    const __m256d scale = _mm256_set1_pd(w.scale), inv = _mm256_set1_pd(kInv255);
    const __m256d k230 = _mm256_set1_pd(230.0), offset = _mm256_set1_pd(w.offset);
    const __m256d lo = _mm256_setzero_pd(), hi = _mm256_set1_pd(255.0);
    auto four = [&](int i) {
        auto load = [&](const int32_t* p) {
            return _mm256_mul_pd(
                _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))),
                scale);
        };
        __m256d sum =
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(load(b), sb), _mm256_mul_pd(load(g), sg)),
                          _mm256_mul_pd(load(r), sr));
        __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(sum, inv), k230), offset);
        v = _mm256_min_pd(_mm256_max_pd(v, lo), hi);
        return _mm256_cvttpd_epi32(v);
    };
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packs_epi32(four(i), four(i + 4)));
    for (; i < n; ++i)
        out[i] = weigh(b[i], g[i], r[i], w);
}

} // namespace vorant::detail
#endif
