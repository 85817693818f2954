// The array powers and tangents against std::pow and std::tanh: within one unit in the last place
// over dense sweeps, exact on the special values, and the baseline and AVX2 kernels bit for bit
// alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "backend/vmath/vmath.hpp"

namespace kestova::backend::vmath {
namespace vmath_test {

// Distance in representable floats; both finite or both the same special.
std::int64_t ulps(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : 1 << 30;
    const auto key = [](float v) {
        const std::int32_t i = std::bit_cast<std::int32_t>(v);
        return i < 0 ? static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min()) - i
                     : static_cast<std::int64_t>(i);
    };
    const std::int64_t d = key(a) - key(b);
    return d < 0 ? -d : d;
}

// Every float in [lo, hi] stepped by `stride` representable values.
std::vector<float> sweep(float lo, float hi, std::int32_t stride) {
    std::vector<float> out;
    for (float v = lo; v <= hi;) {
        out.push_back(v);
        std::int32_t bits = std::bit_cast<std::int32_t>(v);
        bits = v >= 0.0f ? bits + stride : bits - stride;
        const float next = std::bit_cast<float>(bits);
        if (v < 0.0f && next >= 0.0f) {
            v = 0.0f;
        } else if (v < 0.0f && std::fabs(next) < std::numeric_limits<float>::min()) {
            v = 0.0f;
        } else {
            v = next;
        }
        if (v == 0.0f && out.back() == 0.0f) v = std::numeric_limits<float>::min();
    }
    return out;
}

struct Worst {
    std::int64_t ulps = 0;
    float at = 0.0f;
    std::size_t differing = 0;
};

template <class Scalar>
Worst compare(const std::vector<float>& in, const std::vector<float>& out, Scalar scalar) {
    Worst w;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::int64_t d = ulps(out[i], scalar(in[i]));
        if (d != 0) ++w.differing;
        if (d > w.ulps) w = {d, in[i], w.differing};
    }
    return w;
}

TEST(VectorMath, PowIsWithinOneUlpOfTheScalarFunction) {
    const float inf = std::numeric_limits<float>::infinity();
    for (const float y : {1.45f, 0.6896551f, 0.5f, 2.0f, 3.7f}) {
        const std::vector<float> in = sweep(1e-30f, 3e4f, 97);
        for (auto* kernel : {&detail::pow_sse2, &detail::pow_avx2, &detail::pow_avx512, &pow}) {
            if (kernel == &detail::pow_avx2 && !uses_avx2()) continue;
            if (kernel == &detail::pow_avx512 && !uses_avx512()) continue;
            std::vector<float> out(in.size());
            kernel(in.data(), y, out.data(), in.size());
            const Worst w = compare(in, out, [y](float v) { return std::pow(v, y); });
            EXPECT_LE(w.ulps, 1) << "y " << y << " at " << w.at;
            // Nearly always the same bits: a last-place difference only right at a rounding tie.
            EXPECT_LT(w.differing * 1000, in.size()) << "y " << y;
            // Against the double-precision power rounded once: off only where the exact value lies
            // within a hair of halfway between two floats, or exactly halfway (squares of floats
            // with few bits), where either neighbour is as near.
            std::size_t near_halfway = 0;
            std::int64_t worst = 0;
            for (std::size_t i = 0; i < in.size(); ++i) {
                const double d = std::pow(static_cast<double>(in[i]), static_cast<double>(y));
                const float f = static_cast<float>(d);
                const std::int64_t u = ulps(out[i], f);
                worst = std::max(worst, u);
                if (u == 0 || !std::isfinite(f)) continue;
                const float other = std::nextafter(f, d > static_cast<double>(f) ? inf : -inf);
                const double mid = 0.5 * (static_cast<double>(f) + static_cast<double>(other));
                if (d != mid && ulps(out[i], other) == 0) ++near_halfway;
            }
            EXPECT_LE(worst, 1) << "y " << y;
            EXPECT_LT(near_halfway * 100000, in.size()) << "y " << y;
        }
    }
}

// A group of floats holding a zero, a negative value or NaN takes the path with the special
// cases; its other lanes must come out exactly as when the group is all ordinary values.
TEST(VectorMath, PowGivesTheSameBitsBesideSpecialValues) {
    const std::vector<float> plain = sweep(1e-30f, 3e4f, 4099);
    const float specials[] = {-1.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 1e-40f};
    for (auto* kernel : {&detail::pow_sse2, &detail::pow_avx2, &pow}) {
        if (kernel == &detail::pow_avx2 && !uses_avx2()) continue;
        std::vector<float> want(plain.size());
        kernel(plain.data(), 1.45f, want.data(), plain.size());
        std::vector<float> mixed = plain, got(plain.size());
        for (std::size_t i = 5; i < mixed.size(); i += 7) mixed[i] = specials[i % 4];
        kernel(mixed.data(), 1.45f, got.data(), mixed.size());
        for (std::size_t i = 0; i < mixed.size(); ++i) {
            if (mixed[i] != plain[i]) {
                EXPECT_LE(ulps(got[i], std::pow(mixed[i], 1.45f)), 1) << "pow of " << mixed[i];
                continue;
            }
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i])) << "at " << plain[i];
        }
    }
}

