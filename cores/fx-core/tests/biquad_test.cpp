/*
 * Checks the biquad designs against a second derivation and against known properties, and the
 * section's recursion against hand-worked samples. The main design test sends the same parameters
 * through ours and reference, where a string picks the filter, and compares the rounded results
 * exactly. Further tests evaluate the transfer function at chosen frequencies and run 0 dB designs
 * over a signal. Coefficients are normalised by a0, with a1 and a2 on the denominator side, so the
 * recursion subtracts them.
 */
#include "fx_core/biquad.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace {

using fx_core::BiquadCoefficients;
using fx_core::BiquadState;
namespace biquad = fx_core::biquad;

// The cookbook written out again in double precision, straight from its table, as a second
// opinion on every coefficient.
struct Ref {
    double b0, b1, b2, a0, a1, a2;
    // Divides in double and rounds once at the end, so a coefficient worked out in float steps
    // could differ in its last bit and fail the exact comparison.
    BiquadCoefficients rounded() const {
        return {float(b0 / a0), float(b1 / a0), float(b2 / a0), float(a1 / a0), float(a2 / a0)};
    }
};

Ref reference(const std::string& design, double f, double gain_db, double q, double rate) {
    const double w0 = 2 * M_PI * f / rate, c = std::cos(w0);
    // 2q is formed in single precision before widening, because the exact comparison depends on
    // those bits.
    const double alpha = std::sin(w0) / double(2.0f * float(q));
    const double A = std::pow(10.0, gain_db / 40.0), s = 2 * std::sqrt(A) * alpha;
    if (design == "lp") return {(1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha};
    if (design == "hp") return {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha};
    if (design == "peak") return {1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A};
    if (design == "ls")
        return {A * ((A + 1) - (A - 1) * c + s), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - s),
                (A + 1) + (A - 1) * c + s,       -2 * ((A - 1) + (A + 1) * c),    (A + 1) + (A - 1) * c - s};
    return {A * ((A + 1) + (A - 1) * c + s), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - s),
            (A + 1) - (A - 1) * c + s,       2 * ((A - 1) - (A + 1) * c),      (A + 1) - (A - 1) * c - s};
}

// The shelves take the rate before q, while peaking takes q before the rate; both are plain
// numbers, so a swap would compile.
BiquadCoefficients ours(const std::string& design, float f, float gain_db, float q, float rate) {
    if (design == "lp") return biquad::low_pass(f, q, rate);
    if (design == "hp") return biquad::high_pass(f, q, rate);
    if (design == "peak") return biquad::peaking(f, gain_db, q, rate);
    if (design == "ls") return biquad::low_shelf(f, gain_db, rate, q);
    return biquad::high_shelf(f, gain_db, rate, q);
}

struct DesignCase {
    const char* design;
    float f, gain_db, q, rate;
};

TEST(BiquadDesign, CoefficientsAreTheDoubleFormulasRoundedToFloat) {
    // 20 Hz at 44100 puts cos(w0) within about 4e-6 of 1, where 1 - c taken in float would keep
    // only a few bits.
    const DesignCase cases[] = {
        {"lp", 11500, 0, 0.707f, 48000},   {"lp", 20, 0, 0.5f, 44100},       {"hp", 52, 0, 0.707f, 48000},
        {"hp", 400, 0, 0.707f, 96000},     {"peak", 96, 4.5f, 1.05f, 48000}, {"peak", 5000, -12, 1.45f, 44100},
        {"ls", 80, 6, 0.75f, 48000},       {"ls", 80, -9.5f, 0.75f, 8000},   {"hs", 4000, 3, 0.707f, 48000},
        {"hs", 10000, -15, 0.75f, 192000},
    };
    for (const auto& c : cases) {
        const BiquadCoefficients got = ours(c.design, c.f, c.gain_db, c.q, c.rate);
        const BiquadCoefficients want = reference(c.design, c.f, c.gain_db, c.q, c.rate).rounded();
        EXPECT_EQ(got, want) << c.design << " " << c.f;
    }
}

TEST(BiquadDesign, ButterworthDivisorIsSinglePrecision1414NotSqrt2) {
    // alpha uses 2*0.707f = 1.414f widened (1.4140000343322754), which gives other bits than sqrt(2).
    const BiquadCoefficients got = biquad::high_pass(140.0f, 0.707f, 48000.0f);
    const double w0 = 2 * M_PI * 140.0 / 48000.0, c = std::cos(w0);
    const double alpha = std::sin(w0) / 1.4140000343322754;
    EXPECT_EQ(got.a2, float((1 - alpha) / (1 + alpha)));
    EXPECT_EQ(got.b0, float((1 + c) / 2 / (1 + alpha)));
}

