// AVX-512 kernels (built with -mavx512f, without fused multiply-add): eight doubles per register.
// Comparisons give all-ones lanes, as in the narrower kernels, so the shared kernel code runs
// unchanged; only intrinsics here, as in avx2.cpp. The zero-masked forms stand in for a few
// plain ones whose GCC 12 definitions read an undefined register and so trip -Werror.
#include <immintrin.h>

#include "backend/vmath/tables.hpp"
#include "backend/vmath/trig.hpp"
#include "backend/vmath/vmath.hpp"

namespace kestova::backend::vmath {
namespace {

struct V {
    using D = __m512d;
    using I = __m512i;
    static D set(double v) { return _mm512_set1_pd(v); }
    static I iset(long long v) { return _mm512_set1_epi64(v); }
    static D add(D a, D b) { return _mm512_add_pd(a, b); }
    static D sub(D a, D b) { return _mm512_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm512_mul_pd(a, b); }
    static D div(D a, D b) { return _mm512_div_pd(a, b); }
    static D min(D a, D b) { return _mm512_maskz_min_pd(0xff, a, b); }
    static D max(D a, D b) { return _mm512_maskz_max_pd(0xff, a, b); }
    static D and_d(D a, D b) { return as_double(_mm512_and_si512(as_int(a), as_int(b))); }
    static D or_d(D a, D b) { return as_double(_mm512_or_si512(as_int(a), as_int(b))); }
    static D lanes(__mmask8 m) { return as_double(_mm512_maskz_set1_epi64(m, -1)); }
    static D gt(D a, D b) { return lanes(_mm512_cmp_pd_mask(a, b, _CMP_GT_OS)); }
    static D lt(D a, D b) { return lanes(_mm512_cmp_pd_mask(a, b, _CMP_LT_OS)); }
    static D eq(D a, D b) { return lanes(_mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ)); }
    static D select(D mask, D a, D b) {
        return _mm512_mask_blend_pd(_mm512_test_epi64_mask(as_int(mask), as_int(mask)), b, a);
    }
    static I as_int(D a) { return _mm512_castpd_si512(a); }
    static D as_double(I a) { return _mm512_castsi512_pd(a); }
    static I and_i(I a, I b) { return _mm512_and_si512(a, b); }
    static I or_i(I a, I b) { return _mm512_or_si512(a, b); }
    static I add_i(I a, I b) { return _mm512_add_epi64(a, b); }
    static I sub_i(I a, I b) { return _mm512_sub_epi64(a, b); }
    template <int S>
    static I shr(I a) {
        return _mm512_maskz_srli_epi64(0xff, a, S);
    }
    template <int S>
    static I shl(I a) {
        return _mm512_maskz_slli_epi64(0xff, a, S);
    }
    static D gather(const double* t, I idx) { return _mm512_mask_i64gather_pd(_mm512_setzero_pd(), 0xff, idx, t, 8); }
};

#include "backend/vmath/kernel.inc"
#include "backend/vmath/trig.inc"

using K = Kernel<V>;

// Eight floats at a time; a short tail goes through a padded copy.
template <class F>
void map8(const float* x, float* out, std::size_t n, F f) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d v = _mm512_maskz_cvtps_pd(0xff, _mm256_loadu_ps(x + i));
        _mm256_storeu_ps(out + i, _mm512_maskz_cvtpd_ps(0xff, f(v)));
    }
    if (i < n) {
        float in[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, res[8];
        for (std::size_t j = i; j < n; ++j) in[j - i] = x[j];
        map8(in, res, 8, f);
        for (std::size_t j = i; j < n; ++j) out[j] = res[j - i];
    }
    // The callers are baseline code: leave the upper halves clean.
    _mm256_zeroupper();
}

}  // namespace

namespace detail {

void pow_avx512(const float* x, float y, float* out, std::size_t n) {
    const __m512d yd = _mm512_set1_pd(static_cast<double>(y));
    map8(x, out, n, [yd](__m512d v) { return K::pow(v, yd); });
}

void tanh_avx512(const float* x, float* out, std::size_t n) {
    map8(x, out, n, [](__m512d v) { return K::tanh(v); });
}

void sin_avx512(const float* x, float* out, std::size_t n) {
    map8(x, out, n, [](__m512d v) { return Trig<V>::sin(v); });
}

void tan_avx512(const float* x, float* out, std::size_t n) {
    map8(x, out, n, [](__m512d v) { return Trig<V>::tan(v); });
}

void exp_avx512(const float* x, float* out, std::size_t n) {
    map8(x, out, n, [](__m512d v) { return Trig<V>::exp(v); });
}

void cos_avx512(const float* x, float* out, std::size_t n) {
    map8(x, out, n, [](__m512d v) { return Trig<V>::cos(v); });
}

void exp10_avx512(const float* x, float* out, std::size_t n) {
    map8(x, out, n, [](__m512d v) { return Trig<V>::exp10(v); });
}

void log10_avx512(const float* x, float* out, std::size_t n) {
    map8(x, out, n, [](__m512d v) { return Trig<V>::log10(v); });
}

}  // namespace detail
}  // namespace kestova::backend::vmath
