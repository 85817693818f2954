// The AVX-512 level (this file alone is compiled for AVX-512F; it runs only where the processor
// and the operating system have it).
#include "convolution/mac.hpp"

#if defined(__AVX512F__)
#include <immintrin.h>

#include <utility>

namespace fx_core::convolution::avx512 {
namespace {

struct Avx512 {
    using T = __m512;
    static constexpr std::size_t kWidth = 16;
    static T load(const float* p) { return _mm512_loadu_ps(p); }
    static void store(float* p, T v) { _mm512_storeu_ps(p, v); }
    static T zero() { return _mm512_setzero_ps(); }
    static T add(T a, T b) { return _mm512_add_ps(a, b); }
    static T sub(T a, T b) { return _mm512_sub_ps(a, b); }
    static T mul(T a, T b) { return _mm512_mul_ps(a, b); }
};

// The eight lanes combined as ((0 + 4) + (1 + 5)) + ((2 + 6) + (3 + 7)).
inline float reduce(__m256 a) {
    const __m128 b = _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    const __m128 s = _mm_add_ps(b, _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(_mm_add_ss(s, _mm_movehl_ps(s, s)));
}

// The input from offset k on, for k = 0..15, out of two registers holding 32 inputs in a row.
template <int K>
inline __m512 shifted(__m512 lo, __m512 hi) {
    if constexpr (K == 0) {
        return lo;
    } else {
        return _mm512_castsi512_ps(
            _mm512_maskz_alignr_epi32(0xffff, _mm512_castps_si512(hi), _mm512_castps_si512(lo), K));
    }
}

// The head's eight taps from j on, repeated in both halves of a register.
inline __m512 taps_twice(const float* h) {
    return _mm512_castpd_ps(_mm512_maskz_broadcast_f64x4(0xff, _mm256_loadu_pd(reinterpret_cast<const double*>(h))));
}

template <int... K>
inline void head_taps(__m512* acc, __m512 h, __m512 lo, __m512 hi, std::integer_sequence<int, K...>) {
    ((acc[K] = _mm512_add_ps(acc[K], _mm512_mul_ps(h, shifted<K>(lo, hi)))), ...);
}
template <int... K>
inline void head_taps_loaded(__m512* acc, __m512 h, const float* x, std::integer_sequence<int, K...>) {
    ((acc[K] = _mm512_add_ps(acc[K], _mm512_mul_ps(h, _mm512_loadu_ps(x + K)))), ...);
}

// Outputs k and k + 8 share one register: the eight lanes of output k below, those of output
// k + 8 above, so that the input they meet at taps j.. is the 16 inputs from n + k + j on, and
// the head's eight taps are simply repeated in both halves. Each half sums exactly as the
// eight-lane loop does. Sixteen taps at a time, all sixteen shifted inputs come out of two loads.
inline void head_sixteen(const HeadJob& job, std::size_t n) {
    __m512 acc[8];
    for (auto& a : acc) a = _mm512_setzero_ps();
    const float* x = job.x + n;
    constexpr auto kEight = std::make_integer_sequence<int, 8>{};
    std::size_t j = 0;
    for (; j + 16 <= job.taps; j += 16) {
        // The shifts by up to seven need only inputs j + 16 .. j + 22 above lo: eight floats, so
        // that nothing past the last input the outputs meet is read.
        const __m512 lo = _mm512_loadu_ps(x + j);
        const __m512 hi = _mm512_castpd_ps(
            _mm512_maskz_insertf64x4(0xff, _mm512_setzero_pd(), _mm256_castps_pd(_mm256_loadu_ps(x + j + 16)), 0));
        head_taps(acc, taps_twice(job.h + j), lo, hi, kEight);
        head_taps_loaded(acc, taps_twice(job.h + j + 8), x + j + 8, kEight);
    }
    if (j < job.taps) head_taps_loaded(acc, taps_twice(job.h + j), x + j, kEight);
    for (std::size_t k = 0; k < 8; ++k) {
        const __m512d a = _mm512_castps_pd(acc[k]);
        job.out[n + k] = job.add[n + k] + reduce(_mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xf, a, 0)));
        job.out[n + k + 8] = job.add[n + k + 8] + reduce(_mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xf, a, 1)));
    }
}

}  // namespace

void head(const HeadJob& job) {
    std::size_t n = 0;
    for (; n + 16 <= job.count; n += 16) head_sixteen(job, n);
    // The rest (fewer than sixteen outputs) as the AVX2 level does it.
    avx2::head(HeadJob{job.h, job.taps, job.x + n, job.add + n, job.out + n, job.count - n});
}

void mac(const MacJob& job) { mac_vector<Avx512>(job); }

}  // namespace fx_core::convolution::avx512

#else

namespace fx_core::convolution::avx512 {
void head(const HeadJob& job) { avx2::head(job); }
void mac(const MacJob& job) { avx2::mac(job); }
}  // namespace fx_core::convolution::avx512

#endif
