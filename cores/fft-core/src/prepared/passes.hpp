// Radix-2 and two-stage passes over memory, written once for any vector type V:
//   V::T, V::kWidth, V::load(const float*), V::store(float*, T), V::add, V::sub, V::mul, and
//   V::kRadix8: whether its passes take three stages at a time.
// Included only by the kernel files, each compiled for its own instruction set.
#pragma once

#include <cstddef>

#include "prepared/kernels.hpp"

namespace fft_core::prepared {

// t = v * w for the twiddle w = (c, s): tr = vr c + vi s, ti = vi c - vr s. The inverse's
// tables carry -s, which gives the inverse's rotation with exactly the same rounding.
template <class V>
inline void rotate(typename V::T vr, typename V::T vi, typename V::T c, typename V::T s, typename V::T& tr,
                   typename V::T& ti) {
    tr = V::add(V::mul(vr, c), V::mul(vi, s));
    ti = V::sub(V::mul(vi, c), V::mul(vr, s));
}

// One stage: butterflies spanning half points. half must be a multiple of V::kWidth.
template <class V>
void radix2_pass(float* re, float* im, std::size_t n, std::size_t half, const float* c, const float* s) {
    using T = typename V::T;
    for (std::size_t b = 0; b < n; b += 2 * half) {
        float* r0 = re + b;
        float* i0 = im + b;
        float* r1 = r0 + half;
        float* i1 = i0 + half;
        for (std::size_t j = 0; j < half; j += V::kWidth) {
            const T ur = V::load(r0 + j), ui = V::load(i0 + j);
            T tr, ti;
            rotate<V>(V::load(r1 + j), V::load(i1 + j), V::load(c + j), V::load(s + j), tr, ti);
            V::store(r0 + j, V::add(ur, tr));
            V::store(i0 + j, V::add(ui, ti));
            V::store(r1 + j, V::sub(ur, tr));
            V::store(i1 + j, V::sub(ui, ti));
        }
    }
}

// Two stages at once: the stage spanning half points and the next one (2 half), over blocks of
// 4 half points held in registers. The butterflies and their order per point are those of two
// radix2_pass calls.
template <class V>
void radix4_pass(float* re, float* im, std::size_t n, std::size_t half, const float* c1, const float* s1,
                 const float* c2, const float* s2) {
    using T = typename V::T;
    for (std::size_t b = 0; b < n; b += 4 * half) {
        float* r = re + b;
        float* i = im + b;
        for (std::size_t j = 0; j < half; j += V::kWidth) {
            T a0r = V::load(r + j), a0i = V::load(i + j);
            T a1r = V::load(r + j + half), a1i = V::load(i + j + half);
            T a2r = V::load(r + j + 2 * half), a2i = V::load(i + j + 2 * half);
            T a3r = V::load(r + j + 3 * half), a3i = V::load(i + j + 3 * half);
            T tr, ti;
            const T w1c = V::load(c1 + j), w1s = V::load(s1 + j);
            rotate<V>(a1r, a1i, w1c, w1s, tr, ti);
            a1r = V::sub(a0r, tr);
            a1i = V::sub(a0i, ti);
            a0r = V::add(a0r, tr);
            a0i = V::add(a0i, ti);
            rotate<V>(a3r, a3i, w1c, w1s, tr, ti);
            a3r = V::sub(a2r, tr);
            a3i = V::sub(a2i, ti);
            a2r = V::add(a2r, tr);
            a2i = V::add(a2i, ti);

            rotate<V>(a2r, a2i, V::load(c2 + j), V::load(s2 + j), tr, ti);
            V::store(r + j + 2 * half, V::sub(a0r, tr));
            V::store(i + j + 2 * half, V::sub(a0i, ti));
            V::store(r + j, V::add(a0r, tr));
            V::store(i + j, V::add(a0i, ti));
            rotate<V>(a3r, a3i, V::load(c2 + j + half), V::load(s2 + j + half), tr, ti);
            V::store(r + j + 3 * half, V::sub(a1r, tr));
            V::store(i + j + 3 * half, V::sub(a1i, ti));
            V::store(r + j + half, V::add(a1r, tr));
            V::store(i + j + half, V::add(a1i, ti));
        }
    }
}

// Points per cache block: re and im of a block (32 KiB) about fill a first-level data cache,
// which measured best here.
inline constexpr std::size_t kCacheBlock = 4096;

// The butterfly of one stage on a pair held in registers: (u, v) becomes (u + t, u - t), t = v w.
template <class V>
inline void butterfly(typename V::T& ur, typename V::T& ui, typename V::T& vr, typename V::T& vi, typename V::T c,
                      typename V::T s) {
    typename V::T tr, ti;
    rotate<V>(vr, vi, c, s, tr, ti);
    vr = V::sub(ur, tr);
    vi = V::sub(ui, ti);
    ur = V::add(ur, tr);
    ui = V::add(ui, ti);
}

// Three stages at once (half, 2 half, 4 half) over blocks of 8 half points held in registers,
// for vector types with registers enough for the eight points and their twiddles. The
// butterflies and their order per point are those of three radix2_pass calls.
template <class V>
void radix8_pass(float* re, float* im, std::size_t n, std::size_t half, const float* c1, const float* s1,
                 const float* c2, const float* s2, const float* c3, const float* s3) {
    using T = typename V::T;
    for (std::size_t b = 0; b < n; b += 8 * half) {
        float* r = re + b;
        float* i = im + b;
        for (std::size_t j = 0; j < half; j += V::kWidth) {
            T ar[8], ai[8];
            for (std::size_t m = 0; m < 8; ++m) {
                ar[m] = V::load(r + j + m * half);
                ai[m] = V::load(i + j + m * half);
            }
            const T w1c = V::load(c1 + j), w1s = V::load(s1 + j);
            for (std::size_t m = 0; m < 8; m += 2) butterfly<V>(ar[m], ai[m], ar[m + 1], ai[m + 1], w1c, w1s);
            for (std::size_t q = 0; q < 2; ++q) {
                const T w2c = V::load(c2 + j + q * half), w2s = V::load(s2 + j + q * half);
                butterfly<V>(ar[q], ai[q], ar[q + 2], ai[q + 2], w2c, w2s);
                butterfly<V>(ar[q + 4], ai[q + 4], ar[q + 6], ai[q + 6], w2c, w2s);
            }
            for (std::size_t q = 0; q < 4; ++q) {
                butterfly<V>(ar[q], ai[q], ar[q + 4], ai[q + 4], V::load(c3 + j + q * half),
                             V::load(s3 + j + q * half));
            }
            for (std::size_t m = 0; m < 8; ++m) {
                V::store(r + j + m * half, ar[m]);
                V::store(i + j + m * half, ai[m]);
            }
        }
    }
}

// The stages from first_half up to (not including) end_half on len points from re and im:
// one single stage first when their number is odd, then pairs of stages. The tables are those
// of the whole transform, so running a stage on an aligned part of the points is exactly that
// part of the full stage.
template <class V>
void run_stages(const Plan& plan, float* re, float* im, std::size_t len, std::size_t first_half, std::size_t end_half) {
    std::size_t half = first_half;
    std::size_t stages = 0;
    for (std::size_t h = half; h < end_half; h <<= 1) ++stages;
    const float* c = plan.cos - 1;  // c + half: the table of the stage spanning half points
    const float* s = plan.sin - 1;
    // Threes of stages, one or two left over going first, but only within a cache block: over
    // more points, the eight rows of a three-stage pass lie far enough apart to fight over the
    // same cache sets.
    if (V::kRadix8 && len <= kCacheBlock) {
        if (stages % 3 == 1) {
            radix2_pass<V>(re, im, len, half, c + half, s + half);
            half <<= 1;
        } else if (stages % 3 == 2) {
            radix4_pass<V>(re, im, len, half, c + half, s + half, c + 2 * half, s + 2 * half);
            half <<= 2;
        }
        for (; half < end_half; half <<= 3) {
            radix8_pass<V>(re, im, len, half, c + half, s + half, c + 2 * half, s + 2 * half, c + 4 * half,
                           s + 4 * half);
        }
        return;
    }
    if (stages % 2 == 1) {
        radix2_pass<V>(re, im, len, half, c + half, s + half);
        half <<= 1;
    }
    for (; half < end_half; half <<= 2) {
        radix4_pass<V>(re, im, len, half, c + half, s + half, c + 2 * half, s + 2 * half);
    }
}

// Every stage from first_half on: the stages that stay within a cache block run block by block,
// the rest over all points.
template <class V>
void run_stages(const Plan& plan, float* re, float* im, std::size_t first_half) {
    const std::size_t n = plan.n;
    if (n <= kCacheBlock) return run_stages<V>(plan, re, im, n, first_half, n);
    for (std::size_t o = 0; o < n; o += kCacheBlock) {
        run_stages<V>(plan, re + o, im + o, kCacheBlock, first_half, kCacheBlock);
    }
    run_stages<V>(plan, re, im, n, kCacheBlock, n);
}

}  // namespace fft_core::prepared
