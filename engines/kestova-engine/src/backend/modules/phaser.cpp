/*
 * Runs each channel through a chain of first-order all-pass stages and mixes the result with the
 * input, so that frequencies the chain turns by half a cycle cancel. update stores the controls
 * and gives the glides new targets. process_stereo works in passes of up to 256 frames: it first
 * turns LFO phases into coefficients, then runs both channels sample by sample. The LFO phase, the
 * glides and the stage histories carry over from block to block until reset.
 */
#include "backend/modules/phaser.hpp"

#include <algorithm>
#include <cmath>

#include "backend/modules/fx_common.hpp"
#include "backend/vmath/trig.hpp"

namespace kestova::backend::modules {

// Members initialise in the order the header declares them, so sample_rate_ and the control
// defaults must stay above the glides that read them.
PhaserModule::PhaserModule(float sample_rate)
    : sample_rate_(floor_rate(sample_rate)),
      depth_glide_(depth_, 0.015f, sample_rate_),
      feedback_glide_(feedback_, 0.015f, sample_rate_),
      mix_glide_(mix_, 0.015f, sample_rate_) {}

void PhaserModule::update(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    const ModuleControls<domain::ModuleKind::Phaser> controls(values, descriptor);
    // The rate needs no glide: it only changes how far the phase moves per frame, so the LFO
    // carries on from where it is.
    controls.store<"rate">(rate_);
    controls.store<"depth">(depth_);
    fx::store_clamped(feedback_, controls.read<"feedback">(), 0.0f, 0.88f);
    controls.store<"mix">(mix_);
    depth_glide_.set(depth_);
    feedback_glide_.set(feedback_);
    mix_glide_.set(mix_);
    const std::int32_t index = choice_index(controls.read<"stages">());
    stages_ = (index >= 0 && index <= 2) ? static_cast<std::size_t>(2 * index + 4) : kMaxStages;
}

// At depth 0.72 the sweep runs from about 332 Hz at s = 0 (220 x e^0.411) to about 1772 Hz at s =
// 1 (220 x e^2.086).
float PhaserModule::break_frequency(float s) const {
    // 220 x (3400 / 220)^(0.15 + 0.85 depth s)
    float e = sweep_exponent(s);
    vmath::exp(&e, &e, 1);
    return frequency(e);
}

float PhaserModule::sweep_exponent(float s) const { return 2.737903f * (0.15f + 0.85f * depth_ * s); }

// At 8000 Hz the upper limit is 3360 Hz, which already cuts the 3400 Hz top of a full-depth sweep.
float PhaserModule::frequency(float power) const { return std::clamp(220.0f * power, 40.0f, 0.42f * sample_rate_); }

void PhaserModule::coefficients(float* c, std::size_t count, const float* depths, std::size_t period) const {
    // The same float steps as break_frequency, with the exponentials and tangents of the whole
    // run in array calls: c holds the sweep positions on the way in and the coefficients out.
    if (depths) {
        for (std::size_t i = 0; i < count; ++i) c[i] = 2.737903f * (0.15f + 0.85f * depths[i % period] * c[i]);
    } else {
        for (std::size_t i = 0; i < count; ++i) c[i] = sweep_exponent(c[i]);
    }
    vmath::exp(c, c, count);
    for (std::size_t i = 0; i < count; ++i) c[i] = fx::kPi * frequency(c[i]) / sample_rate_;
    // At most 0.42 pi, well inside the tangent's domain.
    vmath::tan(c, c, count);
    // The tangent is positive here, so c stays between -1 and 1 and each stage is stable; a break
    // at a quarter of the sample rate gives c = 0.
    for (std::size_t i = 0; i < count; ++i) c[i] = (c[i] - 1.0f) / (c[i] + 1.0f);
}

void PhaserModule::sweep(float* c, std::size_t count, const float* depths, std::size_t period) const {
    vmath::sin(c, c, count);
    for (std::size_t i = 0; i < count; ++i) c[i] = 0.5f + 0.5f * c[i];
    coefficients(c, count, depths, period);
}

float PhaserModule::run_channel(Channel& channel, float input, float c, float feedback, float mix) {
    float x = std::clamp(input + feedback * channel.last, -1.8f, 1.8f);
    for (std::size_t i = 0; i < stages_; ++i) {
        Stage& st = channel.stages[i];
        const float y = st.x1 + c * (x - st.y1);
        st.x1 = x;
        st.y1 = y;
        x = y;
    }
    channel.last = x;
    // At mix 1 wet and dry are 0.5 each, the equal shares that cancel fully where the chain
    // inverts the signal.
    return std::clamp(0.5f * mix * x + (1.0f - 0.5f * mix) * input, -1.8f, 1.8f);
}

void PhaserModule::process_stereo(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    const float increment = fx::kTwoPi * rate_ / sample_rate_;
    for (std::size_t start = 0; start < n; start += kPass) {
        const std::size_t count = std::min(kPass, n - start);
        // The sweep follows only the LFO: the all-pass coefficients of the pass come first, so
        // the stage loop below makes no calls. Both channels' LFO phases go through one array sine.
        float* const left_c = coefficients_.data();
        // Packed right behind the left run, not at a fixed offset, so that a short pass is still
        // one array of 2 * count; its period of count gives both channels the same depth per
        // frame.
        float* const right_c = left_c + count;
        for (std::size_t i = 0; i < count; ++i) {
            left_c[i] = phase_;
            right_c[i] = phase_ + 1.1f;
            phase_ = fx::wrap_phase(phase_ + increment);
        }
        const bool sweeping = depth_glide_.moving();
        if (sweeping) {
            for (std::size_t i = 0; i < count; ++i) depths_[i] = depth_glide_.next();
        }
        sweep(left_c, 2 * count, sweeping ? depths_.data() : nullptr, count);
        float* const l = left.data() + start;
        float* const r = right.data() + start;
        const bool mixing = mix_glide_.moving();
        const bool feeding = feedback_glide_.moving();
        for (std::size_t i = 0; i < count; ++i) {
            const float mix = mixing ? mix_glide_.next() : mix_;
            const float feedback = feeding ? feedback_glide_.next() : feedback_;
            l[i] = run_channel(channels_[0], l[i], left_c[i], feedback, mix);
            r[i] = run_channel(channels_[1], r[i], right_c[i], feedback, mix);
        }
    }
}

void PhaserModule::reset() {
    channels_ = {};
    phase_ = 0.0f;
    depth_glide_.jump();
    feedback_glide_.jump();
    mix_glide_.jump();
}

}  // namespace kestova::backend::modules
