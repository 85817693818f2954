// Baseline kernels: two doubles per register.
#include <emmintrin.h>

#include <algorithm>

#include "backend/vmath/tables.hpp"
#include "backend/vmath/trig.hpp"
#include "backend/vmath/vmath.hpp"

namespace kestova::backend::vmath {
namespace {

struct V {
    using D = __m128d;
    using I = __m128i;
    static D set(double v) { return _mm_set1_pd(v); }
    static I iset(long long v) { return _mm_set1_epi64x(v); }
    static D add(D a, D b) { return _mm_add_pd(a, b); }
    static D sub(D a, D b) { return _mm_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm_mul_pd(a, b); }
    static D div(D a, D b) { return _mm_div_pd(a, b); }
    static D min(D a, D b) { return _mm_min_pd(a, b); }
    static D max(D a, D b) { return _mm_max_pd(a, b); }
    static D and_d(D a, D b) { return _mm_and_pd(a, b); }
    static D or_d(D a, D b) { return _mm_or_pd(a, b); }
    static D gt(D a, D b) { return _mm_cmpgt_pd(a, b); }
    static D lt(D a, D b) { return _mm_cmplt_pd(a, b); }
    static D eq(D a, D b) { return _mm_cmpeq_pd(a, b); }
    static D select(D mask, D a, D b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }
    static I as_int(D a) { return _mm_castpd_si128(a); }
    static D as_double(I a) { return _mm_castsi128_pd(a); }
    static I and_i(I a, I b) { return _mm_and_si128(a, b); }
    static I or_i(I a, I b) { return _mm_or_si128(a, b); }
    static I add_i(I a, I b) { return _mm_add_epi64(a, b); }
    static I sub_i(I a, I b) { return _mm_sub_epi64(a, b); }
    template <int S>
    static I shr(I a) {
        return _mm_srli_epi64(a, S);
    }
    template <int S>
    static I shl(I a) {
        return _mm_slli_epi64(a, S);
    }
    // Two scalar loads: SSE2 has no gather.
    static D gather(const double* t, I idx) {
        const long long lo = _mm_cvtsi128_si64(idx);
        const long long hi = _mm_cvtsi128_si64(_mm_unpackhi_epi64(idx, idx));
        return _mm_loadh_pd(_mm_load_sd(t + lo), t + hi);
    }
};

#include "backend/vmath/kernel.inc"
#include "backend/vmath/trig.inc"

using K = Kernel<V>;
using P = Pair<V>;

// Whether all four floats are positive, finite and normal, so the powers need no special case.
inline bool all_normal(__m128 v) {
    const __m128 ok =
        _mm_and_ps(_mm_cmpge_ps(v, _mm_set1_ps(0x1p-126f)), _mm_cmplt_ps(v, _mm_set1_ps(__builtin_inff())));
    return _mm_movemask_ps(ok) == 0xF;
}

// x^y for four floats, any values.
inline __m128 pow_any(__m128 v, P::D y) {
    const P::D r = Kernel<P>::pow({_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))}, y);
    return _mm_movelh_ps(_mm_cvtpd_ps(r.lo), _mm_cvtpd_ps(r.hi));
}

// x^y for four positive, finite, normal floats: the logarithm's parts straight from the floats'
// bits, four at a time; the same values as the general path's.
inline __m128 pow_normal(__m128 v, P::D y) {
    const __m128i bits = _mm_castps_si128(v);
    const __m128i e = _mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127));
    // Twice each slice: where its pair starts.
    const __m128i pair =
        _mm_and_si128(_mm_srli_epi32(bits, 23 - detail::kLogBits - 1), _mm_set1_epi32(2 * detail::kLogSize - 2));
    const __m128 m =
        _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF)), _mm_set1_epi32(0x3F800000)));
    alignas(16) unsigned at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), pair);
    // Each lane's pair of 1/c and log2(c) in one load, then sorted into the two.
    const double* t = detail::kLog.pair;
    const __m128d p0 = _mm_load_pd(t + at[0]), p1 = _mm_load_pd(t + at[1]);
    const __m128d p2 = _mm_load_pd(t + at[2]), p3 = _mm_load_pd(t + at[3]);
    const P::D l = Kernel<P>::log2_from({_mm_cvtepi32_pd(e), _mm_cvtepi32_pd(_mm_shuffle_epi32(e, 0xEE))},
                                        {_mm_cvtps_pd(m), _mm_cvtps_pd(_mm_movehl_ps(m, m))},
                                        {_mm_unpacklo_pd(p0, p1), _mm_unpacklo_pd(p2, p3)},
                                        {_mm_unpackhi_pd(p0, p1), _mm_unpackhi_pd(p2, p3)});
    const P::D r = Kernel<P>::exp2_table(Kernel<P>::exponent(l, y));
    return _mm_movelh_ps(_mm_cvtpd_ps(r.lo), _mm_cvtpd_ps(r.hi));
}

