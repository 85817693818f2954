/*
 * Checks the pixel arithmetic first, then uses it as the reference for the row kernels. The
 * division and blend helpers are tested against exact rounding and fixed values. The kernel test
 * then builds expected rows pixel by pixel from those same helpers and compares them with each
 * level the CPU supports. A mistake in a shared helper would therefore show up in the arithmetic
 * tests, not in the kernel comparison.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "raster_core/color.hpp"
#include "raster_core/simd.hpp"

namespace color_test {

using namespace raster_core;
using namespace raster_core::color;

constexpr std::uint32_t px(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return pack(r, g, b, a);
}

// Lists only the levels this CPU can run, since calling a higher one would hit an illegal
// instruction. The comparisons rely on SimdLevel being declared in ascending order.
std::vector<SimdLevel> levels() {
    std::vector<SimdLevel> out{SimdLevel::Scalar};
    if (detect_simd_level() >= SimdLevel::Sse41) out.push_back(SimdLevel::Sse41);
    if (detect_simd_level() >= SimdLevel::Avx2) out.push_back(SimdLevel::Avx2);
    return out;
}

// 65025 is 255 * 255, the largest product of two bytes, so the loop covers the whole input range
// of a channel multiply.
TEST(Div255, ExactRoundingForEveryProduct) {
    for (std::uint32_t t = 0; t <= 65025; ++t) {
        // For t = 127 this is 509 / 510 = 0, and for t = 128 it is 511 / 510 = 1. Exact ties
        // cannot occur because 255 is odd.
        const std::uint32_t nearest = (t * 2 + 255) / 510;  // t / 255 rounded half up
        ASSERT_EQ(div255(t), nearest) << t;
        ASSERT_EQ(div255(t), ((t + 128) * 257) >> 16) << t;
    }
    for (std::uint32_t d = 0; d <= 255; ++d) ASSERT_EQ(div255(d * 255), d);
    EXPECT_EQ(div255(65025), 255u);
}

TEST(PixelArithmetic, DocumentedValues) {
    EXPECT_EQ(mul255(255, 77), 77u);
    EXPECT_EQ(mul255(128, 128), 64u);
    EXPECT_EQ(mul255(1, 128), 1u);
    EXPECT_EQ(mul255(1, 127), 0u);
    // Zero alpha leaves the destination at full weight, so the source is purely added: 250 + 10
    // exceeds 255 and must saturate, not wrap into the next channel.
    EXPECT_EQ(source_over(px(10, 20, 30, 0), px(250, 250, 250, 255)), px(255, 255, 255, 255));
    // The destination keeps 255 - 128 = 127 parts, so red is 128 + 127 = 255 while green and blue
    // are 127.
    EXPECT_EQ(source_over(px(128, 0, 0, 128), px(255, 255, 255, 255)), px(255, 127, 127, 255));
    EXPECT_EQ(source_over(px(1, 2, 3, 255), px(200, 200, 200, 200)), px(1, 2, 3, 255));
    EXPECT_EQ(source_over(0, px(9, 8, 7, 6)), px(9, 8, 7, 6));
    EXPECT_EQ(float_to_byte(1.5f), 255u);
    EXPECT_EQ(float_to_byte(-0.2f), 0u);
    EXPECT_EQ(float_to_byte(0.5f), 128u);
    EXPECT_EQ(float_to_byte(1.0000001f), 255u);
    EXPECT_EQ(float_to_byte(-1e-7f), 0u);
    EXPECT_EQ(float_to_byte(std::numeric_limits<float>::quiet_NaN()), 0u);
}

std::vector<std::uint32_t> random_pixels(std::mt19937& rng, std::size_t n) {
    std::vector<std::uint32_t> v(n);
    for (auto& p : v) {
        const std::uint32_t kind = rng() % 4;
        // A quarter of the pixels are fully transparent and a quarter opaque, so the extremes turn
        // up often; the others draw a random alpha.
        const std::uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : rng() & 255;
        const std::uint32_t r = rng() & 255, g = rng() & 255, b = rng() & 255;
        // Mostly premultiplied, sometimes not (alpha-zero light must saturate alike).
        p = (rng() % 5 == 0) ? px(r, g, b, a) : px(mul255(r, a), mul255(g, a), mul255(b, a), a);
    }
    return v;
}

// Every kernel at every level gives the scalar formula's pixels, tails included.
TEST(RowKernels, AllLevelsMatchTheScalarFormula) {
    std::mt19937 rng(7);
    // Lengths 0 to 39 include the empty row and every remainder after groups of four or eight
    // pixels, the widths of SSE and AVX2 registers.
    for (std::size_t n = 0; n < 40; ++n) {
        const auto src = random_pixels(rng, n), dst = random_pixels(rng, n);
        const std::uint32_t tint_colour = random_pixels(rng, 1)[0];
        std::vector<std::uint32_t> want_blend = dst, want_tint = dst, want_solid = dst, want_zero = dst;
        for (std::size_t i = 0; i < n; ++i) {
            want_blend[i] = source_over(src[i], dst[i]);
            want_tint[i] = source_over(tint(src[i], tint_colour), dst[i]);
            want_solid[i] = source_over(tint_colour, dst[i]);
            want_zero[i] = source_over(tint_colour & 0x00ffffffu, dst[i]);
        }
        // The values leave 0..1 on purpose: the second channel starts negative and turns positive
        // at pixel 2, and the fourth passes 1 at pixel 26, so both clamps are exercised inside
        // longer rows.
        ShadeState start{{0.9f, -0.05f, 0.3f, 0.7f}, {-0.013f, 0.031f, 0.0021f, 0.0117f}};
        std::vector<std::uint32_t> want_shade = dst;
        ShadeState want_state = start;
        {
            float c[4] = {start.colour[0], start.colour[1], start.colour[2], start.colour[3]};
            for (std::size_t i = 0; i < n; ++i) {
                std::uint32_t s = 0;
                for (int k = 0; k < 4; ++k) s |= mul255(float_to_byte(c[k]), channel(tint_colour, k)) << (8 * k);
                want_shade[i] = source_over(s, dst[i]);
                // Steps by repeated addition, and the final state is compared exactly below, so a
                // kernel computing start + i * step could fail through different rounding.
                for (int k = 0; k < 4; ++k) c[k] += start.step[k];
            }
            for (int k = 0; k < 4; ++k) want_state.colour[k] = c[k];
        }
        for (SimdLevel level : levels()) {
            SCOPED_TRACE(testing::Message() << "level " << int(level) << " n " << n);
            auto d = dst;
            blend_row(level, src.data(), n, d.data(), n);
            EXPECT_EQ(d, want_blend);
            d = dst;
            tint_blend_row(level, src.data(), tint_colour, d.data(), n);
            EXPECT_EQ(d, want_tint);
            d = dst;
            blend_span(level, d.data(), n, tint_colour);
            EXPECT_EQ(d, want_solid);
            d = dst;
            blend_span(level, d.data(), n, tint_colour & 0x00ffffffu);
            EXPECT_EQ(d, want_zero);
            d = dst;
            fill_span(level, d.data(), n, tint_colour);
            EXPECT_EQ(d, std::vector<std::uint32_t>(n, tint_colour));
            d = dst;
            // The kernel advances the state it is given, so every level needs a fresh copy.
            ShadeState st = start;
            shade_blend_row(level, tint_colour, st, d.data(), n);
            EXPECT_EQ(d, want_shade);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(st.colour[k], want_state.colour[k]);
        }
    }
}

// The destination is the shorter row here, so exactly three pixels may be written.
TEST(RowKernels, BlendRowUsesTheShorterRow) {
    std::vector<std::uint32_t> src(5, px(255, 0, 0, 255)), dst(3, 0);
    blend_row(SimdLevel::Scalar, src.data(), src.size(), dst.data(), dst.size());
    EXPECT_EQ(dst, std::vector<std::uint32_t>(3, px(255, 0, 0, 255)));
}

}  // namespace color_test
