// Studio Reverb: the plate tank with four spaces (Room, Plate, Hall, Shimmer), freeze, pre-delay,
// mid/side width and a smoothed wet/dry mix. Shimmer feeds an octave-up copy of the tail back in.
#pragma once

#include <cstdint>

#include "backend/modules/processor.hpp"
#include "fx_core/dattorro.hpp"
#include "fx_core/pitch_shifter.hpp"

namespace kestova::backend::modules {

enum class ReverbSpace : std::int32_t { Room = 0, Plate = 1, Hall = 2, Shimmer = 3 };

class ReverbModule final : public ModuleProcessor {
public:
    explicit ReverbModule(float sample_rate);
    bool is_stereo() const override { return true; }
    void update(const ModuleSettings& values, const ModuleDescriptor& descriptor) override;
    void process_stereo(std::span<float> left, std::span<float> right) override;
    void reset() override;

    // Side gain, stored clamped to 0..2.
    void set_width(float scale);

    const fx_core::DattorroReverb& tank() const { return tank_; }
    const fx_core::PitchShifter& shimmer_shifter() const { return shifter_; }
    float width_scale() const { return width_; }
    float mix() const { return mix_; }
    float target_mix() const { return target_mix_; }
    bool frozen() const { return freeze_; }
    bool shimmer() const { return shimmer_; }

private:
    // Mixes one sample of the tank's wet pair into the dry pair, moving the smoothed mix.
    void mix_sample(float wl, float wr, float& left, float& right);

    fx_core::PitchShifter shifter_;
    fx_core::DattorroReverb tank_;
    float width_ = 1.0f;
    float mix_ = 0.16f;
    float target_mix_ = 0.16f;
    float mix_coefficient_;
    float last_wet_mid_ = 0.0f;
    bool freeze_ = false;
    bool shimmer_ = false;
};

}  // namespace kestova::backend::modules
