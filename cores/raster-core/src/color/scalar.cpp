// Level 0 row kernels: the baseline vector instructions of x86-64 (SSE2) where they pay,
// single pixels elsewhere.
#include <emmintrin.h>

#include "color/kernels.hpp"

namespace raster_core::color::level0 {
namespace {

// Source-over on two pixels widened to 16-bit lanes.
inline __m128i over16(__m128i s16, __m128i d16) {
    // Lane 3 of each pixel holds its alpha. The low shuffle spreads it over the first pixel's four
    // lanes, the high shuffle over the second's.
    __m128i a = _mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), a);
    // Division by 255 with rounding, done by a multiply: d = 90 and inv = 100 give 9128, and 9128
    // * 257 / 65536 truncates to 35, the rounded value of 9000 / 255. The largest sum, 255 * 255 +
    // 128 = 65153, still fits an unsigned 16-bit lane.
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(d16, inv), _mm_set1_epi16(128));
    t = _mm_mulhi_epu16(t, _mm_set1_epi16(257));
    return _mm_add_epi16(s16, t);
}

// Product of two byte values scaled back by 255 with the rounding of over16; a factor of 255
// leaves the other as it is.
inline __m128i mul16(__m128i a16, __m128i b16) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a16, b16), _mm_set1_epi16(128));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}

// SSE2 has no zero-extending byte conversion, so interleaving with zero makes the 16-bit lanes,
// two pixels to each half. The pack puts the four back in order and caps sums at 255.
inline __m128i over4(__m128i s, __m128i d) {
    const __m128i z = _mm_setzero_si128();
    const __m128i lo = over16(_mm_unpacklo_epi8(s, z), _mm_unpacklo_epi8(d, z));
    const __m128i hi = over16(_mm_unpackhi_epi8(s, z), _mm_unpackhi_epi8(d, z));
    return _mm_packus_epi16(lo, hi);
}

}  // namespace

void blend_row(const std::uint32_t* src, std::uint32_t* dst, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), over4(s, d));
    }
    // The last one to three pixels go singly, so that no load or store reaches past n.
    for (; i < n; ++i) dst[i] = source_over(src[i], dst[i]);
}

void tint_blend_row(const std::uint32_t* texels, std::uint32_t tint_colour, std::uint32_t* dst, std::size_t n) {
    const __m128i z = _mm_setzero_si128();
    // Two copies of the tint are enough, since each widened half holds two pixels.
    const __m128i k16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(tint_colour)), z);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i slo = mul16(_mm_unpacklo_epi8(t, z), k16);
        const __m128i shi = mul16(_mm_unpackhi_epi8(t, z), k16);
        // The source is already tinted here, so its tinted alpha decides how much of d remains.
        const __m128i lo = over16(slo, _mm_unpacklo_epi8(d, z));
        const __m128i hi = over16(shi, _mm_unpackhi_epi8(d, z));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < n; ++i) dst[i] = source_over(tint(texels[i], tint_colour), dst[i]);
}

// The shared scalar loop also leaves state.colour n steps further on, ready for a span that
// follows.
void shade_blend_row(std::uint32_t texel, ShadeState& state, std::uint32_t* dst, std::size_t n) {
    shade_blend_scalar(texel, state, dst, n);
}

void fill_span(std::uint32_t* dst, std::size_t n, std::uint32_t colour) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = colour;
}

// Alpha 0 needs no case of its own: over16 then keeps d whole and adds the colour, capped at 255
// by the pack.
void blend_span(std::uint32_t* dst, std::size_t n, std::uint32_t colour) {
    const __m128i s = _mm_set1_epi32(static_cast<int>(colour));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), over4(s, d));
    }
    for (; i < n; ++i) dst[i] = source_over(colour, dst[i]);
}

}  // namespace raster_core::color::level0
