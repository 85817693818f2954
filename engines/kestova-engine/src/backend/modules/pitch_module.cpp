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

PitchModule::Voicing PitchModule::voicing(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    const ModuleControls<domain::ModuleKind::Pitch> controls(values, descriptor);
    const float semitones = controls.clamped<"semitones">();
    const float detune = controls.clamped<"detune">();
    float mix = controls.clamped<"mix">();
    const std::int32_t mode = choice_index(controls.read<"mode">());
    // Sub Oct always sits an octave down; only the detune moves it
    const float shift = detune / 100.0f + (static_cast<PitchMode>(mode) == PitchMode::SubOct ? -12.0f : semitones);
    if (static_cast<PitchMode>(mode) == PitchMode::Harmony) mix = std::clamp(mix * 0.55f, 0.0f, 0.7f);
    return {shift, mix, mode};
}

void PitchModule::update(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    const Voicing v = voicing(values, descriptor);
    mode_ = v.mode;
    shifter_.set_shift(v.shift);
    if (std::isfinite(v.mix)) target_mix_ = v.mix;
}

ModuleTiming PitchModule::timing(const ModuleSettings& values, const ModuleDescriptor& descriptor, float sample_rate) {
    const Voicing v = voicing(values, descriptor);
    // The shifter ignores shifts this small and passes its input through.
    const bool shifting = std::isfinite(v.shift) && std::abs(v.shift) >= 0.001f;
    if (!shifting || !(v.mix > 0.0f)) return {};
    const auto window = static_cast<std::uint32_t>(fx_core::PitchShifter::window_for(floor_rate(sample_rate)));
    // The taps read up to a window back, plus one frame of interpolation.
    return {v.mix >= 0.5f ? window / 2 : 0, window + 2, false};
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
