// The scalar tanh against the exact function (long double tanhl): within one unit in the last
// place over a dense sweep of every float magnitude, correctly rounded all but in rare ties,
// exactly odd, and right on the special values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "backend/vmath/scalar_tanh.hpp"

namespace kestova::backend::vmath {
namespace {

struct Error {
    long double ulps = 0.0L;  // |ours - exact| over the spacing of floats at the exact value
    bool rounded = true;      // ours is the exact value rounded to float
};

Error error_of(float x) {
    const long double exact = tanhl(static_cast<long double>(x));
    const float ours = scalar_tanh(x);
    const float nearest = static_cast<float>(exact);
    const float above = std::nextafter(std::fabs(nearest), 2.0f);
    const float below = std::nextafter(std::fabs(nearest), 0.0f);
    // At 1 the spacing below is the one that counts; at 0 any nonzero error is far past a unit.
    const long double spacing = std::fabs(nearest) == 1.0f ? 1.0L - static_cast<long double>(below)
                                : nearest == 0.0f          ? std::numeric_limits<float>::denorm_min()
                                                           : static_cast<long double>(above) - std::fabs(nearest);
    return {std::fabs(static_cast<long double>(ours) - exact) / spacing, ours == nearest};
}

TEST(ScalarTanh, WithinOneUlpOfTheExactFunctionOverEveryMagnitude) {
    // Every 89th bit pattern from +0 to +inf: denormals, the odd series round 0, every interval
    // and the run up to 1.
    std::uint64_t values = 0, misrounded = 0;
    long double worst = 0.0L;
    float worst_at = 0.0f;
    const std::uint32_t inf_bits = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
    for (std::uint32_t bits = 0; bits < inf_bits; bits += 89) {
        const float x = std::bit_cast<float>(bits);
        const Error e = error_of(x);
        ++values;
        if (!e.rounded) ++misrounded;
        if (e.ulps > worst) {
            worst = e.ulps;
            worst_at = x;
        }
        ASSERT_EQ(std::bit_cast<std::uint32_t>(scalar_tanh(-x)),
                  std::bit_cast<std::uint32_t>(scalar_tanh(x)) ^ 0x80000000u)
            << "not odd at " << x;
    }
    EXPECT_LT(worst, 1.0L) << "at " << worst_at;
    // Misrounded only where the exact value lies within a hair of halfway between two floats.
    EXPECT_LT(misrounded * 1000000, values) << misrounded << " of " << values;
}

TEST(ScalarTanh, EveryFloatAroundTheIntervalEdges) {
    // Where one interval hands over to the next the polynomial is furthest from its centre: the
    // 256 floats on either side of each edge (k + 1/2) / 16, and of 9.5 where |x| is held.
    for (int k = 0; k <= 152; ++k) {
        const float edge = (static_cast<float>(k) + 0.5f) / 16.0f;
        const std::uint32_t at = std::bit_cast<std::uint32_t>(k == 152 ? 9.5f : edge);
        for (std::uint32_t bits = at - 256; bits <= at + 256; ++bits) {
            const float x = std::bit_cast<float>(bits);
            const Error e = error_of(x);
            ASSERT_LT(e.ulps, 1.0L) << "at " << x;
        }
    }
}

TEST(ScalarTanh, SpecialValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float denormal = std::numeric_limits<float>::denorm_min();
    const float max = std::numeric_limits<float>::max();
    struct Case {
        float x, want;
    };
    // Signed zeros and tiny values keep themselves; from just past 9.01 on, and at infinity, +-1.
    const Case cases[] = {
        {0.0f, 0.0f},  {denormal, denormal}, {1e-30f, 1e-30f}, {9.02f, 1.0f}, {9.5f, 1.0f},
        {9.75f, 1.0f}, {1e4f, 1.0f},         {max, 1.0f},      {inf, 1.0f},   {9.0f, std::nextafter(1.0f, 0.0f)}};
    for (const Case& c : cases) {
        for (const float sign : {1.0f, -1.0f}) {
            const float got = scalar_tanh(sign * c.x);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(sign * c.want))
                << "tanh of " << sign * c.x;
        }
    }
    EXPECT_TRUE(std::isnan(scalar_tanh(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(scalar_tanh(-std::numeric_limits<float>::quiet_NaN())));
}

}  // namespace
}  // namespace kestova::backend::vmath
