// The compressor core shared by the Compressor module and the master stage: a soft-knee gain
// computer in dB with one-pole attack/release smoothing of the gain change.
#pragma once

#include <cstddef>

namespace fx_core {

struct DynamicsParams {
    float threshold_db = -20.0f;
    float ratio = 4.0f;
    float attack_ms = 10.0f;
    float release_ms = 120.0f;
    float knee_db = 6.0f;
    float makeup_db = 0.0f;
};

class Dynamics {
public:
    // The rate is floored at 1000 Hz (NaN gives 1000); parameters start at their defaults.
    explicit Dynamics(float sample_rate);

    // Non-finite parameters fall back to their defaults, the rest are clamped; params is
    // updated in place so the caller sees the values in use. The envelope keeps its value.
    void configure(DynamicsParams& params);

    // Runs the gain computer and smoothing for one detector level in dB; returns the linear
    // gain to apply (including makeup).
    float process_level(float level_db);
    // The smoothing of process_level for n detector levels, one after another; envelope_db[i] is
    // the envelope after level_db[i] (the gain of that sample is 10^(envelope / 20) times the
    // makeup gain). The arrays may be the same.
    void process_levels(const float* level_db, float* envelope_db, std::size_t n);

    float envelope() const { return envelope_; }
    void set_envelope(float envelope_db) { envelope_ = envelope_db; }
    float sample_rate() const { return sample_rate_; }
    float attack_step() const { return attack_step_; }
    float release_step() const { return release_step_; }
    float makeup_gain() const { return makeup_gain_; }
    const DynamicsParams& params() const { return params_; }

    // Static gain change in dB (0 or negative) for a level, without smoothing.
    float gain_change_db(float level_db) const;

private:
    DynamicsParams params_;
    float sample_rate_;
    float attack_step_;
    float release_step_;
    float makeup_gain_ = 1.0f;
    float envelope_ = 0.0f;
};

}  // namespace fx_core
