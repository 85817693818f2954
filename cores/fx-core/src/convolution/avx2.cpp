// The AVX2 level (this file alone is compiled for AVX2; it runs only where the processor has it).
#include "convolution/mac.hpp"

#if defined(__AVX2__)
#include <immintrin.h>

namespace fx_core::convolution::avx2 {
namespace {

struct Avx {
    using T = __m256;
    static constexpr std::size_t kWidth = 8;
    static T load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, T v) { _mm256_storeu_ps(p, v); }
    static T zero() { return _mm256_setzero_ps(); }
    static T add(T a, T b) { return _mm256_add_ps(a, b); }
    static T sub(T a, T b) { return _mm256_sub_ps(a, b); }
    static T mul(T a, T b) { return _mm256_mul_ps(a, b); }
};

// The eight lanes combined as ((0 + 4) + (1 + 5)) + ((2 + 6) + (3 + 7)).
inline float reduce(__m256 a) {
    const __m128 b = _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    const __m128 s = _mm_add_ps(b, _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(_mm_add_ss(s, _mm_movehl_ps(s, s)));
}

// kOut outputs at once, sharing each load of the head.
template <std::size_t kOut>
inline void head_outputs(const HeadJob& job, std::size_t n) {
    __m256 acc[kOut];
    for (std::size_t k = 0; k < kOut; ++k) acc[k] = _mm256_setzero_ps();
    const float* x = job.x + n;
    for (std::size_t j = 0; j < job.taps; j += 8) {
        const __m256 h = _mm256_loadu_ps(job.h + j);
        for (std::size_t k = 0; k < kOut; ++k)
            acc[k] = _mm256_add_ps(acc[k], _mm256_mul_ps(h, _mm256_loadu_ps(x + k + j)));
    }
    for (std::size_t k = 0; k < kOut; ++k) job.out[n + k] = job.add[n + k] + reduce(acc[k]);
}

}  // namespace

void head(const HeadJob& job) {
    std::size_t n = 0;
    for (; n + 8 <= job.count; n += 8) head_outputs<8>(job, n);
    for (; n < job.count; ++n) head_outputs<1>(job, n);
}

void mac(const MacJob& job) { mac_vector<Avx>(job); }

}  // namespace fx_core::convolution::avx2

#else

namespace fx_core::convolution::avx2 {
void head(const HeadJob& job) { sse2::head(job); }
void mac(const MacJob& job) { sse2::mac(job); }
}  // namespace fx_core::convolution::avx2

#endif
