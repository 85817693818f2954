/*
 * Builds the tables of the prepared transform and picks the kernel that runs it. The constructor
 * computes twiddles and the bit reversal, rearranges them into stage, swap and tile lists, and
 * stores the processor's level. Each process() call then checks the lengths, wraps those tables in
 * a Plan of plain pointers and hands it to the dispatcher. Tables are only read after
 * construction; the caller's buffers are what changes.
 */
#include <bit>
#include <cmath>
#include <stdexcept>

#include "fft_core/fft.hpp"
#include "prepared/kernels.hpp"

namespace fft_core {
namespace prepared {

Level detect_level() {
#if defined(__x86_64__) || defined(__i386__)
    static const Level level = [] {
        __builtin_cpu_init();
        if (!__builtin_cpu_supports("sse2")) return Level::Scalar;
        // libgcc reports AVX2 only when the operating system saves the YMM state too.
        return __builtin_cpu_supports("avx2") ? Level::Avx2 : Level::Sse2;
    }();
    return level;
#else
    return Level::Scalar;
#endif
}

// The stage tables hold n - 1 values, so n is recovered as cos.size() + 1. The plan owns nothing
// and is valid only while these vectors live unresized.
Plan StageTables::plan(bool inverse) const {
    return Plan{cos.size() + 1,
                cos.data(),
                inverse ? sin_inverse.data() : sin_forward.data(),
                swaps.data(),
                swaps.size() / 2,
                tiles.data(),
                tiles.size() / 2,
                tile_bits_for(cos.size() + 1)};
}

// Needs n = bit_reverse.size() to be a power of two >= 2, with n / 2 entries in each twiddle
// table.
StageTables make_stage_tables(std::span<const float> cos_table, std::span<const float> sin_table,
                              std::span<const std::uint32_t> bit_reverse) {
    const std::size_t n = bit_reverse.size();
    StageTables t;
    t.cos.resize(n - 1);
    t.sin_forward.resize(n - 1);
    t.sin_inverse.resize(n - 1);
    for (std::size_t half = 1; half < n; half <<= 1) {
        // A shorter stage uses every step-th entry of the full table. For n = 8, half 1 takes
        // entry 0, half 2 takes entries 0 and 2, and half 4 takes 0 to 3, at offsets 0, 1 and 3: 7
        // values in all.
        const std::size_t step = n / (2 * half);
        for (std::size_t j = 0; j < half; ++j) {
            t.cos[half - 1 + j] = cos_table[j * step];
            t.sin_forward[half - 1 + j] = sin_table[j * step];
            t.sin_inverse[half - 1 + j] = -sin_table[j * step];
        }
    }
    // Counted first so that each list is allocated once (building a convolver on the UI thread
    // must not free anything on the way).
    std::size_t swaps = 0, tiles = 0;
    for (std::size_t i = 0; i < n; ++i) swaps += i < bit_reverse[i] ? 1 : 0;
    const unsigned tb = tile_bits_for(n);
    const std::size_t tile_rows = tb == 0 ? 0 : n >> (2 * tb);
    // Index b << tb has zero top and bottom fields, so its reversal holds only rev b in the
    // middle. For n = 1024 (tb = 4, 4 tile rows), b = 1 is index 16, which reverses to 32, giving
    // 2. The pairs are (0, 0), (1, 2) and (3, 3).
    for (std::size_t b = 0; b < tile_rows; ++b) tiles += b <= (bit_reverse[b << tb] >> tb) ? 1 : 0;
    t.swaps.reserve(2 * swaps);
    t.tiles.reserve(2 * tiles);
    for (std::size_t i = 0; i < n; ++i) {
        // Strict here, since a point that maps to itself stays put and each swap must happen once.
        if (i < bit_reverse[i]) {
            t.swaps.push_back(static_cast<std::uint32_t>(i));
            t.swaps.push_back(bit_reverse[i]);
        }
    }
    for (std::size_t b = 0; b < tile_rows; ++b) {
        const std::uint32_t rb = bit_reverse[b << tb] >> tb;
        // Equality is kept, unlike for swaps: a tile paired with itself must still be transposed
        // in place.
        if (b <= rb) {
            t.tiles.push_back(static_cast<std::uint32_t>(b));
            t.tiles.push_back(rb);
        }
    }
    return t;
}

void run(Level level, const Plan& plan, float* re, float* im) {
    // Small sizes fall through to a lower level: at Avx2, 8 points run in sse2 and 4 points in
    // scalar.
    if (level == Level::Avx2 && plan.n >= 16) return avx2::run(plan, re, im);
    if (level != Level::Scalar && plan.n >= 8) return sse2::run(plan, re, im);
    scalar::run(plan, re, im);
}

}  // namespace prepared

namespace {

constexpr float kFullTurn = 6.2831855f;

}  // namespace

PreparedFft::PreparedFft(std::size_t size) : size_(size) {
    // The upper bound keeps every point index within the 32-bit entries of the tables.
    if (size < 2 || !std::has_single_bit(size) || size > (std::size_t{1} << 31)) {
        throw std::invalid_argument(kBadSizeMessage);
    }
    const std::size_t half = size / 2;
    cos_table_.resize(half);
    sin_table_.resize(half);
    const float n = static_cast<float>(size);
    for (std::size_t k = 0; k < half; ++k) {
        // Multiply first, then divide, all in single precision: the tables must match the
        // recursive transform's twiddles exactly.
        const float angle = static_cast<float>(k) * kFullTurn / n;
        cos_table_[k] = std::cos(angle);
        sin_table_[k] = std::sin(angle);
    }
    const unsigned bits = static_cast<unsigned>(std::countr_zero(size));
    bit_reverse_.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
        std::uint32_t v = static_cast<std::uint32_t>(i);
        std::uint32_t r = 0;
        for (int b = 0; b < 32; ++b) {
            r = (r << 1) | (v & 1u);
            v >>= 1;
        }
        // The loop reverses all 32 bits, leaving the result at the top. For size 8, i = 3 (011)
        // ends as 110 in the top three bits, and shifting by 29 gives 6. As size is at least 2,
        // the shift never reaches 32.
        bit_reverse_[i] = r >> (32 - bits);
    }
    prepared::StageTables stages = prepared::make_stage_tables(cos_table_, sin_table_, bit_reverse_);
    stage_cos_ = std::move(stages.cos);
    stage_sin_forward_ = std::move(stages.sin_forward);
    stage_sin_inverse_ = std::move(stages.sin_inverse);
    swaps_ = std::move(stages.swaps);
    tiles_ = std::move(stages.tiles);
    level_ = static_cast<std::uint8_t>(prepared::detect_level());
}

void PreparedFft::process(std::span<float> re, std::span<float> im, bool inverse) const {
    // The kernels get bare pointers and take the length from the plan, so a mismatch has to be
    // caught here.
    if (re.size() != size_ || im.size() != size_) {
        throw std::invalid_argument("FFT buffers must hold exactly the prepared size");
    }
    // Rebuilt on each call from the current vectors, so no stored pointer can go stale when the
    // object is copied or moved.
    const prepared::Plan plan{size_,
                              stage_cos_.data(),
                              inverse ? stage_sin_inverse_.data() : stage_sin_forward_.data(),
                              swaps_.data(),
                              swaps_.size() / 2,
                              tiles_.data(),
                              tiles_.size() / 2,
                              prepared::tile_bits_for(size_)};
    prepared::run(static_cast<prepared::Level>(level_), plan, re.data(), im.data());
}

}  // namespace fft_core
