// Scaling a colour in linear light.
#include "ecomp/linear_light.hpp"

#include <algorithm>
#include <array>
#include <cmath>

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
std::uint8_t from_linear(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    const float s = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(std::lround(std::clamp(s * 255.0f, 0.0f, 255.0f)));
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
