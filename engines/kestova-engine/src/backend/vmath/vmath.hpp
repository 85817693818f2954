// Powers and hyperbolic tangents over arrays of floats, for the oversampled non-linear stages.
//
// Each value is computed in double precision and rounded once to float, so it lands on the
// correctly rounded result in nearly every case and is never more than one unit in the last place
// from std::pow or std::tanh of the float. The kernels run in SSE2 everywhere and in AVX2 or
// AVX-512 where the processor has them (chosen once at load time); all use the same operations in
// the same order, so every machine gets the same bits.
#pragma once

#include <cstddef>

namespace kestova::backend::vmath {

// out[i] = x[i]^y for i < n; y must be positive and finite. x = +-0 gives +0, +inf gives +inf,
// a negative x (-inf included) or NaN gives NaN. out may be x.
void pow(const float* x, float y, float* out, std::size_t n);

// out[i] = (1 + x[i]^a)^b for i < n, the inner power rounded to float and the sum taken in float:
// bit for bit pow(x, a, t), t[i] = 1.0f + t[i], pow(t, b, out), with the data in one trip through
// the cache. a and b as for pow. out may be x.
void pow_knee(const float* x, float a, float b, float* out, std::size_t n);

// out[i] = tanh(x[i]) for i < n, for any x (+-inf gives +-1, NaN gives NaN). out may be x.
void tanh(const float* x, float* out, std::size_t n);

// Whether this processor runs the AVX2 kernels, and whether it runs the AVX-512 ones, which
// implies AVX2 (for benchmarks and tests; pow keeps to AVX2 even then, tanh takes AVX-512).
bool uses_avx2();
bool uses_avx512();

namespace detail {
// Each kernel set alone, so tests can hold both kernel sets against each other.
void pow_sse2(const float* x, float y, float* out, std::size_t n);
void pow_avx2(const float* x, float y, float* out, std::size_t n);
void pow_knee_sse2(const float* x, float a, float b, float* out, std::size_t n);
void pow_knee_avx2(const float* x, float a, float b, float* out, std::size_t n);
void tanh_sse2(const float* x, float* out, std::size_t n);
void tanh_avx2(const float* x, float* out, std::size_t n);
void pow_avx512(const float* x, float y, float* out, std::size_t n);
void tanh_avx512(const float* x, float* out, std::size_t n);
}  // namespace detail

}  // namespace kestova::backend::vmath
