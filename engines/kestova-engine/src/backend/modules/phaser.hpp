// Analog Phaser: 4, 6, 8 or 12 first-order all-pass stages per channel, swept exponentially by a
// sine LFO (right channel 1.1 rad ahead), with feedback and a half-wet mix that makes the notches.
#pragma once

#include <array>
#include <cstddef>

#include "backend/modules/fx_common.hpp"
#include "backend/modules/processor.hpp"

namespace kestova::backend::modules {

class PhaserModule final : public ModuleProcessor {
public:
    static constexpr std::size_t kMaxStages = 12;

    explicit PhaserModule(float sample_rate);
    bool is_stereo() const override { return true; }
    void update(const ModuleSettings& values, const ModuleDescriptor& descriptor) override;
    void process_stereo(std::span<float> left, std::span<float> right) override;
    void reset() override;

    // Break frequency of the sweep at position s (0..1) for the current depth.
    float break_frequency(float s) const;
    std::size_t stages() const { return stages_; }
    float rate() const { return rate_; }
    float depth() const { return depth_; }
    float feedback() const { return feedback_; }
    float mix() const { return mix_; }
    float phase() const { return phase_; }

private:
    struct Stage {
        float x1 = 0.0f;
        float y1 = 0.0f;
    };
    struct Channel {
        std::array<Stage, kMaxStages> stages{};
        float last = 0.0f;
    };

    static constexpr std::size_t kPass = 256;

    // The exponent of the break frequency's power at sweep position s.
    float sweep_exponent(float s) const;
    // The break frequency for e^sweep_exponent, held inside the audio band.
    float frequency(float power) const;
    // The all-pass coefficients of count sweep positions, in place.
    // With `depths`, position i sweeps with depths[i % period] instead of the depth control.
    void coefficients(float* c, std::size_t count, const float* depths = nullptr, std::size_t period = 1) const;
    // The all-pass coefficients of count LFO phases, in place.
    void sweep(float* c, std::size_t count, const float* depths = nullptr, std::size_t period = 1) const;
    float run_channel(Channel& channel, float input, float c, float feedback, float mix);

    std::array<Channel, 2> channels_{};
    std::size_t stages_ = 6;
    float sample_rate_;
    float rate_ = 0.45f;
    float depth_ = 0.72f;
    float feedback_ = 0.48f;
    float mix_ = 0.5f;
    // Depth, feedback and mix glide per sample; while the depth moves, its value per frame of the
    // pass.
    fx::Glide depth_glide_, feedback_glide_, mix_glide_;
    std::array<float, kPass> depths_{};
    float phase_ = 0.0f;
    // The coefficients of one pass of count samples: the left channel's, then the right's.
    std::array<float, 2 * kPass> coefficients_{};
};

}  // namespace kestova::backend::modules
