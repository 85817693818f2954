// What every module screen draws with: the canvas edges, control reading, safe clamping, curves.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

#include "ecomp/linear_light.hpp"
#include "ecomp/oled_screen.hpp"
#include "ecomp/paint.hpp"
#include "ui/screens/screens.hpp"

namespace kestova::ui::screens::detail {

namespace oled = ecomp::oled_screen;
using gui_core::Pos2;
using gui_core::Rect;

inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kTau = 2.0f * kPi;

// Bounds that may cross on a tiny canvas: a crossed pair collapses to its lower bound.
inline float bounded(float x, float lo, float hi) {
    if (lo > hi) return lo;
    return std::clamp(x, lo, hi);
}
inline float fract(float x) { return x - std::floor(x); }
inline Color32 white_alpha(std::uint8_t a) { return {a, a, a, a}; }
inline Color32 straight(std::uint32_t rgb, float alpha) {
    const Color32 c = rgb_hex(rgb);
    return gui_core::from_rgba_unmultiplied(c.r, c.g, c.b, ecomp::paint::channel(alpha));
}
inline Color32 scaled(Color32 c, float k) { return ecomp::paint::scale_linear(c, k); }
inline Color32 mixed(Color32 a, Color32 b, float t) { return ecomp::paint::mix_linear(a, b, t); }

// The canvas edges and colours in the screens' notation.
struct Frame {
    float l, t, r, b, W, H, midY;
    bool lit;
    Color32 colA, colB;
    explicit Frame(const ModuleScreenInput& in)
        : l(in.canvas.rect.min.x),
          t(in.canvas.rect.min.y),
          r(in.canvas.rect.max.x),
          b(in.canvas.rect.max.y),
          W(r - l),
          H(b - t),
          midY((t + b) / 2.0f),
          lit(in.canvas.lit),
          colA(in.canvas.line),
          colB(in.canvas.glow) {}
    // The lit or the dark value of a pair.
    float pick(float lit_value, float dark_value) const { return lit ? lit_value : dark_value; }
};

// A control of the kind's catalogue entry, read by its id and made valid by its descriptor:
// a value that is not a number reads as the default, a choice as its index.
inline float control(const ModuleScreenInput& in, ModuleKind kind, std::string_view id) {
    const domain::ModuleDescriptor& desc = domain::MODULE_CATALOGUE[domain::to_index(kind)];
    const auto index = desc.control_index(id);
    if (!index) return 0.0f;
    const domain::ControlDescriptor& c = desc.controls[*index];
    const float raw = *index < in.values.size() ? in.values[*index] : c.default_value;
    return c.clamp(raw);
}

// N points at evenly spaced x across the canvas, y from the curve of the fraction u; on the
// stack, since a screen draws them anew every frame.
template <std::size_t N, class F>
std::array<Pos2, N> sampled(const Frame& f, F&& y_of) {
    static_assert(N > 1);
    std::array<Pos2, N> pts{};
    for (std::size_t i = 0; i < N; ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(N - 1);
        pts[i] = {f.l + u * f.W, y_of(u, static_cast<int>(i))};
    }
    return pts;
}

// The usual curve look: area fill to the baseline, then the graded glow line.
inline void filled_curve(ModuleScreenInput& in, const Frame& f, oled::Points pts, float baseline, float top_lit,
                         float top_dark, float width) {
    oled::area_fill(in.canvas, pts, baseline, f.colA, f.colB, f.pick(top_lit, top_dark), 0.01f);
    oled::glow_line_gradient(in.canvas, pts, f.colA, f.colB, width, f.pick(0.95f, 0.42f));
}

inline void line(ModuleScreenInput& in, Pos2 a, Pos2 b, float width, Color32 c) {
    in.canvas.painter.line_segment(a, b, gui_core::stroke(width, c));
}
inline void rect(ModuleScreenInput& in, Rect r, std::uint8_t radius, Color32 fill) {
    in.canvas.painter.rect_filled(r, gui_core::CornerRadius::same(radius), fill);
}

}  // namespace kestova::ui::screens::detail
