#include "fx_core/convolver.hpp"

#include <algorithm>
#include <bit>

namespace fx_core {
namespace {

// The head dot product runs in this many independent partial sums so that the compiler can
// keep them in vector registers; P (at least 16) is always a multiple of it.
constexpr std::size_t kLanes = 8;

float head_dot(const float* h, const float* x, std::size_t n) {
    float acc[kLanes] = {};
    for (std::size_t j = 0; j < n; j += kLanes) {
        for (std::size_t l = 0; l < kLanes; ++l) acc[l] += h[j + l] * x[j + l];
    }
    return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

}  // namespace

std::size_t Convolver::partition_size_for(std::size_t partition_hint) {
    return std::bit_ceil(std::clamp<std::size_t>(partition_hint, 16, 4096));
}

Convolver::Convolver(std::span<const float> ir, std::size_t partition_hint)
    : p_(partition_size_for(partition_hint)),
      fft_(2 * p_),
      head_rev_(p_, 0.0f),
      history_(2 * p_, 0.0f),
      acc_re_(p_ + 1, 0.0f),
      acc_im_(p_ + 1, 0.0f),
      work_re_(2 * p_, 0.0f),
      work_im_(2 * p_, 0.0f),
      previous_block_(p_, 0.0f),
      current_block_(p_, 0.0f),
      output_block_(p_, 0.0f) {
    set_ir(ir);
}

void Convolver::set_ir(std::span<const float> ir) {
    const std::size_t p = p_;
    const std::size_t bins = p + 1;
    ir_length_ = ir.size();

    const std::size_t head_len = std::min(p, ir.size());
    std::fill(head_rev_.begin(), head_rev_.end(), 0.0f);
    for (std::size_t i = 0; i < head_len; ++i) head_rev_[p - 1 - i] = ir[i];
    head_taps_ = std::min(p, (head_len + kLanes - 1) / kLanes * kLanes);

    const std::span<const float> tail = ir.subspan(head_len);
    k_ = (tail.size() + p - 1) / p;
    part_re_.assign(k_ * bins, 0.0f);
    part_im_.assign(k_ * bins, 0.0f);
    for (std::size_t i = 0; i < k_; ++i) {
        std::fill(work_re_.begin(), work_re_.end(), 0.0f);
        std::fill(work_im_.begin(), work_im_.end(), 0.0f);
        const std::size_t begin = i * p;
        const std::size_t end = std::min(begin + p, tail.size());
        std::copy(tail.begin() + static_cast<std::ptrdiff_t>(begin), tail.begin() + static_cast<std::ptrdiff_t>(end),
                  work_re_.begin());
        fft_.process(work_re_, work_im_, false);
        std::copy_n(work_re_.begin(), bins, part_re_.begin() + static_cast<std::ptrdiff_t>(i * bins));
        std::copy_n(work_im_.begin(), bins, part_im_.begin() + static_cast<std::ptrdiff_t>(i * bins));
    }

    const std::size_t slots = std::max<std::size_t>(k_, 1);
    spec_re_.assign(slots * bins, 0.0f);
    spec_im_.assign(slots * bins, 0.0f);
    reset();
}

void Convolver::reset() {
    std::fill(history_.begin(), history_.end(), 0.0f);
    std::fill(spec_re_.begin(), spec_re_.end(), 0.0f);
    std::fill(spec_im_.begin(), spec_im_.end(), 0.0f);
    std::fill(previous_block_.begin(), previous_block_.end(), 0.0f);
    std::fill(current_block_.begin(), current_block_.end(), 0.0f);
    std::fill(output_block_.begin(), output_block_.end(), 0.0f);
    ring_pos_ = 0;
    spectra_pos_ = 0;
    block_pos_ = 0;
}

void Convolver::process(std::span<float> samples) {
    const std::size_t p = p_;
    const std::size_t mask = p - 1;
    const float* head = head_rev_.data() + (p - head_taps_);
    std::size_t i = 0;
    while (i < samples.size()) {
        const std::size_t run = std::min(samples.size() - i, p - block_pos_);
        for (std::size_t n = 0; n < run; ++n) {
            const float x = samples[i + n];
            current_block_[block_pos_] = x;
            history_[ring_pos_] = x;
            history_[ring_pos_ + p] = x;
            // history_[ring_pos_ + 1 + j] meets head_rev_[j]; only the used tail of head_rev_ is summed.
            const float* hist = history_.data() + ring_pos_ + 1 + (p - head_taps_);
            samples[i + n] = output_block_[block_pos_] + head_dot(head, hist, head_taps_);
            ring_pos_ = (ring_pos_ + 1) & mask;
            ++block_pos_;
        }
        i += run;
        if (block_pos_ == p) finish_block();
    }
}

void Convolver::finish_block() {
    const std::size_t p = p_;
    const std::size_t bins = p + 1;
    block_pos_ = 0;
    if (k_ == 0) {
        // Only the head is active: no block spectrum is ever read.
        std::swap(previous_block_, current_block_);
        std::fill(output_block_.begin(), output_block_.end(), 0.0f);
        return;
    }
    std::copy(previous_block_.begin(), previous_block_.end(), work_re_.begin());
    std::copy(current_block_.begin(), current_block_.end(), work_re_.begin() + static_cast<std::ptrdiff_t>(p));
    std::fill(work_im_.begin(), work_im_.end(), 0.0f);
    std::swap(previous_block_, current_block_);

    fft_.process(work_re_, work_im_, false);
    float* slot_re = spec_re_.data() + spectra_pos_ * bins;
    float* slot_im = spec_im_.data() + spectra_pos_ * bins;
    std::copy_n(work_re_.begin(), bins, slot_re);
    std::copy_n(work_im_.begin(), bins, slot_im);

    // Partition 0 meets the newest block, partition e the block e blocks older.
    std::fill(acc_re_.begin(), acc_re_.end(), 0.0f);
    std::fill(acc_im_.begin(), acc_im_.end(), 0.0f);
    float* ar = acc_re_.data();
    float* ai = acc_im_.data();
    std::size_t slot = spectra_pos_;
    for (std::size_t e = 0; e < k_; ++e) {
        const float* xr = spec_re_.data() + slot * bins;
        const float* xi = spec_im_.data() + slot * bins;
        const float* hr = part_re_.data() + e * bins;
        const float* hi = part_im_.data() + e * bins;
        for (std::size_t b = 0; b < bins; ++b) {
            ar[b] += xr[b] * hr[b] - xi[b] * hi[b];
            ai[b] += xr[b] * hi[b] + xi[b] * hr[b];
        }
        slot = (slot == 0) ? k_ - 1 : slot - 1;
    }
    spectra_pos_ = (spectra_pos_ + 1) % k_;

    // Rebuild the full Hermitian spectrum of the real result and transform back.
    std::copy_n(acc_re_.begin(), bins, work_re_.begin());
    std::copy_n(acc_im_.begin(), bins, work_im_.begin());
    for (std::size_t j = 1; j < p; ++j) {
        work_re_[2 * p - j] = acc_re_[j];
        work_im_[2 * p - j] = -acc_im_[j];
    }
    fft_.process(work_re_, work_im_, true);
    const float scale = 1.0f / static_cast<float>(2 * p);
    // Overlap-save: only the second half is free of wrap-around.
    for (std::size_t j = 0; j < p; ++j) output_block_[j] = work_re_[p + j] * scale;
}

}  // namespace fx_core
