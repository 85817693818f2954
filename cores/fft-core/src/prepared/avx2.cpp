// The AVX2 level (this file alone is compiled for AVX2; it runs only where the processor has
// it): eight butterflies at once, the first three stages in registers. No fused multiply-add,
// so the rounding is that of the other levels.
#include "prepared/passes.hpp"

#if defined(__AVX2__)
#include <immintrin.h>

namespace fft_core::prepared::avx2 {
namespace {

struct Avx {
    using T = __m256;
    static constexpr std::size_t kWidth = 8;
    static constexpr bool kRadix8 = true;
    static T load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, T v) { _mm256_storeu_ps(p, v); }
    static T add(T a, T b) { return _mm256_add_ps(a, b); }
    static T sub(T a, T b) { return _mm256_sub_ps(a, b); }
    static T mul(T a, T b) { return _mm256_mul_ps(a, b); }
};

constexpr int kEven = _MM_SHUFFLE(2, 0, 2, 0);
constexpr int kOdd = _MM_SHUFFLE(3, 1, 3, 1);
constexpr int kQwordOrder = _MM_SHUFFLE(3, 1, 2, 0);

__m256 natural(__m256 v) { return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), kQwordOrder)); }

// Twiddles of the stages spanning 1, 2 and 4 points, laid out for three_stages.
struct FirstStages {
    __m256 c1, s1, c2, s2, c3, s3;
    explicit FirstStages(const Plan& plan) {
        const float* c = plan.cos;
        const float* s = plan.sin;
        c1 = _mm256_set1_ps(c[0]);
        s1 = _mm256_set1_ps(s[0]);
        c2 = _mm256_setr_ps(c[1], c[1], c[2], c[2], c[1], c[1], c[2], c[2]);
        s2 = _mm256_setr_ps(s[1], s[1], s[2], s[2], s[1], s[1], s[2], s[2]);
        c3 = _mm256_setr_ps(c[3], c[3], c[4], c[4], c[5], c[5], c[6], c[6]);
        s3 = _mm256_setr_ps(s[3], s[3], s[4], s[4], s[5], s[5], s[6], s[6]);
    }
};

// The stages spanning 1, 2 and 4 points on two groups of 8 points, a and b (those stages never
// pair points of different groups). Lane contents are noted as point indices, b's as 8..15.
inline void three_stages(const FirstStages& k, __m256& ar, __m256& ai, __m256& br, __m256& bi) {
    __m256 tr, ti;
    // Stage 1: u = 0 2 8 10 4 6 12 14, v = 1 3 9 11 5 7 13 15.
    __m256 ur = _mm256_shuffle_ps(ar, br, kEven), ui = _mm256_shuffle_ps(ai, bi, kEven);
    rotate<Avx>(_mm256_shuffle_ps(ar, br, kOdd), _mm256_shuffle_ps(ai, bi, kOdd), k.c1, k.s1, tr, ti);
    const __m256 er = _mm256_add_ps(ur, tr), ei = _mm256_add_ps(ui, ti);
    const __m256 orr = _mm256_sub_ps(ur, tr), oi = _mm256_sub_ps(ui, ti);
    // Stage 2: u = 0 8 1 9 4 12 5 13, v = 2 10 3 11 6 14 7 15.
    ur = _mm256_shuffle_ps(er, orr, kEven);
    ui = _mm256_shuffle_ps(ei, oi, kEven);
    rotate<Avx>(_mm256_shuffle_ps(er, orr, kOdd), _mm256_shuffle_ps(ei, oi, kOdd), k.c2, k.s2, tr, ti);
    const __m256 fr = _mm256_add_ps(ur, tr), fi = _mm256_add_ps(ui, ti);
    const __m256 gr = _mm256_sub_ps(ur, tr), gi = _mm256_sub_ps(ui, ti);
    // Stage 3: u = 0 8 1 9 2 10 3 11, v = 4 12 5 13 6 14 7 15.
    ur = _mm256_permute2f128_ps(fr, gr, 0x20);
    ui = _mm256_permute2f128_ps(fi, gi, 0x20);
    rotate<Avx>(_mm256_permute2f128_ps(fr, gr, 0x31), _mm256_permute2f128_ps(fi, gi, 0x31), k.c3, k.s3, tr, ti);
    const __m256 hr = _mm256_add_ps(ur, tr), hi = _mm256_add_ps(ui, ti);
    const __m256 kr = _mm256_sub_ps(ur, tr), ki = _mm256_sub_ps(ui, ti);
    // Back to natural order: even lanes of (h, k) are points 0 1 4 5 2 3 6 7, odd lanes 8..15 alike.
    ar = natural(_mm256_shuffle_ps(hr, kr, kEven));
    ai = natural(_mm256_shuffle_ps(hi, ki, kEven));
    br = natural(_mm256_shuffle_ps(hr, kr, kOdd));
    bi = natural(_mm256_shuffle_ps(hi, ki, kOdd));
}

