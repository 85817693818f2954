#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "fft_core/fft.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fft_core {
namespace {

// The untangling passes run four bin pairs at a time where the four bins k and their mirrors j
// do not meet, with the same operations per bin as the one-pair step, then pair by pair up to
// the middle. Returns the first k left to the one-pair step.
template <class Four>
std::size_t four_pairs_at_a_time([[maybe_unused]] std::size_t n, [[maybe_unused]] Four four) {
    std::size_t k = 1;
#if defined(__SSE2__)
    for (; 2 * k + 6 < n; k += 4) four(k);
#endif
    return k;
}

#if defined(__SSE2__)
// Four floats from p - 3 .. p, last first.
inline __m128 load_reversed(const float* p) { return _mm_shuffle_ps(_mm_loadu_ps(p - 3), _mm_loadu_ps(p - 3), 0x1B); }
inline void store_reversed(float* p, __m128 v) { _mm_storeu_ps(p - 3, _mm_shuffle_ps(v, v, 0x1B)); }
#endif

std::size_t checked_half(std::size_t size) {
    if (size < 4 || !std::has_single_bit(size)) throw std::invalid_argument(kBadSizeMessage);
    return size / 2;
}

// n = size / 2: size samples against n + 1 bins in each of re and im.
void check_buffers(std::size_t n, std::size_t samples, std::size_t re_bins, std::size_t im_bins) {
    if (samples != 2 * n || re_bins != n + 1 || im_bins != n + 1) {
        throw std::invalid_argument("real FFT buffers must hold the prepared size and half of it plus one");
    }
}

}  // namespace

PreparedRealFft::PreparedRealFft(std::size_t size) : half_(checked_half(size)) {
    const std::size_t quarter = size / 4;
    cos_.resize(quarter + 1);
    sin_.resize(quarter + 1);
    for (std::size_t k = 0; k <= quarter; ++k) {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size);
        cos_[k] = static_cast<float>(std::cos(angle));
        sin_[k] = static_cast<float>(std::sin(angle));
    }
    // A quarter turn exactly, so that the middle bin comes out without a trace of its neighbour.
    cos_[quarter] = 0.0f;
    sin_[quarter] = 1.0f;
}

// With z the complex transform of z[m] = x[2m] + i x[2m+1] (N = size/2 points), j = N - k and
// w = e^(-2 pi i k / size), the even and odd samples' spectra are E = (z[k] + conj z[j]) / 2 and
// O = (z[k] - conj z[j]) / 2i, and X[k] = E + w O, X[j] = conj E - conj(w) conj O. Each pair
// k, j is read before either is written, so the pass runs in place.
void PreparedRealFft::forward(std::span<const float> x, std::span<float> re, std::span<float> im) const {
    const std::size_t n = half_.size();
    check_buffers(n, x.size(), re.size(), im.size());
    for (std::size_t m = 0; m < n; ++m) {
        re[m] = x[2 * m];
        im[m] = x[2 * m + 1];
    }
    half_.process(re.first(n), im.first(n), false);
    const float r0 = re[0], i0 = im[0];
    re[0] = r0 + i0;
    im[0] = 0.0f;
    re[n] = r0 - i0;
    im[n] = 0.0f;
    float* const r = re.data();
    float* const i = im.data();
    std::size_t k = four_pairs_at_a_time(n, [&]([[maybe_unused]] std::size_t k4) {
#if defined(__SSE2__)
        const std::size_t j4 = n - k4;
        const __m128 ar = _mm_loadu_ps(r + k4), ai = _mm_loadu_ps(i + k4);
        const __m128 br = load_reversed(r + j4), bi = load_reversed(i + j4);
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 er = _mm_mul_ps(half, _mm_add_ps(ar, br)), ei = _mm_mul_ps(half, _mm_sub_ps(ai, bi));
        const __m128 odd_r = _mm_mul_ps(half, _mm_add_ps(ai, bi)), odd_i = _mm_mul_ps(half, _mm_sub_ps(br, ar));
        const __m128 c = _mm_loadu_ps(cos_.data() + k4), s = _mm_loadu_ps(sin_.data() + k4);
        const __m128 tr = _mm_add_ps(_mm_mul_ps(c, odd_r), _mm_mul_ps(s, odd_i));
        const __m128 ti = _mm_sub_ps(_mm_mul_ps(c, odd_i), _mm_mul_ps(s, odd_r));
        _mm_storeu_ps(r + k4, _mm_add_ps(er, tr));
        _mm_storeu_ps(i + k4, _mm_add_ps(ei, ti));
        store_reversed(r + j4, _mm_sub_ps(er, tr));
        store_reversed(i + j4, _mm_sub_ps(ti, ei));
#endif
    });
    for (; k <= n / 2; ++k) {
        const std::size_t j = n - k;
        const float ar = re[k], ai = im[k], br = re[j], bi = im[j];
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai - bi);
        const float odd_r = 0.5f * (ai + bi), odd_i = 0.5f * (br - ar);
        const float c = cos_[k], s = sin_[k];
        // w O with w = c - i s.
        const float tr = c * odd_r + s * odd_i;
        const float ti = c * odd_i - s * odd_r;
        re[k] = er + tr;
        im[k] = ei + ti;
        re[j] = er - tr;
        im[j] = ti - ei;
    }
}

