// One second-order section in direct form I with single-precision coefficients and state.
// Designs follow the audio-EQ-cookbook formulas, computed in double precision and rounded to
// float only at the end, so every module that designs the same filter gets the same bits.
#pragma once

namespace fx_core {

// Already divided by a0.
struct BiquadCoefficients {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    bool operator==(const BiquadCoefficients&) const = default;
};

struct BiquadState {
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;
};

namespace biquad {

// q enters as the single-precision divisor 2*q (so q = 0.707 divides by 1.414f widened).
BiquadCoefficients low_pass(float frequency_hz, float q, float sample_rate);
BiquadCoefficients high_pass(float frequency_hz, float q, float sample_rate);
BiquadCoefficients peaking(float frequency_hz, float gain_db, float q, float sample_rate);
BiquadCoefficients low_shelf(float frequency_hz, float gain_db, float sample_rate, float q);
BiquadCoefficients high_shelf(float frequency_hz, float gain_db, float sample_rate, float q);

// The same designs with alpha = sin(w0) / divisor for a divisor given in double precision
// (for fixed filters whose divisor is a literal rather than 2*Q).
BiquadCoefficients low_pass_divisor(double frequency_hz, double divisor, double sample_rate);
BiquadCoefficients high_pass_divisor(double frequency_hz, double divisor, double sample_rate);
// a_gain is the cookbook A (10^(dB/40)) directly.
BiquadCoefficients peaking_divisor(double frequency_hz, double a_gain, double divisor, double sample_rate);

inline float process(const BiquadCoefficients& c, BiquadState& s, float x) {
    const float y = c.b0 * x + c.b1 * s.x1 + c.b2 * s.x2 - c.a1 * s.y1 - c.a2 * s.y2;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

inline void reset(BiquadState& s) { s = BiquadState{}; }

}  // namespace biquad
}  // namespace fx_core
