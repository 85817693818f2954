/*
 * Forwards each row operation to the kernel of the level the caller passes, so the choice is made
 * once per row or span and not per pixel. The processor is not consulted here: the level has to be
 * one it supports, as detect_simd_level reports, or the kernel runs into unknown instructions. No
 * state is kept between calls; a shaded span's running colour lives in the caller's ShadeState.
 */
#include <algorithm>

#include "color/kernels.hpp"

namespace raster_core::color {

void blend_row(SimdLevel level, const std::uint32_t* src, std::size_t src_len, std::uint32_t* dst,
               std::size_t dst_len) {
    // The shorter row sets the count, so neither is overrun, and an empty one draws nothing.
    const std::size_t n = std::min(src_len, dst_len);
    switch (level) {
        case SimdLevel::Avx2: return avx2::blend_row(src, dst, n);
        case SimdLevel::Sse41: return sse41::blend_row(src, dst, n);
        case SimdLevel::Scalar: return level0::blend_row(src, dst, n);
    }
}

// Takes n as given: texels and dst must both hold at least n pixels.
void tint_blend_row(SimdLevel level, const std::uint32_t* texels, std::uint32_t tint_colour, std::uint32_t* dst,
                    std::size_t n) {
    switch (level) {
        case SimdLevel::Avx2: return avx2::tint_blend_row(texels, tint_colour, dst, n);
        case SimdLevel::Sse41: return sse41::tint_blend_row(texels, tint_colour, dst, n);
        case SimdLevel::Scalar: return level0::tint_blend_row(texels, tint_colour, dst, n);
    }
}

void shade_blend_row(SimdLevel level, std::uint32_t texel, ShadeState& state, std::uint32_t* dst, std::size_t n) {
    switch (level) {
        case SimdLevel::Avx2: return avx2::shade_blend_row(texel, state, dst, n);
        case SimdLevel::Sse41: return sse41::shade_blend_row(texel, state, dst, n);
        case SimdLevel::Scalar: return level0::shade_blend_row(texel, state, dst, n);
    }
}

// Overwrites whatever the alpha of colour; blend_span is the one that takes it into account.
void fill_span(SimdLevel level, std::uint32_t* dst, std::size_t n, std::uint32_t colour) {
    switch (level) {
        case SimdLevel::Avx2: return avx2::fill_span(dst, n, colour);
        case SimdLevel::Sse41: return sse41::fill_span(dst, n, colour);
        case SimdLevel::Scalar: return level0::fill_span(dst, n, colour);
    }
}

void blend_span(SimdLevel level, std::uint32_t* dst, std::size_t n, std::uint32_t colour) {
    switch (level) {
        case SimdLevel::Avx2: return avx2::blend_span(dst, n, colour);
        case SimdLevel::Sse41: return sse41::blend_span(dst, n, colour);
        case SimdLevel::Scalar: return level0::blend_span(dst, n, colour);
    }
}

}  // namespace raster_core::color
