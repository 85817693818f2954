// The multiply-accumulate over bins and partitions for any vector type V:
//   V::T, V::kWidth, V::load, V::store, V::zero, V::add, V::sub, V::mul.
// Bins go in chunks of four vectors whose sums stay in registers across all partitions; the
// operations per bin are those of mac_bins.
#pragma once

#include "convolution/kernels.hpp"

namespace fx_core::convolution {

template <class V, std::size_t kVectors>
inline void mac_chunk(const MacJob& job, std::size_t first) {
    using T = typename V::T;
    T ar[kVectors], ai[kVectors];
    for (std::size_t v = 0; v < kVectors; ++v) {
        ar[v] = V::zero();
        ai[v] = V::zero();
    }
    std::size_t slot = job.newest;
    for (std::size_t e = 0; e < job.parts; ++e) {
        const float* xr = job.spec_re + slot * job.bins + first;
        const float* xi = job.spec_im + slot * job.bins + first;
        const float* hr = job.part_re + e * job.bins + first;
        const float* hi = job.part_im + e * job.bins + first;
        for (std::size_t v = 0; v < kVectors; ++v) {
            const std::size_t o = v * V::kWidth;
            const T a = V::load(xr + o), b = V::load(xi + o), c = V::load(hr + o), d = V::load(hi + o);
            ar[v] = V::add(ar[v], V::sub(V::mul(a, c), V::mul(b, d)));
            ai[v] = V::add(ai[v], V::add(V::mul(a, d), V::mul(b, c)));
        }
        slot = (slot == 0) ? job.parts - 1 : slot - 1;
    }
    for (std::size_t v = 0; v < kVectors; ++v) {
        V::store(job.acc_re + first + v * V::kWidth, ar[v]);
        V::store(job.acc_im + first + v * V::kWidth, ai[v]);
    }
}

template <class V>
void mac_vector(const MacJob& job) {
    constexpr std::size_t kChunk = 4 * V::kWidth;
    std::size_t b = 0;
    for (; b + kChunk <= job.bins; b += kChunk) mac_chunk<V, 4>(job, b);
    for (; b + V::kWidth <= job.bins; b += V::kWidth) mac_chunk<V, 1>(job, b);
    mac_bins(job, b, job.bins);
}

}  // namespace fx_core::convolution