// Backwards: z[k] = F + i G with F = X[k] + conj X[j] and G = (X[k] - conj X[j]) conj(w), and
// z[j] = conj F + i conj G; the inverse complex transform of z then holds the even samples in its
// real parts and the odd ones in its imaginary parts.
void PreparedRealFft::inverse(std::span<float> re, std::span<float> im, std::span<float> x) const {
    const std::size_t n = half_.size();
    check_buffers(n, x.size(), re.size(), im.size());
    const float r0 = re[0], rn = re[n];
    re[0] = r0 + rn;
    im[0] = r0 - rn;
    float* const r = re.data();
    float* const i = im.data();
    std::size_t k = four_pairs_at_a_time(n, [&]([[maybe_unused]] std::size_t k4) {
#if defined(__SSE2__)
        const std::size_t j4 = n - k4;
        const __m128 ar = _mm_loadu_ps(r + k4), ai = _mm_loadu_ps(i + k4);
        const __m128 br = load_reversed(r + j4), bi = load_reversed(i + j4);
        const __m128 fr = _mm_add_ps(ar, br), fi = _mm_sub_ps(ai, bi);
        const __m128 dr = _mm_sub_ps(ar, br), di = _mm_add_ps(ai, bi);
        const __m128 c = _mm_loadu_ps(cos_.data() + k4), s = _mm_loadu_ps(sin_.data() + k4);
        const __m128 gr = _mm_sub_ps(_mm_mul_ps(c, dr), _mm_mul_ps(s, di));
        const __m128 gi = _mm_add_ps(_mm_mul_ps(c, di), _mm_mul_ps(s, dr));
        _mm_storeu_ps(r + k4, _mm_sub_ps(fr, gi));
        _mm_storeu_ps(i + k4, _mm_add_ps(fi, gr));
        store_reversed(r + j4, _mm_add_ps(fr, gi));
        store_reversed(i + j4, _mm_sub_ps(gr, fi));
#endif
    });
    for (; k <= n / 2; ++k) {
        const std::size_t j = n - k;
        const float ar = re[k], ai = im[k], br = re[j], bi = im[j];
        const float fr = ar + br, fi = ai - bi;
        const float dr = ar - br, di = ai + bi;
        const float c = cos_[k], s = sin_[k];
        // G = D (c + i s).
        const float gr = c * dr - s * di;
        const float gi = c * di + s * dr;
        re[k] = fr - gi;
        im[k] = fi + gr;
        re[j] = fr + gi;
        im[j] = gr - fi;
    }
    half_.process(re.first(n), im.first(n), true);
    for (std::size_t m = 0; m < n; ++m) {
        x[2 * m] = re[m];
        x[2 * m + 1] = im[m];
    }
}

}  // namespace fft_core
