// Zero-latency convolution of a mono signal with an impulse response of any length.
//
// The first P taps are applied directly in the time domain, sample by sample. The rest of the
// response is cut into P-tap partitions applied in the frequency domain (overlap-save with a
// real FFT of 2P points, which keeps bins 0..P, and a delay line of block spectra). The frequency-domain result of a
// block plays out during the following block and the partitions start at tap P, so the two paths together are the exact
// linear convolution without added delay.
//
// The head's dot products and the multiply-accumulate over bins and partitions run in SSE2 or,
// where the processor has them, AVX2 or AVX-512, with the same results bit for bit.
//
// Construction and set_ir allocate; process and reset never do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fft_core/fft.hpp"

namespace fx_core {

class Convolver {
public:
    // P = the next power of two of clamp(partition_hint, 16, 4096).
    Convolver(std::span<const float> ir, std::size_t partition_hint);

    // Loads a new response with the same P, then resets.
    void set_ir(std::span<const float> ir);

    // Convolves the block in place. The result does not depend on how the signal is cut into calls.
    void process(std::span<float> samples);

    // Clears all signal history; the response stays.
    void reset();

    std::size_t partition_size() const { return p_; }
    std::size_t ir_length() const { return ir_length_; }
    // Number of P-tap partitions after the head (K).
    std::size_t partition_count() const { return k_; }

    static std::size_t partition_size_for(std::size_t partition_hint);

private:
    void finish_block();

    std::size_t p_;
    fft_core::PreparedRealFft fft_;
    std::size_t ir_length_ = 0;
    std::size_t k_ = 0;

    // The head reversed (head_rev[j] = head[P-1-j]) so that it meets the doubled input history
    // as one contiguous dot product.
    std::vector<float> head_rev_;
    std::size_t head_taps_ = 0;  // taps of the head actually used, rounded up to the unroll width
    // The last P inputs, each written twice (at i and i+P, i its position in the block).
    std::vector<float> history_;

    // Partition spectra: K rows of P+1 bins, real and imaginary parts apart.
    std::vector<float> part_re_;
    std::vector<float> part_im_;
    // Spectra of the most recent max(K,1) input blocks, circular.
    std::vector<float> spec_re_;
    std::vector<float> spec_im_;
    std::size_t spectra_pos_ = 0;

    std::vector<float> acc_re_;
    std::vector<float> acc_im_;
    std::vector<float> work_;  // 2P real values going into or coming out of the transform
    std::vector<float> previous_block_;
    std::vector<float> current_block_;
    std::vector<float> output_block_;
    std::size_t block_pos_ = 0;
    std::uint8_t level_ = 0;  // instruction-set level of the head and the multiply-accumulate
};

}  // namespace fx_core
