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
    rate_ = std::clamp(read_control(values, descriptor, "rate"), 0.05f, 8.0f);
    depth_ = std::clamp(read_control(values, descriptor, "depth"), 0.0f, 1.0f);
    spread_ = std::clamp(read_control(values, descriptor, "spread"), 0.0f, 1.0f);
    mix_ = std::clamp(read_control(values, descriptor, "mix"), 0.0f, 1.0f);
    sync_ = read_control(values, descriptor, "sync") >= 0.5f;
    configure_engines();
}

void ChorusModule::configure_engines() {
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
    config.rate = std::min(8.0f, (1.0f + 0.08f * spread_) * rate);
    right_.configure(config);
}

void ChorusModule::set_tempo(float bpm) {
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
