// The AVX2 level (this file alone is compiled for AVX2; it runs only where the processor has
// it): eight butterflies at once, the first three stages in registers. No fused multiply-add,
// so the rounding is that of the other levels.
#include "prepared/passes.hpp"

#if defined(__AVX2__)
#include <immintrin.h>

namespace fft_core::prepared::avx2 {
namespace {

struct Avx {
    using T = __m256;
    static constexpr std::size_t kWidth = 8;
    static T load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, T v) { _mm256_storeu_ps(p, v); }
    static T add(T a, T b) { return _mm256_add_ps(a, b); }
    static T sub(T a, T b) { return _mm256_sub_ps(a, b); }
    static T mul(T a, T b) { return _mm256_mul_ps(a, b); }
};

constexpr int kEven = _MM_SHUFFLE(2, 0, 2, 0);
constexpr int kOdd = _MM_SHUFFLE(3, 1, 3, 1);
constexpr int kQwordOrder = _MM_SHUFFLE(3, 1, 2, 0);

__m256 natural(__m256 v) {
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), kQwordOrder));
}

// The stages spanning 1, 2 and 4 points on each group of 16, after the permutation. Lane
// contents are noted as point indices within the group.
void first_three_stages(const Plan& plan, float* re, float* im) {
    const float* c = plan.cos;
    const float* s = plan.sin;
    const __m256 c1 = _mm256_set1_ps(c[0]), s1 = _mm256_set1_ps(s[0]);
    const __m256 c2 = _mm256_setr_ps(c[1], c[1], c[2], c[2], c[1], c[1], c[2], c[2]);
    const __m256 s2 = _mm256_setr_ps(s[1], s[1], s[2], s[2], s[1], s[1], s[2], s[2]);
    const __m256 c3 = _mm256_setr_ps(c[3], c[3], c[4], c[4], c[5], c[5], c[6], c[6]);
    const __m256 s3 = _mm256_setr_ps(s[3], s[3], s[4], s[4], s[5], s[5], s[6], s[6]);
    for (std::size_t g = 0; g < plan.n; g += 16) {
        const __m256 ar = _mm256_loadu_ps(re + g), br = _mm256_loadu_ps(re + g + 8);
        const __m256 ai = _mm256_loadu_ps(im + g), bi = _mm256_loadu_ps(im + g + 8);
        __m256 tr, ti;
        // Stage 1: u = 0 2 8 10 4 6 12 14, v = 1 3 9 11 5 7 13 15.
        __m256 ur = _mm256_shuffle_ps(ar, br, kEven), ui = _mm256_shuffle_ps(ai, bi, kEven);
        rotate<Avx>(_mm256_shuffle_ps(ar, br, kOdd), _mm256_shuffle_ps(ai, bi, kOdd), c1, s1, tr, ti);
        const __m256 er = _mm256_add_ps(ur, tr), ei = _mm256_add_ps(ui, ti);
        const __m256 orr = _mm256_sub_ps(ur, tr), oi = _mm256_sub_ps(ui, ti);
        // Stage 2: u = 0 8 1 9 4 12 5 13, v = 2 10 3 11 6 14 7 15.
        ur = _mm256_shuffle_ps(er, orr, kEven);
        ui = _mm256_shuffle_ps(ei, oi, kEven);
        rotate<Avx>(_mm256_shuffle_ps(er, orr, kOdd), _mm256_shuffle_ps(ei, oi, kOdd), c2, s2, tr, ti);
        const __m256 fr = _mm256_add_ps(ur, tr), fi = _mm256_add_ps(ui, ti);
        const __m256 gr = _mm256_sub_ps(ur, tr), gi = _mm256_sub_ps(ui, ti);
        // Stage 3: u = 0 8 1 9 2 10 3 11, v = 4 12 5 13 6 14 7 15.
        ur = _mm256_permute2f128_ps(fr, gr, 0x20);
        ui = _mm256_permute2f128_ps(fi, gi, 0x20);
        rotate<Avx>(_mm256_permute2f128_ps(fr, gr, 0x31), _mm256_permute2f128_ps(fi, gi, 0x31), c3, s3, tr, ti);
        const __m256 hr = _mm256_add_ps(ur, tr), hi = _mm256_add_ps(ui, ti);
        const __m256 kr = _mm256_sub_ps(ur, tr), ki = _mm256_sub_ps(ui, ti);
        // Back to natural order: even lanes of (h, k) are points 0 1 4 5 2 3 6 7, odd lanes 8..15 alike.
        _mm256_storeu_ps(re + g, natural(_mm256_shuffle_ps(hr, kr, kEven)));
        _mm256_storeu_ps(im + g, natural(_mm256_shuffle_ps(hi, ki, kEven)));
        _mm256_storeu_ps(re + g + 8, natural(_mm256_shuffle_ps(hr, kr, kOdd)));
        _mm256_storeu_ps(im + g + 8, natural(_mm256_shuffle_ps(hi, ki, kOdd)));
    }
}

}  // namespace

void run(const Plan& plan, float* re, float* im) {
    permute(plan, re, im);
    first_three_stages(plan, re, im);
    run_stages<Avx>(plan, re, im, 8);
}

}  // namespace fft_core::prepared::avx2

#else

namespace fft_core::prepared::avx2 {
void run(const Plan& plan, float* re, float* im) { sse2::run(plan, re, im); }
}  // namespace fft_core::prepared::avx2

#endif
