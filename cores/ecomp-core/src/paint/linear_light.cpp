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
// floats' bit patterns (positive floats order as their bits do) with the formula itself. The
// steps are never closer than 1/3300 (where the curve is steepest, near black), so each of 4096
// equal slices of [0, 1) holds at most one: a value's byte is its slice's first byte, or the
// next one past that step. That is the formula's byte for every float.
struct Encoder {
    static constexpr std::size_t kSlices = 4096;
    std::array<float, 255> steps{};
    std::array<std::uint8_t, kSlices> first{};
    Encoder() {
        for (std::size_t k = 1; k <= steps.size(); ++k) {
            std::uint32_t lo = 0, hi = std::bit_cast<std::uint32_t>(1.0f);
            while (lo < hi) {
                const std::uint32_t mid = lo + (hi - lo) / 2;
                if (from_linear_exact(std::bit_cast<float>(mid)) >= k) hi = mid;
                else lo = mid + 1;
            }
            steps[k - 1] = std::bit_cast<float>(lo);
        }
        for (std::size_t i = 0; i < kSlices; ++i) {
            const float start = static_cast<float>(i) / static_cast<float>(kSlices);
            first[i] = static_cast<std::uint8_t>(std::upper_bound(steps.begin(), steps.end(), start) - steps.begin());
        }
    }
    std::uint8_t operator()(float v) const {
        if (!(v > 0.0f)) return 0;
        if (!(v < 1.0f)) return 255;
        // Exact: scaling by a power of two only moves the exponent.
        const std::uint8_t b = first[static_cast<std::size_t>(v * static_cast<float>(kSlices))];
        return static_cast<std::uint8_t>(b + (b < 255 && v >= steps[b] ? 1 : 0));
    }
};
std::uint8_t from_linear(float v) {
    static const Encoder encode;
    return encode(v);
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
