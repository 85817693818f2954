// Air Exciter: high-passed signal driven through an oversampled tanh and added back to the dry.
#include <algorithm>
#include <cmath>

#include "backend/modules/fx_common.hpp"
#include "backend/modules/tone_modules.hpp"
#include "backend/vmath/vmath.hpp"

namespace kestova::backend::modules {
namespace biquad = fx_core::biquad;

namespace {

struct Voice {
    float k;       // amount scale
    float base;    // high-pass at tone 0
    float span;    // high-pass rise at tone 1
    bool tube;     // tanh(v + 0.25 v^2) instead of tanh(v)
    float weight;  // output weight of the shaped signal
};
constexpr Voice kSilk = {0.85f, 3000.0f, 3000.0f, false, 0.5f};
constexpr Voice kBright = {1.0f, 3800.0f, 3600.0f, false, 0.5f};
constexpr Voice kTube = {0.95f, 2200.0f, 2400.0f, true, 0.55f};
constexpr Voice kOther = {0.95f, 2200.0f, 2400.0f, false, 0.5f};

const Voice& voice_row(std::int32_t voice) {
    switch (voice) {
        case 0: return kSilk;
        case 1: return kBright;
        case 2: return kTube;
        default: return kOther;
    }
}

}  // namespace

AirExciter::AirExciter(float sample_rate)
    : sample_rate_(floor_rate(sample_rate)), step_(fx::one_pole(0.012f, sample_rate_)) {
    previous_hpf_hz_ = static_cast<float>(limit_design_hz(3800.0, sample_rate_));
    high_pass_.c = biquad::high_pass(previous_hpf_hz_, 0.707f, sample_rate_);
    low_pass_.c = biquad::low_pass(static_cast<float>(limit_design_hz(11500.0, sample_rate_)), 0.707f, sample_rate_);
}

void AirExciter::update(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    const ModuleControls<domain::ModuleKind::Exciter> controls(values, descriptor);
    const float amount = controls.clamped<"amount">();
    const float tone = controls.clamped<"tone">();
    const float mix = controls.clamped<"mix">();
    voice_ = choice_index(controls.read<"voice">());
    const Voice& v = voice_row(voice_);

    const float top = 0.42f * sample_rate_;
    float f = v.base + tone * v.span;
    if (!(f <= top)) f = top;  // also catches NaN
    if (std::fabs(f - previous_hpf_hz_) > 15.0f) {
        high_pass_.c = biquad::high_pass(f, 0.707f, sample_rate_);
        previous_hpf_hz_ = f;
    }
    const float target = std::clamp(amount * v.k, 0.0f, 1.0f);
    if (std::isfinite(target)) amount_target_ = target;
    if (std::isfinite(mix)) mix_target_ = mix;
}

void AirExciter::process_mono(std::span<float> buffer) {
    const Voice& v = voice_row(voice_);
    // In passes of kPass samples: the smoothing, the filters and the oversampler keep their
    // sample order, while the saturation, which holds no state, runs over the whole pass at once
    // so its evaluations do not wait on one another.
    for (std::size_t start = 0; start < buffer.size(); start += kPass) {
        const std::size_t n = std::min(kPass, buffer.size() - start);
        float* const x = buffer.data() + start;
        for (std::size_t i = 0; i < n; ++i) {
            amount_ += (amount_target_ - amount_) * step_;
            const float drive = 1.0f + 6.0f * amount_;
            const std::array<float, 4> up = oversampler_.upsample(high_pass_.run(x[i]));
            for (std::size_t k = 0; k < 4; ++k) up_[4 * i + k] = drive * up[k];
        }
        if (v.tube) {
            for (std::size_t i = 0; i < 4 * n; ++i) {
                const float d = up_[i];
                up_[i] = d + 0.25f * d * d;
            }
        }
        vmath::tanh(up_.data(), up_.data(), 4 * n);
        for (std::size_t i = 0; i < 4 * n; ++i) up_[i] *= v.weight;
        for (std::size_t i = 0; i < n; ++i) {
            const float e =
                low_pass_.run(oversampler_.downsample({up_[4 * i], up_[4 * i + 1], up_[4 * i + 2], up_[4 * i + 3]}));
            mix_ += (mix_target_ - mix_) * step_;
            x[i] = std::clamp(x[i] + mix_ * e * 0.65f, -1.8f, 1.8f);
        }
    }
}

void AirExciter::reset() {
    oversampler_.reset();
    high_pass_.clear();
    low_pass_.clear();
    if (std::isfinite(amount_target_)) amount_ = amount_target_;
    if (std::isfinite(mix_target_)) mix_ = mix_target_;
}

}  // namespace kestova::backend::modules
