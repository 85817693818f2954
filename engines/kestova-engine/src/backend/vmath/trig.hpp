// Sines, cosines, tangents, exponentials and common logarithms over arrays of floats, for the
// modulation effects' oscillators and sweeps and the compressor's levels and gains.
//
// As with the powers (vmath.hpp), each value is computed in double precision and rounded once to
// float: it lands on the correctly rounded result in nearly every case and is never more than one
// unit in the last place from the exact function of the float. Every kernel set uses the same
// operations in the same order, so every machine gets the same bits.
#pragma once

#include <cstddef>

namespace kestova::backend::vmath {

// The largest |x| for which sin, cos and tan keep that accuracy; the oscillators' phases stay far
// below it. Beyond it the results are meaningless; NaN and +-inf give NaN.
inline constexpr float kTrigLimit = 1024.0f;

// out[i] = sin(x[i]) for i < n. out may be x.
void sin(const float* x, float* out, std::size_t n);

// out[i] = cos(x[i]) for i < n, with the same limit as sin. out may be x.
void cos(const float* x, float* out, std::size_t n);

// out[i] = tan(x[i]) for i < n. out may be x.
void tan(const float* x, float* out, std::size_t n);

// out[i] = e^x[i] for i < n, for any x (+inf gives +inf, -inf gives +0, NaN gives NaN). out may
// be x.
void exp(const float* x, float* out, std::size_t n);

// out[i] = 10^x[i] for i < n, for any x (+inf gives +inf, -inf gives +0, NaN gives NaN). out may
// be x.
void exp10(const float* x, float* out, std::size_t n);

// out[i] = log10(x[i]) for i < n, for any x (+-0 gives -inf, +inf gives +inf, a negative x or NaN
// gives NaN). out may be x.
void log10(const float* x, float* out, std::size_t n);

namespace detail {
// Each kernel set alone, so tests can hold them against each other.
void sin_sse2(const float* x, float* out, std::size_t n);
void sin_avx2(const float* x, float* out, std::size_t n);
void sin_avx512(const float* x, float* out, std::size_t n);
void tan_sse2(const float* x, float* out, std::size_t n);
void tan_avx2(const float* x, float* out, std::size_t n);
void tan_avx512(const float* x, float* out, std::size_t n);
void exp_sse2(const float* x, float* out, std::size_t n);
void exp_avx2(const float* x, float* out, std::size_t n);
void exp_avx512(const float* x, float* out, std::size_t n);
void cos_sse2(const float* x, float* out, std::size_t n);
void cos_avx2(const float* x, float* out, std::size_t n);
void cos_avx512(const float* x, float* out, std::size_t n);
void exp10_sse2(const float* x, float* out, std::size_t n);
void exp10_avx2(const float* x, float* out, std::size_t n);
void exp10_avx512(const float* x, float* out, std::size_t n);
void log10_sse2(const float* x, float* out, std::size_t n);
void log10_avx2(const float* x, float* out, std::size_t n);
void log10_avx512(const float* x, float* out, std::size_t n);
}  // namespace detail

}  // namespace kestova::backend::vmath
