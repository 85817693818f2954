// Small helpers shared by the module implementations and the chain.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace kestova::backend::modules::fx {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kTwoPi = 2.0f * kPi;

// std::fmax without the library call it compiles to on baseline x86-64: a NaN operand gives the
// other one. Only the sign of an equal zero may differ from fmax, so the callers pass magnitudes.
inline float fmax_inline(float a, float b) {
    const __m128 va = _mm_set_ss(a), vb = _mm_set_ss(b);
    // maxss gives its second operand when either is NaN: a NaN b is replaced by a.
    const __m128 larger = _mm_max_ss(va, vb);
    const __m128 b_nan = _mm_cmpunord_ss(vb, vb);
    return _mm_cvtss_f32(_mm_or_ps(_mm_and_ps(b_nan, va), _mm_andnot_ps(b_nan, larger)));
}

// One-pole smoothing step 1 - exp(-1 / (seconds * rate)); 1 when the time is under one float ulp.
inline float one_pole(float seconds, float rate) {
    const float samples = seconds * rate;
    if (samples <= 1.1920929e-7f) return 1.0f;
    return 1.0f - std::exp(-1.0f / samples);
}

// 10^(db / 20), or 1 when that is not finite (a NaN or overflowing control value).
inline float db_to_gain_or_one(float db) {
    const float g = std::pow(10.0f, db / 20.0f);
    return std::isfinite(g) ? g : 1.0f;
}

// Stores clamp(value, lo, hi) into slot; a non-finite value leaves the slot as it was, so a broken
// control value can never poison the oscillator or filter state that depends on it.
inline void store_clamped(float& slot, float value, float lo, float hi) {
    if (std::isfinite(value)) slot = std::clamp(value, lo, hi);
}

// std::clamp(v, low, high) in each of four lanes, NaN passing through as there.
inline __m128 clamp_lanes(__m128 v, __m128 low, __m128 high) {
    const __m128 below = _mm_cmplt_ps(v, low);
    const __m128 above = _mm_cmplt_ps(high, v);
    const __m128 kept = _mm_or_ps(_mm_and_ps(above, high), _mm_andnot_ps(above, v));
    return _mm_or_ps(_mm_and_ps(below, low), _mm_andnot_ps(below, kept));
}

// Phase brought back into 0..2pi: std::fmod(phase, 2pi), moved up by 2pi when negative. The
// oscillators step by far less than 2pi, so the phase is nearly always in [0, 4pi), where fmod's
// result is the phase itself or one exact subtraction (Sterbenz), taken without the library call.
inline float wrap_phase(float phase) {
    if (phase >= 0.0f && phase < kTwoPi) return phase;
    if (phase >= kTwoPi && phase < 2.0f * kTwoPi) return phase - kTwoPi;
    phase = std::fmod(phase, kTwoPi);
    if (phase < 0.0f) phase += kTwoPi;
    return phase;
}

}  // namespace kestova::backend::modules::fx
