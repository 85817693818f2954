/*
 * Filters a block of samples to the guitar's range and turns it into a note reading, refusing
 * short, quiet or mostly out-of-band blocks on the way. One pass over the block fills filtered_
 * and both level sums; estimate then finds the frequency, and TunerReading::create names it. Each
 * call overwrites filtered_, so two threads must not share a Detector without locking.
 */
#include <algorithm>
#include <cmath>

#include "fx_core/biquad.hpp"
#include "pitch_core/tuner.hpp"

namespace pitch_core {
namespace {

float rms_of(std::span<const float> s) {
    // Without this an empty block would divide zero by zero and return NaN.
    if (s.empty()) return 0.0f;
    float sum = 0.0f;
    for (float x : s) sum += x * x;
    return std::sqrt(sum / static_cast<float>(s.size()));
}

}  // namespace

std::optional<TunerReading> TunerReading::create(float frequency, float confidence) {
    if (!std::isfinite(frequency) || frequency < 45.0f || frequency > 1500.0f) return std::nullopt;
    // A fractional MIDI note: 440 Hz gives 69, and 445 Hz gives about 69.196, which reads as A4
    // and 19.6 cents.
    const float e = 12.0f * std::log2(frequency / 440.0f) + 69.0f;
    const float r = std::round(e);
    const int k = std::isnan(r) ? 0 : static_cast<int>(r);
    if (k < 0 || k > 127) return std::nullopt;
    TunerReading reading;
    reading.note = kNoteNames[k % 12];
    reading.frequency = frequency;
    reading.octave = k / 12 - 1;
    reading.cents = std::clamp((e - static_cast<float>(k)) * 100.0f, -50.0f, 50.0f);
    // std::clamp would hand a NaN straight back, so it is replaced first.
    reading.confidence = std::isnan(confidence) ? 0.0f : std::clamp(confidence, 0.0f, 1.0f);
    reading.midi = static_cast<std::uint8_t>(k);
    return reading;
}

std::string TunerReading::note_label() const { return std::string(note) + std::to_string(octave); }

namespace tuner {

std::optional<TunerReading> detect_note(std::span<const float> samples, std::uint32_t sample_rate) {
    return Detector(sample_rate).detect_note(samples, sample_rate);
}

std::optional<TunerReading> Detector::detect_note(std::span<const float> samples, std::uint32_t sample_rate) {
    if (sample_rate < 8000 || samples.size() < 1024) return std::nullopt;
    const float raw_rms = rms_of(samples);
    // Written as a negation so that a NaN level, from a NaN sample, is refused too.
    if (!(raw_rms >= 0.0025f)) return std::nullopt;

    // Two Butterworth high-pass sections at 52 Hz, then two low-pass sections at 1450 Hz. Only
    // the newest samples are kept; the level sums run along in the order a stored block would
    // be summed in.
    const float rate = static_cast<float>(sample_rate);
    const fx_core::BiquadCoefficients hp = fx_core::biquad::high_pass(52.0f, 0.707f, rate);
    const fx_core::BiquadCoefficients lp = fx_core::biquad::low_pass(1450.0f, 0.707f, rate);
    const fx_core::BiquadCoefficients chain[4] = {hp, hp, lp, lp};
    fx_core::BiquadState state[4];
    const std::size_t n = samples.size();
    // window_scale is capped by the scale the Detector was built for, so keep never exceeds the
    // size of filtered_.
    const std::size_t keep = std::min(n, kWindow * window_scale(sample_rate));
    // the filters' start-up transient is left out of the level check
    const std::size_t skip = std::min<std::size_t>(n / 4, 256);
    float level_sum = 0.0f;
    double sum_sq = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        float x = samples[i];
        for (std::size_t k = 0; k < 4; ++k) x = fx_core::biquad::process(chain[k], state[k], x);
        if (i >= skip) level_sum += x * x;
        // Unlike level_sum this includes the first samples, because estimate divides it by the
        // full n.
        sum_sq += static_cast<double>(x) * static_cast<double>(x);
        // With n = 8192 and keep = 4096, sample 4096 lands at index 0.
        if (i >= n - keep) filtered_[i - (n - keep)] = x;
    }
    const float filtered_rms = std::sqrt(level_sum / static_cast<float>(n - skip));
    // 0.28 is a ratio of amplitudes, so roughly 8% of the block's power must survive the filters.
    if (!(filtered_rms >= 0.0025f) || filtered_rms < 0.28f * raw_rms) return std::nullopt;

    // The default search band (50..1400 Hz) already rejects estimates outside it.
    const auto estimate = this->estimate(std::span<const float>(filtered_.data(), keep), n, sum_sq, sample_rate,
                                         tuner_fft::PitchConfig{});
    if (!estimate) return std::nullopt;
    return TunerReading::create(static_cast<float>(estimate->frequency), static_cast<float>(estimate->confidence));
}

}  // namespace tuner
}  // namespace pitch_core
