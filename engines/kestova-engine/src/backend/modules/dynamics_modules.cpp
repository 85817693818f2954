#include "backend/modules/dynamics_modules.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "backend/modules/fx_common.hpp"
#include "backend/vmath/scalar_tanh.hpp"
#include "backend/vmath/trig.hpp"

namespace kestova::backend::modules {
namespace {

std::uint64_t saturating_u64(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

struct GateMode {
    float hysteresis_db, release_multiplier, attack_s;
};
constexpr GateMode kGateModes[3] = {{5.0f, 1.25f, 0.0008f}, {3.5f, 0.85f, 0.0003f}, {2.2f, 0.48f, 0.00018f}};

struct Circuit {
    float knee_db, attack_multiplier, release_multiplier;
};
constexpr Circuit kCircuits[3] = {{8.0f, 1.35f, 1.3f}, {4.5f, 0.9f, 0.95f}, {2.5f, 0.45f, 0.65f}};

}  // namespace

// ---- Noise Gate ---------------------------------------------------------------------------

NoiseGate::NoiseGate(float sample_rate)
    : sample_rate_(floor_rate(sample_rate)),
      open_threshold_(std::pow(10.0f, -46.0f / 20.0f)),
      close_threshold_(std::pow(10.0f, -50.0f / 20.0f)),
      attack_pole_(std::exp(-1.0f / (0.0003f * sample_rate_))),
      release_pole_(std::exp(-1.0f / (0.042f * sample_rate_))),
      floor_gain_(std::pow(10.0f, -88.0f / 20.0f)),
      envelope_rise_(std::exp(-2827.4333f / sample_rate_)),
      envelope_fall_(std::exp(-175.9292f / sample_rate_)) {
    hold_samples_ = saturating_u64(std::floor(0.014 * static_cast<double>(sample_rate_)));
    design_side_chain(140.0f);
}

void NoiseGate::design_side_chain(float hpf) {
    side_chain_ = fx_core::biquad::high_pass_divisor(hpf, 1.414, sample_rate_);
    hpf_hz_ = hpf;
}

void NoiseGate::update(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    const ModuleControls<domain::ModuleKind::Gate> controls(values, descriptor);
    const float threshold = controls.clamped<"threshold">();
    const float hold = controls.clamped<"hold">();
    const float release = controls.clamped<"release">();
    const float range = controls.clamped<"range">();
    const float hpf = controls.clamped<"hpf">();
    const std::int32_t index = choice_index(controls.read<"mode">());
    mode_ = index == 0 ? 0 : index == 1 ? 1 : 2;
    const GateMode& m = kGateModes[mode_];

    open_threshold_ = fx::db_to_gain_or_one(threshold);
    close_threshold_ = fx::db_to_gain_or_one(threshold - m.hysteresis_db);
    floor_gain_ = fx::db_to_gain_or_one(-range);
    hold_samples_ =
        std::max<std::uint64_t>(1, saturating_u64(std::floor(static_cast<double>(hold * 0.001f * sample_rate_))));
    attack_pole_ = std::exp(-1.0f / (m.attack_s * sample_rate_));
    release_pole_ = std::exp(-1.0f / (std::max(release * 0.001f * m.release_multiplier, 0.004f) * sample_rate_));
    // The side-chain filter history survives; only a real frequency move redesigns it.
    if (!(std::fabs(hpf - hpf_hz_) <= 1.0f)) design_side_chain(hpf);
}

void NoiseGate::process_mono(std::span<float> buffer) {
    // The state in local copies, which the stores through the samples cannot alias, so it stays
    // in registers; the same operations in the same order.
    const fx_core::BiquadCoefficients side_chain = side_chain_;
    fx_core::BiquadState side_state = side_chain_state_;
    float envelope = envelope_, gain = gain_;
    std::uint64_t hold_counter = hold_counter_;
    bool open = open_;
    const std::uint64_t hold_samples = hold_samples_;
    const float rise = envelope_rise_, fall = envelope_fall_;
    const float open_threshold = open_threshold_, close_threshold = close_threshold_, floor_gain = floor_gain_;
    const float attack_pole = attack_pole_, release_pole = release_pole_;
    for (float& x : buffer) {
        const float level = std::fabs(fx_core::biquad::process(side_chain, side_state, x));
        const float c = level > envelope ? rise : fall;
        envelope = level + (envelope - level) * c;

        float target;
        if (envelope >= open_threshold) {
            open = true;
            hold_counter = hold_samples;
            target = 1.0f;
        } else if (!open) {
            target = floor_gain;
        } else if (envelope >= close_threshold) {
            hold_counter = hold_samples;
            target = 1.0f;
        } else if (hold_counter > 0) {
            --hold_counter;
            target = 1.0f;
        } else {
            open = false;
            hold_counter = 0;
            target = floor_gain;
        }

        const float p = target > gain ? attack_pole : release_pole;
        gain = target + (gain - target) * p;
        x *= gain;
    }
    side_chain_state_ = side_state;
    envelope_ = envelope;
    gain_ = gain;
    hold_counter_ = hold_counter;
    open_ = open;
    meter_ = std::clamp(1.0f - gain_, 0.0f, 1.0f);
}

void NoiseGate::reset() {
    fx_core::biquad::reset(side_chain_state_);
    hold_counter_ = 0;
    envelope_ = 0.0f;
    gain_ = 0.0f;
    open_ = false;
    meter_ = 1.0f;
}

// ---- Compressor ---------------------------------------------------------------------------

Compressor::Compressor(float sample_rate)
    : core_(floor_rate(sample_rate)),
      makeup_glide_(1.0f, 0.015f, floor_rate(sample_rate)),
      mix_glide_(mix_, 0.015f, floor_rate(sample_rate)) {}

void Compressor::update(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    const ModuleControls<domain::ModuleKind::Comp> controls(values, descriptor);
    mix_ = controls.clamped<"blend">();
    const std::int32_t index = choice_index(controls.read<"circuit">());
    const Circuit& c = kCircuits[index == 2 ? 2 : index == 0 ? 0 : 1];
    float attack = controls.clamped<"attack">() * c.attack_multiplier;
    float release = controls.clamped<"release">() * c.release_multiplier;
    fx_core::DynamicsParams p;
    p.threshold_db = controls.clamped<"threshold">();
    p.ratio = controls.clamped<"ratio">();
    p.attack_ms = std::clamp(attack, 0.5f, 120.0f);
    p.release_ms = std::clamp(release, 15.0f, 800.0f);
    p.knee_db = c.knee_db;
    p.makeup_db = controls.clamped<"makeup">();
    core_.configure(p);
    makeup_glide_.set(core_.makeup_gain());
    mix_glide_.set(mix_);
}

void Compressor::process_mono(std::span<float> buffer) {
    const float dry = 1.0f - mix_;
    // In passes: the detector levels, then the envelope (the one serial part), then the gains,
    // so the calls of the first and last steps do not hold up the envelope.
    for (std::size_t start = 0; start < buffer.size(); start += kPass) {
        const std::size_t n = std::min(kPass, buffer.size() - start);
        float* const x = buffer.data() + start;
        // 20 log10 of the magnitude, held at 1e-6; a non-finite sample reads -120 dB. The
        // logarithms in one array call, within one unit in the last place of the exact ones.
        for (std::size_t i = 0; i < n; ++i) levels_[i] = std::isfinite(x[i]) ? std::max(std::fabs(x[i]), 1e-6f) : 1.0f;
        vmath::log10(levels_.data(), levels_.data(), n);
        for (std::size_t i = 0; i < n; ++i) levels_[i] = std::isfinite(x[i]) ? 20.0f * levels_[i] : -120.0f;
        core_.process_levels(levels_.data(), levels_.data(), n);
        // 10^(envelope / 20) in one array call, within one unit in the last place of the exact
        // power of the same float. The envelope lies between 0 and the steepest gain change of
        // the largest float level (about -750 dB), so the exponent's base-2 form stays below 125
        // in magnitude, well inside the bound the array power keeps.
        for (std::size_t i = 0; i < n; ++i) levels_[i] = levels_[i] / 20.0f;
        vmath::exp10(levels_.data(), levels_.data(), n);
        if (makeup_glide_.moving() || mix_glide_.moving()) {
            for (std::size_t i = 0; i < n; ++i) {
                const float g = levels_[i] * makeup_glide_.next();
                const float mix = mix_glide_.next();
                x[i] = x[i] * g * mix + x[i] * (1.0f - mix);
            }
            continue;
        }
        const float makeup = core_.makeup_gain();
        for (std::size_t i = 0; i < n; ++i) {
            const float g = levels_[i] * makeup;
            x[i] = x[i] * g * mix_ + x[i] * dry;
        }
    }
    meter_ = std::fabs(core_.envelope());
}

void Compressor::reset() {
    makeup_glide_.jump();
    mix_glide_.jump();
    core_.set_envelope(0.0f);
    meter_ = 0.0f;
}

// ---- Peak Guard ---------------------------------------------------------------------------

PeakGuard::PeakGuard(float sample_rate)
    : sample_rate_(floor_rate(sample_rate)),
      ceiling_(std::pow(10.0f, -0.5f / 20.0f)),
      ceiling_glide_(ceiling_, 0.015f, sample_rate_),
      release_pole_(std::exp(-1.0f / (0.08f * sample_rate_))) {}

void PeakGuard::update(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    const ModuleControls<domain::ModuleKind::Limiter> controls(values, descriptor);
    punch_ = controls.clamped<"punch">();
    const float ceiling_db = controls.clamped<"ceiling">();
    float release = controls.clamped<"release">();
    ceiling_ = fx::db_to_gain_or_one(ceiling_db);
    ceiling_glide_.set(ceiling_);
    const std::int32_t style = choice_index(controls.read<"style">());
    if (style == 2) {
        release = std::max(release * 0.45f, 12.0f);
    } else if (style == 1) {
        release = std::max(release * 0.65f, 15.0f);
    }
    release_pole_ = std::exp(-1.0f / (release * 0.001f * sample_rate_));
}

PeakGuard::Shape::Shape(float c)
    : ceiling(c), knee(c * kKnee), room(c - knee), per_room(1.0f / room), reach(knee + kReach * room) {}

void PeakGuard::process_stereo(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    const float drive = 1.0f + 0.14f * punch_;
    float smallest = 1.0f;
    if (ceiling_glide_.moving()) {
        // A ceiling on its way glides frame by frame.
        for (std::size_t i = 0; i < n; ++i) {
            guard_frame(left[i], right[i], drive, Shape(std::max(ceiling_glide_.next(), 0.05f)), smallest);
        }
        meter_ = smallest < 0.999f ? std::clamp(-20.0f * std::log10(std::max(smallest, 1e-5f)), 0.0f, 24.0f) : 0.0f;
        return;
    }
    const Shape shape(std::max(ceiling_, 0.05f));
    // Four frames at a time while no sample reaches the knee (every target is then 1, and at a
    // gain of at most 1 nothing bends) and the release from the gain gives the gain itself: it
    // stays put, and each lane does the scalar multiply. Any other group goes frame by frame.
    const __m128 drive_v = _mm_set1_ps(drive);
    const __m128 knee = _mm_set1_ps(shape.knee);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const bool steady = !(1.0f < gain_) && std::bit_cast<std::uint32_t>(1.0f + (gain_ - 1.0f) * release_pole_) ==
                                                   std::bit_cast<std::uint32_t>(gain_);
        if (steady) {
            const __m128 l = _mm_mul_ps(_mm_loadu_ps(left.data() + i), drive_v);
            const __m128 r = _mm_mul_ps(_mm_loadu_ps(right.data() + i), drive_v);
            const __m128 over =
                _mm_or_ps(_mm_cmpgt_ps(_mm_and_ps(l, magnitude), knee), _mm_cmpgt_ps(_mm_and_ps(r, magnitude), knee));
            if (_mm_movemask_ps(over) == 0) {
                const __m128 g = _mm_set1_ps(gain_);
                _mm_storeu_ps(left.data() + i, _mm_mul_ps(l, g));
                _mm_storeu_ps(right.data() + i, _mm_mul_ps(r, g));
                smallest = std::min(smallest, gain_);
                continue;
            }
        }
        for (std::size_t j = i; j < i + 4; ++j) guard_frame(left[j], right[j], drive, shape, smallest);
    }
    for (; i < n; ++i) guard_frame(left[i], right[i], drive, shape, smallest);
    if (n > 0 && smallest < 0.999f) {
        meter_ = std::clamp(-20.0f * std::log10(std::max(smallest, 1e-5f)), 0.0f, 24.0f);
    } else {
        meter_ = 0.0f;
    }
}

namespace {

// A sample at the gain, bent over above the knee towards the ceiling. A NaN stays NaN.
float bend(float v, float knee, float room, float per_room) {
    const float m = std::fabs(v);
    if (!(m > knee)) return v;
    return std::copysign(knee + room * vmath::scalar_tanh((m - knee) * per_room), v);
}

}  // namespace

void PeakGuard::guard_frame(float& left, float& right, float drive, const Shape& shape, float& smallest) {
    const float l = left * drive;
    const float r = right * drive;
    // A NaN operand is ignored, as by fmax.
    const float peak = fx::fmax_inline(std::fabs(l), std::fabs(r));
    const float target = peak > shape.reach ? shape.reach / peak : 1.0f;
    if (target < gain_) {
        gain_ = target;
    } else {
        gain_ = target + (gain_ - target) * release_pole_;
    }
    // The bend never reaches the ceiling, but its last rounding might: the clamp keeps the
    // guarantee to the bit.
    const float c = shape.ceiling;
    left = std::clamp(bend(l * gain_, shape.knee, shape.room, shape.per_room), -c, c);
    right = std::clamp(bend(r * gain_, shape.knee, shape.room, shape.per_room), -c, c);
    smallest = std::min(smallest, gain_);
}

void PeakGuard::reset() {
    ceiling_glide_.jump();
    gain_ = 1.0f;
    meter_ = 0.0f;
}

}  // namespace kestova::backend::modules
