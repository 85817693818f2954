/*
 * Feeds the mono sum of the input to a reverb tank and mixes the tank's stereo output, with
 * adjustable width, back over the dry signal. While shimmer sounds or fades, an octave-up copy of
 * the previous wet sample joins the tank's input, which forces sample-by-sample work; otherwise
 * the tank takes runs of up to 64 samples. update mostly sets targets that process_stereo
 * approaches, and both paths keep last_wet_mid_ current so that shimmer can start from the present
 * tail.
 */
#include "backend/modules/reverb.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <tuple>

#include "backend/modules/fx_common.hpp"
#include "backend/vmath/trig.hpp"

namespace kestova::backend::modules {
namespace {

// The tank's decay is size * factor + base before limiting: size 0.5 gives 0.56 with the first row
// and 0.77 with the third.
struct DecayCurve {
    float factor, base;
};
// Room, Plate, Hall; Shimmer and anything else use the last row
constexpr DecayCurve kDecay[4] = {{0.42f, 0.35f}, {0.44f, 0.48f}, {0.38f, 0.58f}, {0.29f, 0.68f}};

}  // namespace

// decay_glide_ starts from tank_.decay(), so the class must declare tank_ before it. Shimmer
// starts silent and the input fully open.
ReverbModule::ReverbModule(float sample_rate)
    : shifter_(floor_rate(sample_rate)),
      tank_(floor_rate(sample_rate)),
      width_glide_(width_, 0.015f, floor_rate(sample_rate)),
      shimmer_glide_(0.0f, 0.015f, floor_rate(sample_rate)),
      input_glide_(1.0f, 0.015f, floor_rate(sample_rate)),
      decay_glide_(tank_.decay(), 0.015f, floor_rate(sample_rate)),
      onset_frames_(fx::crossfade_frames(floor_rate(sample_rate))),
      mix_coefficient_(fx::one_pole(0.015f, floor_rate(sample_rate))) {
    shifter_.set_shift(12.0f);
    // The array sine and cosine: within one unit in the last place of std::sin and std::cos, at a
    // fraction of their cost.
    tank_.set_sine(&vmath::sin);
    shifter_.set_cosine(&vmath::cos);
}

// A scale that is not finite keeps the previous width. 0 makes the wet signal mono, 1 leaves it as
// the tank gives it and 2 doubles its side part.
void ReverbModule::set_width(float scale) {
    if (std::isfinite(scale)) width_ = std::clamp(scale, 0.0f, 2.0f);
    width_glide_.set(width_);
}

void ReverbModule::update(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    const ModuleControls<domain::ModuleKind::Reverb> controls(values, descriptor);
    const float size = controls.clamped<"size">();
    const float damping = controls.clamped<"damping">();
    const float predelay = controls.clamped<"predelay">();
    const float width = controls.clamped<"width">();
    const float mix = controls.clamped<"mix">();
    freeze_ = controls.read<"freeze">() >= 0.5f;
    const std::int32_t space = choice_index(controls.read<"space">());
    shimmer_ = space == static_cast<std::int32_t>(ReverbSpace::Shimmer);
    const DecayCurve curve = (space >= 0 && space <= 2) ? kDecay[space] : kDecay[3];

    // The order of the arguments matters: std::max returns its first one when the comparison with
    // a NaN fails, so a NaN size gives 0.2 instead of reaching the tank.
    const float decay = freeze_ ? 0.999f : std::min(0.985f, std::max(0.2f, size * curve.factor + curve.base));
    decay_glide_.set(decay);
    // While the decay still glides, process_stereo hands it to the tank step by step; setting it
    // here as well would be a jump.
    if (!decay_glide_.moving()) tank_.set_decay(decay_glide_.current());
    tank_.set_damping(damping);
    tank_.set_predelay_ms(predelay);
    tank_.set_mix(1.0f);  // the tank returns its wet signal; the module mixes
    // Width 0 still keeps a fifth of the side signal, and width 1 raises it to 1.5 times.
    set_width(width * 1.3f + 0.2f);
    if (std::isfinite(mix)) target_mix_ = mix;
    // Freezing fades out both sources of the tank, the shimmer here and the input below, so that
    // it holds what it already contains with nothing added.
    shimmer_glide_.set(shimmer_ && !freeze_ ? 1.0f : 0.0f);
    input_glide_.set(freeze_ ? 0.0f : 1.0f);
}

void ReverbModule::process_stereo(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    // The test for movement keeps this path in use after shimmer is switched off, until its fade
    // has ended.
    if (shimmer_glide_.target() > 0.0f || shimmer_glide_.moving()) {
        // The shifter has not been fed since shimmer last sounded, so its old contents are cleared
        // and the tail fades in over onset_frames_ rather than starting as a step.
        if (!shifting_) {
            shifter_.reset();
            shift_onset_ = 0;
            shifting_ = true;
        }
        // The octave-up copy is fed from the previous sample's tail, so it runs sample by sample.
        for (std::size_t i = 0; i < n; ++i) {
            float tail = last_wet_mid_;
            if (shift_onset_ < onset_frames_) tail *= fx::crossfade_gain(++shift_onset_, onset_frames_);
            const float shimmer = 0.28f * shimmer_glide_.next() * shifter_.process(tail);
            const float x = std::clamp((left[i] + right[i]) * 0.5f * input_glide_.next() + shimmer, -1.5f, 1.5f);
            if (decay_glide_.moving()) tank_.set_decay(decay_glide_.next());
            const auto [wl, wr] = tank_.process(x, x);
            mix_sample(wl, wr, left[i], right[i], width_glide_.next());
        }
        // Once the fade has reached zero, the next use of shimmer starts with a fresh shifter.
        if (shimmer_glide_.current() == 0.0f) shifting_ = false;
        return;
    }
    shifting_ = false;
    // Without shimmer the tank's input does not depend on its output: a run of it goes in at once.
    constexpr std::size_t kRun = 64;
    std::array<float, kRun> x;
    std::array<float, kRun> wl;
    std::array<float, kRun> wr;
    for (std::size_t start = 0; start < n; start += kRun) {
        const std::size_t m = std::min(kRun, n - start);
        const bool shutting = input_glide_.moving();
        for (std::size_t i = 0; i < m; ++i) {
            const float mid = (left[start + i] + right[start + i]) * 0.5f;
            if (shutting) {
                x[i] = std::clamp(mid * input_glide_.next(), -1.5f, 1.5f);
            } else {
                // Adding 0.0f turns a negative zero into a positive one and changes no other
                // value.
                x[i] = freeze_ ? 0.0f : std::clamp(mid + 0.0f, -1.5f, 1.5f);
            }
        }
        if (decay_glide_.moving()) {
            // The decay glides sample by sample: a step in it would step everything the tank holds.
            for (std::size_t i = 0; i < m; ++i) {
                tank_.set_decay(decay_glide_.next());
                std::tie(wl[i], wr[i]) = tank_.process(x[i], x[i]);
            }
        } else {
            const std::span<const float> in(x.data(), m);
            tank_.process_block(in, in, std::span(wl.data(), m), std::span(wr.data(), m));
        }
        std::size_t i = 0;
        // Where a glide step gives the mix back bit for bit (at its target, or where rounding
        // stops the glide short of it), the mix holds and four samples go at once, each lane
        // doing mix_sample's operations.
        const float stepped = mix_ + (target_mix_ - mix_) * mix_coefficient_;
        // A step depends only on the mix, its target and the coefficient, so if one leaves the mix
        // unchanged all later ones in the run do too. The width must have settled as well, because
        // the lanes read width_ once.
        if (std::bit_cast<std::uint32_t>(stepped) == std::bit_cast<std::uint32_t>(mix_) && !width_glide_.moving()) {
            const __m128 half = _mm_set1_ps(0.5f);
            const __m128 width = _mm_set1_ps(width_);
            const __m128 mix = _mm_set1_ps(mix_);
            const __m128 dry = _mm_set1_ps(1.0f - 0.45f * mix_);
            const __m128 low = _mm_set1_ps(-1.8f);
            const __m128 high = _mm_set1_ps(1.8f);
            for (; i + 4 <= m; i += 4) {
                const __m128 l = _mm_loadu_ps(wl.data() + i);
                const __m128 r = _mm_loadu_ps(wr.data() + i);
                const __m128 wet_mid = _mm_mul_ps(_mm_add_ps(l, r), half);
                const __m128 wet_side = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(l, r), half), width);
                float* const out_l = left.data() + start + i;
                float* const out_r = right.data() + start + i;
                const __m128 dry_l = _mm_mul_ps(dry, _mm_loadu_ps(out_l));
                const __m128 dry_r = _mm_mul_ps(dry, _mm_loadu_ps(out_r));
                _mm_storeu_ps(out_l, fx::clamp_lanes(_mm_add_ps(_mm_mul_ps(_mm_add_ps(wet_mid, wet_side), mix), dry_l),
                                                     low, high));
                _mm_storeu_ps(out_r, fx::clamp_lanes(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(wet_mid, wet_side), mix), dry_r),
                                                     low, high));
                // The highest lane is the newest of the four samples, the one mix_sample would
                // have left here for the shimmer path.
                last_wet_mid_ = _mm_cvtss_f32(_mm_shuffle_ps(wet_mid, wet_mid, _MM_SHUFFLE(3, 3, 3, 3)));
            }
        }
        // Takes the up to three samples left over from the groups of four, or the whole run while
        // the mix or width moves.
        for (; i < m; ++i) mix_sample(wl[i], wr[i], left[start + i], right[start + i], width_glide_.next());
    }
}

