// Drop Pitch: whole-signal pitch shifting with three modes (Drop Tune, Sub Oct, Harmony) and a
// smoothed wet/dry mix. Mono.
#pragma once

#include <cstdint>

#include "backend/modules/processor.hpp"
#include "fx_core/pitch_shifter.hpp"

namespace kestova::backend::modules {

enum class PitchMode : std::int32_t { DropTune = 0, SubOct = 1, Harmony = 2 };

class PitchModule final : public ModuleProcessor {
public:
    explicit PitchModule(float sample_rate);
    bool is_stereo() const override { return false; }
    void update(const ModuleSettings& values, const ModuleDescriptor& descriptor) override;
    void process_mono(std::span<float> buffer) override;
    void reset() override;
    // A shifted signal comes out half a window late on average and is gone a window after its
    // end; the delay counts as the module's latency only while the shifted part makes up at
    // least half of the output (below that the dry part carries the timing). Unshifted or
    // fully dry, the module passes its input through at once.
    static ModuleTiming timing(const ModuleSettings& values, const ModuleDescriptor& descriptor, float sample_rate);
    // A whole window: the longest delay either tap reads. None while the shifter stands still.
    std::uint32_t settle_frames() const override;

    const fx_core::PitchShifter& shifter() const { return shifter_; }
    float mix() const { return mix_; }
    float target_mix() const { return target_mix_; }
    std::int32_t mode() const { return mode_; }

private:
    // The shift in semitones and the shifted part's share that the controls give.
    struct Voicing {
        float shift;
        float mix;
        std::int32_t mode;
    };
    static Voicing voicing(const ModuleSettings& values, const ModuleDescriptor& descriptor);

    fx_core::PitchShifter shifter_;
    float mix_ = 1.0f;
    float target_mix_ = 1.0f;
    float coefficient_;
    std::int32_t mode_ = 0;
};

}  // namespace kestova::backend::modules
