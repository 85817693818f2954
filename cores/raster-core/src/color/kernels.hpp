// The row kernels of each level. Each level lives in its own translation unit built for
// its instruction set; they are reached only through the dispatch in color/dispatch.cpp
// and from the same level's mesh rasteriser.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster_core/color.hpp"

#define RASTER_DECLARE_COLOR_KERNELS(ns)                                                                     \
    namespace raster_core::color::ns {                                                                       \
    void blend_row(const std::uint32_t* src, std::uint32_t* dst, std::size_t n);                             \
    void tint_blend_row(const std::uint32_t* texels, std::uint32_t tint, std::uint32_t* dst, std::size_t n); \
    void shade_blend_row(std::uint32_t texel, ShadeState& state, std::uint32_t* dst, std::size_t n);         \
    void fill_span(std::uint32_t* dst, std::size_t n, std::uint32_t colour);                                 \
    void blend_span(std::uint32_t* dst, std::size_t n, std::uint32_t colour);                                \
    }

RASTER_DECLARE_COLOR_KERNELS(level0)
RASTER_DECLARE_COLOR_KERNELS(sse41)
RASTER_DECLARE_COLOR_KERNELS(avx2)

#undef RASTER_DECLARE_COLOR_KERNELS

namespace raster_core::color {

// Scalar shaded span, the reference every level reproduces.
static inline void shade_blend_scalar(std::uint32_t texel, ShadeState& st, std::uint32_t* dst, std::size_t n) {
    float c[4] = {st.colour[0], st.colour[1], st.colour[2], st.colour[3]};
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t s =
            pack(mul255(float_to_byte(c[0]), channel(texel, 0)), mul255(float_to_byte(c[1]), channel(texel, 1)),
                 mul255(float_to_byte(c[2]), channel(texel, 2)), mul255(float_to_byte(c[3]), channel(texel, 3)));
        dst[i] = source_over(s, dst[i]);
        for (int k = 0; k < 4; ++k) c[k] += st.step[k];
    }
    for (int k = 0; k < 4; ++k) st.colour[k] = c[k];
}

}  // namespace raster_core::color
