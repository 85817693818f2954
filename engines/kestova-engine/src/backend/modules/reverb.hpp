// Studio Reverb: the plate tank with four spaces (Room, Plate, Hall, Shimmer), freeze, pre-delay,
// mid/side width and a smoothed wet/dry mix. Shimmer feeds an octave-up copy of the tail back in.
// Width, the shimmer feed, the tank's decay and its input (which freeze shuts) glide rather than
// step.
#pragma once

#include <cstdint>

#include "backend/modules/fx_common.hpp"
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

    // Side gain, stored clamped to 0..2; the gain heard glides to it.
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
    void mix_sample(float wl, float wr, float& left, float& right, float width);

    fx_core::PitchShifter shifter_;
    fx_core::DattorroReverb tank_;
    float width_ = 1.0f;
    fx::Glide width_glide_;
    // The shimmer feed's share (1 with Shimmer on and not frozen) and the tank input's (0 when
    // frozen), gliding.
    fx::Glide shimmer_glide_, input_glide_;
    // The tank's decay (from size, space and freeze), gliding.
    fx::Glide decay_glide_;
    // The pitch shifter runs while the feed is heard. Started again from silence, it hears its
    // input fade in over this many frames, so that its taps never read a step.
    bool shifting_ = false;
    std::uint32_t shift_onset_ = 0, onset_frames_ = 1;
    float mix_ = 0.16f;
    float target_mix_ = 0.16f;
    float mix_coefficient_;
    float last_wet_mid_ = 0.0f;
    bool freeze_ = false;
    bool shimmer_ = false;
};

}  // namespace kestova::backend::modules
