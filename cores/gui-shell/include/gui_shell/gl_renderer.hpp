// Draws the GUI library's tessellated frames with OpenGL 3.3 core, premultiplied alpha.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "gui_core/output.hpp"

namespace gui_shell {

class GlRenderer {
public:
    // Needs a current OpenGL 3.3 core context; returns null with the reason on failure.
    static std::unique_ptr<GlRenderer> create(std::string* error);
    ~GlRenderer();
    // Applies the textures delta, clears to the colour, draws the primitives into the
    // width x height pixel framebuffer, then frees the textures the delta frees.
    void paint(const gui_core::FrameOutput& frame, int width, int height, std::array<float, 4> clear);
    // Reads the framebuffer back: RGBA, top row first.
    std::vector<std::uint8_t> read_pixels(int width, int height) const;
    // A texture the application uploads itself (TextureId::Kind::User); replaces any earlier one.
    void set_user_texture(std::uint64_t number, unsigned gl_texture);

private:
    GlRenderer() = default;
    struct Gl;
    void set_texture(const gui_core::TextureId& id, const gui_core::ImageDelta& d);
    std::unique_ptr<Gl> gl_;
    unsigned program_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0;
    int u_screen_ = -1, u_tex_ = -1;
    struct Tex {
        unsigned name = 0;
        std::size_t w = 0, h = 0;
        bool owned = true;
    };
    std::map<gui_core::TextureId, Tex> textures_;
};

}  // namespace gui_shell
