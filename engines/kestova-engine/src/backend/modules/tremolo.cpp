/*
 * Multiplies a stereo pair by a gain that a low-frequency oscillator swings between 1 and 1 -
 * depth. update copies the controls into members, and process_stereo reads them at the start of
 * each call, while the phase and the depth glide carry over from call to call. Each pass turns
 * phases into cosines, then raw values in 0..1, then shaped values, all in the same scratch array.
 */
#include "backend/modules/tremolo.hpp"

#include <algorithm>
#include <cmath>

#include "backend/modules/fx_common.hpp"
#include "backend/vmath/scalar_tanh.hpp"
#include "backend/vmath/trig.hpp"
#include "backend/vmath/vmath.hpp"

namespace kestova::backend::modules {

// depth_glide_ is built from depth_ and sample_rate_, so both must stay declared before it in the
// class.
TremoloModule::TremoloModule(float sample_rate)
    : sample_rate_(floor_rate(sample_rate)), depth_glide_(depth_, 0.015f, sample_rate_) {}

void TremoloModule::update(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    const ModuleControls<domain::ModuleKind::Tremolo> controls(values, descriptor);
    controls.store<"rate">(rate_);
    controls.store<"depth">(depth_);
    depth_glide_.set(depth_);
    pan_ = controls.read<"stereo">() >= 0.5f;
    shape_ = choice_index(controls.read<"shape">());
}

// Chop's tanh is centred at u = 2.5 / 6, about 0.42, and stops just short of the ends: u = 0 gives
// about 0.007 and u = 1 about 0.999.
float TremoloModule::shape_value(std::int32_t shape, float u) {
    switch (static_cast<TremoloShape>(shape)) {
        case TremoloShape::Opto: vmath::pow(&u, 1.45f, &u, 1); return u;
        case TremoloShape::Chop: return 0.5f * vmath::scalar_tanh(6.0f * u - 2.5f) + 0.5f;
        default: return u;
    }
}

void TremoloModule::process_stereo(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    // A new rate changes the slope of the phase but not the phase itself, so the waveform stays
    // continuous.
    const float increment = fx::kTwoPi * rate_ / sample_rate_;
    const TremoloShape shape = static_cast<TremoloShape>(shape_);
    for (std::size_t start = 0; start < n; start += kPass) {
        const std::size_t count = std::min(kPass, n - start);
        // The LFO never depends on the signal: a pass's values come first, each library call over
        // the whole pass, then the gains are applied. The right channel's values follow the left's.
        const std::size_t values = pan_ ? 2 * count : count;
        float* const u = lfo_.data();
        for (std::size_t i = 0; i < count; ++i) {
            u[i] = phase_;
            // This may exceed a full turn, which the cosine does not mind; phase_ alone is
            // wrapped.
            if (pan_) u[count + i] = phase_ + fx::kPi;
            phase_ = fx::wrap_phase(phase_ + increment);
        }
        vmath::cos(u, u, values);
        // Phase 0 has cosine 1 and gives u = 0, full gain; half a cycle later u = 1 and the gain
        // is 1 - depth.
        for (std::size_t i = 0; i < values; ++i) u[i] = 0.5f - 0.5f * u[i];
        if (shape == TremoloShape::Opto) {
            vmath::pow(u, 1.45f, u, values);
        } else if (shape == TremoloShape::Chop) {
            for (std::size_t i = 0; i < values; ++i) u[i] = shape_value(shape_, u[i]);
        }
        // Without pan both channels read the same values, so their gains match sample for sample.
        const float* const u_right = pan_ ? u + count : u;
        float* const l = left.data() + start;
        float* const r = right.data() + start;
        if (depth_glide_.moving()) {
            for (std::size_t i = 0; i < count; ++i) {
                // One step per frame, shared by both channels; stepping once per channel would
                // double the glide's speed.
                const float depth = depth_glide_.next();
                l[i] *= 1.0f - depth * u[i];
                r[i] *= 1.0f - depth * u_right[i];
            }
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                l[i] *= 1.0f - depth_ * u[i];
                r[i] *= 1.0f - depth_ * u_right[i];
            }
        }
    }
}

}  // namespace kestova::backend::modules
