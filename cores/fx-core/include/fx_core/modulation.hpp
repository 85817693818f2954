// Mono multi-voice modulated delay (the chorus voice engine): up to four taps swing around their
// base delays under one shared sine LFO, read with Catmull-Rom interpolation; depth, the voices'
// phase spread and the wet/dry mix glide. The history is sized at construction; process()
// allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fx_core/array_function.hpp"

namespace fx_core {

struct ModulationConfig {
    std::uint64_t voices = 3;     // 1..4
    float rate = 0.8f;            // Hz, 0.01..16
    float depth = 0.5f;           // 0.01..1
    float spread = 0.7f;          // 0.01..1, LFO phase spread between voices
    float mix = 0.35f;            // 0.01..1
    float base_delay_ms = 14.0f;  // 1..30
    float depth_range_ms = 6.0f;  // 1..12

    // Every field limited to its range; a non-finite field takes its default.
    ModulationConfig clamped() const;
};

class ModulationEngine {
public:
    // The engine takes its voices' LFO sines once a pass for all of them; every phase it passes
    // lies in [0, 4 pi).
    using SineArray = ArrayFunction;

    // The default configuration; the rate is floored at 1000 Hz (NaN counts as 1000).
    explicit ModulationEngine(float sample_rate);
    ModulationEngine(float sample_rate, const ModulationConfig& config);
    static ModulationEngine with_config(float sample_rate, const ModulationConfig& config) {
        return ModulationEngine(sample_rate, config);
    }

    // New depth, spread and mix become glide targets; the other fields apply at once. History,
    // phase and the current depth, spread and mix stay.
    void configure(const ModulationConfig& config);
    void process(std::span<float> buffer);
    // Silence, write index and phase 0; depth, spread and mix jump to their targets.
    void reset();
    // Samples after a reset until every voice reads signal: the longest delay any voice can
    // reach at this configuration (depth at the larger of its current and target values), plus
    // the interpolation's reach beyond it.
    std::size_t longest_tap() const;
    // Where the LFO's sines come from; std::sin of each phase unless set. Kept by reset().
    void set_sine(SineArray sine) { sine_ = sine; }

    float sample_rate() const { return sample_rate_; }
    std::size_t history_length() const { return history_length_; }
    const ModulationConfig& config() const { return config_; }
    float phase() const { return phase_; }
    float depth() const { return depth_; }
    float target_depth() const { return target_depth_; }
    float spread() const { return spread_; }
    float target_spread() const { return config_.spread; }
    float mix() const { return mix_; }
    float target_mix() const { return target_mix_; }

private:
    // Samples per pass of process().
    static constexpr std::size_t kPass = 256;

    // The history twice over: every sample is written at its slot and again history_length_
    // further on, so four taps side by side never straddle the end.
    std::vector<float> history_;
    std::size_t history_length_ = 0;
    std::size_t write_ = 0;
    ModulationConfig config_;
    float sample_rate_;
    float phase_ = 0.0f;
    float depth_, target_depth_, depth_coefficient_;
    // The spread moves each voice's tap along its sweep, so a step in it is a step in every tap
    // but the first: it glides through two one-pole stages (the first towards the target, the
    // second after the first), whose pace starts from rest instead of jumping.
    float spread_, spread_stage_, spread_coefficient_;
    float mix_, target_mix_, mix_coefficient_;
    SineArray sine_;
    // The voices' LFO phases of one pass, then their sines: one per voice and sample.
    std::array<float, 4 * kPass> sines_{};
    // The read positions (samples back) of one pass: four per sample, one per voice.
    std::array<float, 4 * kPass> tap_delays_{};
    // The mix glide's value at each sample of one pass.
    std::array<float, kPass> mixes_{};
    // The voices' sum at each sample of one pass.
    std::array<float, kPass> sums_{};
};

}  // namespace fx_core
