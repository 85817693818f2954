#include "backend/modules/pitch_module.hpp"

#include <algorithm>
#include <cmath>

#include "backend/modules/fx_common.hpp"
#include "backend/vmath/trig.hpp"

namespace kestova::backend::modules {

PitchModule::PitchModule(float sample_rate)
    : shifter_(floor_rate(sample_rate)), coefficient_(fx::one_pole(0.012f, floor_rate(sample_rate))) {
    // The array cosine: within one unit in the last place of std::cos, at a fraction of its cost.
    shifter_.set_cosine(&vmath::cos);
}

void PitchModule::update(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    const float semitones = std::clamp(read_control(values, descriptor, "semitones"), -12.0f, 12.0f);
    const float detune = std::clamp(read_control(values, descriptor, "detune"), -50.0f, 50.0f);
    float mix = std::clamp(read_control(values, descriptor, "mix"), 0.0f, 1.0f);
    mode_ = choice_index(read_control(values, descriptor, "mode"));
    const auto mode = static_cast<PitchMode>(mode_);
    // Sub Oct always sits an octave down; only the detune moves it
    shifter_.set_shift(detune / 100.0f + (mode == PitchMode::SubOct ? -12.0f : semitones));
    if (mode == PitchMode::Harmony) mix = std::clamp(mix * 0.55f, 0.0f, 0.7f);
    if (std::isfinite(mix)) target_mix_ = mix;
}

void PitchModule::process_mono(std::span<float> buffer) {
    for (float& x : buffer) {
        const float y = shifter_.process(x);
        mix_ += (target_mix_ - mix_) * coefficient_;
        x = std::clamp(mix_ * y + (1.0f - mix_) * x, -1.8f, 1.8f);
    }
}

std::uint32_t PitchModule::settle_frames() const {
    if (shifter_.tap_rate() == 0.0f) return 0;
    // The taps interpolate one sample past their delay.
    return static_cast<std::uint32_t>(shifter_.window()) + 2;
}

void PitchModule::reset() {
    shifter_.reset();
    if (std::isfinite(target_mix_)) mix_ = target_mix_;
}

}  // namespace kestova::backend::modules
