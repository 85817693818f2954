// Draws the GUI library's tessellated frames with OpenGL 3.3 core, premultiplied alpha.
//
// The frame is kept in an offscreen framebuffer of the window's size; each frame draws only its
// damage there (FrameDamage: the boxes of the triangles that changed, each cleared and drawn again
// under a scissor), then copies the whole kept frame to the window's framebuffer, whose contents
// after a swap are undefined. A software OpenGL thus rasterises the changed points alone.
//
// With a window system that copies parts of the back buffer to the window without a swap (the
// caller does, and never swaps), the window's framebuffer keeps its contents: only the damage is
// copied there and presented (presented()), so neither the copy nor the window system's upload
// costs the whole frame.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui_core/output.hpp"
#include "gui_shell/frame_damage.hpp"

namespace gui_shell {

class GlRenderer {
public:
    // Needs a current OpenGL 3.3 core context; returns null with the reason on failure.
    static std::unique_ptr<GlRenderer> create(std::string* error);
    ~GlRenderer();
    // Applies the textures delta, clears to the colour, draws the primitives into the
    // width x height pixel framebuffer, then frees the textures the delta frees.
    void paint(const gui_core::FrameOutput& frame, int width, int height, std::array<float, 4> clear);
    // Takes a frame rasterised elsewhere into the kept frame instead of drawing one: `pixels`
    // holds width x height premultiplied pixels in blue-green-red-alpha byte order, top row
    // first, and only the `changed` rectangles of it (all of it on a new size) are uploaded and
    // presented as a paint's damage is.
    void paint_pixels(const std::vector<std::uint32_t>& pixels, int width, int height,
                      const std::vector<PixelRect>& changed);
    // Off, every frame is drawn whole into the kept frame: the reference the damage is measured
    // against. On by default.
    void set_damage_tracking(bool on);
    // The rectangles the last paint drew again (the whole frame when drawn whole).
    const std::vector<PixelRect>& damage() const { return drawn_; }
    // On, the window's framebuffer is taken to keep what was copied there (its owner presents
    // parts of it and does not swap): a paint copies only its damage there. Off by default.
    void set_partial_present(bool on);
    // The window's framebuffer no longer shows the kept frame (exposed, mapped, resized): the
    // next paint copies all of it.
    void present_whole() { whole_presents_ = std::max(whole_presents_, 1); }
    // How the last paint is to be shown: by a swap (all of it), or by copying presented() from
    // the window's framebuffer to the window. A paint after present_whole(), on a new size, or
    // without partial presents asks for a swap.
    bool presents_by_swap() const { return by_swap_; }
    const std::vector<PixelRect>& presented() const { return presented_; }
    std::uint64_t damaged_pixels() const;
    // Reads the frame back (the kept one when there is one): RGBA, top row first.
    std::vector<std::uint8_t> read_pixels(int width, int height) const;
    // A texture the application uploads itself (TextureId::Kind::User); replaces any earlier one.
    void set_user_texture(std::uint64_t number, unsigned gl_texture);

private:
    GlRenderer() = default;
    struct Gl;
    void set_texture(const gui_core::TextureId& id, const gui_core::ImageDelta& d);
    // The offscreen frame at this size; false when the driver refuses it.
    bool ensure_target(int width, int height);
    void drop_target();
    void draw_primitives(const gui_core::FrameOutput& frame, int width, int height,
                         const std::vector<PixelRect>* rects);
    // Copies the kept frame's drawn_ rectangles (or all of it) to the window's framebuffer.
    void present_kept(int width, int height);
    // The kept frame holds pixels taken by paint_pixels, stored top row first.
    bool flipped_ = false;
    std::unique_ptr<Gl> gl_;
    unsigned program_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0;
    std::size_t vbo_capacity_ = 0, ebo_capacity_ = 0;  // bytes of storage the buffers have
    int u_screen_ = -1, u_tex_ = -1;
    struct Tex {
        unsigned name = 0;
        std::size_t w = 0, h = 0;
        bool owned = true;
        std::uint64_t generation = 0;
    };
    std::map<gui_core::TextureId, Tex> textures_;
    std::uint64_t generation_counter_ = 0;
    FrameDamage damage_;
    std::vector<PixelRect> drawn_, presented_;
    bool partial_present_ = false, by_swap_ = true, refill_ = true;
    int whole_presents_ = 1;  // paints still to be shown whole, by a swap
    // Scratch of the damaged draw, kept so frames do not allocate them anew.
    std::vector<std::uint32_t> picked_;
    // Where in picked_ each rectangle's triangles of one primitive are.
    struct Run {
        PixelRect scissor;
        std::size_t first = 0, count = 0;
    };
    std::vector<Run> runs_;
    bool tracking_ = true;
    unsigned fbo_ = 0, fbo_texture_ = 0;
    int fbo_width_ = 0, fbo_height_ = 0;
};

}  // namespace gui_shell
