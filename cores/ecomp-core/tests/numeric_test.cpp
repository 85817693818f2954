// Value text and drag steps of value controls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ecomp/numeric.hpp"

using ecomp::ValueRange;
namespace numeric = ecomp::numeric;

namespace numeric_test {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FormatValue, SignDecimalsRoundingAndUnit) {
    struct Case {
        double value;
        std::uint16_t decimals;
        const char* unit;
        bool plus;
        const char* text;
    };
    const Case cases[] = {
        {3.25, 1, "dB", true, "+3.2 dB"},  // an exact tie goes to the even digit
        {3.35, 1, "dB", true, "+3.4 dB"},  // 3.35 is slightly above its decimal text
        {-0.5, 0, "", false, "-0"},        // a negative value keeps its sign at zero digits
        {-0.04, 1, "%", true, "-0.0 %"},
        {0.0004, 2, "", true, "0.00"},  // below the plus threshold
        {0.0006, 0, "", true, "+0"},
        {2.5, 0, "", false, "2"},
        {1.0, 3, "ms", false, "1.000 ms"},
        {12.0, 0, "", false, "12"},  // no unit, no trailing space
        {-12.345, 2, "Hz", true, "-12.35 Hz"},
        {kInf, 1, "", true, "+inf"},
        {kNaN, 1, "", true, "nan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numeric::format_value(c.value, c.decimals, c.unit, c.plus), c.text) << c.value;
}

TEST(FormatValue, ExtremeValuesAndDecimalCountsFit) {
    const std::string huge = numeric::format_value(-std::numeric_limits<double>::max(), 65535, "dB", true);
    EXPECT_EQ(huge.substr(0, 2), "-1");
    EXPECT_EQ(huge.size(), 1 + 309 + 1 + 65535 + 3u);
    EXPECT_EQ(huge.substr(huge.size() - 3), " dB");
}

TEST(FormatValue, FormatterReplacesTheWholeRule) {
    const ecomp::ValueFormatter f = [](double v) { return v > 0.5 ? std::string("On") : std::string("Off"); };
    EXPECT_EQ(numeric::format_value(1.0, 2, "dB", true, f), "On");
    EXPECT_EQ(numeric::format_value(0.0, 2, "dB", true, f), "Off");
}

TEST(ApplyDelta, StepsClampsAndRefusesNonChanges) {
    const ValueRange unit{0.0, 1.0, 1.0, 0.0f, 1.0f};
    const ValueRange db{-60.0, 12.0, 72.0, -60.0f, 12.0f};
    const ValueRange flat{5.0, 5.0, 0.0, 5.0f, 5.0f};
    struct Case {
        ValueRange range;
        float value;
        double delta;
        std::optional<float> out;
    };
    const Case cases[] = {
        {unit, 0.5f, 0.25, 0.75f},
        {unit, 0.5f, 0.0, std::nullopt},  // no delta: no change, even far outside
        {unit, 7.0f, 0.0, std::nullopt},
        {unit, 0.5f, kInf, std::nullopt},
        {unit, 0.5f, kNaN, std::nullopt},
        {unit, 7.0f, 1e-9, 1.0f},    // a tiny delta clamps the value into range
        {unit, -3.0f, 0.25, 0.25f},  // starts from the minimum, not from the value
        {unit, 0.9f, 0.5, 1.0f},
        {unit, 0.1f, -0.5, 0.0f},
        {unit, std::nanf(""), 0.25, 0.25f},  // NaN counts as 0
        {unit, std::numeric_limits<float>::infinity(), -0.25, 0.75f},
        {unit, -std::numeric_limits<float>::infinity(), 0.25, 0.25f},
        {db, 0.0f, 0.5, 12.0f},
        {db, 0.0f, -1.0 / 72.0, -1.0f},
        {flat, 5.0f, 0.5, std::nullopt},                                    // span 0 never changes the value
        {ValueRange{1.0, 0.0, -1.0, 1.0f, 0.0f}, 0.5f, 0.1, std::nullopt},  // minimum above maximum
    };
    for (const Case& c : cases) {
        const auto got = numeric::apply_delta(c.range, c.value, c.delta);
        ASSERT_EQ(got.has_value(), c.out.has_value()) << c.value << " + " << c.delta;
        if (got) {
            EXPECT_FLOAT_EQ(*got, *c.out) << c.value << " + " << c.delta;
        }
    }
}

TEST(ApplyDelta, EndsAreTheRangeThirtyTwoBitValues) {
    // A range whose 64-bit ends do not fit 32 bits exactly still returns the 32-bit ends.
    const ValueRange r{0.1, 0.7, 0.6, 0.1f, 0.7f};
    EXPECT_EQ(numeric::apply_delta(r, 0.5f, 5.0), 0.7f);
    EXPECT_EQ(numeric::apply_delta(r, 0.5f, -5.0), 0.1f);
    // A range wider than 32-bit floats: a result that does not fit is no change.
    const double big = 1e300;
    const ValueRange wide{-big, big, 2 * big, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    EXPECT_EQ(numeric::apply_delta(wide, 0.0f, 0.25), std::nullopt);
    EXPECT_EQ(numeric::apply_delta(wide, 0.0f, 1e-300), 2.0f);
}

}  // namespace numeric_test
