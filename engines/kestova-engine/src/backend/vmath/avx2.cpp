// AVX2 kernels (built with -mavx2, without fused multiply-add): four doubles per register.
// Only intrinsics here: no inline function of a shared header may be compiled for AVX2.
#include <immintrin.h>

#include <cstdint>

#include "backend/vmath/tables.hpp"
#include "backend/vmath/trig.hpp"
#include "backend/vmath/vmath.hpp"

namespace kestova::backend::vmath {
namespace {

struct V {
    using D = __m256d;
    using I = __m256i;
    static D set(double v) { return _mm256_set1_pd(v); }
    static I iset(long long v) { return _mm256_set1_epi64x(v); }
    static D add(D a, D b) { return _mm256_add_pd(a, b); }
    static D sub(D a, D b) { return _mm256_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
    static D div(D a, D b) { return _mm256_div_pd(a, b); }
    static D min(D a, D b) { return _mm256_min_pd(a, b); }
    static D max(D a, D b) { return _mm256_max_pd(a, b); }
    static D and_d(D a, D b) { return _mm256_and_pd(a, b); }
    static D or_d(D a, D b) { return _mm256_or_pd(a, b); }
    static D gt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GT_OS); }
    static D lt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OS); }
    static D eq(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    static D select(D mask, D a, D b) { return _mm256_blendv_pd(b, a, mask); }
    static I as_int(D a) { return _mm256_castpd_si256(a); }
    static D as_double(I a) { return _mm256_castsi256_pd(a); }
    static I and_i(I a, I b) { return _mm256_and_si256(a, b); }
    static I or_i(I a, I b) { return _mm256_or_si256(a, b); }
    static I add_i(I a, I b) { return _mm256_add_epi64(a, b); }
    static I sub_i(I a, I b) { return _mm256_sub_epi64(a, b); }
    template <int S>
    static I shr(I a) {
        return _mm256_srli_epi64(a, S);
    }
    template <int S>
    static I shl(I a) {
        return _mm256_slli_epi64(a, S);
    }
    // Four loads rather than the gather instruction, which costs far more on some processors
    // (Zen among them): the same table values either way.
    static D gather(const double* t, I idx) {
        const __m128i lo = _mm256_castsi256_si128(idx);
        const __m128i hi = _mm256_extracti128_si256(idx, 1);
        const __m128d a = _mm_loadh_pd(_mm_load_sd(t + _mm_cvtsi128_si64(lo)), t + _mm_extract_epi64(lo, 1));
        const __m128d b = _mm_loadh_pd(_mm_load_sd(t + _mm_cvtsi128_si64(hi)), t + _mm_extract_epi64(hi, 1));
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(a), b, 1);
    }
};

#include "backend/vmath/kernel.inc"
#include "backend/vmath/trig.inc"

using K = Kernel<V>;

using P = Pair<V>;

// The table's pairs for four slices: 1/c in the first result, log2(c) in the second.
inline void pairs(const unsigned* at, __m256d& inv, __m256d& log2_c) {
    const double* t = detail::kLog.pair;
    const __m256d a = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(t + at[0])), _mm_load_pd(t + at[2]), 1);
    const __m256d b = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(t + at[1])), _mm_load_pd(t + at[3]), 1);
    inv = _mm256_unpacklo_pd(a, b);
    log2_c = _mm256_unpackhi_pd(a, b);
}

// Whether all eight floats are positive, finite and normal, so the powers need no special case.
inline bool all_normal(__m256 v) {
    const __m256 ok = _mm256_and_ps(_mm256_cmp_ps(v, _mm256_set1_ps(0x1p-126f), _CMP_GE_OQ),
                                    _mm256_cmp_ps(v, _mm256_set1_ps(__builtin_inff()), _CMP_LT_OQ));
    return _mm256_movemask_ps(ok) == 0xFF;
}

inline P::D widen(__m256 v) {
    return {_mm256_cvtps_pd(_mm256_castps256_ps128(v)), _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1))};
}