TEST(VectorMath, KneeIsThePowersOneAfterTheOther) {
    // Both signs, zeros, NaN and huge values, not a multiple of eight long.
    std::vector<float> in = sweep(-3.0f, 3e30f, 3001);
    in.push_back(std::numeric_limits<float>::quiet_NaN());
    in.push_back(std::numeric_limits<float>::infinity());
    std::vector<float> want(in.size()), got(in.size() + 1);
    detail::pow_sse2(in.data(), 1.45f, want.data(), in.size());
    for (float& v : want) v = 1.0f + v;
    detail::pow_sse2(want.data(), 0.6896551f, want.data(), want.size());
    for (auto* kernel : {&detail::pow_knee_sse2, &detail::pow_knee_avx2, &pow_knee}) {
        if (kernel == &detail::pow_knee_avx2 && !uses_avx2()) continue;
        for (const std::size_t n : {in.size(), std::size_t{3}, std::size_t{64}, std::size_t{77}}) {
            std::fill(got.begin(), got.end(), -1.0f);
            kernel(in.data(), 1.45f, 0.6896551f, got.data(), n);
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
                    << "n " << n << " at " << in[i];
            }
            ASSERT_EQ(got[n], -1.0f) << "wrote past " << n;
        }
    }
}

// The correctly rounded tangent: glibc's own tanhf is up to two units off (about 0.03 % of the
// floats below 9), so ours is held to the double-precision function rounded once.
float tanh_rounded(float v) { return static_cast<float>(std::tanh(static_cast<double>(v))); }

TEST(VectorMath, TanhIsWithinOneUlpOfTheExactFunction) {
    // Both signs, from the smallest normal floats through the series' end at 1/8 to where tanh
    // has reached 1, and far beyond.
    std::vector<float> in = sweep(-30.0f, 30.0f, 1021);
    for (const float v : sweep(0.11f, 0.14f, 1)) in.push_back(v);
    for (auto* kernel : {&detail::tanh_sse2, &detail::tanh_avx2, &detail::tanh_avx512, &tanh}) {
        if (kernel == &detail::tanh_avx2 && !uses_avx2()) continue;
        if (kernel == &detail::tanh_avx512 && !uses_avx512()) continue;
        std::vector<float> out(in.size());
        kernel(in.data(), out.data(), in.size());
        const Worst w = compare(in, out, tanh_rounded);
        EXPECT_LE(w.ulps, 1) << "at " << w.at;
        EXPECT_LT(w.differing * 1000, in.size());
        // Beside the float function: one unit, two only where glibc's is two off the exact value.
        for (std::size_t i = 0; i < in.size(); ++i) {
            const std::int64_t from_glibc = ulps(out[i], std::tanh(in[i]));
            if (from_glibc > 1) {
                ASSERT_EQ(ulps(std::tanh(in[i]), tanh_rounded(in[i])), from_glibc) << in[i];
            }
        }
    }
}

TEST(VectorMath, SpecialValuesAndShortTails) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float denormal = std::numeric_limits<float>::denorm_min();
    const std::vector<float> in = {0.0f, -0.0f, inf, nan, -1.0f, 1.0f, denormal, -denormal, 3.0f, 1e-20f, -inf};
    std::vector<float> out(in.size());
    // n not a multiple of four: the tail takes the padded path.
    pow(in.data(), 1.45f, out.data(), in.size());
    for (std::size_t i = 0; i + 1 < in.size(); ++i) {
        EXPECT_LE(ulps(out[i], std::pow(in[i], 1.45f)), 1) << "pow of " << in[i];
        EXPECT_FALSE(std::signbit(out[i]) && !std::isnan(out[i])) << "pow of " << in[i];
    }
    EXPECT_TRUE(std::isnan(out.back()));

    const std::vector<float> tin = {0.0f, -0.0f, inf, -inf, nan, 1e-30f, -1e-30f, 0.125f, -0.125f, 9.5f, -9.5f};
    std::vector<float> tout(tin.size());
    tanh(tin.data(), tout.data(), tin.size());
    for (std::size_t i = 0; i < tin.size(); ++i) {
        EXPECT_EQ(ulps(tout[i], tanh_rounded(tin[i])), 0) << "tanh of " << tin[i];
        EXPECT_EQ(std::signbit(tout[i]), std::signbit(tin[i])) << "tanh of " << tin[i];
    }
}

TEST(VectorMath, EveryKernelSetGivesTheSameBits) {
    if (!uses_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
    struct Set {
        const char* name;
        void (*pow)(const float*, float, float*, std::size_t);
        void (*tanh)(const float*, float*, std::size_t);
    };
    std::vector<Set> sets{{"avx2", &detail::pow_avx2, &detail::tanh_avx2}};
    if (uses_avx512()) sets.push_back({"avx512", &detail::pow_avx512, &detail::tanh_avx512});
    // Not a multiple of eight long, so every set's padded tail is compared too.
    const std::vector<float> in = sweep(-40.0f, 4e4f, 1013);
    std::vector<float> want_pow(in.size()), want_tanh(in.size()), got(in.size());
    detail::pow_sse2(in.data(), 1.45f, want_pow.data(), in.size());
    detail::tanh_sse2(in.data(), want_tanh.data(), in.size());
    for (const Set& set : sets) {
        set.pow(in.data(), 1.45f, got.data(), in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want_pow[i]))
                << set.name << " pow at " << in[i];
        }
        set.tanh(in.data(), got.data(), in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want_tanh[i]))
                << set.name << " tanh at " << in[i];
        }
    }
}

}  // namespace vmath_test
}  // namespace kestova::backend::vmath
