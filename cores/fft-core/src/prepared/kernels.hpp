// The prepared transform's kernels, one set per instruction-set level, and what they share.
//
// Every level computes the same radix-2 decimation-in-time butterflies in the same order with
// the same operations (no fused multiply-add), so all levels give bit-identical results; the
// vector levels only run several butterflies at once and keep two stages in registers per
// pass over memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fft_core::prepared {

enum class Level : std::uint8_t { Scalar = 0, Sse2 = 1, Avx2 = 2 };

// What this processor (and operating system) supports, read once per process.
Level detect_level();

// One direction of one size. Stage tables are contiguous per stage: the stage whose butterflies
// span half = 2^k points keeps its half twiddles at offset half - 1.
struct Plan {
    std::size_t n;
    const float* cos;            // n - 1 values
    const float* sin;            // n - 1 values, negated for the inverse
    const std::uint32_t* swaps;  // bit-reversal pairs (i, j), i < j
    std::size_t swap_count;      // number of pairs
    // The bit reversal as T x T tiles, T = 2^tile_bits (none when tile_bits is 0). Point
    // (a, b, c), with a and c the top and bottom tile_bits bits of its index, goes to
    // (rev c, rev b, rev a), so tile b (T rows a of T points c) and tile rev b trade places,
    // each transposed. Pairs (b, rev b), b <= rev b.
    const std::uint32_t* tiles;
    std::size_t tile_count;  // number of pairs
    unsigned tile_bits;
};

// 16 x 16 tiles when the stages after the first four pair up evenly (log2 n even), else 8 x 8,
// and none below 64 points. Above 4096 points the 16 rows of a tile lie 4 KiB apart or more and
// fight over the same first-level cache sets, so the larger sizes keep 8 x 8.
inline unsigned tile_bits_for(std::size_t n) {
    if (n < 64) return 0;
    const bool even_log = (__builtin_ctzll(n) % 2) == 0;
    return (even_log && n >= 256 && n <= 4096) ? 4 : 3;
}

// The per-stage tables of one size, built from the prepared transform's own tables (so that every
// twiddle is exactly the value the table holds).
struct StageTables {
    std::vector<float> cos;
    std::vector<float> sin_forward;
    std::vector<float> sin_inverse;
    std::vector<std::uint32_t> swaps;
    std::vector<std::uint32_t> tiles;

    Plan plan(bool inverse) const;
};
StageTables make_stage_tables(std::span<const float> cos_table, std::span<const float> sin_table,
                              std::span<const std::uint32_t> bit_reverse);

// Runs the transform at the given level, or the highest lower one the size allows.
void run(Level level, const Plan& plan, float* re, float* im);

// The bit-reversal permutation, shared by every level.
void permute(const Plan& plan, float* re, float* im);

namespace scalar {
void run(const Plan& plan, float* re, float* im);
}
namespace sse2 {
void run(const Plan& plan, float* re, float* im);  // n >= 8
}
namespace avx2 {
void run(const Plan& plan, float* re, float* im);  // n >= 16
}

}  // namespace fft_core::prepared
