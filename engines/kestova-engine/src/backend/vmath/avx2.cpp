// AVX2 kernels (built with -mavx2, without fused multiply-add): four doubles per register.
// Only intrinsics here: no inline function of a shared header may be compiled for AVX2.
#include <immintrin.h>

#include "backend/vmath/tables.hpp"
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
    static D gather(const double* t, I idx) { return _mm256_i64gather_pd(t, idx, 8); }
};

#include "backend/vmath/kernel.inc"

using K = Kernel<V>;

// x^y for sixteen floats, as four registers interleaved: one register's chain of table loads and
// polynomials is long, and four side by side keep the processor busy while each waits.
inline void pow16(const float* x, double y, float* out) {
    using P = Pair<Pair<V>>;
    const P::D r = Kernel<P>::pow({{_mm256_cvtps_pd(_mm_loadu_ps(x)), _mm256_cvtps_pd(_mm_loadu_ps(x + 4))},
                                   {_mm256_cvtps_pd(_mm_loadu_ps(x + 8)), _mm256_cvtps_pd(_mm_loadu_ps(x + 12))}},
                                  P::set(y));
    _mm_storeu_ps(out, _mm256_cvtpd_ps(r.lo.lo));
    _mm_storeu_ps(out + 4, _mm256_cvtpd_ps(r.lo.hi));
    _mm_storeu_ps(out + 8, _mm256_cvtpd_ps(r.hi.lo));
    _mm_storeu_ps(out + 12, _mm256_cvtpd_ps(r.hi.hi));
}

inline __m128 tanh4(const float* x) { return _mm256_cvtpd_ps(K::tanh(_mm256_cvtps_pd(_mm_loadu_ps(x)))); }

}  // namespace

namespace detail {

void pow_avx2(const float* x, float y, float* out, std::size_t n) {
    const double yd = static_cast<double>(y);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) pow16(x + i, yd, out + i);
    if (i < n) {
        float in[16] = {}, res[16];
        for (std::size_t j = i; j < n; ++j) in[j - i] = x[j];
        pow16(in, yd, res);
        for (std::size_t j = i; j < n; ++j) out[j] = res[j - i];
    }
    // The callers are baseline code: leave the upper halves clean, or every SSE instruction after
    // this one may pay for the transition.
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

}  // namespace detail
}  // namespace kestova::backend::vmath
