// Small geometry helpers over the output record's Pos2 and Rect.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "gui_core/output.hpp"

namespace gui_core {

// An offset or size, where Pos2 is a point. The operators below keep them apart: point minus point
// gives a Vec2, point plus Vec2 gives a point, and two points cannot be added.
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Vec2&, const Vec2&) = default;
    float length() const { return std::sqrt(x * x + y * y); }
    Vec2 normalized() const {
        float l = length();
        // A zero vector stays zero instead of becoming NaN through 0/0.
        return l > 0.0f ? Vec2{x / l, y / l} : Vec2{};
    }
    // {1, 0} becomes {0, -1}, which points up on screen, since y grows downwards here (left_top
    // takes min.y).
    Vec2 rot90() const { return {y, -x}; }
    float max_elem() const { return std::max(x, y); }
    float min_elem() const { return std::min(x, y); }
};

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

inline Vec2 vec2(float x, float y) { return {x, y}; }
inline Pos2 pos2(float x, float y) { return {x, y}; }
inline Vec2 splat(float v) { return {v, v}; }

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator-(Vec2 a) { return {-a.x, -a.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
inline Vec2 operator*(float s, Vec2 a) { return {a.x * s, a.y * s}; }
inline Vec2 operator/(Vec2 a, float s) { return {a.x / s, a.y / s}; }
inline Vec2& operator+=(Vec2& a, Vec2 b) {
    a = a + b;
    return a;
}
inline Vec2& operator-=(Vec2& a, Vec2 b) {
    a = a - b;
    return a;
}
inline Pos2 operator+(Pos2 p, Vec2 v) { return {p.x + v.x, p.y + v.y}; }
inline Pos2 operator-(Pos2 p, Vec2 v) { return {p.x - v.x, p.y - v.y}; }
inline Vec2 operator-(Pos2 a, Pos2 b) { return {a.x - b.x, a.y - b.y}; }
inline Pos2& operator+=(Pos2& p, Vec2 v) {
    p = p + v;
    return p;
}
inline Vec2 to_vec2(Pos2 p) { return {p.x, p.y}; }
inline Pos2 to_pos2(Vec2 v) { return {v.x, v.y}; }
inline float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float distance(Pos2 a, Pos2 b) { return (a - b).length(); }
// t is not clamped, so values outside 0..1 extrapolate beyond a or b.
inline Pos2 lerp(Pos2 a, Pos2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }
inline float remap_clamp(float x, float a0, float a1, float b0, float b1) {
    // An empty source range would divide by zero below, so it maps to b0.
    if (a1 == a0) return b0;
    // The source range may run backwards: x = 18 over 20..10 gives -2 / -10 = 0.2, so a target of
    // 0..100 yields 20.
    float t = std::clamp((x - a0) / (a1 - a0), 0.0f, 1.0f);
    return b0 + (b1 - b0) * t;
}

// --- Rect helpers -----------------------------------------------------------------
inline constexpr Rect kNothingRect{{kInfinity, kInfinity}, {-kInfinity, -kInfinity}};
// Leaves the other rect unchanged in intersect, as kNothingRect does in union_rect and
// include_pos. Its center is NaN, because the two infinities cancel.
inline constexpr Rect kEverythingRect{{-kInfinity, -kInfinity}, {kInfinity, kInfinity}};

// Corners are stored as given; use rect_from_two_pos when their order is not known.
inline Rect rect_from_min_max(Pos2 a, Pos2 b) { return {a, b}; }
inline Rect rect_from_min_size(Pos2 min, Vec2 size) { return {min, min + size}; }
inline Rect rect_from_center_size(Pos2 c, Vec2 size) { return {c - size * 0.5f, c + size * 0.5f}; }
inline Rect rect_from_two_pos(Pos2 a, Pos2 b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}
// Negative for an inverted rect, and so are height and size; area clamps this.
inline float width(const Rect& r) { return r.max.x - r.min.x; }
inline float height(const Rect& r) { return r.max.y - r.min.y; }
inline Vec2 size(const Rect& r) { return {width(r), height(r)}; }
inline Pos2 center(const Rect& r) { return {(r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f}; }
inline Pos2 left_top(const Rect& r) { return r.min; }
inline Pos2 right_top(const Rect& r) { return {r.max.x, r.min.y}; }
inline Pos2 left_bottom(const Rect& r) { return {r.min.x, r.max.y}; }
inline Pos2 right_bottom(const Rect& r) { return r.max; }
// Strict comparisons, so a rect with zero width or height is not positive.
inline bool is_positive(const Rect& r) { return r.min.x < r.max.x && r.min.y < r.max.y; }
inline bool is_finite(const Rect& r) {
    return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y);
}
// Both edges are inclusive, so a point on the border shared by two neighbours is inside both.
inline bool contains(const Rect& r, Pos2 p) {
    return r.min.x <= p.x && p.x <= r.max.x && r.min.y <= p.y && p.y <= r.max.y;
}
// Rects are axis-aligned, so testing two opposite corners of an ordered inner rect is enough.
inline bool contains_rect(const Rect& outer, const Rect& inner) {
    return contains(outer, inner.min) && contains(outer, inner.max);
}
// Touching counts: rects spanning x 0..10 and 10..20 intersect if their y ranges meet, although
// the overlap has no area.
inline bool intersects(const Rect& a, const Rect& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}
// Disjoint inputs give an inverted rect, not an empty one at a fixed place: x ranges 0..10 and
// 20..30 yield min 20, max 10. Check with is_positive before using the result as a region.
inline Rect intersect(const Rect& a, const Rect& b) {
    return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
            {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
}
// The smallest rect around both, including any gap between them.
inline Rect union_rect(const Rect& a, const Rect& b) {
    return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y)},
            {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y)}};
}
inline Rect expand(const Rect& r, float m) { return {{r.min.x - m, r.min.y - m}, {r.max.x + m, r.max.y + m}}; }
inline Rect expand2(const Rect& r, Vec2 m) { return {{r.min.x - m.x, r.min.y - m.y}, {r.max.x + m.x, r.max.y + m.y}}; }
// Shrinking by more than half a side inverts the rect: 0..10 shrunk by 6 becomes 6..4.
inline Rect shrink(const Rect& r, float m) { return expand(r, -m); }
inline Rect translate(const Rect& r, Vec2 d) { return {r.min + d, r.max + d}; }
// Starting from kNothingRect, the first point gives a zero-size rect at that point, and later
// points grow it into their bounds.
inline Rect include_pos(const Rect& r, Pos2 p) {
    return {{std::min(r.min.x, p.x), std::min(r.min.y, p.y)}, {std::max(r.max.x, p.x), std::max(r.max.y, p.y)}};
}
// Each side is clamped on its own, as two negative sides would otherwise multiply to a positive
// area.
inline float area(const Rect& r) { return std::max(0.0f, width(r)) * std::max(0.0f, height(r)); }
inline Pos2 clamp_pos(const Rect& r, Pos2 p) {
    // std::clamp requires low <= high. Raising the upper bound to at least min keeps that true for
    // an inverted rect, where the result is then min.
    return {std::clamp(p.x, r.min.x, std::max(r.min.x, r.max.x)), std::clamp(p.y, r.min.y, std::max(r.min.y, r.max.y))};
}

// --- Colours ------------------------------------------------------------------------
inline constexpr Color32 kTransparent{0, 0, 0, 0};
inline constexpr Color32 kWhite{255, 255, 255, 255};
inline constexpr Color32 kBlack{0, 0, 0, 255};

// At full alpha the straight and premultiplied forms are equal, so no conversion is needed.
inline Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
// Straight (unmultiplied) colour to the stored premultiplied form.
Color32 from_rgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
// Bytes are stored unchanged, so the caller must have multiplied by alpha already: white at alpha
// 128 is 128, 128, 128, 128.
inline Color32 from_rgba_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return {r, g, b, a};
}
// Premultiplied black has zero colour bytes at any alpha, so just the alpha varies.
inline Color32 from_black_alpha(std::uint8_t a) { return {0, 0, 0, a}; }
// All four premultiplied bytes scaled by factor (0..1).
Color32 gamma_multiply(Color32 c, float factor);
// Component-wise lerp in premultiplied space.
Color32 lerp_color(Color32 a, Color32 b, float t);

}  // namespace gui_core
