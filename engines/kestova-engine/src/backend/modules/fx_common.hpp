// Small helpers shared by the module implementations and the chain.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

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

// A gain, level, mix or depth that glides to each new value with a one-pole step per sample, as
// the chain's master level does, so a knob turned in steps plays no zipper. The first value after
// construction and a jump() (a reset) take effect at once. Close enough to its target the value
// lands on it exactly, so a settled glide costs a compare.
class Glide {
public:
    Glide(float value, float seconds, float rate) : current_(value), target_(value), step_(one_pole(seconds, rate)) {}

    // A non-finite value is ignored.
    void set(float value) {
        if (!std::isfinite(value)) return;
        target_ = value;
        if (!primed_) current_ = value;
        primed_ = true;
    }
    void jump() { current_ = target_; }

    float next() {
        const float d = target_ - current_;
        const float stepped = current_ + d * step_;
        // Close enough, or so close that a step no longer moves it in float: at the target, so
        // that it stops moving rather than creeping on for good.
        current_ = std::fabs(d) <= 1e-6f * std::fabs(target_) + 1e-9f || stepped == current_ ? target_ : stepped;
        return current_;
    }
    bool moving() const { return current_ != target_; }
    float current() const { return current_; }
    float target() const { return target_; }

private:
    float current_, target_, step_;
    bool primed_ = false;
};

// Module switches, bypass and response changes crossfade over this time: short enough to feel
// immediate, long enough to carry no click.
inline constexpr float kCrossfadeSeconds = 0.005f;

inline std::uint32_t crossfade_frames(float rate) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(kCrossfadeSeconds * rate));
}

// The share of the new signal at position 0..frames of a crossfade: a smoothstep, whose slope is
// zero at both ends, so neither end of the fade has a corner to hear.
inline float crossfade_gain(std::uint32_t position, std::uint32_t frames) {
    const float t = static_cast<float>(position) / static_cast<float>(frames);
    return t * t * (3.0f - 2.0f * t);
}

// The cabinet's bound on its output, ±1.8: up to 1.5 in magnitude a sample passes unchanged,
// above it bends over smoothly (its slope falling from 1) towards 1.8, which only a far hotter
// sample reaches. A hard clamp there turns any peak that brushes it (a level that overshoots for
// a moment as a pedal is switched in front of a high-gain amp) into a corner, a burst of highs;
// the bend turns it into a rounded top. A NaN stays NaN.
inline float soft_bound(float x) {
    constexpr float kKnee = 1.5f, kRoom = 0.3f;
    const float magnitude = std::fabs(x);
    if (!(magnitude > kKnee)) return x;
    return std::copysign(std::min(kKnee + kRoom * std::tanh((magnitude - kKnee) / kRoom), 1.8f), x);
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