TEST(BiquadDesign, ZeroDbPeakingAndShelvesAreIdentity) {
    // At 0 dB A is 1, so numerator and denominator have equal terms: b0 = 1, b1 = a1 and b2 = a2
    // after normalising.
    const BiquadCoefficients designs[] = {
        biquad::high_shelf(4000, 0, 48000, 0.707f),
        biquad::low_shelf(80, 0, 48000, 0.75f),
        biquad::peaking(1000, 0, 1.15f, 44100),
        biquad::high_shelf(10000, 0, 96000, 0.75f),
    };
    for (const auto& c : designs) {
        EXPECT_NEAR(c.b0, 1.0f, 1e-6f);
        EXPECT_NEAR(c.b1, c.a1, 1e-6f);
        EXPECT_NEAR(c.b2, c.a2, 1e-6f);
        BiquadState s;
        // Feedback could build up small coefficient errors, so the signal runs for 2000 samples
        // and not just a few.
        for (int i = 0; i < 2000; ++i) {
            const float x = std::sin(0.05f * i) * 0.8f + ((i % 7) == 0 ? 0.3f : 0.0f);
            ASSERT_NEAR(biquad::process(c, s, x), x, 1e-4f) << i;
        }
    }
}

// |H(e^jw)| of a section, for checking that the designs are the filters they claim to be.
double response(const BiquadCoefficients& c, double f, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * f / rate), z2 = z1 * z1;
    return std::abs((double(c.b0) + double(c.b1) * z1 + double(c.b2) * z2) /
                    (1.0 + double(c.a1) * z1 + double(c.a2) * z2));
}

TEST(BiquadDesign, ResponsesHaveTheirNominalShape) {
    const double rate = 48000;
    EXPECT_NEAR(response(biquad::low_pass(1000, 0.707f, rate), 0, rate), 1.0, 1e-5);
    // At the corner the gain equals q: 20 * log10(0.707) = -3.01 dB.
    EXPECT_NEAR(20 * std::log10(response(biquad::low_pass(1000, 0.707f, rate), 1000, rate)), -3.01, 0.02);
    EXPECT_NEAR(response(biquad::high_pass(1000, 0.707f, rate), 0, rate), 0.0, 1e-5);
    EXPECT_NEAR(20 * std::log10(response(biquad::peaking(2000, 6, 1.0f, rate), 2000, rate)), 6.0, 1e-3);
    EXPECT_NEAR(20 * std::log10(response(biquad::low_shelf(80, -8, rate, 0.75f), 0, rate)), -8.0, 1e-3);
    // 24000 Hz is half the rate, where z1 is -1 and the high shelf reaches its full gain.
    EXPECT_NEAR(20 * std::log10(response(biquad::high_shelf(4000, 5, rate, 0.707f), 24000, rate)), 5.0, 1e-3);
}

TEST(BiquadProcess, DirectFormIAndCoefficientChangeKeepsState) {
    BiquadCoefficients c{0.5f, 0.25f, 0.125f, -0.1f, 0.05f};
    BiquadState s;
    EXPECT_EQ(biquad::process(c, s, 1.0f), 0.5f);
    EXPECT_EQ(s.x1, 1.0f);
    EXPECT_EQ(s.y1, 0.5f);
    // y = b1 * x1 - a1 * y1 = 0.25 * 1 + 0.1 * 0.5 = 0.3.
    const float y2 = biquad::process(c, s, 0.0f);
    EXPECT_FLOAT_EQ(y2, 0.25f + 0.1f * 0.5f);
    // New coefficients act on the old history.
    const BiquadCoefficients next{1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    // Among the inputs only x2 is non-zero, still the 1.0 from two calls back, and the zero
    // feedback terms keep the old outputs out.
    EXPECT_FLOAT_EQ(biquad::process(next, s, 0.0f), 0.0f + 0.0f + 1.0f);
    biquad::reset(s);
    EXPECT_EQ(s.x1, 0.0f);
    EXPECT_EQ(s.x2, 0.0f);
    EXPECT_EQ(s.y1, 0.0f);
    EXPECT_EQ(s.y2, 0.0f);
}

}  // namespace
