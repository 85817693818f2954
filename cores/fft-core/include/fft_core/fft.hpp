// Complex single-precision FFTs on split real/imaginary arrays.
//
// PreparedFft is the real-time form: tables are built once, process() allocates nothing. It runs
// in SSE2 or, where the processor has it, AVX2; every level gives bit-identical results.
// transform::radix2 and hann::magnitudes are the simple recursive form for analysis off the
// audio thread (they allocate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fft_core {

// The message every rejected FFT size carries.
inline constexpr const char* kBadSizeMessage = "FFT size must be a power of two >= 2";

class PreparedFft {
public:
    // Throws std::invalid_argument(kBadSizeMessage) unless size is a power of two >= 2.
    explicit PreparedFft(std::size_t size);

    // Same as the constructor; spelled like the other engine factories.
    static PreparedFft create(std::size_t size) { return PreparedFft(size); }

    // In-place, unscaled transform. Both spans must hold exactly size() values
    // (std::invalid_argument otherwise). inverse uses e^(+2pi i kn/N).
    void process(std::span<float> re, std::span<float> im, bool inverse) const;

    std::size_t size() const { return size_; }
    const std::vector<float>& cos_table() const { return cos_table_; }
    const std::vector<float>& sin_table() const { return sin_table_; }
    const std::vector<std::uint32_t>& bit_reverse() const { return bit_reverse_; }

private:
    std::vector<float> cos_table_;
    std::vector<float> sin_table_;
    std::vector<std::uint32_t> bit_reverse_;
    // The same twiddles laid out stage by stage (the inverse's sines negated) and the
    // bit-reversal as a list of swaps and of 8 x 8 tiles: what the vector kernels read.
    std::vector<float> stage_cos_;
    std::vector<float> stage_sin_forward_;
    std::vector<float> stage_sin_inverse_;
    std::vector<std::uint32_t> swaps_;
    std::vector<std::uint32_t> tiles_;
    std::size_t size_;
    std::uint8_t level_ = 0;  // instruction-set level of the kernels, chosen once per process
};

// The transform of n real samples (n a power of two >= 4) through one complex transform of n/2
// points: the even samples go in as real parts and the odd ones as imaginary parts, and one pass
// over bin pairs k, n/2 - k untangles the two half-length spectra into bins 0..n/2 of the full
// one (the other bins are their mirror images). The inverse runs the same steps backwards. About
// half the work of a complex transform of n points, for the same spectrum up to float rounding.
// Tables are built once; forward() and inverse() allocate nothing.
class PreparedRealFft {
public:
    // Throws std::invalid_argument(kBadSizeMessage) unless size is a power of two >= 4.
    explicit PreparedRealFft(std::size_t size);

    // Bins 0..size/2 of the unscaled forward transform of x (size samples) into re and im (size/2
    // + 1 values each); im[0] and im[size/2] are 0. x may not overlap re or im.
    void forward(std::span<const float> x, std::span<float> re, std::span<float> im) const;

    // The real signal whose spectrum has bins 0..size/2 in re and im and the mirror images above,
    // unscaled like PreparedFft's inverse (size times the signal), into x (size samples). The
    // imaginary parts of bins 0 and size/2 are ignored, as a real signal's spectrum has none
    // there. re and im (size/2 + 1 values each) are used as scratch and left undefined.
    void inverse(std::span<float> re, std::span<float> im, std::span<float> x) const;

    std::size_t size() const { return 2 * half_.size(); }

private:
    PreparedFft half_;
    // e^(-2 pi i k / size) for k = 0..size/4, from double precision rounded once.
    std::vector<float> cos_;
    std::vector<float> sin_;
};

// sqrt(re^2 + im^2) for bins first_bin .. first_bin + bin_count - 1, clipped to the bins that exist.
std::vector<float> magnitudes(std::span<const float> re, std::span<const float> im, std::size_t first_bin,
                              std::size_t bin_count);

namespace transform {
// Recursive radix-2 transform, unscaled; the length of re (equal to im) must be a power of two
// (std::invalid_argument otherwise). Allocates at every level.
void radix2(std::span<float> re, std::span<float> im, bool inverse);
}  // namespace transform

namespace hann {
// Mean-removed, Hann-windowed magnitude spectrum of the first M samples, M the next power of two
// of max(size_hint, 2); returns M/2 + 1 magnitudes.
std::vector<float> magnitudes(std::span<const float> samples, std::size_t size_hint);
}  // namespace hann

}  // namespace fft_core
