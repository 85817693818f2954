// Radix-2 and two-stage passes over memory, written once for any vector type V:
//   V::T, V::kWidth, V::load(const float*), V::store(float*, T), V::add, V::sub, V::mul.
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
    if (stages % 2 == 1) {
        radix2_pass<V>(re, im, len, half, c + half, s + half);
        half <<= 1;
    }
    for (; half < end_half; half <<= 2) {
        radix4_pass<V>(re, im, len, half, c + half, s + half, c + 2 * half, s + 2 * half);
    }
}

// Points per cache block: re and im of a block stay in the first-level data cache.
inline constexpr std::size_t kCacheBlock = 2048;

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
