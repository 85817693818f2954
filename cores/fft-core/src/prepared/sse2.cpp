// The baseline x86-64 level: four butterflies at once, the first two stages in registers.
#include "prepared/passes.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace fft_core::prepared::sse2 {
namespace {

struct Sse {
    using T = __m128;
    static constexpr std::size_t kWidth = 4;
    static constexpr bool kRadix8 = false;
    // The unaligned load and store mean that re and im need no 16-byte alignment.
    static T load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, T v) { _mm_storeu_ps(p, v); }
    static T add(T a, T b) { return _mm_add_ps(a, b); }
    static T sub(T a, T b) { return _mm_sub_ps(a, b); }
    static T mul(T a, T b) { return _mm_mul_ps(a, b); }
};

// For operands 0 1 2 3 and 4 5 6 7, kEven yields 0 2 4 6 and kOdd yields 1 3 5 7.
constexpr int kEven = _MM_SHUFFLE(2, 0, 2, 0);
constexpr int kOdd = _MM_SHUFFLE(3, 1, 3, 1);

// The stages spanning 1 and 2 points on each group of 8, after the permutation.
void first_two_stages(const Plan& plan, float* re, float* im) {
    const __m128 c1 = _mm_set1_ps(plan.cos[0]), s1 = _mm_set1_ps(plan.sin[0]);
    // Each factor fills two lanes because stage 2 holds its butterflies as 0-2, 4-6, 1-3, 5-7: the
    // first two use entry 1, the last two entry 2.
    const __m128 c2 = _mm_setr_ps(plan.cos[1], plan.cos[1], plan.cos[2], plan.cos[2]);
    const __m128 s2 = _mm_setr_ps(plan.sin[1], plan.sin[1], plan.sin[2], plan.sin[2]);
    // Each pass reads and writes 8 points in both arrays, so n must be a multiple of 8.
    for (std::size_t g = 0; g < plan.n; g += 8) {
        const __m128 ar = _mm_loadu_ps(re + g), br = _mm_loadu_ps(re + g + 4);
        const __m128 ai = _mm_loadu_ps(im + g), bi = _mm_loadu_ps(im + g + 4);
        // Stage 1: u = points 0 2 4 6, v = 1 3 5 7.
        __m128 ur = _mm_shuffle_ps(ar, br, kEven), ui = _mm_shuffle_ps(ai, bi, kEven);
        __m128 tr, ti;
        rotate<Sse>(_mm_shuffle_ps(ar, br, kOdd), _mm_shuffle_ps(ai, bi, kOdd), c1, s1, tr, ti);
        const __m128 er = _mm_add_ps(ur, tr), ei = _mm_add_ps(ui, ti);   // 0 2 4 6
        const __m128 orr = _mm_sub_ps(ur, tr), oi = _mm_sub_ps(ui, ti);  // 1 3 5 7
        // Stage 2: u = points 0 4 1 5, v = 2 6 3 7.
        ur = _mm_shuffle_ps(er, orr, kEven);
        ui = _mm_shuffle_ps(ei, oi, kEven);
        rotate<Sse>(_mm_shuffle_ps(er, orr, kOdd), _mm_shuffle_ps(ei, oi, kOdd), c2, s2, tr, ti);
        const __m128 fr = _mm_add_ps(ur, tr), fi = _mm_add_ps(ui, ti);  // 0 4 1 5
        const __m128 gr = _mm_sub_ps(ur, tr), gi = _mm_sub_ps(ui, ti);  // 2 6 3 7
        // The even lanes of 0 4 1 5 and 2 6 3 7 are 0 1 2 3 and the odd lanes 4 5 6 7, which puts
        // the points back in order.
        _mm_storeu_ps(re + g, _mm_shuffle_ps(fr, gr, kEven));
        _mm_storeu_ps(im + g, _mm_shuffle_ps(fi, gi, kEven));
        _mm_storeu_ps(re + g + 4, _mm_shuffle_ps(fr, gr, kOdd));
        _mm_storeu_ps(im + g + 4, _mm_shuffle_ps(fi, gi, kOdd));
    }
}

}  // namespace

void run(const Plan& plan, float* re, float* im) {
    permute(plan, re, im);
    first_two_stages(plan, re, im);
    // Stages 1 and 2 are done, so the next butterflies span 4 points, exactly one register.
    run_stages<Sse>(plan, re, im, 4);
}

}  // namespace fft_core::prepared::sse2

#else

namespace fft_core::prepared::sse2 {
// Without SSE2 the same entry point forwards to the scalar level, so callers need no condition of
// their own.
void run(const Plan& plan, float* re, float* im) { scalar::run(plan, re, im); }
}  // namespace fft_core::prepared::sse2

#endif
