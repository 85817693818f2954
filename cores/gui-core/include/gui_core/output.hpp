// The GUI library's output for one frame: clipped primitives in paint order and the
// textures delta. This is what the OpenGL renderer of gui-shell draws and what
// raster-core turns into pixels, so it is kept free of any other GUI library type.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace gui_core {

struct Pos2 {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Pos2&, const Pos2&) = default;
};

// Axis-aligned rectangle in points: min corner inclusive, max corner exclusive.
struct Rect {
    Pos2 min;
    Pos2 max;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Four bytes R, G, B, A, premultiplied by alpha.
struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Color32&, const Color32&) = default;
};

struct TextureId {
    enum class Kind : std::uint8_t { Managed = 0, User = 1 };
    Kind kind = Kind::Managed;
    std::uint64_t number = 0;
    friend bool operator==(const TextureId&, const TextureId&) = default;
    friend auto operator<=>(const TextureId&, const TextureId&) = default;
};

// Managed texture 0 is the font atlas; its texel (0, 0) is opaque white so that
// untextured shapes can sample it at u = v = 0.
inline constexpr TextureId kFontTexture{TextureId::Kind::Managed, 0};

struct Vertex {
    Pos2 pos;       // points
    Pos2 uv;        // normalised 0..1
    Color32 color;  // premultiplied
};

struct Mesh {
    std::vector<std::uint32_t> indices;  // three per triangle
    std::vector<Vertex> vertices;
    TextureId texture_id = kFontTexture;
    bool empty() const { return indices.empty() || vertices.empty(); }
};

// A primitive painted by the caller's own code (not drawn by the CPU renderer).
struct PaintCallback {
    std::shared_ptr<void> payload;
};

struct ClippedPrimitive {
    Rect clip_rect;
    std::variant<Mesh, PaintCallback> primitive;
    // Not zero: names this primitive's mesh. A primitive handed out again under the same name
    // holds the same mesh, unchanged, so a renderer need not compare it with the one it drew
    // last. The tessellator names every mesh it builds anew; whoever changes a mesh sets this to 0.
    std::uint64_t content = 0;
};

struct TextureOptions {
    enum : std::uint8_t { Nearest = 0, Linear = 1 };
    enum : std::uint8_t { ClampToEdge = 0, Repeat = 1, MirroredRepeat = 2 };
    std::uint8_t magnification = Linear;
    std::uint8_t minification = Linear;
    std::uint8_t wrap_mode = ClampToEdge;
    std::uint8_t mipmap_mode = 0;
    friend bool operator==(const TextureOptions&, const TextureOptions&) = default;
};

// One image kind: width x height premultiplied RGBA colours, rows one after another.
struct ColorImage {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<Color32> pixels;
};

struct ImageDelta {
    std::optional<std::array<std::size_t, 2>> pos;  // absent: whole texture; else patch at (x, y)
    ColorImage image;
    TextureOptions options;
};

struct TexturesDelta {
    std::vector<std::pair<TextureId, ImageDelta>> set;  // applied in order
    std::vector<TextureId> free;                        // freed after drawing
    bool empty() const { return set.empty() && free.empty(); }
};

struct FrameOutput {
    std::vector<ClippedPrimitive> primitives;  // paint order, back to front
    TexturesDelta textures_delta;
    float pixels_per_point = 1.0f;
};

}  // namespace gui_core
