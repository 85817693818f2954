// Level 2 row kernels, built with -mavx2: four pixels per step in 16-bit lanes.
#include <immintrin.h>

#include "color/kernels.hpp"

namespace raster_core::color::avx2 {
namespace {

// Source-over on four premultiplied pixels: s + d * (255 - alpha) / 255, rounded. The two shuffles
// copy lane 3 of each pixel, its alpha, over its four lanes. Adding 128 and keeping the high half
// of a multiply by 257 divides by 255 with rounding: d = 200 under alpha 128 gives 200 * 127 + 128
// = 25528, then 100. That sum can reach 65153, so the high multiply has to be the unsigned one.
inline __m256i over16(__m256i s16, __m256i d16) {
    __m256i a = _mm256_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm256_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(d16, inv), _mm256_set1_epi16(128));
    t = _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
    return _mm256_add_epi16(s16, t);
}

// Lane by lane product scaled back by 255, rounded as in over16: 200 by 100 gives 78, and a factor
// of 255 changes nothing.
inline __m256i mul16(__m256i a16, __m256i b16) {
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a16, b16), _mm256_set1_epi16(128));
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

inline __m256i load4(const std::uint32_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The pack works within each 128-bit half and leaves the two pixel pairs in quarters 0 and 2; the
// permute joins them in the low half. Lanes above 255 saturate in the pack.
inline void store4(std::uint32_t* p, __m256i v16) {
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v16, v16), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
}

inline __m128i to_bytes(__m128 v) {
    const __m128 gt = _mm_cmpgt_ps(v, _mm_set1_ps(1.0f));
    // Operand order matters: where v is NaN the maximum returns its second operand, so NaN becomes
    // 0.
    const __m128 m = _mm_max_ps(v, _mm_setzero_ps());
    __m128i i = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(m, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    i = _mm_min_epi32(i, _mm_set1_epi32(255));
    // A value too large for the integer conversion comes out negative and passes the minimum; the
    // mask taken from v itself turns it into 255.
    return _mm_blendv_epi8(i, _mm_set1_epi32(255), _mm_castps_si128(gt));
}

}  // namespace

void blend_row(const std::uint32_t* src, std::uint32_t* dst, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) store4(dst + i, over16(load4(src + i), load4(dst + i)));
    for (; i < n; ++i) dst[i] = source_over(src[i], dst[i]);
}

void tint_blend_row(const std::uint32_t* texels, std::uint32_t tint_colour, std::uint32_t* dst, std::size_t n) {
    const __m256i k16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(tint_colour)));
    std::size_t i = 0;
    // Tinting comes first, alpha included, because over16 weighs the destination by the tinted
    // alpha.
    for (; i + 4 <= n; i += 4) store4(dst + i, over16(mul16(load4(texels + i), k16), load4(dst + i)));
    for (; i < n; ++i) dst[i] = source_over(tint(texels[i], tint_colour), dst[i]);
}

void shade_blend_row(std::uint32_t texel, ShadeState& state, std::uint32_t* dst, std::size_t n) {
    const __m256i t16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(texel)));
    const __m128 step = _mm_loadu_ps(state.step);
    __m128 c = _mm_loadu_ps(state.colour);
    // Four pixels' colours from c, stepped one pixel at a time as the scalar kernel steps.
    __m128 stepped[4];
    // Reads c without moving it and leaves the stepped colours behind, from which the code after
    // each call advances c.
    auto shade_four = [&](__m128i d) {
        stepped[0] = c;
        stepped[1] = _mm_add_ps(c, step);
        stepped[2] = _mm_add_ps(stepped[1], step);
        stepped[3] = _mm_add_ps(stepped[2], step);
        const __m128i ab = _mm_packus_epi32(to_bytes(stepped[0]), to_bytes(stepped[1]));
        const __m128i cd = _mm_packus_epi32(to_bytes(stepped[2]), to_bytes(stepped[3]));
        const __m256i b = _mm256_set_m128i(cd, ab);
        const __m256i out16 = over16(mul16(b, t16), _mm256_cvtepu8_epi16(d));
        return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(out16, out16), 0x08));
    };
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        auto* p = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(p, shade_four(_mm_loadu_si128(p)));
        c = _mm_add_ps(stepped[3], step);
    }
    // The last one to three pixels as four under a mask: a short triangle's rows are mostly
    // such tails, which the scalar kernel would take a pixel at a time.
    if (const std::size_t rest = n - i; rest != 0) {
        const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
        const __m128i mask = _mm_cmplt_epi32(lanes, _mm_set1_epi32(static_cast<int>(rest)));
        auto* p = reinterpret_cast<int*>(dst + i);
        // Lanes past the row load as 0 and are not stored, so no pixel beyond n is touched. With n
        // = 6, one full group leaves rest = 2, and stepped[2] is the colour six steps from the
        // start.
        _mm_maskstore_epi32(p, mask, shade_four(_mm_maskload_epi32(p, mask)));
        c = stepped[rest];  // the colour after `rest` steps
    }
    _mm_storeu_ps(state.colour, c);
}

void fill_span(std::uint32_t* dst, std::size_t n, std::uint32_t colour) {
    const __m256i v = _mm256_set1_epi32(static_cast<int>(colour));
    std::size_t i = 0;
    // p advances in vectors of eight pixels. A span of 45 takes one round of 32, one of 8 and five
    // single pixels.
    for (; i + 32 <= n; i += 32) {
        auto* p = reinterpret_cast<__m256i*>(dst + i);
        _mm256_storeu_si256(p, v);
        _mm256_storeu_si256(p + 1, v);
        _mm256_storeu_si256(p + 2, v);
        _mm256_storeu_si256(p + 3, v);
    }
    for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), v);
    for (; i < n; ++i) dst[i] = colour;
}

void blend_span(std::uint32_t* dst, std::size_t n, std::uint32_t colour) {
    std::size_t i = 0;
    // With alpha 0 the destination keeps its full weight, so source-over is a saturating byte
    // addition, done without widening on eight pixels a step.
    if (alpha(colour) == 0) {
        const __m256i s = _mm256_set1_epi32(static_cast<int>(colour));
        for (; i + 8 <= n; i += 8) {
            auto* p = reinterpret_cast<__m256i*>(dst + i);
            _mm256_storeu_si256(p, _mm256_adds_epu8(s, _mm256_loadu_si256(p)));
        }
    } else {
        const __m256i s16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(colour)));
        for (; i + 4 <= n; i += 4) store4(dst + i, over16(s16, load4(dst + i)));
    }
    // Up to seven pixels remain after the additive loop, up to three after the other.
    for (; i < n; ++i) dst[i] = source_over(colour, dst[i]);
}

}  // namespace raster_core::color::avx2
