// Textures as the renderer keeps them, and the sampler.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "gui_core/output.hpp"

namespace raster_core::texture {

// A read-only view of a texture, plain data so that every kernel level can use it.
struct TexView {
    const std::uint32_t* texels = nullptr;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    float width_f = 0.0f;
    float height_f = 0.0f;
    std::uint8_t magnification = 1;
    std::uint8_t wrap_mode = 0;
    std::uint32_t first_texel = 0;
    std::int32_t width_m1 = 0;
    std::int32_t height_m1 = 0;
};

struct RasterTexture {
    std::vector<std::uint32_t> texels;  // renderer's channel order, premultiplied
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    float width_f = 0.0f;
    float height_f = 0.0f;
    gui_core::TextureOptions options;
    std::uint32_t first_texel = 0;
    std::int32_t width_m1 = 0;
    std::int32_t height_m1 = 0;

    TexView view() const {
        TexView v;
        v.texels = texels.data();
        v.width = width;
        v.height = height;
        v.width_f = width_f;
        v.height_f = height_f;
        v.magnification = options.magnification;
        v.wrap_mode = options.wrap_mode;
        v.first_texel = first_texel;
        v.width_m1 = width_m1;
        v.height_m1 = height_m1;
        return v;
    }
};

struct TextureIdHash {
    std::size_t operator()(const gui_core::TextureId& id) const noexcept {
        const std::uint64_t k = id.number * 0x9e3779b97f4a7c15ull ^ static_cast<std::uint64_t>(id.kind);
        return static_cast<std::size_t>(k ^ (k >> 29));
    }
};

using TextureMap = std::unordered_map<gui_core::TextureId, RasterTexture, TextureIdHash>;
using GenerationMap = std::unordered_map<gui_core::TextureId, std::uint64_t, TextureIdHash>;

// The texel at normalised (u, v) by the texture's magnification filter and wrap mode,
// in the renderer's channel order.
std::uint32_t sample(const RasterTexture& texture, float u, float v);

}  // namespace raster_core::texture