// Four floats at a time as two pairs of doubles; a short tail goes through a padded copy.
template <class F>
void map4(const float* x, float* out, std::size_t n, F f) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(x + i);
        const __m128d lo = f(_mm_cvtps_pd(v));
        const __m128d hi = f(_mm_cvtps_pd(_mm_movehl_ps(v, v)));
        _mm_storeu_ps(out + i, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
    }
    if (i < n) {
        float in[4] = {0.0f, 0.0f, 0.0f, 0.0f}, res[4];
        for (std::size_t j = i; j < n; ++j) in[j - i] = x[j];
        map4(in, res, 4, f);
        for (std::size_t j = i; j < n; ++j) out[j] = res[j - i];
    }
}

}  // namespace

namespace detail {

void pow_sse2(const float* x, float y, float* out, std::size_t n) {
    using P = Pair<V>;
    const P::D yd = P::set(static_cast<double>(y));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(x + i);
        _mm_storeu_ps(out + i, all_normal(v) ? pow_normal(v, yd) : pow_any(v, yd));
    }
    if (i < n) {
        float in[4] = {0.0f, 0.0f, 0.0f, 0.0f}, res[4];
        for (std::size_t j = i; j < n; ++j) in[j - i] = x[j];
        pow_sse2(in, y, res, 4);
        for (std::size_t j = i; j < n; ++j) out[j] = res[j - i];
    }
}

void pow_knee_sse2(const float* x, float a, float b, float* out, std::size_t n) {
    // In runs that stay in the first level of the cache between the two powers.
    constexpr std::size_t kRun = 64;
    for (std::size_t i = 0; i < n; i += kRun) {
        const std::size_t m = std::min(kRun, n - i);
        alignas(16) float t[kRun];
        pow_sse2(x + i, a, t, m);
        std::size_t j = 0;
        for (; j + 4 <= m; j += 4) _mm_store_ps(t + j, _mm_add_ps(_mm_set1_ps(1.0f), _mm_load_ps(t + j)));
        for (; j < m; ++j) t[j] = 1.0f + t[j];
        pow_sse2(t, b, out + i, m);
    }
}

void tanh_sse2(const float* x, float* out, std::size_t n) {
    map4(x, out, n, [](__m128d v) { return K::tanh(v); });
}

void sin_sse2(const float* x, float* out, std::size_t n) {
    map4(x, out, n, [](__m128d v) { return Trig<V>::sin(v); });
}

void tan_sse2(const float* x, float* out, std::size_t n) {
    map4(x, out, n, [](__m128d v) { return Trig<V>::tan(v); });
}

void exp_sse2(const float* x, float* out, std::size_t n) {
    map4(x, out, n, [](__m128d v) { return Trig<V>::exp(v); });
}

void cos_sse2(const float* x, float* out, std::size_t n) {
    map4(x, out, n, [](__m128d v) { return Trig<V>::cos(v); });
}

void exp10_sse2(const float* x, float* out, std::size_t n) {
    map4(x, out, n, [](__m128d v) { return Trig<V>::exp10(v); });
}

void log10_sse2(const float* x, float* out, std::size_t n) {
    // Two registers side by side, as for pow: the table loads of one overlap the other's series.
    using P = Pair<V>;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(x + i);
        const P::D r = Trig<P>::log10({_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))});
        _mm_storeu_ps(out + i, _mm_movelh_ps(_mm_cvtpd_ps(r.lo), _mm_cvtpd_ps(r.hi)));
    }
    if (i < n) {
        float in[4] = {1.0f, 1.0f, 1.0f, 1.0f}, res[4];
        for (std::size_t j = i; j < n; ++j) in[j - i] = x[j];
        log10_sse2(in, res, 4);
        for (std::size_t j = i; j < n; ++j) out[j] = res[j - i];
    }
}

}  // namespace detail
}  // namespace kestova::backend::vmath
