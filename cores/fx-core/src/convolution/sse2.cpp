// The baseline x86-64 level.
#include "convolution/mac.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace fx_core::convolution::sse2 {
namespace {

// The operations mac_vector asks of a vector type, on four floats. Loads and stores are the
// unaligned kind because rows lie bins floats apart, so a row need not start on a 16-byte
// boundary.
struct Sse {
    using T = __m128;
    static constexpr std::size_t kWidth = 4;
    static T load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, T v) { _mm_storeu_ps(p, v); }
    static T zero() { return _mm_setzero_ps(); }
    static T add(T a, T b) { return _mm_add_ps(a, b); }
    static T sub(T a, T b) { return _mm_sub_ps(a, b); }
    static T mul(T a, T b) { return _mm_mul_ps(a, b); }
};

// Lanes 0-3 in lo, 4-7 in hi, combined as ((0 + 4) + (1 + 5)) + ((2 + 6) + (3 + 7)).
inline float reduce(__m128 lo, __m128 hi) {
    const __m128 b = _mm_add_ps(lo, hi);
    // b holds the sums 0+4, 1+5, 2+6, 3+7. Adding b with its neighbours swapped puts the first
    // pair's total in lane 0 and the second pair's in lane 2, which movehl brings down for the
    // last addition.
    const __m128 s = _mm_add_ps(b, _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(_mm_add_ss(s, _mm_movehl_ps(s, s)));
}

// Makes kOut neighbouring outputs in one pass over the taps, so each tap vector is loaded once and
// shared between them.
template <std::size_t kOut>
inline void head_outputs(const HeadJob& job, std::size_t n) {
    __m128 lo[kOut], hi[kOut];
    for (std::size_t k = 0; k < kOut; ++k) lo[k] = hi[k] = _mm_setzero_ps();
    const float* x = job.x + n;
    for (std::size_t j = 0; j < job.taps; j += 8) {
        const __m128 h0 = _mm_loadu_ps(job.h + j), h1 = _mm_loadu_ps(job.h + j + 4);
        for (std::size_t k = 0; k < kOut; ++k) {
            lo[k] = _mm_add_ps(lo[k], _mm_mul_ps(h0, _mm_loadu_ps(x + k + j)));
            hi[k] = _mm_add_ps(hi[k], _mm_mul_ps(h1, _mm_loadu_ps(x + k + j + 4)));
        }
    }
    for (std::size_t k = 0; k < kOut; ++k) job.out[n + k] = job.add[n + k] + reduce(lo[k], hi[k]);
}

}  // namespace

void head(const HeadJob& job) {
    std::size_t n = 0;
    // A count of 7 takes one pass for outputs 0 to 3 and three single passes.
    for (; n + 4 <= job.count; n += 4) head_outputs<4>(job, n);
    for (; n < job.count; ++n) head_outputs<1>(job, n);
}

void mac(const MacJob& job) { mac_vector<Sse>(job); }

}  // namespace fx_core::convolution::sse2

#else

namespace fx_core::convolution::sse2 {
void head(const HeadJob& job) { scalar::head(job); }
void mac(const MacJob& job) { scalar::mac(job); }
}  // namespace fx_core::convolution::sse2

#endif
