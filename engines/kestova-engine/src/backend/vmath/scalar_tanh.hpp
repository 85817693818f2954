// tanh of one float at a time, for serial loops where each value feeds the next, so the time that
// counts is how long one value takes from input to output.
//
// x is cut into intervals of width 1/16 centred on the multiples of 1/16; on each, tanh is its
// Taylor polynomial of degree 7 about the centre, evaluated in double by Estrin's scheme (three
// levels of multiply-add, no division) and rounded once to float. The table covers both signs,
// so no absolute value is taken on the way in and no sign put back on the way out; the negative
// half is the positive one mirrored, so the result is exactly odd. The interval centred on 0 is
// the ordinary odd series, so tiny values keep their value. The polynomials' error is below
// 2^-40 of the result, so the float is correctly rounded in nearly every case and never more than
// one unit in the last place from the exact tanh.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

namespace kestova::backend::vmath {

namespace detail {
inline constexpr int kTanhSteps = 16;  // intervals per unit of x
// From 9.5 on, tanh(x) lies within 2^-27 of 1 and rounds to 1 in float (that starts just above
// 9.01); x is held within +-9.5, so the outermost intervals cover every larger magnitude.
inline constexpr float kTanhEnd = 9.5f;
inline constexpr int kTanhMiddle = 152;                     // the row centred on 0
inline constexpr int kTanhIntervals = 2 * kTanhMiddle + 1;  // centres -9.5, ..., 0, ..., 9.5
inline constexpr int kTanhTerms = 8;
// Row kTanhMiddle + k holds the coefficients of d^n, d = x - k / 16 in [-1/32, 1/32]:
// tanh^(n)(k / 16) / n!, one cache line per interval.
struct TanhTable {
    alignas(64) double c[kTanhIntervals][kTanhTerms];
};
extern const TanhTable kTanh;
}  // namespace detail

// tanh(x) for any float: +-inf gives +-1, NaN stays NaN, +-0 keeps its sign.
inline float scalar_tanh(float x) {
    // Zeros come back as they are, which keeps the sign of -0 that the sums below would lose.
    if (x != x || x == 0.0f) return x;
    const float a = std::max(std::min(x, detail::kTanhEnd), -detail::kTanhEnd);
    // Adding 1.5 * 2^19, whose last place in float is worth 1/16, rounds a to the nearest centre
    // k / 16 (ties to even k, the same for either sign) and puts k in the low bits of the sum;
    // taking it off again gives that centre exactly, and d = a - k / 16 is exact too. The index
    // comes from the float sum, not a double one, so the table's load starts as early as it can.
    constexpr float kRound = 0x1.8p19f;
    const float shifted = a + kRound;
    const auto k =
        static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(shifted) - std::bit_cast<std::uint32_t>(kRound));
    const double d = static_cast<double>(a) - static_cast<double>(shifted - kRound);
    const double* c = detail::kTanh.c[detail::kTanhMiddle + k];
    const double d2 = d * d;
    const double d4 = d2 * d2;
    const double p0 = c[0] + c[1] * d;
    const double p1 = c[2] + c[3] * d;
    const double p2 = c[4] + c[5] * d;
    const double p3 = c[6] + c[7] * d;
    const double q0 = p0 + p1 * d2;
    const double q1 = p2 + p3 * d2;
    return static_cast<float>(q0 + q1 * d4);
}

}  // namespace kestova::backend::vmath
