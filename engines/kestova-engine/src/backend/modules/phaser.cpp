#include "backend/modules/phaser.hpp"

#include <algorithm>
#include <cmath>

#include "backend/modules/fx_common.hpp"

namespace kestova::backend::modules {

PhaserModule::PhaserModule(float sample_rate) : sample_rate_(floor_rate(sample_rate)) {}

void PhaserModule::update(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    fx::store_clamped(rate_, read_control(values, descriptor, "rate"), 0.05f, 8.0f);
    fx::store_clamped(depth_, read_control(values, descriptor, "depth"), 0.0f, 1.0f);
    fx::store_clamped(feedback_, read_control(values, descriptor, "feedback"), 0.0f, 0.88f);
    fx::store_clamped(mix_, read_control(values, descriptor, "mix"), 0.0f, 1.0f);
    const std::int32_t index = choice_index(read_control(values, descriptor, "stages"));
    stages_ = (index >= 0 && index <= 2) ? static_cast<std::size_t>(2 * index + 4) : kMaxStages;
}

float PhaserModule::break_frequency(float s) const {
    // 220 x (3400 / 220)^(0.15 + 0.85 depth s)
    const float f = 220.0f * std::exp(2.737903f * (0.15f + 0.85f * depth_ * s));
    return std::clamp(f, 40.0f, 0.42f * sample_rate_);
}

float PhaserModule::coefficient(float sweep) const {
    const float t = std::tan(fx::kPi * break_frequency(sweep) / sample_rate_);
    return (t - 1.0f) / (t + 1.0f);
}

float PhaserModule::run_channel(Channel& channel, float input, float c) {
    float x = std::clamp(input + feedback_ * channel.last, -1.8f, 1.8f);
    for (std::size_t i = 0; i < stages_; ++i) {
        Stage& st = channel.stages[i];
        const float y = st.x1 + c * (x - st.y1);
        st.x1 = x;
        st.y1 = y;
        x = y;
    }
    channel.last = x;
    return std::clamp(0.5f * mix_ * x + (1.0f - 0.5f * mix_) * input, -1.8f, 1.8f);
}

void PhaserModule::process_stereo(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    const float increment = fx::kTwoPi * rate_ / sample_rate_;
    for (std::size_t start = 0; start < n; start += kPass) {
        const std::size_t count = std::min(kPass, n - start);
        // The sweep follows only the LFO: the all-pass coefficients of the pass come first, so
        // the stage loop below makes no library calls.
        for (std::size_t i = 0; i < count; ++i) {
            coefficients_[0][i] = coefficient(0.5f + 0.5f * std::sin(phase_));
            coefficients_[1][i] = coefficient(0.5f + 0.5f * std::sin(phase_ + 1.1f));
            phase_ = fx::wrap_phase(phase_ + increment);
        }
        float* const l = left.data() + start;
        float* const r = right.data() + start;
        for (std::size_t i = 0; i < count; ++i) {
            l[i] = run_channel(channels_[0], l[i], coefficients_[0][i]);
            r[i] = run_channel(channels_[1], r[i], coefficients_[1][i]);
        }
    }
}

void PhaserModule::reset() {
    channels_ = {};
    phase_ = 0.0f;
}

}  // namespace kestova::backend::modules
