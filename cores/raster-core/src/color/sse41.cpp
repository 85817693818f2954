// Level 1 row kernels, built with -msse4.1: two pixels per step in 16-bit lanes.
#include <smmintrin.h>

#include "color/kernels.hpp"

namespace raster_core::color::sse41 {
namespace {

// Source-over on two premultiplied pixels, s + d * (255 - alpha) / 255. The shuffles spread each
// pixel's alpha, lane 3, over its own lanes. The 128 and the multiply by 257 make a rounded
// division by 255: d = 100 with inv = 155 gives 15628, then 61. The sum may pass 32767, hence the
// unsigned high multiply.
inline __m128i over16(__m128i s16, __m128i d16) {
    __m128i a = _mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), a);
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(d16, inv), _mm_set1_epi16(128));
    t = _mm_mulhi_epu16(t, _mm_set1_epi16(257));
    return _mm_add_epi16(s16, t);
}

// Scales the product of two byte values back to 0..255, rounded as in over16: 128 by 128 gives 64.
inline __m128i mul16(__m128i a16, __m128i b16) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a16, b16), _mm_set1_epi16(128));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}

// Reads exactly eight bytes, so a pair at the very end of a row stays within it.
inline __m128i load2(const std::uint32_t* p) {
    return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// The pack caps each lane at 255; only its low half, the two pixels, is written.
inline void store2(std::uint32_t* p, __m128i v16) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v16, v16));
}

// Four colour fractions to bytes as 32-bit lanes, exactly as float_to_byte.
inline __m128i to_bytes(__m128 v) {
    const __m128 gt = _mm_cmpgt_ps(v, _mm_set1_ps(1.0f));
    // Zero must stay the second operand: the maximum returns that one for a NaN, which so becomes
    // 0.
    const __m128 m = _mm_max_ps(v, _mm_setzero_ps());
    __m128i i = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(m, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    i = _mm_min_epi32(i, _mm_set1_epi32(255));
    // Values beyond the integer range convert to a negative number that the minimum keeps, so
    // everything above 1 is set to 255 by the mask.
    return _mm_blendv_epi8(i, _mm_set1_epi32(255), _mm_castps_si128(gt));
}

}  // namespace

void blend_row(const std::uint32_t* src, std::uint32_t* dst, std::size_t n) {
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) store2(dst + i, over16(load2(src + i), load2(dst + i)));
    // Pairs leave at most one pixel over, so a single test replaces a loop.
    if (i < n) dst[i] = source_over(src[i], dst[i]);
}

void tint_blend_row(const std::uint32_t* texels, std::uint32_t tint_colour, std::uint32_t* dst, std::size_t n) {
    const __m128i k16 = _mm_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(tint_colour)));
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) store2(dst + i, over16(mul16(load2(texels + i), k16), load2(dst + i)));
    if (i < n) dst[i] = source_over(tint(texels[i], tint_colour), dst[i]);
}

void shade_blend_row(std::uint32_t texel, ShadeState& state, std::uint32_t* dst, std::size_t n) {
    const __m128i t16 = _mm_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(texel)));
    const __m128 step = _mm_loadu_ps(state.step);
    __m128 c = _mm_loadu_ps(state.colour);
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128 c1 = _mm_add_ps(c, step);
        const __m128i b = _mm_packus_epi32(to_bytes(c), to_bytes(c1));  // two pixels, 16-bit lanes
        store2(dst + i, over16(mul16(b, t16), load2(dst + i)));
        // Stepping by repeated addition, one pixel at a time, gives the same float rounding as the
        // scalar loop; adding a doubled step could differ.
        c = _mm_add_ps(c1, step);
    }
    // Has to come before the tail: shade_blend_scalar starts from state.colour and writes the
    // advanced colour back itself.
    _mm_storeu_ps(state.colour, c);
    if (i < n) shade_blend_scalar(texel, state, dst + i, n - i);
}

void fill_span(std::uint32_t* dst, std::size_t n, std::uint32_t colour) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = colour;
}

void blend_span(std::uint32_t* dst, std::size_t n, std::uint32_t colour) {
    std::size_t i = 0;
    // Alpha 0 leaves the destination at full weight, so blending is just a saturating addition of
    // bytes, four pixels a step instead of two.
    if (alpha(colour) == 0) {
        const __m128i s = _mm_set1_epi32(static_cast<int>(colour));
        for (; i + 4 <= n; i += 4) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(s, d));
        }
    } else {
        const __m128i s16 = _mm_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(colour)));
        for (; i + 2 <= n; i += 2) store2(dst + i, over16(s16, load2(dst + i)));
    }
    // A loop here, since the additive path can leave three pixels, the other at most one.
    for (; i < n; ++i) dst[i] = source_over(colour, dst[i]);
}

}  // namespace raster_core::color::sse41
