#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "fft_core/fft.hpp"

namespace fft_core {
namespace {

std::size_t checked_half(std::size_t size) {
    if (size < 4 || !std::has_single_bit(size)) throw std::invalid_argument(kBadSizeMessage);
    return size / 2;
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
    if (x.size() != 2 * n || re.size() != n + 1 || im.size() != n + 1) {
        throw std::invalid_argument("real FFT buffers must hold the prepared size and half of it plus one");
    }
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
    for (std::size_t k = 1; k <= n / 2; ++k) {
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
    if (x.size() != 2 * n || re.size() != n + 1 || im.size() != n + 1) {
        throw std::invalid_argument("real FFT buffers must hold the prepared size and half of it plus one");
    }
    const float r0 = re[0], rn = re[n];
    re[0] = r0 + rn;
    im[0] = r0 - rn;
    for (std::size_t k = 1; k <= n / 2; ++k) {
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
