// Pedal Capture: high-pass, oversampled waveshaper with three circuits, high-shelf tone, mix.
#include <algorithm>
#include <cmath>
#include <limits>

#include "backend/modules/fx_common.hpp"
#include "backend/modules/tone_modules.hpp"
#include "backend/vmath/scalar_tanh.hpp"

namespace kestova::backend::modules {
namespace biquad = fx_core::biquad;

namespace {

// Shelf gain of each circuit for tone t (dB).
float shelf_gain(std::uint8_t circuit, float tone) {
    // Tone 0.5 leaves circuits 0 and 1 flat, and tone 0 and 1 give them ±5 dB and ±6 dB. The third
    // circuit goes from 3 dB at tone 0 to 10 dB at tone 1.
    switch (circuit) {
        case 0: return (tone - 0.5f) * 10.0f;
        case 1: return (tone - 0.5f) * 12.0f;
        default: return tone * 7.0f + 3.0f;
    }
}
constexpr float kHighPassHz[3] = {60.0f, 120.0f, 240.0f};
constexpr float kShelfHz[3] = {2600.0f, 2400.0f, 3200.0f};
constexpr float kScale[3] = {1.4f, 1.5f, 1.3f};

}  // namespace

// The NaN previous values make the first update design both filters, whatever its settings.
PedalCapture::PedalCapture(float sample_rate)
    : previous_tone_(std::numeric_limits<float>::quiet_NaN()),
      previous_circuit_(std::numeric_limits<float>::quiet_NaN()),
      sample_rate_(floor_rate(sample_rate)),
      drive_glide_(drive_, 0.015f, sample_rate_),
      level_glide_(level_, 0.015f, sample_rate_),
      mix_glide_(mix_, 0.015f, sample_rate_) {
    // Circuit 1's value at silence, tanh(0.216), through the signal path's own tanh so it cancels
    // exactly.
    grit_offset_ = vmath::scalar_tanh(0.18f * 1.2f);
    high_pass_.c = biquad::high_pass(80.0f, 0.707f, sample_rate_);
    shelf_.c =
        biquad::high_shelf(static_cast<float>(limit_design_hz(2800.0, sample_rate_)), 0.0f, sample_rate_, 0.707f);
}

void PedalCapture::update(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    const ModuleControls<domain::ModuleKind::Capture> controls(values, descriptor);
    const float gain = controls.clamped<"gain">();
    const float tone = controls.clamped<"tone">();
    const float level = controls.clamped<"level">();
    const float mix = controls.clamped<"mix">();
    const float circuit = controls.read<"circuit">();

    drive_ = fx::db_to_gain_or_one(0.75f * gain);
    level_ = fx::db_to_gain_or_one(level);
    if (std::isfinite(mix)) mix_ = mix;
    drive_glide_.set(drive_);
    level_glide_.set(level_);
    mix_glide_.set(mix_);

    // The stored tone changes only on a redesign, so slow moves add up until they pass 0.001. The
    // negated circuit test also holds when either side is NaN.
    if (std::isnan(previous_tone_) || std::fabs(tone - previous_tone_) > 0.001f ||
        !(std::fabs(circuit - previous_circuit_) <= 0.1f)) {
        const std::int32_t index = choice_index(circuit);
        // Any other index becomes 2, which keeps the three-entry tables in range.
        circuit_ = index == 0 ? 0 : index == 1 ? 1 : 2;
        // A broken tone designs a flat-centred shelf instead of NaN coefficients.
        const float t = std::isfinite(tone) ? tone : 0.5f;
        high_pass_.c = biquad::high_pass(kHighPassHz[circuit_], 0.707f, sample_rate_);
        shelf_.c = biquad::high_shelf(static_cast<float>(limit_design_hz(kShelfHz[circuit_], sample_rate_)),
                                      shelf_gain(circuit_, t), sample_rate_, 0.707f);
        previous_tone_ = tone;
        previous_circuit_ = circuit;
    }
}

void PedalCapture::process_mono(std::span<float> buffer) {
    // With all three glides at rest, the targets serve the whole block and c is computed once.
    const bool settled = !drive_glide_.moving() && !level_glide_.moving() && !mix_glide_.moving();
    float drive = drive_, level = level_, mix = mix_;
    // The factor falls as drive rises, offsetting part of the added loudness: at drive 4, circuit
    // 0 gets 1.4 / 2 = 0.7.
    float c = 1.0f / (1.0f + 0.25f * drive) * kScale[circuit_];
    for (float& x : buffer) {
        if (!settled) {
            drive = drive_glide_.next();
            level = level_glide_.next();
            mix = mix_glide_.next();
            c = 1.0f / (1.0f + 0.25f * drive) * kScale[circuit_];
        }
        std::array<float, 4> up = oversampler_.upsample(high_pass_.run(x));
        switch (circuit_) {
            case 0:
                for (float& s : up) {
                    // The last output feeds into the next, across samples and blocks, so the four
                    // values must run in order.
                    feedback_ = vmath::scalar_tanh(0.14f * feedback_ + drive * s);
                    s = feedback_ * c;
                }
                break;
            case 1:
                for (float& s : up) {
                    // The bias and the unequal slopes shape the two halves differently. At silence
                    // u is 0.18, the 1.2 branch gives tanh(0.216), and subtracting grit_offset_
                    // leaves zero.
                    const float u = drive * s + 0.18f;
                    const float y = vmath::scalar_tanh(u < 0.0f ? u * 0.85f : u * 1.2f) - grit_offset_;
                    s = y * c;
                }
                break;
            default:
                for (float& s : up) {
                    // The cubic's slope, 1 - u * u / 3.24, reaches zero at 1.8, so the clamp joins
                    // it without a corner; the peak there is 1.8 - 0.6 = 1.2 before c.
                    const float u = std::clamp(drive * s, -1.8f, 1.8f);
                    s = (u - u * u * u / 9.72f) * c;
                }
                break;
        }
        const float t = shelf_.run(oversampler_.downsample(up));
        // x still holds the input from before the high-pass, so the dry part is unfiltered. Level
        // scales only the wet part: at mix 0 it has no effect.
        x = std::clamp(level * t * mix + (1.0f - mix) * x, -2.0f, 2.0f);
    }
}

void PedalCapture::reset() {
    drive_glide_.jump();
    level_glide_.jump();
    mix_glide_.jump();
    oversampler_.reset();
    high_pass_.clear();
    shelf_.clear();
    // Otherwise circuit 0 would carry the last note's value into its first sample.
    feedback_ = 0.0f;
}

}  // namespace kestova::backend::modules
