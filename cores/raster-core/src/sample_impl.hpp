// The texture sampler, with internal linkage so that every kernel level builds its own copy.
#pragma once

#include <cstdint>

#include "raster_core/pixel.hpp"
#include "raster_core/texture.hpp"

namespace raster_core::texture::impl {

// Saturating float-to-int conversion. A plain cast is undefined for NaN or out-of-range values, so
// NaN becomes 0 and the rest stops at the int32 limits. The bound 2147483648.0f is 2^31, because
// INT32_MAX itself has no exact float.
static inline std::int32_t sat_i32(float x) {
    if (__builtin_isnan(x)) return 0;
    if (x >= 2147483648.0f) return 2147483647;
    if (x <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<std::int32_t>(x);
}

// Folds a coordinate by wrap mode: Repeat turns -0.25 into 0.75, MirroredRepeat turns 1.25 into
// 0.75, and other modes clamp to 0..1. Adding 1 to a tiny negative can round to exactly 1.0, and
// NaN passes through, so callers still have to bound the texel index.
static inline float wrap_coord(float u, std::uint8_t mode) {
    if (mode == gui_core::TextureOptions::Repeat) {
        float f = u - __builtin_truncf(u);
        if (f < 0.0f) f += 1.0f;
        return f;
    }
    if (mode == gui_core::TextureOptions::MirroredRepeat) {
        float f = u - 2.0f * __builtin_truncf(u / 2.0f);
        if (f < 0.0f) f += 2.0f;
        if (f > 1.0f) f = 2.0f - f;
        return f;
    }
    if (u < 0.0f) return 0.0f;
    if (u > 1.0f) return 1.0f;
    return u;
}

// Wraps integer texel indices, needed because bilinear neighbours can fall one outside the
// texture. With size 4, mirroring has period 8: index 4 maps to 3 and -1 maps to 0. Both repeating
// modes need a non-zero size for the modulo.
static inline std::int64_t wrap_index(std::int64_t i, std::int64_t size, std::uint8_t mode) {
    if (mode == gui_core::TextureOptions::Repeat) {
        std::int64_t m = i % size;
        return m < 0 ? m + size : m;
    }
    if (mode == gui_core::TextureOptions::MirroredRepeat) {
        const std::int64_t period = 2 * size;
        std::int64_t m = i % period;
        if (m < 0) m += period;
        const std::int64_t mirrored = period - 1 - m;
        return m < mirrored ? m : mirrored;
    }
    if (i < 0) return 0;
    if (i > size - 1) return size - 1;
    return i;
}

// No bounds check: x and y must already be wrapped or clamped. Widening y first keeps the row
// offset in 64 bits.
static inline std::uint32_t texel_at(const TexView& t, std::int64_t x, std::int64_t y) {
    return t.texels[static_cast<std::uint64_t>(y) * t.width + static_cast<std::uint64_t>(x)];
}

static inline std::uint32_t sample(const TexView& t, float u, float v) {
    const bool linear = t.magnification == gui_core::TextureOptions::Linear;
    // At (0, 0) the clamped and mirrored footprints collapse onto texel 0, so no filtering is
    // needed. Linear Repeat is excluded because index -1 wraps to the opposite edge and blends in
    // other texels.
    if (u == 0.0f && v == 0.0f && !(t.wrap_mode == gui_core::TextureOptions::Repeat && linear)) return t.first_texel;
    const float tx = wrap_coord(u, t.wrap_mode) * t.width_f;
    const float ty = wrap_coord(v, t.wrap_mode) * t.height_f;
    if (!linear) {
        std::int32_t x = sat_i32(tx);
        std::int32_t y = sat_i32(ty);
        x = x < 0 ? 0 : (x > t.width_m1 ? t.width_m1 : x);
        y = y < 0 ? 0 : (y > t.height_m1 ? t.height_m1 : y);
        return texel_at(t, x, y);
    }
    // Texel centres lie at half-integers. For width 4 and u = 0.5, tx is 2 and sx is 1.5, so
    // texels 1 and 2 are mixed equally.
    const float sx = tx - 0.5f;
    const float sy = ty - 0.5f;
    const std::int64_t x0 = sat_i32(__builtin_floorf(sx));
    const std::int64_t y0 = sat_i32(__builtin_floorf(sy));
    const auto w = static_cast<std::int64_t>(t.width);
    const auto h = static_cast<std::int64_t>(t.height);
    const std::int64_t wx0 = wrap_index(x0, w, t.wrap_mode);
    const std::int64_t wy0 = wrap_index(y0, h, t.wrap_mode);
    const float fx = sx - static_cast<float>(x0);
    const float fy = sy - static_cast<float>(y0);
    if (fx == 0.0f && fy == 0.0f) return texel_at(t, wx0, wy0);
    const std::int64_t wx1 = wrap_index(x0 + 1, w, t.wrap_mode);
    const std::int64_t wy1 = wrap_index(y0 + 1, h, t.wrap_mode);
    const std::uint32_t t00 = texel_at(t, wx0, wy0);
    const std::uint32_t t10 = texel_at(t, wx1, wy0);
    const std::uint32_t t01 = texel_at(t, wx0, wy1);
    const std::uint32_t t11 = texel_at(t, wx1, wy1);
    const float w00 = (1.0f - fx) * (1.0f - fy);
    const float w10 = fx * (1.0f - fy);
    const float w01 = (1.0f - fx) * fy;
    const float w11 = fx * fy;
    std::uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const float a = static_cast<float>(color::channel(t00, c)) / 255.0f;
        const float b = static_cast<float>(color::channel(t10, c)) / 255.0f;
        const float d = static_cast<float>(color::channel(t01, c)) / 255.0f;
        const float e = static_cast<float>(color::channel(t11, c)) / 255.0f;
        float val = a * w00 + b * w10 + d * w01 + e * w11;
        // The negated test also catches NaN, which would otherwise reach the integer cast.
        if (!(val > 0.0f)) val = 0.0f;
        if (val > 1.0f) val = 1.0f;
        float s = val * 255.0f + 0.5f;
        if (s > 255.0f) s = 255.0f;
        out |= static_cast<std::uint32_t>(s) << (8 * c);
    }
    return out;
}

}  // namespace raster_core::texture::impl
