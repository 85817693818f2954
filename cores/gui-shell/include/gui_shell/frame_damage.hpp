// Which parts of a window's frame must be drawn again: within each 64-pixel tile over which the
// list of triangles, in paint order, differs from the last frame's, the box of the triangles that
// differ.
//
// Per tile, each triangle that reaches it is known by a hash of everything that decides its
// pixels there: its primitive's scissor in whole pixels, texture and that texture's generation
// (bumped on every upload), and its vertices; with it, its bounds (one pixel wider for rounding,
// within the scissor and the tile). Where the lists of two frames differ, they are the same up to
// some first and after some last triangle: a pixel that none of the triangles in between (of
// either frame) reaches is painted by the same triangles in the same order, so it comes out the
// same, and only the box of those in between is damaged. Any rectangle, cleared and drawn again
// with everything that reaches it, gets the full redraw's pixels, so the boxes are then merged
// where one rectangle costs little more than two. Primitives on a texture the application uploads
// itself change without our knowing: they are new in every frame. A primitive equal to the one in
// its place last frame (the same scissor, texture, generation, vertices and indices) gives the same
// entries, which are kept with a copy of its mesh and taken again instead of hashed again. One
// thread uses an instance.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "gui_core/output.hpp"

namespace gui_shell {

inline constexpr int kDamageTile = 64;
// Pixels two damaged rectangles' union may cover beyond them and still be drawn as one.
inline constexpr std::int64_t kMergeSlack = 2048;

// Pixels, top-left origin, x1 and y1 exclusive.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// floor(v) - 1 and ceil(v) + 1 within [lo, hi] (lo for NaN): a triangle's bounds in pixels, one
// wider on each side for rounding, as the damage and the damaged draw take them. Comparisons and a
// truncation: std::floor and std::ceil cost several instructions each without SSE 4.1, and these
// run for every triangle of the frame.
inline int pixel_below(float v, int lo, int hi) {
    if (!(v >= static_cast<float>(lo) + 2.0f)) return lo;
    if (v >= static_cast<float>(hi) + 1.0f) return hi;
    return static_cast<int>(v) - 1;  // v >= 2, so truncating is flooring
}
inline int pixel_above(float v, int lo, int hi) {
    if (!(v > static_cast<float>(lo) - 1.0f)) return lo;
    if (v > static_cast<float>(hi) - 2.0f) return hi;
    int t = static_cast<int>(v);
    if (static_cast<float>(t) < v) ++t;
    return t + 1;
}

// The scissor of a clip rectangle in whole pixels within a width x height frame, rounded as
// both renderers round it.
PixelRect scissor_of(const gui_core::Rect& clip, float pixels_per_point, int width, int height);

class FrameDamage {
public:
    // A texture's generation; 0 for none.
    using Generation = std::function<std::uint64_t(const gui_core::TextureId&)>;

    // Compares the frame with the last one given and returns the damage as a few rectangles that
    // do not overlap: the changed box of each dirty tile, merged with its neighbours where their
    // union adds little. A new size, density or clear colour, or the first frame, damages all of
    // it; an unchanged frame nothing.
    const std::vector<PixelRect>& update(const gui_core::FrameOutput& frame, int width, int height,
                                         std::array<float, 4> clear, const Generation& generation);
    const std::vector<PixelRect>& damage() const { return damage_; }
    // Pixels in the damage.
    std::uint64_t damaged_pixels() const;
    // The bounds the last update took for each triangle of the primitive at that index of its
    // frame, as pixel_below and pixel_above give them within its scissor (empty for one that
    // reaches no pixel, and no bounds at all for a primitive drawn nowhere).
    const std::vector<PixelRect>& triangle_bounds(std::size_t primitive) const;
    // Forgets the last frame: the next one is damaged whole.
    void reset() { have_last_ = false; }
    // Bytes held in the per-primitive copies and the tile lists: storage follows the frames of
    // the moment, not the largest ever seen, so it does not creep up over a long session.
    std::size_t retained_bytes() const;

private:
    void merge_damage();

    int width_ = 0, height_ = 0, tiles_x_ = 0, tiles_y_ = 0;
    float ppp_ = 0.0f;
    std::array<float, 4> clear_{};
    std::uint64_t user_serial_ = 0;
    // A triangle over a tile: its hash and its bounds within the tile.
    struct Entry {
        std::uint64_t hash;
        PixelRect box;
    };
    // Per tile, the triangles over it in paint order, of this frame and of the last one.
    std::vector<std::vector<Entry>> tile_lists_, last_tile_lists_;
    // What one primitive of the last frame gave, by its index: the hash of its scissor, texture
    // and generation, a copy of its mesh to tell an equal one by, and its entries with their
    // tiles in the order they were made, which is their order within each tile.
    struct Placed {
        std::uint32_t tile;
        Entry entry;
    };
    struct Slot {
        std::uint64_t seed = 0;
        bool valid = false;
        std::vector<gui_core::Vertex> vertices;
        std::vector<std::uint32_t> indices;
        std::vector<Placed> placed;
        std::vector<PixelRect> bounds;
    };
    std::vector<Slot> slots_;
    bool have_last_ = false;
    std::vector<std::uint64_t> vertex_hashes_;  // of the mesh at hand, kept for its capacity
    std::vector<PixelRect> damage_;
};

}  // namespace gui_shell
