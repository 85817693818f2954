/*
 * Turns levels in decibels into a smoothed gain change. A static curve of threshold, ratio and
 * knee gives the wanted change, and a one-pole follower moves the envelope towards it at the
 * attack or release speed. The envelope is kept between calls, so a signal may be split into
 * blocks at any point.
 */
#include "fx_core/dynamics.hpp"

#include <algorithm>
#include <cmath>

namespace fx_core {
namespace {

// The share of the remaining distance covered per sample: 10 ms at 48000 Hz gives 1 - exp(-1/480),
// about 0.0021.
float step_for(float time_ms, float sample_rate) {
    return 1.0f - std::exp(-1.0f / (std::max(time_ms / 1000.0f, 1e-6f) * sample_rate));
}

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

// NaN is tested first because std::max(NaN, 1000) would return the NaN.
Dynamics::Dynamics(float sample_rate)
    : sample_rate_(std::isnan(sample_rate) ? 1000.0f : std::max(sample_rate, 1000.0f)),
      attack_step_(step_for(10.0f, sample_rate_)),
      release_step_(step_for(120.0f, sample_rate_)) {}

// The corrected values are also written back to the caller's p.
void Dynamics::configure(DynamicsParams& p) {
    p.threshold_db = std::clamp(finite_or(p.threshold_db, -20.0f), -120.0f, 0.0f);
    p.ratio = std::clamp(finite_or(p.ratio, 4.0f), 1.0f, 100.0f);
    p.attack_ms = std::clamp(finite_or(p.attack_ms, 10.0f), 0.01f, 1000.0f);
    p.release_ms = std::clamp(finite_or(p.release_ms, 120.0f), 1.0f, 5000.0f);
    p.knee_db = std::clamp(finite_or(p.knee_db, 6.0f), 0.0f, 48.0f);
    p.makeup_db = std::clamp(finite_or(p.makeup_db, 0.0f), -24.0f, 48.0f);
    params_ = p;
    attack_step_ = step_for(p.attack_ms, sample_rate_);
    release_step_ = step_for(p.release_ms, sample_rate_);
    makeup_gain_ = std::pow(10.0f, p.makeup_db / 20.0f);
}

float Dynamics::gain_change_db(float level_db) const {
    const float over = level_db - params_.threshold_db;
    const float slope = 1.0f / params_.ratio - 1.0f;
    const float knee = params_.knee_db;
    if (knee > 0.0f && std::fabs(over) < knee / 2.0f) {
        // The parabola meets both straight parts at the knee's edges. With ratio 4 and knee 6, a
        // level at the threshold gives -0.75 * 9 / 12 = -0.5625 dB.
        const float k = over + knee / 2.0f;
        return slope * k * k / (2.0f * knee);
    }
    if (over > 0.0f) return slope * over;
    return 0.0f;
}

void Dynamics::process_levels(const float* level_db, float* envelope_db, std::size_t n) {
    float envelope = envelope_;
    for (std::size_t i = 0; i < n; ++i) {
        const float change = gain_change_db(level_db[i]);
        const float step = change < envelope ? attack_step_ : release_step_;
        envelope += (change - envelope) * step;
        envelope_db[i] = envelope;
    }
    envelope_ = envelope;
}

// Makeup gain enters only here; process_levels leaves it out of the envelope.
float Dynamics::process_level(float level_db) {
    float envelope_db;
    process_levels(&level_db, &envelope_db, 1);
    return std::pow(10.0f, envelope_db / 20.0f) * makeup_gain_;
}

}  // namespace fx_core
