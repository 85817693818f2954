// The three level-shaping modules: Noise Gate (mono), Compressor (mono) and Peak Guard (stereo).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "backend/modules/fx_common.hpp"
#include "backend/modules/processor.hpp"
#include "fx_core/biquad.hpp"
#include "fx_core/dynamics.hpp"

namespace kestova::backend::modules {

class NoiseGate final : public ModuleProcessor {
public:
    explicit NoiseGate(float sample_rate);
    bool is_stereo() const override { return false; }
    void update(const ModuleSettings& values, const ModuleDescriptor& descriptor) override;
    void process_mono(std::span<float> buffer) override;
    void reset() override;
    float gate_reduction() const override { return meter_; }

    // Inspection for tests.
    bool is_open() const { return open_; }
    float gain() const { return gain_; }
    std::uint8_t mode() const { return mode_; }
    std::uint64_t hold_samples() const { return hold_samples_; }
    float open_threshold() const { return open_threshold_; }
    float close_threshold() const { return close_threshold_; }
    float floor_gain() const { return floor_gain_; }
    float release_pole() const { return release_pole_; }
    float attack_pole() const { return attack_pole_; }
    float hpf_hz() const { return hpf_hz_; }
    float envelope() const { return envelope_; }

private:
    void design_side_chain(float hpf);

    fx_core::BiquadCoefficients side_chain_;
    fx_core::BiquadState side_chain_state_;
    std::uint64_t hold_samples_ = 0;
    std::uint64_t hold_counter_ = 0;
    float sample_rate_;
    float open_threshold_, close_threshold_;
    float attack_pole_, release_pole_;
    float floor_gain_;
    // Envelope follower poles: fast rise, slow fall.
    float envelope_rise_, envelope_fall_;
    float hpf_hz_ = 0;
    float envelope_ = 0;
    float gain_ = 0;
    float meter_ = 1;
    std::uint8_t mode_ = 1;
    bool open_ = false;
};

class Compressor final : public ModuleProcessor {
public:
    explicit Compressor(float sample_rate);
    bool is_stereo() const override { return false; }
    void update(const ModuleSettings& values, const ModuleDescriptor& descriptor) override;
    void process_mono(std::span<float> buffer) override;
    void reset() override;
    float gain_reduction_db() const override { return meter_; }

    const fx_core::Dynamics& core() const { return core_; }
    float mix() const { return mix_; }

private:
    static constexpr std::size_t kPass = 256;

    fx_core::Dynamics core_;
    float mix_ = 0.75f;
    float meter_ = 0.0f;
    // Makeup gain (linear) and blend glide per sample.
    fx::Glide makeup_glide_, mix_glide_;
    // Detector levels of one pass, then their envelopes (dB).
    std::array<float, kPass> levels_{};
};

// Holds the output under the ceiling with no latency. The gain falls at once to what a new peak
// asks for and then recovers over the release, as a peak limiter's does; what it brings each
// peak down to is not the ceiling itself but a little past the knee, and every sample above the
// knee then bends over smoothly towards the ceiling, its slope falling from 1 with no corner, so
// no finite sample reaches the ceiling. A flat clamp at the ceiling would cut a corner into the
// edge of every new, higher peak, heard as a burst of highs wherever the level into the guard
// rises fast (a pedal stomped in front of a high-gain amp); bent, the same peaks come out round.
// Samples under the knee pass at the gain alone.
class PeakGuard final : public ModuleProcessor {
public:
    explicit PeakGuard(float sample_rate);
    bool is_stereo() const override { return true; }
    void update(const ModuleSettings& values, const ModuleDescriptor& descriptor) override;
    void process_stereo(std::span<float> left, std::span<float> right) override;
    void reset() override;
    float gain_reduction_db() const override { return meter_; }

    float ceiling() const { return ceiling_; }
    float punch() const { return punch_; }
    float release_pole() const { return release_pole_; }

    // Where the bend starts, as a share of the ceiling.
    static constexpr float kKnee = 0.7f;
    // How far past the knee the gain brings a peak, in lengths of the room between the knee and
    // the ceiling: the bend takes it to within a tenth of that room under the ceiling, where its
    // slope is down to a fifth, so that a peak the gain has not caught yet comes out round.
    static constexpr float kReach = 1.5f;

private:
    // The levels one ceiling gives: the ceiling, the knee, the room between them (and its
    // inverse) and the level the gain brings a peak to.
    struct Shape {
        float ceiling, knee, room, per_room, reach;
        explicit Shape(float c);
    };
    // One frame of the scalar path, gain and smallest gain carried.
    void guard_frame(float& left, float& right, float drive, const Shape& shape, float& smallest);

    float sample_rate_;
    float ceiling_;
    fx::Glide ceiling_glide_;  // per sample, towards ceiling_
    float punch_ = 0.35f;
    float release_pole_;
    float gain_ = 1.0f;
    float meter_ = 0.0f;
};

}  // namespace kestova::backend::modules