// log2 of eight positive, finite, normal floats, its parts straight from the floats' bits: the
// same values as Kernel::log2 of the floats as doubles.
inline P::D log2_normal(__m256 v) {
    const __m256i bits = _mm256_castps_si256(v);
    const __m256i e = _mm256_sub_epi32(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(127));
    // Twice each slice: where its pair starts.
    const __m256i pair = _mm256_and_si256(_mm256_srli_epi32(bits, 23 - detail::kLogBits - 1),
                                          _mm256_set1_epi32(2 * detail::kLogSize - 2));
    const __m256 m = _mm256_castsi256_ps(
        _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x007FFFFF)), _mm256_set1_epi32(0x3F800000)));
    alignas(32) unsigned at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), pair);
    P::D inv, log2_c;
    pairs(at, inv.lo, log2_c.lo);
    pairs(at + 4, inv.hi, log2_c.hi);
    return Kernel<P>::log2_from(
        {_mm256_cvtepi32_pd(_mm256_castsi256_si128(e)), _mm256_cvtepi32_pd(_mm256_extracti128_si256(e, 1))}, widen(m),
        inv, log2_c);
}

// x^y for n floats, n a multiple of eight up to kChunk, in two passes: the logarithms into a
// scratch of doubles, then the exponentials. Each pass's loop is short, so the processor runs
// many of its iterations at once, hiding the latency of the table loads and polynomials.
// Unclamped: y is small enough that y log2(x) of a normal float stays within the clamp, which
// then changes nothing and is left out on the groups without special values.
constexpr std::size_t kChunk = 64;
template <bool Clamped>
void pow_chunk(const float* x, P::D y, float* out, std::size_t n) {
    alignas(32) double w[kChunk];
    std::uint32_t special = 0;
    for (std::size_t i = 0; i < n; i += 8) {
        const __m256 v = _mm256_loadu_ps(x + i);
        P::D e;
        if (all_normal(v)) {
            const P::D l = log2_normal(v);
            e = Clamped ? Kernel<P>::exponent(l, y) : P::mul(y, l);
        } else {
            special |= 1u << (i / 8);
            e = Kernel<P>::exponent(Kernel<P>::log2(Kernel<P>::safe(widen(v))), y);
        }
        _mm256_store_pd(w + i, e.lo);
        _mm256_store_pd(w + i + 4, e.hi);
    }
    for (std::size_t i = 0; i < n; i += 4) {
        __m256d r = K::exp2_table(_mm256_load_pd(w + i));
        if ((special >> (i / 8)) & 1u) r = K::finish(_mm256_cvtps_pd(_mm_loadu_ps(x + i)), r);
        _mm_storeu_ps(out + i, _mm256_cvtpd_ps(r));
    }
}

