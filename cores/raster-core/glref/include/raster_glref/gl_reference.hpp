// Draws the GUI library's clipped primitives with OpenGL ES on Mesa's software
// rasteriser (llvmpipe), off-screen through EGL (surfaceless platform, pbuffer), and
// reads the pixels back. Premultiplied source-over, like the CPU renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui_core/output.hpp"

namespace raster_glref {

class GlReference {
public:
    // Null when no EGL display or context can be had; why is in error.
    static std::unique_ptr<GlReference> create(int width, int height, std::string* error = nullptr);
    ~GlReference();
    GlReference(const GlReference&) = delete;
    GlReference& operator=(const GlReference&) = delete;

    // Applies the set list of a textures delta (whole textures and patches).
    void apply_textures(const gui_core::TexturesDelta& delta);
    // Clears to transparent black, draws the primitives and waits for the result.
    void draw(const std::vector<gui_core::ClippedPrimitive>& primitives, float pixels_per_point);
    // The pixels of the last draw, R, G, B, A bytes per pixel, top row first.
    std::vector<std::uint32_t> read_pixels();
    std::string renderer_name() const;

    struct Impl;

private:
    explicit GlReference(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace raster_glref
