// Console Boost and Overdrive.
#include <algorithm>
#include <cmath>
#include <limits>

#include "backend/modules/fx_common.hpp"
#include "backend/modules/tone_modules.hpp"
#include "backend/vmath/scalar_tanh.hpp"
#include "backend/vmath/vmath.hpp"

namespace kestova::backend::modules {
namespace biquad = fx_core::biquad;

namespace {

// Marks a voicing that no update has designed yet: the near test in Overdrive::update rejects a
// NaN, so the first update designs the filters whatever the knobs read.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// The drive pedal's asymmetric transfer core, tanh(1.25 u) * 0.92 for u >= 0 and
// tanh(0.85 u) * 1.05 below: the positive half-wave is pushed harder and flattened lower than the
// negative one. In two steps around the tangent, so that it runs over whole arrays.
float asym_argument(float u) { return u >= 0.0f ? 1.25f * u : 0.85f * u; }
// Takes u again because its sign picks the half-wave. For u = 1 the result is tanh(1.25) * 0.92 =
// 0.78, for u = -1 it is tanh(-0.85) * 1.05 = -0.73.
float asym_scale(float u, float t) { return u >= 0.0f ? t * 0.92f : t * 1.05f; }

float asym(float u) {
    float t = asym_argument(u);
    vmath::tanh(&t, &t, 1);
    return asym_scale(u, t);
}

// Corner ranges in Hz swept by the tight and tone knobs, and a fixed mid peak. The rows of
// kVoicings are indexed by circuit_.
struct Voicing {
    float tight_lo, tight_hi;
    float mid_hz, mid_db;
    float tone_lo, tone_hi;
};
// TS808 Tight, Precision, Klon Gold, Muff Fuzz.
constexpr Voicing kVoicings[4] = {
    {68.0f, 185.0f, 780.0f, 2.4f, 2400.0f, 6800.0f},
    {92.0f, 235.0f, 1400.0f, 2.6f, 2800.0f, 7600.0f},
    {55.0f, 150.0f, 1000.0f, 1.8f, 2400.0f, 7400.0f},
    {45.0f, 145.0f, 550.0f, -2.5f, 1600.0f, 5600.0f},
};

}  // namespace

// ---- Console Boost ------------------------------------------------------------------------

ConsoleBoost::ConsoleBoost(float sample_rate) : sample_rate_(floor_rate(sample_rate)) {
    gain_step_ = fx::one_pole(0.01f, sample_rate_);
    design_tight(110.0f);
    design_mid(2.0f);
}

// Replaces the coefficients alone, so the filter history carries on through a knob move. The
// requested frequency is remembered, not the limited one, so that update compares knob with knob.
void ConsoleBoost::design_tight(float hz) {
    tight_.c = biquad::high_pass_divisor(limit_design_hz(hz, sample_rate_), 1.414, sample_rate_);
    tight_hz_ = hz;
}

void ConsoleBoost::design_mid(float db) {
    // The peaking design takes the square root of the linear gain: 2 dB gives 10^0.05 = 1.122,
    // whose square is 1.259.
    const double a = std::pow(10.0, static_cast<double>(db) / 40.0);
    mid_.c = biquad::peaking_divisor(limit_design_hz(750.0, sample_rate_), a, 1.8, sample_rate_);
    mid_push_db_ = db;
}

void ConsoleBoost::update(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    const ModuleControls<domain::ModuleKind::Boost> controls(values, descriptor);
    const float gain = controls.clamped<"gain">();
    const float tight = controls.clamped<"tight">();
    const float mid_push = controls.clamped<"mid_push">();
    const float level = controls.clamped<"level">();

    // Both knobs are in decibels, so their sum becomes one multiplier: +6 and -6 cancel to a gain
    // of 1.
    gain_target_ = fx::db_to_gain_or_one(level + gain);
    // The comparison is with the last designed value, not the last one read, so a slow drift still
    // adds up to a redesign. A NaN fails both tests and leaves the filters as they are.
    if (std::fabs(tight - tight_hz_) > 0.5f) design_tight(tight);
    if (std::fabs(mid_push - mid_push_db_) > 0.02f) design_mid(mid_push);
}

void ConsoleBoost::process_mono(std::span<float> buffer) {
    for (float& x : buffer) {
        gain_current_ += (gain_target_ - gain_current_) * gain_step_;
        float y = mid_.run(tight_.run(x)) * gain_current_;
        // Soft ceiling: linear up to 2, then a tanh knee that never passes 2.4.
        const float mag = std::fabs(y);
        // At a magnitude of 3 this gives 2 + 0.4 * tanh(1) = 2.305, with the sign put back.
        if (mag > 2.0f) y = std::copysign(2.0f + 0.4f * vmath::scalar_tanh(mag - 2.0f), y);
        x = y;
    }
}

void ConsoleBoost::reset() {
    tight_.clear();
    mid_.clear();
    // Starts at the target, so the first samples after a reset do not fade in; a non-finite target
    // leaves the running gain alone.
    if (std::isfinite(gain_target_)) gain_current_ = gain_target_;
}

// ---- Overdrive ----------------------------------------------------------------------------

Overdrive::Overdrive(float sample_rate)
    : sample_rate_(floor_rate(sample_rate)),
      drive_glide_(drive_gain_, 0.015f, sample_rate_),
      level_glide_(level_gain_, 0.015f, sample_rate_),
      blend_glide_(blend_, 0.015f, sample_rate_),
      designed_tone_(kNaN),
      designed_tight_(kNaN),
      designed_circuit_(kNaN) {
    // Through the signal path's own tangent, so that silence maps to silence exactly.
    const float biases[4] = {0.14f, 0.18f, 0.12f, 0.28f};
    // The core's output for a silent input, which shape_block subtracts. These biases must equal
    // kCoreBias there, or silence would come out as a constant offset.
    for (std::size_t i = 0; i < 4; ++i) zero_[i] = asym(0.0f + biases[i]);
    design_voicing(0.64f, 0.72f);
}

// Reads circuit_, so that must be set first. Each knob runs linearly through its range: in the
// first row, tight 0.72 gives 68 + 117 * 0.72 = 152 Hz and tone 0.64 gives 5216 Hz.
void Overdrive::design_voicing(float tone, float tight) {
    const Voicing& v = kVoicings[circuit_];
    const double tight_hz = v.tight_lo + (v.tight_hi - v.tight_lo) * static_cast<double>(tight);
    const double tone_hz = v.tone_lo + (v.tone_hi - v.tone_lo) * static_cast<double>(tone);
    const double a = std::pow(10.0, static_cast<double>(v.mid_db) / 40.0);
    tight_.c = biquad::high_pass_divisor(limit_design_hz(tight_hz, sample_rate_), 1.414, sample_rate_);
    mid_.c = biquad::peaking_divisor(limit_design_hz(v.mid_hz, sample_rate_), a, 1.56, sample_rate_);
    tone_.c = biquad::low_pass_divisor(limit_design_hz(tone_hz, sample_rate_), 1.414, sample_rate_);
}

void Overdrive::update(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    const ModuleControls<domain::ModuleKind::Drive> controls(values, descriptor);
    const float drive = controls.clamped<"drive">();
    // A broken tone or tight value keeps the creation voicing rather than filling the filters
    // with NaN.
    const float tone = controls.limit<"tone">(finite_or(controls.read<"tone">(), 0.64f));
    const float level = controls.clamped<"level">();
    const float tight = controls.limit<"tight">(finite_or(controls.read<"tight">(), 0.72f));
    const float blend = controls.clamped<"blend">();
    const float clip = controls.read<"clip">();
    const float circuit = controls.read<"circuit">();

    // Written as a negation so that a NaN switch counts as asymmetric.
    asymmetric_ = !(clip >= 0.5f);
    drive_gain_ = fx::db_to_gain_or_one(drive);
    level_gain_ = fx::db_to_gain_or_one(level);
    // A non-finite blend keeps the previous one, since blend_ scales both the wet and the dry
    // signal.
    if (std::isfinite(blend)) blend_ = blend;
    drive_glide_.set(drive_gain_);
    level_glide_.set(level_gain_);
    blend_glide_.set(blend_);

    const auto near = [](float designed, float value) {
        return !std::isnan(designed) && std::fabs(designed - value) <= 1e-4f;
    };
    // Level, drive and blend have already been taken above; only the filter design is skipped when
    // its three inputs have not moved.
    if (near(designed_tone_, tone) && near(designed_tight_, tight) && near(designed_circuit_, circuit)) return;
    const std::int32_t index = choice_index(circuit);
    // Anything outside 0..2, negative values included, becomes 3, so circuit_ stays a valid index
    // into the four-entry tables.
    circuit_ = (index >= 0 && index <= 2) ? static_cast<std::uint8_t>(index) : 3;
    design_voicing(tone, tight);
    designed_tone_ = tone;
    designed_tight_ = tight;
    designed_circuit_ = circuit;
}

// Uses the settled drive_gain_, not the gliding one.
float Overdrive::shape(float v) const {
    float out = 0.0f;
    shape_block(&v, &out, 1);
    return out;
}

// The arrays v and out must not overlap, because v is read again after out has been written. With
// drives null, every sample takes drive_gain_.
void Overdrive::shape_block(const float* v, float* out, std::size_t n, const float* drives) const {
    // Each circuit drives its core by k (plus a bias when asymmetric), then blends it with the dry
    // value or, for the fuzz, saturates it once more.
    static constexpr float kCoreDrive[4] = {0.75f, 0.85f, 0.85f, 1.6f};
    static constexpr float kCoreBias[4] = {0.14f, 0.18f, 0.12f, 0.28f};
    // The last two circuits ignore the clip switch and are always asymmetric.
    const bool asymmetric = asymmetric_ || circuit_ >= 2;
    const float k = kCoreDrive[circuit_], bias = kCoreBias[circuit_], zero = zero_[circuit_];
    const float drive = drive_gain_;
    const auto core_input = [&](std::size_t i) {
        const float a = (drives ? drives[i] : drive) * v[i];
        return asymmetric ? k * a + bias : k * a;
    };
    if (asymmetric) {
        for (std::size_t i = 0; i < n; ++i) out[i] = asym_argument(core_input(i));
        vmath::tanh(out, out, n);
        // The core input is worked out afresh because out now holds the tangent, and the scale
        // needs the sign from before it.
        for (std::size_t i = 0; i < n; ++i) out[i] = asym_scale(core_input(i), out[i]) - zero;
    } else {
        for (std::size_t i = 0; i < n; ++i) out[i] = core_input(i);
        vmath::tanh(out, out, n);
    }
    switch (circuit_) {
        case 0:
            // The dry share is v without the drive gain; it grows without limit, so the clamp is
            // what bounds the sum.
            for (std::size_t i = 0; i < n; ++i) out[i] = std::clamp(0.58f * out[i] + 0.42f * v[i], -1.4f, 1.4f);
            break;
        case 1:
            for (std::size_t i = 0; i < n; ++i) out[i] = std::clamp(0.68f * out[i] + 0.32f * v[i], -1.4f, 1.4f);
            break;
        case 2:
            // No clamp here: this circuit's output is bounded only by the final one in
            // process_mono.
            for (std::size_t i = 0; i < n; ++i) out[i] = 0.58f * out[i] + 0.42f * v[i];
            break;
        default:
            // The second tangent takes the core alone, with no dry share, and the last scale holds
            // the result within 0.78.
            for (std::size_t i = 0; i < n; ++i) out[i] = 2.4f * out[i];
            vmath::tanh(out, out, n);
            for (std::size_t i = 0; i < n; ++i) out[i] = 0.78f * out[i];
            break;
    }
}

void Overdrive::process_mono(std::span<float> buffer) {
    // In passes of kPass samples: the filters and the oversampler keep their sample order, while
    // the waveshaper, which holds no state, runs over the whole pass at once, so its evaluations
    // do not wait on one another.
    for (std::size_t start = 0; start < buffer.size(); start += kPass) {
        const std::size_t n = std::min(kPass, buffer.size() - start);
        float* const x = buffer.data() + start;
        for (std::size_t i = 0; i < n; ++i) {
            // Each input sample becomes four consecutive values, at 4 * i onwards in up_.
            const std::array<float, 4> up = oversampler_.upsample(mid_.run(tight_.run(x[i])));
            std::copy(up.begin(), up.end(), up_.begin() + 4 * i);
        }
        const bool driving = drive_glide_.moving();
        if (driving) {
            // The glide steps once per input sample and its four oversampled values share that
            // gain, so the glide time does not depend on the oversampling.
            for (std::size_t i = 0; i < n; ++i) std::fill_n(drives_.begin() + 4 * i, 4, drive_glide_.next());
        }
        shape_block(up_.data(), shaped_.data(), 4 * n, driving ? drives_.data() : nullptr);
        const float* const s = shaped_.data();
        // Decided once per pass: a glide that arrives midway is still read through next() until
        // the pass ends.
        const bool settled = !level_glide_.moving() && !blend_glide_.moving();
        for (std::size_t i = 0; i < n; ++i) {
            const float y = tone_.run(oversampler_.downsample({s[4 * i], s[4 * i + 1], s[4 * i + 2], s[4 * i + 3]}));
            const float level = settled ? level_gain_ : level_glide_.next();
            const float blend = settled ? blend_ : blend_glide_.next();
            // x[i] still holds the unfiltered input, as the filters wrote only to up_. Level
            // scales the wet part alone: level 2, y 0.3, blend 0.5 and input 0.2 give 0.3 + 0.1 =
            // 0.4.
            x[i] = std::clamp(level * y * blend + (1.0f - blend) * x[i], -2.4f, 2.4f);
        }
    }
}

// Clears the signal history and ends the glides at their targets. The coefficients and the
// designed values stay, so an update with unchanged knobs need not redesign.
void Overdrive::reset() {
    drive_glide_.jump();
    level_glide_.jump();
    blend_glide_.jump();
    oversampler_.reset();
    tight_.clear();
    mid_.clear();
    tone_.clear();
}

}  // namespace kestova::backend::modules
