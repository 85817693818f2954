/*
 * Shifts the pitch of a mono stream by writing it into a ring and reading it back through two taps
 * whose delays sweep a window, half a cycle apart. Each tap fades out under a raised cosine where
 * its delay jumps, while the other is near full gain. set_shift derives the sweep rate from the
 * pitch ratio, process moves the phase one step a sample, and plan_gains works out the gains ahead
 * in runs that must follow the same phases.
 */
#include <algorithm>
#include <cmath>

#include "fx_core/pitch_shifter.hpp"

namespace fx_core {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// fmod(p, 1) moved into [0, 1). The taps step by at most a quarter, so p is nearly always in
// [0, 2), where fmod gives p itself or p - 1 exactly (Sterbenz), without the library call.
float wrap_unit(float p) {
    if (p >= 0.0f && p < 1.0f) return p;
    if (p >= 1.0f && p < 2.0f) return p - 1.0f;
    p = std::fmod(p, 1.0f);
    if (p < 0.0f) p += 1.0f;
    // A tiny negative remainder plus 1 can round to exactly 1, which must not leave the half-open
    // range.
    if (p >= 1.0f) p = 0.0f;
    return p;
}

float clamped_rate(float sample_rate) {
    return std::isfinite(sample_rate) ? std::clamp(sample_rate, 8000.0f, 384000.0f) : 48000.0f;
}

}  // namespace

std::size_t PitchShifter::window_for(float sample_rate) {
    const long w = std::lround(0.06f * clamped_rate(sample_rate));
    return static_cast<std::size_t>(std::clamp(w, 256L, 4096L));
}

PitchShifter::PitchShifter(float sample_rate)
    : window_(0), sample_rate_(clamped_rate(sample_rate)), cosine_(&library_cos) {
    window_ = window_for(sample_rate_);
    ring_.assign(4 * window_, 0.0f);
}

void PitchShifter::set_shift(float semitones) {
    float s = std::isfinite(semitones) ? semitones : 0.0f;
    s = std::clamp(s, -24.0f, 24.0f);
    if (std::abs(s - shift_) < 0.001f) return;
    shift_ = s;
    ratio_ = std::exp2(s / 12.0f);
    // The delay has to change by |ratio - 1| samples per sample: an octave up has ratio 2, so a
    // 2880-sample window (48 kHz) is swept at 1/2880 a step.
    tap_rate_ = std::min(0.25f, std::abs(ratio_ - 1.0f) / static_cast<float>(std::max<std::size_t>(window_, 1)));
    if (tap_rate_ == 0.0f) phase_ = 0.0f;
    // Gains planned at the old rate no longer match the phase, so the next shifted sample plans
    // again.
    next_gain_ = kRun;
}

void PitchShifter::plan_gains() {
    float p = phase_;
    for (std::size_t j = 0; j < kRun; ++j) {
        gains_[2 * j] = kTwoPi * p;
        gains_[2 * j + 1] = kTwoPi * wrap_unit(p + 0.5f);
        p = wrap_unit(p + tap_rate_);
    }
    cosine_(gains_.data(), gains_.data(), gains_.size());
    for (float& g : gains_) g = 0.5f - 0.5f * g;
    next_gain_ = 0;
}

float PitchShifter::process(float x) {
    const float clamped = std::clamp(x, -1.0f, 1.0f);
    const std::size_t length = ring_.size();
    ring_[write_] = clamped;
    write_ = write_ + 1 == length ? 0 : write_ + 1;
    // At unity the input passes straight through, but it is already in the ring, so a later shift
    // has history to read.
    if (tap_rate_ == 0.0f) return clamped;

    const float phases[2] = {phase_, wrap_unit(phase_ + 0.5f)};
    const float w = static_cast<float>(window_);
    const float max_delay = static_cast<float>(length - 2);
    const float flength = static_cast<float>(length);
    if (next_gain_ == kRun) plan_gains();
    const float* const gain_of = gains_.data() + 2 * next_gain_++;
    float weighted = 0.0f;
    float weights = 0.0f;
    for (std::size_t t = 0; t < 2; ++t) {
        const float p = phases[t];
        // A growing delay reads slower than the input and lowers the pitch; a shrinking one raises
        // it.
        float delay = ratio_ < 1.0f ? w * p : w * (1.0f - p);
        delay = std::clamp(delay, 0.0f, max_delay);
        const float gain = gain_of[t];
        // the sample just written sits one behind the advanced write index
        float pos = static_cast<float>(write_) - delay - 1.0f;
        if (pos < 0.0f) pos += flength;
        // A tiny negative pos plus the length can round to the length itself.
        if (pos >= flength) pos -= flength;
        const float base = std::floor(pos);
        const float frac = pos - base;
        // pos is in [0, length), so base is already an index; the division stays for safety only.
        const auto whole = static_cast<std::size_t>(base);
        const std::size_t i = whole < length ? whole : whole % length;
        const std::size_t next = i + 1 == length ? 0 : i + 1;
        const float s = ring_[i] * (1.0f - frac) + ring_[next] * frac;
        weighted += gain * s;
        weights += gain;
    }
    const float y = weighted / std::max(weights, 0.000001f);
    phase_ = wrap_unit(phase_ + tap_rate_);
    return std::clamp(y, -1.0f, 1.0f);
}

void PitchShifter::reset() {
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    write_ = 0;
    phase_ = 0.0f;
    next_gain_ = kRun;
}

}  // namespace fx_core
