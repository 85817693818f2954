// The array sine, cosine, tangent and exponentials against the long double functions: always one of the
// two floats around the exact value, nearly always the nearer one, over dense sweeps of their
// domains and the floats nearest the multiples of pi/2, with every kernel set bit for bit alike.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "backend/vmath/trig.hpp"
#include "backend/vmath/vmath.hpp"

namespace kestova::backend::vmath {
namespace {

using Kernel = void (*)(const float*, float*, std::size_t);

struct Function {
    const char* name;
    Kernel kernels[4];  // baseline, AVX2, AVX-512, dispatched
    long double (*exact)(long double);
};

const Function kSin{"sin", {&detail::sin_sse2, &detail::sin_avx2, &detail::sin_avx512, &sin}, &sinl};
const Function kTan{"tan", {&detail::tan_sse2, &detail::tan_avx2, &detail::tan_avx512, &tan}, &tanl};
const Function kExp{"exp", {&detail::exp_sse2, &detail::exp_avx2, &detail::exp_avx512, &exp}, &expl};
const Function kCos{"cos", {&detail::cos_sse2, &detail::cos_avx2, &detail::cos_avx512, &cos}, &cosl};
const Function kExp10{"exp10",
                      {&detail::exp10_sse2, &detail::exp10_avx2, &detail::exp10_avx512, &exp10},
                      [](long double x) { return powl(10.0L, x); }};
const Function kLog10{"log10", {&detail::log10_sse2, &detail::log10_avx2, &detail::log10_avx512, &log10}, &log10l};

bool runs(std::size_t set) { return set == 1 ? uses_avx2() : set == 2 ? uses_avx512() : true; }

// The positive floats from lo to hi, `stride` representable values apart, and their negatives.
std::vector<float> sweep(float lo, float hi, std::uint32_t stride) {
    std::vector<float> out;
    for (std::uint32_t b = std::bit_cast<std::uint32_t>(lo); b <= std::bit_cast<std::uint32_t>(hi); b += stride) {
        out.push_back(std::bit_cast<float>(b));
        out.push_back(-std::bit_cast<float>(b));
    }
    return out;
}

// The floats within a few places of each multiple of pi/2 up to the limit, where the reduced
// argument is smallest and sin or cos of it nearly vanishes.
std::vector<float> near_quadrants() {
    std::vector<float> out;
    const long double half_pi = 1.57079632679489661923132169163975144L;
    for (int k = 1; static_cast<float>(k * half_pi) <= kTrigLimit; ++k) {
        const std::uint32_t b = std::bit_cast<std::uint32_t>(static_cast<float>(k * half_pi));
        for (std::uint32_t d = b - 4; d <= b + 4; ++d) {
            if (std::bit_cast<float>(d) > kTrigLimit) continue;
            out.push_back(std::bit_cast<float>(d));
            out.push_back(-std::bit_cast<float>(d));
        }
    }
    return out;
}

struct Tally {
    std::size_t values = 0;
    std::size_t unfaithful = 0;  // neither float around the exact value
    std::size_t not_nearest = 0;
    float first_unfaithful = 0.0f;
};

// Each result against the exact value: the nearest float to it or the next one towards it.
Tally check(const Function& f, const std::vector<float>& in, const std::vector<float>& out) {
    Tally t;
    t.values = in.size();
    for (std::size_t i = 0; i < in.size(); ++i) {
        const long double e = f.exact(static_cast<long double>(in[i]));
        const float nearest = static_cast<float>(e);
        if (std::bit_cast<std::uint32_t>(out[i]) == std::bit_cast<std::uint32_t>(nearest)) continue;
        const float inf = std::numeric_limits<float>::infinity();
        if (out[i] == std::nextafter(nearest, static_cast<long double>(nearest) < e ? inf : -inf)) {
            ++t.not_nearest;
        } else {
            if (t.unfaithful == 0) t.first_unfaithful = in[i];
            ++t.unfaithful;
        }
    }
    return t;
}

// The baseline kernels against the exact function, and every other kernel set the processor runs
// bit for bit against the baseline on the same values.
void expect_accurate(const Function& f, const std::vector<float>& in) {
    std::vector<float> want(in.size());
    f.kernels[0](in.data(), want.data(), in.size());
    const Tally t = check(f, in, want);
    EXPECT_EQ(t.unfaithful, 0u) << f.name << ", first at " << t.first_unfaithful;
    // Off the nearest float only where the exact value lies within a hair of halfway.
    EXPECT_LT(t.not_nearest * 100000, t.values) << f.name;
    std::printf("%s: %zu values, %zu not the nearest float\n", f.name, t.values, t.not_nearest);
    for (std::size_t set = 1; set < 4; ++set) {
        if (!runs(set)) continue;
        std::vector<float> got(in.size());
        f.kernels[set](in.data(), got.data(), in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
                << f.name << " kernel set " << set << " at " << in[i];
        }
    }
}

TEST(VectorTrig, SinCosAndTanAreFaithfulAndNearlyAlwaysCorrectlyRounded) {
    // Every 211th float of the whole domain, every 31st of the oscillators' cycle from 1 to 8 (the
    // floats below 1 are already dense in the sweep), and the floats beside each multiple of pi/2.
    for (const Function* f : {&kSin, &kCos, &kTan}) {
        std::vector<float> in = sweep(std::numeric_limits<float>::denorm_min(), kTrigLimit, 211);
        const std::vector<float> cycle = sweep(1.0f, 8.0f, 31);
        in.insert(in.end(), cycle.begin(), cycle.end());
        const std::vector<float> edges = near_quadrants();
        in.insert(in.end(), edges.begin(), edges.end());
        in.push_back(kTrigLimit);
        in.push_back(-kTrigLimit);
        expect_accurate(*f, in);
    }
}

TEST(VectorTrig, ExpIsFaithfulAndNearlyAlwaysCorrectlyRounded) {
    // Every 151st float up to where e^x overflows and past where it underflows (subnormal results
    // included), and every 13th over the phaser's sweep (e^0.4 .. e^2.8).
    std::vector<float> in = sweep(std::numeric_limits<float>::denorm_min(), 104.0f, 151);
    const std::vector<float> sweep_range = sweep(0.4f, 2.8f, 13);
    in.insert(in.end(), sweep_range.begin(), sweep_range.end());
    for (const float edge : {88.72283f, 88.722839f, 88.7228394f, -87.33654f, -103.27893f, -103.972076f, -104.0f})
        in.push_back(edge);
    expect_accurate(kExp, in);
}

TEST(VectorTrig, Exp10IsFaithfulAndNearlyAlwaysCorrectlyRounded) {
    // Every 151st float up to where 10^x overflows and past where it underflows, every 61st over a
    // compressor's gains in dB / 20 (-2.5 .. 0), and the whole powers of ten, which are exact up
    // to 10^10.
    std::vector<float> in = sweep(std::numeric_limits<float>::denorm_min(), 46.0f, 151);
    const std::vector<float> gains = sweep(1e-6f, 2.5f, 61);
    in.insert(in.end(), gains.begin(), gains.end());
    for (int k = -45; k <= 38; ++k) in.push_back(static_cast<float>(k));
    for (const float edge : {38.5318f, 38.53184f, 38.531841f, -37.929779f, -44.85346f, -45.1545f, -45.2f})
        in.push_back(edge);
    expect_accurate(kExp10, in);
}

TEST(VectorTrig, Log10IsFaithfulAndNearlyAlwaysCorrectlyRounded) {
    // Every 1021st positive float, every 37th over a compressor's detector levels (1e-6 .. 2),
    // every float within a hundredth of 1 (where log2's sum cancels most), and the exact powers
    // of ten.
    std::vector<float> in;
    const auto add_positive = [&in](const std::vector<float>& v) {
        for (const float x : v)
            if (x > 0.0f) in.push_back(x);
    };
    add_positive(sweep(std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(), 1021));
    add_positive(sweep(1e-6f, 2.0f, 37));
    add_positive(sweep(0.99f, 1.01f, 1));
    float p = 1.0f;
    for (int k = 0; k <= 10; ++k, p *= 10.0f) in.push_back(p);
    expect_accurate(kLog10, in);
}

TEST(VectorTrig, SpecialValuesAndShortTails) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const Function* f;
        float x;
        float want;
    };
    const Case cases[] = {
        {&kSin, 0.0f, 0.0f},   {&kSin, -0.0f, -0.0f},  {&kSin, inf, nan},       {&kSin, -inf, nan},
        {&kSin, nan, nan},     {&kTan, 0.0f, 0.0f},    {&kTan, -0.0f, -0.0f},   {&kTan, inf, nan},
        {&kTan, nan, nan},     {&kExp, 0.0f, 1.0f},    {&kExp, -0.0f, 1.0f},    {&kExp, inf, inf},
        {&kExp, -inf, 0.0f},   {&kExp, 1e30f, inf},    {&kExp, -1e30f, 0.0f},   {&kExp, nan, nan},
        {&kCos, 0.0f, 1.0f},   {&kCos, -0.0f, 1.0f},   {&kCos, inf, nan},       {&kCos, nan, nan},
        {&kExp10, 0.0f, 1.0f}, {&kExp10, 1.0f, 10.0f}, {&kExp10, 2.0f, 100.0f}, {&kExp10, inf, inf},
        {&kExp10, -inf, 0.0f}, {&kExp10, 1e30f, inf},  {&kExp10, -1e30f, 0.0f}, {&kExp10, nan, nan},
        {&kLog10, 1.0f, 0.0f}, {&kLog10, 10.0f, 1.0f}, {&kLog10, 0.0f, -inf},   {&kLog10, -0.0f, -inf},
        {&kLog10, inf, inf},   {&kLog10, -1.0f, nan},  {&kLog10, -inf, nan},    {&kLog10, nan, nan},
    };
    for (const Case& c : cases) {
        for (std::size_t set = 0; set < 4; ++set) {
            if (!runs(set)) continue;
            // Every length up to two registers' worth, the value last, in place, with a guard after.
            for (std::size_t n = 1; n <= 17; ++n) {
                std::vector<float> buf(n + 1, 0.5f);
                buf[n - 1] = c.x;
                buf[n] = -7.0f;
                c.f->kernels[set](buf.data(), buf.data(), n);
                const float got = buf[n - 1];
                if (std::isnan(c.want)) {
                    EXPECT_TRUE(std::isnan(got)) << c.f->name << "(" << c.x << ") set " << set << " n " << n;
                } else {
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(c.want))
                        << c.f->name << "(" << c.x << ") set " << set << " n " << n << " gave " << got;
                }
                EXPECT_EQ(buf[n], -7.0f) << c.f->name << " wrote past " << n;
                if (n > 1) {
                    float first = 0.5f;
                    c.f->kernels[0](&first, &first, 1);
                    EXPECT_EQ(buf[0], first) << c.f->name << " set " << set << " n " << n;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kestova::backend::vmath