// Scales only the side part by the width: wl 0.4, wr 0.2 and width 1.5 give mid 0.3 and side 0.15,
// so 0.45 left and 0.15 right before the mix. The mid is kept before width and mix, so neither
// alters what shimmer feeds back. At full mix the dry signal still passes at 0.55.
void ReverbModule::mix_sample(float wl, float wr, float& left, float& right, float width) {
    const float wet_mid = (wl + wr) * 0.5f;
    last_wet_mid_ = wet_mid;
    const float wet_side = (wl - wr) * 0.5f * width;
    mix_ += (target_mix_ - mix_) * mix_coefficient_;
    const float dry = 1.0f - 0.45f * mix_;
    const float in_left = left;
    const float in_right = right;
    left = std::clamp((wet_mid + wet_side) * mix_ + dry * in_left, -1.8f, 1.8f);
    right = std::clamp((wet_mid - wet_side) * mix_ + dry * in_right, -1.8f, 1.8f);
}

void ReverbModule::reset() {
    tank_.reset();
    shifter_.reset();
    last_wet_mid_ = 0.0f;
    mix_ = target_mix_;
    width_glide_.jump();
    shimmer_glide_.jump();
    input_glide_.jump();
    decay_glide_.jump();
    // With the glide at rest process_stereo no longer passes the decay on, so the tank must get
    // its final value here.
    tank_.set_decay(decay_glide_.target());
    shifting_ = false;
}

}  // namespace kestova::backend::modules