// The first three stages on each group of 16 points, after the permutation.
void first_three_stages(const Plan& plan, float* re, float* im) {
    const FirstStages k(plan);
    for (std::size_t g = 0; g < plan.n; g += 16) {
        __m256 ar = _mm256_loadu_ps(re + g), br = _mm256_loadu_ps(re + g + 8);
        __m256 ai = _mm256_loadu_ps(im + g), bi = _mm256_loadu_ps(im + g + 8);
        three_stages(k, ar, ai, br, bi);
        _mm256_storeu_ps(re + g, ar);
        _mm256_storeu_ps(im + g, ai);
        _mm256_storeu_ps(re + g + 8, br);
        _mm256_storeu_ps(im + g + 8, bi);
    }
}

// r[k][j] = r[j][k].
inline void transpose8(__m256 r[8]) {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

constexpr std::size_t kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// One tile's 8 rows (row a at a * stride), loaded in bit-reversed row order and transposed:
// afterwards t[c] holds what the destination tile's row rev c receives.
struct Tile {
    __m256 r[8], i[8];
};

inline void load_tile(const float* re, const float* im, std::size_t stride, std::size_t col, Tile& t) {
    for (std::size_t y = 0; y < 8; ++y) {
        t.r[y] = _mm256_loadu_ps(re + kRev3[y] * stride + col);
        t.i[y] = _mm256_loadu_ps(im + kRev3[y] * stride + col);
    }
    transpose8(t.r);
    transpose8(t.i);
}

// Destination row x is t[rev x]; each row is a group of 8 points, so the first three stages
// run on them before they are stored.
inline void store_tile(float* re, float* im, std::size_t stride, std::size_t col, Tile& t, const FirstStages& k) {
    for (std::size_t x = 0; x < 8; x += 2) {
        __m256 ar = t.r[kRev3[x]], ai = t.i[kRev3[x]];
        __m256 br = t.r[kRev3[x + 1]], bi = t.i[kRev3[x + 1]];
        three_stages(k, ar, ai, br, bi);
        _mm256_storeu_ps(re + x * stride + col, ar);
        _mm256_storeu_ps(im + x * stride + col, ai);
        _mm256_storeu_ps(re + (x + 1) * stride + col, br);
        _mm256_storeu_ps(im + (x + 1) * stride + col, bi);
    }
}

// Bit reversal and the first three stages in one pass over the tiles.
void permute_and_first_three_stages(const Plan& plan, float* re, float* im) {
    const FirstStages k(plan);
    const std::size_t stride = plan.n / 8;
    Tile a, b;
    for (std::size_t p = 0; p < plan.tile_count; ++p) {
        const std::size_t ca = std::size_t{plan.tiles[2 * p]} * 8;
        const std::size_t cb = std::size_t{plan.tiles[2 * p + 1]} * 8;
        load_tile(re, im, stride, ca, a);
        if (ca == cb) {
            store_tile(re, im, stride, ca, a, k);
            continue;
        }
        load_tile(re, im, stride, cb, b);
        store_tile(re, im, stride, cb, a, k);
        store_tile(re, im, stride, ca, b, k);
    }
}

constexpr std::size_t kRev4[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// A 16 x 16 tile: row k is (lo[k], hi[k]), 16 points.
struct Tile16 {
    __m256 lo[16], hi[16];
};

// r[k] = column k of the 8 x 8 block whose rows are r[0..7] (in place).
inline void transpose_block(__m256* r) { transpose8(r); }

// Rows loaded in bit-reversed order and transposed: afterwards row c holds what the
// destination tile's row rev c receives.
inline void load_tile16(const float* src, std::size_t stride, std::size_t col, Tile16& t) {
    __m256 q[4][8];  // blocks: [rows 0-7 lo, rows 0-7 hi, rows 8-15 lo, rows 8-15 hi]
    for (std::size_t y = 0; y < 8; ++y) {
        const float* r0 = src + kRev4[y] * stride + col;
        const float* r1 = src + kRev4[y + 8] * stride + col;
        q[0][y] = _mm256_loadu_ps(r0);
        q[1][y] = _mm256_loadu_ps(r0 + 8);
        q[2][y] = _mm256_loadu_ps(r1);
        q[3][y] = _mm256_loadu_ps(r1 + 8);
    }
    for (auto& b : q) transpose_block(b);
    // Transposed row c < 8: (block 0 row c, block 2 row c); row c >= 8: (block 1, block 3).
    for (std::size_t c = 0; c < 8; ++c) {
        t.lo[c] = q[0][c];
        t.hi[c] = q[2][c];
        t.lo[c + 8] = q[1][c];
        t.hi[c + 8] = q[3][c];
    }
}

inline void store_tile16(float* re, float* im, std::size_t stride, std::size_t col, const Tile16& tr, const Tile16& ti,
                         const FirstStages& k, __m256 c4, __m256 s4) {
    for (std::size_t x = 0; x < 16; ++x) {
        __m256 ar = tr.lo[kRev4[x]], ai = ti.lo[kRev4[x]];
        __m256 br = tr.hi[kRev4[x]], bi = ti.hi[kRev4[x]];
        three_stages(k, ar, ai, br, bi);
        // Stage 4: point j of the group meets point j + 8.
        __m256 t_r, t_i;
        rotate<Avx>(br, bi, c4, s4, t_r, t_i);
        float* r = re + x * stride + col;
        float* i = im + x * stride + col;
        _mm256_storeu_ps(r, _mm256_add_ps(ar, t_r));
        _mm256_storeu_ps(i, _mm256_add_ps(ai, t_i));
        _mm256_storeu_ps(r + 8, _mm256_sub_ps(ar, t_r));
        _mm256_storeu_ps(i + 8, _mm256_sub_ps(ai, t_i));
    }
}

// Bit reversal and the first four stages in one pass over 16 x 16 tiles.
void permute_and_first_four_stages(const Plan& plan, float* re, float* im) {
    const FirstStages k(plan);
    const __m256 c4 = _mm256_loadu_ps(plan.cos + 7), s4 = _mm256_loadu_ps(plan.sin + 7);
    const std::size_t stride = plan.n / 16;
    Tile16 ar, ai, br, bi;
    for (std::size_t p = 0; p < plan.tile_count; ++p) {
        const std::size_t ca = std::size_t{plan.tiles[2 * p]} * 16;
        const std::size_t cb = std::size_t{plan.tiles[2 * p + 1]} * 16;
        load_tile16(re, stride, ca, ar);
        load_tile16(im, stride, ca, ai);
        if (ca == cb) {
            store_tile16(re, im, stride, ca, ar, ai, k, c4, s4);
            continue;
        }
        load_tile16(re, stride, cb, br);
        load_tile16(im, stride, cb, bi);
        store_tile16(re, im, stride, cb, ar, ai, k, c4, s4);
        store_tile16(re, im, stride, ca, br, bi, k, c4, s4);
    }
}

}  // namespace

void run(const Plan& plan, float* re, float* im) {
    if (plan.tile_bits == 4) {
        permute_and_first_four_stages(plan, re, im);
        return run_stages<Avx>(plan, re, im, 16);
    }
    if (plan.tile_bits == 3) {
        permute_and_first_three_stages(plan, re, im);
    } else {
        permute(plan, re, im);
        first_three_stages(plan, re, im);
    }
    run_stages<Avx>(plan, re, im, 8);
}

}  // namespace fft_core::prepared::avx2

#else

namespace fft_core::prepared::avx2 {
void run(const Plan& plan, float* re, float* im) { sse2::run(plan, re, im); }
}  // namespace fft_core::prepared::avx2

#endif
