// The convolver's inner loops, one set per instruction-set level. Every level does the same
// operations per element in the same order as the plain loops (no fused multiply-add), so all
// levels give bit-identical results; they only work on several bins or outputs at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fx_core::convolution {

enum class Level : std::uint8_t { Scalar = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };

// What this processor (and operating system) supports, read once per process.
Level detect_level();

// The head's partial sums run in this many lanes: lane l sums the taps j with j % kLanes == l,
// and the lanes are combined as ((0 + 4) + (1 + 5)) + ((2 + 6) + (3 + 7)).
inline constexpr std::size_t kLanes = 8;

// out[n] = add[n] + sum_j h[j] x[n + j] for n < count, j < taps (a multiple of kLanes).
struct HeadJob {
    const float* h;
    std::size_t taps;
    const float* x;
    const float* add;
    float* out;
    std::size_t count;
};

// Bins 0..bins-1 of acc = sum over partitions e = 0..parts-1, in that order, of the spectrum of
// the block e blocks before the newest (circular slots, newest at slot newest) times partition e.
// acc starts from zero. Rows are bins floats apart.
struct MacJob {
    const float* spec_re;
    const float* spec_im;
    const float* part_re;
    const float* part_im;
    std::size_t bins;
    std::size_t parts;   // also the number of slots
    std::size_t newest;  // slot of the newest block spectrum
    float* acc_re;
    float* acc_im;
};

namespace scalar {
void head(const HeadJob& job);
void mac(const MacJob& job);
}  // namespace scalar
namespace sse2 {
void head(const HeadJob& job);
void mac(const MacJob& job);
}  // namespace sse2
namespace avx2 {
void head(const HeadJob& job);
void mac(const MacJob& job);
}  // namespace avx2
namespace avx512 {
void head(const HeadJob& job);
void mac(const MacJob& job);
}  // namespace avx512

void head(Level level, const HeadJob& job);
void mac(Level level, const MacJob& job);

// The plain loops, for the bins or outputs a vector kernel leaves over.
inline float head_dot(const float* h, const float* x, std::size_t taps) {
    float acc[kLanes] = {};
    for (std::size_t j = 0; j < taps; j += kLanes) {
        for (std::size_t l = 0; l < kLanes; ++l) acc[l] += h[j + l] * x[j + l];
    }
    return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

inline void mac_bins(const MacJob& job, std::size_t first, std::size_t last) {
    for (std::size_t b = first; b < last; ++b) {
        job.acc_re[b] = 0.0f;
        job.acc_im[b] = 0.0f;
    }
    std::size_t slot = job.newest;
    for (std::size_t e = 0; e < job.parts; ++e) {
        const float* xr = job.spec_re + slot * job.bins;
        const float* xi = job.spec_im + slot * job.bins;
        const float* hr = job.part_re + e * job.bins;
        const float* hi = job.part_im + e * job.bins;
        for (std::size_t b = first; b < last; ++b) {
            job.acc_re[b] += xr[b] * hr[b] - xi[b] * hi[b];
            job.acc_im[b] += xr[b] * hi[b] + xi[b] * hr[b];
        }
        slot = (slot == 0) ? job.parts - 1 : slot - 1;
    }
}

}  // namespace fx_core::convolution
