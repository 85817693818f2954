#include "backend/modules/tremolo.hpp"

#include <algorithm>
#include <cmath>

#include "backend/modules/fx_common.hpp"
#include "backend/vmath/scalar_tanh.hpp"

namespace kestova::backend::modules {

TremoloModule::TremoloModule(float sample_rate) : sample_rate_(floor_rate(sample_rate)) {}

void TremoloModule::update(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    fx::store_clamped(rate_, read_control(values, descriptor, "rate"), 0.2f, 16.0f);
    fx::store_clamped(depth_, read_control(values, descriptor, "depth"), 0.0f, 1.0f);
    pan_ = read_control(values, descriptor, "stereo") >= 0.5f;
    shape_ = choice_index(read_control(values, descriptor, "shape"));
}

float TremoloModule::shape_value(std::int32_t shape, float u) {
    switch (static_cast<TremoloShape>(shape)) {
        case TremoloShape::Opto: return std::pow(u, 1.45f);
        case TremoloShape::Chop: return 0.5f * vmath::scalar_tanh(6.0f * u - 2.5f) + 0.5f;
        default: return u;
    }
}

void TremoloModule::process_stereo(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    const float increment = fx::kTwoPi * rate_ / sample_rate_;
    float phase = phase_;
    for (std::size_t i = 0; i < n; ++i) {
        const float u_left = 0.5f - 0.5f * std::cos(phase);
        const float u_right = pan_ ? 0.5f - 0.5f * std::cos(phase + fx::kPi) : u_left;
        const float g_left = 1.0f - depth_ * shape_value(shape_, u_left);
        const float g_right = pan_ ? 1.0f - depth_ * shape_value(shape_, u_right) : g_left;
        phase = fx::wrap_phase(phase + increment);
        left[i] *= g_left;
        right[i] *= g_right;
    }
    phase_ = phase;
}

}  // namespace kestova::backend::modules
