// Which parts of a window's frame must be drawn again: the 64-pixel tiles over which the list of
// primitives, in paint order, differs from the last frame's.
//
// Per tile, each primitive that reaches it is known by a hash of everything that decides its
// pixels there: its scissor in whole pixels, its texture and that texture's generation (bumped on
// every upload), and, in drawing order, the vertices of each of its triangles whose bounds (one
// pixel wider for rounding, within the scissor) touch the tile. A tile whose list is the same as
// last time comes out the same, however much of the rest of a large mesh changed. Primitives on
// a texture the application uploads itself change without our knowing: they are new in every
// frame. One thread uses an instance.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "gui_core/output.hpp"

namespace gui_shell {

inline constexpr int kDamageTile = 64;

// Pixels, top-left origin, x1 and y1 exclusive.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The scissor of a clip rectangle in whole pixels within a width x height frame, rounded as
// both renderers round it.
PixelRect scissor_of(const gui_core::Rect& clip, float pixels_per_point, int width, int height);

class FrameDamage {
public:
    // A texture's generation; 0 for none.
    using Generation = std::function<std::uint64_t(const gui_core::TextureId&)>;

    // Compares the frame with the last one given and returns the damage as a few rectangles:
    // rows of dirty tiles, merged down where a row's run has the columns of the one above. A new
    // size, density or clear colour, or the first frame, damages all of it; an unchanged frame
    // nothing.
    const std::vector<PixelRect>& update(const gui_core::FrameOutput& frame, int width, int height,
                                         std::array<float, 4> clear, const Generation& generation);
    const std::vector<PixelRect>& damage() const { return damage_; }
    // Pixels in the damage.
    std::uint64_t damaged_pixels() const;
    // Forgets the last frame: the next one is damaged whole.
    void reset() { last_start_.clear(); }

private:
    int width_ = 0, height_ = 0, tiles_x_ = 0, tiles_y_ = 0;
    float ppp_ = 0.0f;
    std::array<float, 4> clear_{};
    std::uint64_t user_serial_ = 0;
    // Per tile, the hashes of the primitives over it in paint order (start offsets, then lists).
    std::vector<std::uint32_t> start_, last_start_;
    std::vector<std::uint64_t> hashes_, last_hashes_;
    std::vector<std::uint8_t> dirty_;
    std::vector<std::vector<std::uint64_t>> tile_lists_;
    std::vector<std::size_t> tile_owner_;
    std::vector<std::uint64_t> vertex_hashes_;  // of the mesh at hand, kept for its capacity
    std::vector<PixelRect> damage_;
};

}  // namespace gui_shell
