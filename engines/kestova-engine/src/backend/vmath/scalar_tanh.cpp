// The scalar tanh's polynomials, worked out by the compiler in long double (no library call), so
// every build holds the same values.
#include "backend/vmath/scalar_tanh.hpp"

namespace kestova::backend::vmath::detail {
namespace {

// tanh(c) = sinh(c) / cosh(c) from their Taylor series, which have only positive terms, so no
// digits cancel; for c up to 9.5 the hundredth term is far below long double's precision.
constexpr long double tanh_of(long double c) {
    long double term = 1.0L, sinh = 0.0L, cosh = 1.0L;
    for (int n = 1; n < 100; ++n) {
        term *= c / static_cast<long double>(n);
        (n % 2 == 1 ? sinh : cosh) += term;
    }
    return sinh / cosh;
}

// The n-th derivative of tanh is a polynomial P_n in t = tanh: P_0(t) = t and, as
// tanh' = 1 - tanh^2, P_{n+1}(t) = P_n'(t) (1 - t^2). Its coefficients are integers, exact here.
struct Derivatives {
    long double p[kTanhTerms][kTanhTerms + 1];  // p[n][j]: coefficient of t^j in P_n
};

constexpr Derivatives make_derivatives() {
    Derivatives d{};
    d.p[0][1] = 1.0L;
    for (int n = 0; n + 1 < kTanhTerms; ++n) {
        long double slope[kTanhTerms + 1] = {};
        for (int j = 0; j < kTanhTerms; ++j) slope[j] = static_cast<long double>(j + 1) * d.p[n][j + 1];
        for (int j = 0; j <= kTanhTerms; ++j) {
            d.p[n + 1][j] = slope[j] - (j >= 2 ? slope[j - 2] : 0.0L);
        }
    }
    return d;
}

constexpr TanhTable make_table() {
    constexpr Derivatives d = make_derivatives();
    TanhTable table{};
    for (int k = 0; k <= kTanhMiddle; ++k) {
        const long double t = tanh_of(static_cast<long double>(k) / kTanhSteps);
        // Each derivative over n!: the coefficient of d^n with d = x - k / 16.
        long double scale = 1.0L;
        for (int n = 0; n < kTanhTerms; ++n) {
            long double value = 0.0L;
            for (int j = kTanhTerms; j >= 0; --j) value = value * t + d.p[n][j];
            const double coefficient = static_cast<double>(value * scale);
            // tanh is odd, so its n-th derivative is odd for even n and even for odd n: about
            // -k / 16 the even coefficients change sign and the odd ones stay.
            table.c[kTanhMiddle + k][n] = coefficient;
            if (k > 0) table.c[kTanhMiddle - k][n] = n % 2 == 0 ? -coefficient : coefficient;
            scale /= static_cast<long double>(n + 1);
        }
    }
    return table;
}

}  // namespace

constinit const TanhTable kTanh = make_table();

}  // namespace kestova::backend::vmath::detail
