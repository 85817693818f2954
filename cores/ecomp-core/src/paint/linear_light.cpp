// Scaling a colour in linear light.
#include "ecomp/linear_light.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace ecomp::paint {

namespace {
float to_linear_exact(std::uint8_t byte) {
    const float v = static_cast<float>(byte) / 255.0f;
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}
// Widgets scale colours every frame: the 256 values of a byte are worked out once.
float to_linear(std::uint8_t byte) {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = to_linear_exact(static_cast<std::uint8_t>(i));
        return t;
    }();
    return table[byte];
}
std::uint8_t from_linear_exact(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    const float s = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(std::lround(std::clamp(s * 255.0f, 0.0f, 255.0f)));
}
// Encoding is the costly half, a pow for each channel. The byte it gives only steps up as v
// grows, so the first float of each of the 255 steps is found once, by bisection over the
// floats' bit patterns (positive floats order as their bits do) with the formula itself; a
// value is then encoded by a binary search among those: the formula's byte for every float.
std::uint8_t from_linear(float v) {
    static const std::array<float, 255> steps = [] {
        std::array<float, 255> t{};
        for (std::size_t k = 1; k <= t.size(); ++k) {
            std::uint32_t lo = 0, hi = std::bit_cast<std::uint32_t>(1.0f);
            while (lo < hi) {
                const std::uint32_t mid = lo + (hi - lo) / 2;
                if (from_linear_exact(std::bit_cast<float>(mid)) >= k) hi = mid;
                else lo = mid + 1;
            }
            t[k - 1] = std::bit_cast<float>(lo);
        }
        return t;
    }();
    if (!(v > 0.0f)) return 0;
    return static_cast<std::uint8_t>(std::upper_bound(steps.begin(), steps.end(), v) - steps.begin());
}
}  // namespace

gui_core::Color32 scale_linear(gui_core::Color32 c, float f) {
    if (std::isnan(f)) f = 0.0f;
    f = std::clamp(f, 0.0f, 1.0f);
    if (f == 1.0f) return c;
    const float a = static_cast<float>(c.a) * f;
    return {from_linear(to_linear(c.r) * f), from_linear(to_linear(c.g) * f), from_linear(to_linear(c.b) * f),
            static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.0f, 255.0f)))};
}

}  // namespace ecomp::paint
