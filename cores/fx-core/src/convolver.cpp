#include "fx_core/convolver.hpp"

#include <algorithm>
#include <bit>

#include "convolution/kernels.hpp"

namespace fx_core {
using convolution::kLanes;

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
      work_(2 * p_, 0.0f),
      previous_block_(p_, 0.0f),
      current_block_(p_, 0.0f),
      output_block_(p_, 0.0f),
      level_(static_cast<std::uint8_t>(convolution::detect_level())) {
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
        std::fill(work_.begin(), work_.end(), 0.0f);
        const std::size_t begin = i * p;
        const std::size_t end = std::min(begin + p, tail.size());
        std::copy(tail.begin() + static_cast<std::ptrdiff_t>(begin), tail.begin() + static_cast<std::ptrdiff_t>(end),
                  work_.begin());
        fft_.forward(work_, std::span<float>(part_re_).subspan(i * bins, bins),
                     std::span<float>(part_im_).subspan(i * bins, bins));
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
    spectra_pos_ = 0;
    block_pos_ = 0;
}

void Convolver::process(std::span<float> samples) {
    const std::size_t p = p_;
    const auto level = static_cast<convolution::Level>(level_);
    float* const hist = history_.data();
    std::size_t i = 0;
    while (i < samples.size()) {
        const std::size_t run = std::min(samples.size() - i, p - block_pos_);
        float* const x = samples.data() + i;
        const std::size_t pos = block_pos_;
        // The history keeps every input twice, at t and t + P (t = its position in the block), so
        // that the newest P inputs before any output are contiguous. The upper copies of this run
        // go in first; the lower ones only after the outputs, which still read the lower copies
        // of the previous block there.
        for (std::size_t n = 0; n < run; ++n) {
            current_block_[pos + n] = x[n];
            hist[pos + n + p] = x[n];
        }
        // Output n: the head reversed meets the newest head_taps_ inputs up to and including x[n].
        convolution::head(level,
                          convolution::HeadJob{head_rev_.data() + (p - head_taps_), head_taps_,
                                               hist + pos + 1 + (p - head_taps_), output_block_.data() + pos, x, run});
        for (std::size_t n = 0; n < run; ++n) hist[pos + n] = current_block_[pos + n];
        block_pos_ += run;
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
    std::copy(previous_block_.begin(), previous_block_.end(), work_.begin());
    std::copy(current_block_.begin(), current_block_.end(), work_.begin() + static_cast<std::ptrdiff_t>(p));
    std::swap(previous_block_, current_block_);

    fft_.forward(work_, std::span<float>(spec_re_).subspan(spectra_pos_ * bins, bins),
                 std::span<float>(spec_im_).subspan(spectra_pos_ * bins, bins));

    // Partition 0 meets the newest block, partition e the block e blocks older.
    convolution::mac(static_cast<convolution::Level>(level_),
                     convolution::MacJob{spec_re_.data(), spec_im_.data(), part_re_.data(), part_im_.data(), bins, k_,
                                         spectra_pos_, acc_re_.data(), acc_im_.data()});
    spectra_pos_ = (spectra_pos_ + 1) % k_;

    // The result is real: back through the real transform, which takes the accumulators as its
    // scratch (the next block's multiply-accumulate starts them afresh).
    fft_.inverse(acc_re_, acc_im_, work_);
    const float scale = 1.0f / static_cast<float>(2 * p);
    // Overlap-save: only the second half is free of wrap-around.
    for (std::size_t j = 0; j < p; ++j) output_block_[j] = work_[p + j] * scale;
}

}  // namespace fx_core
