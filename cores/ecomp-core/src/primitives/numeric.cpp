// Value text and range steps.
#include "ecomp/numeric.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace ecomp::numeric {

std::string format_value(double value, std::uint16_t decimals, std::string_view unit, bool show_plus,
                         const ValueFormatter& formatter) {
    if (formatter) return formatter(value);
    const std::size_t sign = show_plus && value > 0.0005 ? 1 : 0;
    // Room for the integer digits of the largest double, the minus sign, the point and the decimals.
    const std::size_t room = sign + std::numeric_limits<double>::max_exponent10 + 4 + decimals;
    // Written on the stack for the usual few decimals, so that a short value text is made
    // without the heap.
    constexpr std::size_t kStackDecimals = 32;
    std::array<char, std::numeric_limits<double>::max_exponent10 + 5 + kStackDecimals> stack;
    std::string heap;
    char* buf = stack.data();
    if (decimals > kStackDecimals) {
        heap.resize(room);
        buf = heap.data();
    }
    buf[0] = '+';
    const auto r = std::to_chars(buf + sign, buf + room, value, std::chars_format::fixed, static_cast<int>(decimals));
    std::string out(buf, r.ec == std::errc{} ? static_cast<std::size_t>(r.ptr - buf) : sign);
    if (!unit.empty()) {
        out += ' ';
        out += unit;
    }
    return out;
}

std::optional<float> apply_delta(const ValueRange& range, float value, double delta) {
    if (delta == 0.0 || !std::isfinite(delta) || range.span == 0.0) return std::nullopt;
    if (range.minimum > range.maximum) return std::nullopt;
    double base = std::isnan(value) ? 0.0 : static_cast<double>(value);
    if (base < range.minimum) base = range.minimum;
    if (base > range.maximum) base = range.maximum;
    const double v = base + delta * range.span;
    if (v <= range.minimum) return range.minimum_f32;
    if (v >= range.maximum) return range.maximum_f32;
    // Narrowing rounds to nearest; from half an ulp above the largest float on it would give an
    // infinity, which is checked here because the conversion itself is not defined there.
    constexpr double kOverflow = static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103;
    if (std::isnan(v) || std::fabs(v) >= kOverflow) return std::nullopt;
    const float narrowed = static_cast<float>(v);
    if (static_cast<double>(narrowed) < range.minimum) return range.minimum_f32;
    if (static_cast<double>(narrowed) > range.maximum) return range.maximum_f32;
    return narrowed;
}

}  // namespace ecomp::numeric
