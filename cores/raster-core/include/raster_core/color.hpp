// Row kernels: compositing, tinted texel rows and shaded spans, at every kernel level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster_core/pixel.hpp"
#include "raster_core/simd.hpp"

namespace raster_core::color {

// Current colour of a shaded span (four floats, premultiplied, channel order of the
// pixels) and its change per pixel. Kernels advance it and write it back.
struct ShadeState {
    float colour[4];
    float step[4];
};

// Each source pixel over the destination pixel at the same position, for the length
// of the shorter row.
void blend_row(SimdLevel level, const std::uint32_t* src, std::size_t src_len, std::uint32_t* dst, std::size_t dst_len);

// Each texel tinted by `tint`, then over the destination pixel; rows of n pixels.
void tint_blend_row(SimdLevel level, const std::uint32_t* texels, std::uint32_t tint, std::uint32_t* dst,
                    std::size_t n);

// For each of n pixels: the current colour as bytes times the texel, over the destination.
void shade_blend_row(SimdLevel level, std::uint32_t texel, ShadeState& state, std::uint32_t* dst, std::size_t n);

// Solid spans: plain stores, and source-over of one colour.
void fill_span(SimdLevel level, std::uint32_t* dst, std::size_t n, std::uint32_t colour);
void blend_span(SimdLevel level, std::uint32_t* dst, std::size_t n, std::uint32_t colour);

}  // namespace raster_core::color
