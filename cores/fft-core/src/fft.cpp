/*
 * Computes magnitude spectra in single precision from split arrays, keeping no state between
 * calls. The windowed path removes the mean, applies the window, pads with zeros to a power of
 * two, runs the forward recursive transform and takes magnitudes of the lower half of the bins, as
 * the upper ones mirror them for real input. The transform overwrites its input, working through
 * temporary even and odd halves.
 */
#include "fft_core/fft.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace fft_core {
namespace {

constexpr float kTwoPi = 6.2831855f;

}  // namespace

std::vector<float> magnitudes(std::span<const float> re, std::span<const float> im, std::size_t first_bin,
                              std::size_t bin_count) {
    const std::size_t available = std::min(re.size(), im.size());
    std::vector<float> out;
    if (first_bin >= available) return out;
    // Clamping the count before adding keeps the sum from overflowing: with 513 bins, first_bin
    // 500 and bin_count 100, end is 513.
    const std::size_t end = first_bin + std::min(bin_count, available - first_bin);
    out.reserve(end - first_bin);
    for (std::size_t k = first_bin; k < end; ++k) out.push_back(std::sqrt(re[k] * re[k] + im[k] * im[k]));
    return out;
}

namespace transform {

void radix2(std::span<float> re, std::span<float> im, bool inverse) {
    const std::size_t n = re.size();
    if (im.size() != n) throw std::invalid_argument("FFT buffers must have equal lengths");
    // Ends the recursion, and lets empty buffers through unchanged.
    if (n <= 1) return;
    if (!std::has_single_bit(n)) throw std::invalid_argument(kBadSizeMessage);
    const std::size_t half = n / 2;
    // Copies are needed because the merge below overwrites re and im in a different order from the
    // one it would read.
    std::vector<float> er(half), ei(half), orr(half), oi(half);
    for (std::size_t k = 0; k < half; ++k) {
        er[k] = re[2 * k];
        ei[k] = im[2 * k];
        orr[k] = re[2 * k + 1];
        oi[k] = im[2 * k + 1];
    }
    radix2(er, ei, inverse);
    radix2(orr, oi, inverse);
    const float d = inverse ? kTwoPi : -kTwoPi;
    const float nf = static_cast<float>(n);
    for (std::size_t k = 0; k < half; ++k) {
        const float w = static_cast<float>(k) * d / nf;
        const float c = std::cos(w), s = std::sin(w);
        const float tr = orr[k] * c - oi[k] * s;
        const float ti = orr[k] * s + oi[k] * c;
        // One twiddle serves both outputs, since half a turn further on it only changes sign.
        re[k] = er[k] + tr;
        im[k] = ei[k] + ti;
        re[k + half] = er[k] - tr;
        im[k + half] = ei[k] - ti;
    }
}

}  // namespace transform

namespace hann {

std::vector<float> magnitudes(std::span<const float> samples, std::size_t size_hint) {
    const std::size_t m = std::bit_ceil(std::max<std::size_t>(size_hint, 2));
    std::vector<float> re(m, 0.0f), im(m, 0.0f);
    const std::size_t n = std::min(m, samples.size());
    if (n == 0) return std::vector<float>(m / 2 + 1, 0.0f);
    float sum = 0.0f;
    for (std::size_t j = 0; j < n; ++j) sum += samples[j];
    const float mean = sum / static_cast<float>(n);
    // The window spans the n real samples, not the padding; a single sample would otherwise divide
    // by zero.
    const float d = n == 1 ? 1.0f : static_cast<float>(n - 1);
    for (std::size_t j = 0; j < n; ++j) {
        const float window = 0.5f - 0.5f * std::cos(static_cast<float>(j) * kTwoPi / d);
        re[j] = (samples[j] - mean) * window;
    }
    transform::radix2(re, im, false);
    return fft_core::magnitudes(re, im, 0, m / 2 + 1);
}

}  // namespace hann
}  // namespace fft_core
