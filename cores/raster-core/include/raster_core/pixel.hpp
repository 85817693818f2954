// The integer pixel arithmetic every kernel shares. A pixel is four bytes in memory,
// the fourth one alpha, the other three colour premultiplied by alpha.
//
// Everything here has internal linkage on purpose: the SSE4.1 and AVX2 translation
// units include this header too, and a shared inline copy built with -mavx2 must never
// be picked by the linker for the baseline code.
#pragma once

#include <cstdint>

namespace raster_core::color {

// t / 255 rounded to nearest, for 0 <= t <= 65025.
static constexpr std::uint32_t div255(std::uint32_t t) { return ((t + 128) + ((t + 128) >> 8)) >> 8; }

static constexpr std::uint32_t mul255(std::uint32_t a, std::uint32_t b) { return div255(a * b); }

static constexpr std::uint32_t channel(std::uint32_t p, int i) { return (p >> (8 * i)) & 0xffu; }

static constexpr std::uint32_t pack(std::uint32_t b0, std::uint32_t b1, std::uint32_t b2, std::uint32_t b3) {
    return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

static constexpr std::uint32_t alpha(std::uint32_t p) { return p >> 24; }

// Premultiplied source-over, saturating per channel (a zero-alpha source adds light).
static constexpr std::uint32_t source_over(std::uint32_t s, std::uint32_t d) {
    const std::uint32_t sa = s >> 24;
    if (sa == 255) return s;
    const std::uint32_t inv = 255 - sa;
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t c = channel(s, i) + div255(channel(d, i) * inv);
        if (c > 255) c = 255;
        out |= c << (8 * i);
    }
    return out;
}

// Each byte of t multiplied by the byte of k.
static constexpr std::uint32_t tint(std::uint32_t t, std::uint32_t k) {
    return pack(mul255(channel(t, 0), channel(k, 0)), mul255(channel(t, 1), channel(k, 1)),
                mul255(channel(t, 2), channel(k, 2)), mul255(channel(t, 3), channel(k, 3)));
}

// Colour fraction to byte: 255 above 1, else round(max(v, 0) * 255); not a number gives 0.
static inline std::uint32_t float_to_byte(float v) {
    if (v > 1.0f) return 255;
    if (!(v > 0.0f)) v = 0.0f;
    const std::uint32_t r = static_cast<std::uint32_t>(v * 255.0f + 0.5f);
    return r > 255 ? 255 : r;
}

}  // namespace raster_core::color
