// Value text and drag steps of value controls (dials, knobs, the master strip).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ecomp {

// A control's range. The 32-bit ends are what a step returns at the edges.
struct ValueRange {
    double minimum = 0.0;
    double maximum = 1.0;
    double span = 1.0;  // the dial passes maximum − minimum
    float minimum_f32 = 0.0f;
    float maximum_f32 = 1.0f;
};

using ValueFormatter = std::function<std::string(double)>;

namespace numeric {

// "+3.2 dB": an optional plus sign (value above 0.0005), the number with exactly `decimals`
// decimals rounded half to even from its exact value, then one space and the unit when there is
// one. A formatter, when given, replaces the whole rule.
std::string format_value(double value, std::uint16_t decimals, std::string_view unit, bool show_plus,
                         const ValueFormatter& formatter = {});

// The value moved by delta × span, clamped into the range; none when nothing changes (delta 0
// or not finite, span 0, a result that does not fit 32 bits) and for a range whose minimum lies
// above its maximum.
std::optional<float> apply_delta(const ValueRange& range, float value, double delta);

}  // namespace numeric
}  // namespace ecomp
