// Shapes the painter records and the tessellator turns into meshes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "gui_core/math.hpp"

namespace gui_core {

struct Stroke {
    float width = 0.0f;
    Color32 color = kTransparent;
    friend bool operator==(const Stroke&, const Stroke&) = default;
    bool is_empty() const { return width <= 0.0f || color == kTransparent; }
};
inline Stroke stroke(float w, Color32 c) { return {w, c}; }

// Where a closed shape's outline lies relative to its edge.
enum class StrokeKind : std::uint8_t { Inside, Middle, Outside };

// Corner radii in points: north-west, north-east, south-west, south-east.
struct CornerRadius {
    std::uint8_t nw = 0, ne = 0, sw = 0, se = 0;
    friend bool operator==(const CornerRadius&, const CornerRadius&) = default;
    static constexpr CornerRadius same(std::uint8_t r) { return {r, r, r, r}; }
    static CornerRadius from_float(float r);
    bool is_zero() const { return nw == 0 && ne == 0 && sw == 0 && se == 0; }
    std::uint8_t max_radius() const;
    CornerRadius plus(float d) const;  // each radius + d, clamped to 0..255
};

// A blurred drop shadow: offset, blur width, spread, colour.
struct Shadow {
    std::int8_t offset_x = 0, offset_y = 0;
    std::uint8_t blur = 0;
    std::uint8_t spread = 0;
    Color32 color = kTransparent;
    friend bool operator==(const Shadow&, const Shadow&) = default;
    static constexpr Shadow none() { return {}; }
    // The margin the shadow reaches beyond a rectangle on each side.
    float margin() const;
};

class Galley;

struct RectShape {
    Rect rect;
    CornerRadius corner_radius;
    Color32 fill = kTransparent;
    Stroke stroke;
    StrokeKind stroke_kind = StrokeKind::Inside;
    float blur_width = 0.0f;  // > 0: the fill fades out linearly across this width around the edge
};

struct CircleShape {
    Pos2 center;
    float radius = 0.0f;
    Color32 fill = kTransparent;
    Stroke stroke;
};

struct LineSegmentShape {
    Pos2 a, b;
    Stroke stroke;
};

// An open or closed polyline; a closed path with a fill must be convex.
struct PathShape {
    std::vector<Pos2> points;
    bool closed = false;
    Color32 fill = kTransparent;
    Stroke stroke;
};

struct TextShape {
    Pos2 pos;  // top-left of the galley
    std::shared_ptr<const Galley> galley;
    Color32 fallback_color = kBlack;             // for text laid out with the placeholder colour
    std::optional<Color32> override_text_color;  // replaces every colour of the galley
    float opacity_factor = 1.0f;
};

struct MeshShape {
    std::shared_ptr<const Mesh> mesh;  // vertices in points, colours premultiplied
};

struct CallbackShape {
    Rect rect;
    PaintCallback callback;
};

struct Shape;
using ShapeVariant = std::variant<std::monostate, RectShape, CircleShape, LineSegmentShape, PathShape, TextShape,
                                  MeshShape, CallbackShape, std::vector<Shape>>;
struct Shape {
    ShapeVariant v;
    Shape() = default;
    template <class T>
    Shape(T s) : v(std::move(s)) {}
    // Bounding rectangle (for visibility and damage).
    Rect visual_bounding_rect() const;
};

struct ClippedShape {
    Rect clip_rect;
    Shape shape;
};

// A drop shadow as a blurred rectangle shape under rect.
RectShape shadow_shape(const Shadow& s, const Rect& rect, CornerRadius r);

// Opacity and fade applied to every colour of a shape.
void multiply_shape_opacity(Shape& s, float opacity);
void fade_shape_to(Shape& s, Color32 target, float amount);

}  // namespace gui_core
