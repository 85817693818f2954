/*
 * Designs second-order filter sections in double precision and narrows the finished coefficients
 * to float. The public functions turn frequency into an angle per sample, Q into a divisor and
 * decibels into an amplitude root, then pass these to a divisor or shelf design, which ends in
 * normalise. Nothing is checked here: the frequency must lie between zero and half the sample
 * rate, and Q above zero, for a stable result.
 */
#include "fx_core/biquad.hpp"

#include <cmath>

namespace fx_core::biquad {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Dividing by a0 makes the leading feedback coefficient 1, so it is not stored; a0 must not be
// zero.
BiquadCoefficients normalise(double b0, double b1, double b2, double a0, double a1, double a2) {
    return BiquadCoefficients{static_cast<float>(b0 / a0), static_cast<float>(b1 / a0), static_cast<float>(b2 / a0),
                              static_cast<float>(a1 / a0), static_cast<float>(a2 / a0)};
}

double omega(double frequency_hz, double sample_rate) { return 2.0 * kPi * frequency_hz / sample_rate; }

double q_divisor(float q) { return static_cast<double>(2.0f * q); }

// The square root of the linear gain, since the designs apply it twice: +12 dB gives 10^0.3, about
// 1.995, whose square is 3.98, or +12 dB.
double shelf_gain(float gain_db) { return std::pow(10.0, static_cast<double>(gain_db) / 40.0); }

// Gain is a squared at zero frequency and 1 at half the sample rate.
BiquadCoefficients low_shelf_design(double w0, double a, double alpha) {
    const double c = std::cos(w0);
    const double sa = 2.0 * std::sqrt(a) * alpha;
    return normalise(a * ((a + 1) - (a - 1) * c + sa), 2 * a * ((a - 1) - (a + 1) * c),
                     a * ((a + 1) - (a - 1) * c - sa), (a + 1) + (a - 1) * c + sa, -2 * ((a - 1) + (a + 1) * c),
                     (a + 1) + (a - 1) * c - sa);
}

// The low shelf with the signs of the cosine terms turned, so the a squared gain moves to the top.
BiquadCoefficients high_shelf_design(double w0, double a, double alpha) {
    const double c = std::cos(w0);
    const double sa = 2.0 * std::sqrt(a) * alpha;
    return normalise(a * ((a + 1) + (a - 1) * c + sa), -2 * a * ((a - 1) + (a + 1) * c),
                     a * ((a + 1) + (a - 1) * c - sa), (a + 1) - (a - 1) * c + sa, 2 * ((a - 1) - (a + 1) * c),
                     (a + 1) - (a - 1) * c - sa);
}

}  // namespace

BiquadCoefficients low_pass_divisor(double frequency_hz, double divisor, double sample_rate) {
    const double w0 = omega(frequency_hz, sample_rate);
    const double c = std::cos(w0);
    // The divisor stands for 2Q. A frequency above half the rate makes the sine negative, so 1 -
    // alpha exceeds 1 + alpha and the filter is unstable.
    const double alpha = std::sin(w0) / divisor;
    return normalise((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

BiquadCoefficients high_pass_divisor(double frequency_hz, double divisor, double sample_rate) {
    const double w0 = omega(frequency_hz, sample_rate);
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) / divisor;
    return normalise((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

BiquadCoefficients peaking_divisor(double frequency_hz, double a, double divisor, double sample_rate) {
    const double w0 = omega(frequency_hz, sample_rate);
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) / divisor;
    // At the centre the gain is (alpha * a) / (alpha / a), a squared; at 0 dB numerator and
    // denominator match and the signal passes unchanged.
    return normalise(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

BiquadCoefficients low_pass(float frequency_hz, float q, float sample_rate) {
    return low_pass_divisor(frequency_hz, q_divisor(q), sample_rate);
}

BiquadCoefficients high_pass(float frequency_hz, float q, float sample_rate) {
    return high_pass_divisor(frequency_hz, q_divisor(q), sample_rate);
}

BiquadCoefficients peaking(float frequency_hz, float gain_db, float q, float sample_rate) {
    return peaking_divisor(frequency_hz, shelf_gain(gain_db), q_divisor(q), sample_rate);
}

// The sample rate comes before Q here, unlike in peaking; swapped floats would still compile.
BiquadCoefficients low_shelf(float frequency_hz, float gain_db, float sample_rate, float q) {
    const double w0 = omega(frequency_hz, sample_rate);
    return low_shelf_design(w0, shelf_gain(gain_db), std::sin(w0) / q_divisor(q));
}

BiquadCoefficients high_shelf(float frequency_hz, float gain_db, float sample_rate, float q) {
    const double w0 = omega(frequency_hz, sample_rate);
    return high_shelf_design(w0, shelf_gain(gain_db), std::sin(w0) / q_divisor(q));
}

}  // namespace fx_core::biquad