// The powers of a padded copy of the last n < 8 floats.
template <class F>
void short_tail(const float* x, float* out, std::size_t n, F chunk) {
    float in[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, res[8];
    for (std::size_t j = 0; j < n; ++j) in[j] = x[j];
    chunk(in, res, 8);
    for (std::size_t j = 0; j < n; ++j) out[j] = res[j];
}

// chunk(x, out, m) over x[0..n) in whole chunks, then the rest in eights, then a padded tail.
template <class F>
void in_chunks(const float* x, float* out, std::size_t n, F chunk) {
    std::size_t i = 0;
    for (; i + kChunk <= n; i += kChunk) chunk(x + i, out + i, kChunk);
    if (const std::size_t whole = (n - i) & ~std::size_t{7}; whole > 0) {
        chunk(x + i, out + i, whole);
        i += whole;
    }
    if (i < n) short_tail(x + i, out + i, n - i, chunk);
}

// |log2(x)| < 128 for a normal float, so below this y the clamp never acts on one.
bool needs_clamp(float y) { return !(y * 128.0f < 1000.0f); }

template <bool Clamped>
void knee_all(const float* x, float a, float b, float* out, std::size_t n) {
    const P::D ad = P::set(static_cast<double>(a)), bd = P::set(static_cast<double>(b));
    in_chunks(x, out, n, [ad, bd](const float* xc, float* oc, std::size_t m) {
        alignas(32) float t[kChunk];
        pow_chunk<Clamped>(xc, ad, t, m);
        for (std::size_t i = 0; i < m; i += 8) {
            _mm256_store_ps(t + i, _mm256_add_ps(_mm256_set1_ps(1.0f), _mm256_load_ps(t + i)));
        }
        pow_chunk<Clamped>(t, bd, oc, m);
    });
}

// f over four floats at a time as doubles; a short tail goes through a padded copy.
template <class F>
void map4(const float* x, float* out, std::size_t n, F f) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(out + i, _mm256_cvtpd_ps(f(_mm256_cvtps_pd(_mm_loadu_ps(x + i)))));
    if (i < n) {
        float in[4] = {0.0f, 0.0f, 0.0f, 0.0f}, res[4];
        for (std::size_t j = i; j < n; ++j) in[j - i] = x[j];
        _mm_storeu_ps(res, _mm256_cvtpd_ps(f(_mm256_cvtps_pd(_mm_loadu_ps(in)))));
        for (std::size_t j = i; j < n; ++j) out[j] = res[j - i];
    }
    // The callers are baseline code: leave the upper halves clean.
    _mm256_zeroupper();
}

inline __m128 tanh4(const float* x) { return _mm256_cvtpd_ps(K::tanh(_mm256_cvtps_pd(_mm_loadu_ps(x)))); }

}  // namespace

namespace detail {

void pow_avx2(const float* x, float y, float* out, std::size_t n) {
    const P::D yd = P::set(static_cast<double>(y));
    if (needs_clamp(y)) {
        in_chunks(x, out, n, [yd](const float* xc, float* oc, std::size_t m) { pow_chunk<true>(xc, yd, oc, m); });
    } else {
        in_chunks(x, out, n, [yd](const float* xc, float* oc, std::size_t m) { pow_chunk<false>(xc, yd, oc, m); });
    }
    // The callers are baseline code: leave the upper halves clean, or every SSE instruction after
    // this one may pay for the transition.
    _mm256_zeroupper();
}

void pow_knee_avx2(const float* x, float a, float b, float* out, std::size_t n) {
    if (needs_clamp(a) || needs_clamp(b)) {
        knee_all<true>(x, a, b, out, n);
    } else {
        knee_all<false>(x, a, b, out, n);
    }
    _mm256_zeroupper();
}

void tanh_avx2(const float* x, float* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(out + i, tanh4(x + i));
    if (i < n) {
        float in[4] = {0.0f, 0.0f, 0.0f, 0.0f}, res[4];
        for (std::size_t j = i; j < n; ++j) in[j - i] = x[j];
        _mm_storeu_ps(res, tanh4(in));
        for (std::size_t j = i; j < n; ++j) out[j] = res[j - i];
    }
    _mm256_zeroupper();
}

void sin_avx2(const float* x, float* out, std::size_t n) {
    map4(x, out, n, [](__m256d v) { return Trig<V>::sin(v); });
}

void tan_avx2(const float* x, float* out, std::size_t n) {
    map4(x, out, n, [](__m256d v) { return Trig<V>::tan(v); });
}

void exp_avx2(const float* x, float* out, std::size_t n) {
    map4(x, out, n, [](__m256d v) { return Trig<V>::exp(v); });
}

void cos_avx2(const float* x, float* out, std::size_t n) {
    map4(x, out, n, [](__m256d v) { return Trig<V>::cos(v); });
}

void exp10_avx2(const float* x, float* out, std::size_t n) {
    map4(x, out, n, [](__m256d v) { return Trig<V>::exp10(v); });
}

void log10_avx2(const float* x, float* out, std::size_t n) {
    map4(x, out, n, [](__m256d v) { return Trig<V>::log10(v); });
}

}  // namespace detail
}  // namespace kestova::backend::vmath
