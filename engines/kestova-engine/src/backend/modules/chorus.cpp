/*
 * Runs one three-voice modulated delay per channel, with the right one sweeping slightly faster to
 * widen the image. Settings and tempo are stored in members, and both paths meet in one function
 * that configures the two engines, so either can change without the other being sent again.
 */
#include "backend/modules/chorus.hpp"

#include <algorithm>
#include <cmath>

#include "backend/vmath/trig.hpp"

namespace kestova::backend::modules {

ChorusModule::ChorusModule(float sample_rate) : left_(floor_rate(sample_rate)), right_(floor_rate(sample_rate)) {
    // The array sine: within one unit in the last place of std::sin, at a fraction of its cost.
    left_.set_sine(&vmath::sin);
    right_.set_sine(&vmath::sin);
}

void ChorusModule::update(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    const ModuleControls<domain::ModuleKind::Chorus> controls(values, descriptor);
    rate_ = controls.clamped<"rate">();
    depth_ = controls.clamped<"depth">();
    spread_ = controls.clamped<"spread">();
    mix_ = controls.clamped<"mix">();
    sync_ = controls.read<"sync">() >= 0.5f;
    configure_engines();
}

void ChorusModule::configure_engines() {
    // One sweep lasts four beats: 120 bpm gives 0.5 Hz.
    const float rate = sync_ ? std::clamp(tempo_ / 240.0f, 0.05f, 8.0f) : rate_;
    fx_core::ModulationConfig config;
    config.voices = 3;
    config.rate = rate;
    config.depth = depth_;
    config.spread = spread_;
    config.mix = mix_;
    config.base_delay_ms = 14.0f;
    config.depth_range_ms = 6.0f;
    left_.configure(config);
    // At spread 1 a rate of 0.5 Hz becomes 0.54 Hz on the right; at spread 0 both rates match.
    config.rate = std::min(8.0f, (1.0f + 0.08f * spread_) * rate);
    right_.configure(config);
}

void ChorusModule::set_tempo(float bpm) {
    // The negated test also drops a NaN tempo. With sync off the tempo is still stored, ready for
    // when sync is turned on.
    if (!(std::abs(bpm - tempo_) > 0.1f)) return;
    tempo_ = bpm;
    if (sync_) configure_engines();
}

void ChorusModule::process_stereo(std::span<float> left, std::span<float> right) {
    left_.process(left);
    right_.process(right);
}

std::uint32_t ChorusModule::settle_frames() const {
    return static_cast<std::uint32_t>(std::max(left_.longest_tap(), right_.longest_tap()));
}

void ChorusModule::reset() {
    left_.reset();
    right_.reset();
}

}  // namespace kestova::backend::modules
