// The three level-shaping modules: Noise Gate (mono), Compressor (mono) and Peak Guard (stereo).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// Holds the ceiling with a short look-ahead: the output lags the input by `lookahead_frames()`,
// and the gain the ceiling asks for (instant attack, then the release) is reached by a smooth
// ramp over that lag instead of at once. An instant attack flattens the rising edge of every
// new peak, which is heard as a burst of highs wherever the level into the guard rises fast (a
// pedal stomped in front of a high-gain amp); ramped ahead of the peak, the same reduction is
// silent. Steady, the gain is the instant one's, delayed and rounded off.
class PeakGuard final : public ModuleProcessor {
public:
    explicit PeakGuard(float sample_rate);
    bool is_stereo() const override { return true; }
    void update(const ModuleSettings& values, const ModuleDescriptor& descriptor) override;
    void process_stereo(std::span<float> left, std::span<float> right) override;
    void reset() override;
    std::uint32_t settle_frames() const override { return lookahead_; }
    float gain_reduction_db() const override { return meter_; }

    float ceiling() const { return ceiling_; }
    float punch() const { return punch_; }
    float release_pole() const { return release_pole_; }
    // How many frames the output lags the input by.
    std::uint32_t lookahead_frames() const { return lookahead_; }
    static std::uint32_t lookahead_frames(float sample_rate);

private:
    // One frame: the driven input goes into the line, the line's oldest frame comes out at the
    // ramped gain; the smallest applied gain is carried.
    void guard_frame(float& left, float& right, float drive, float c, float& smallest);

    float sample_rate_;
    float ceiling_;
    fx::Glide ceiling_glide_;  // per sample, towards ceiling_
    float punch_ = 0.35f;
    float release_pole_;
    float gain_ = 1.0f;  // the instant attack and release, at the input
    float meter_ = 0.0f;

    std::uint32_t lookahead_;
    std::size_t span_;  // lookahead_ + 1 frames: the line, the window of the minimum and of the ramp
    std::size_t at_ = 0;
    std::uint64_t frame_ = 0;
    std::vector<float> line_left_, line_right_;
    // The smallest gain of the last span_ frames, as a queue of rising gains with their frames.
    std::vector<float> min_gain_;
    std::vector<std::uint64_t> min_frame_;
    std::size_t min_head_ = 0, min_size_ = 0;
    // The last span_ of those minima and their sum: their mean is the gain applied.
    std::vector<float> held_;
    double held_sum_ = 0.0;
};

}  // namespace kestova::backend::modules
