#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <span>
#include <utility>

#include "fft_core/fft.hpp"
#include "pitch_core/tuner.hpp"

namespace pitch_core {
namespace {
// Powers at or below this count as nothing.
constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52
}  // namespace
}  // namespace pitch_core

namespace pitch_core::tuner_fft {

NoteName note_from_frequency(double frequency) {
    const double e = std::round(12.0 * std::log2(frequency / 440.0) + 69.0);
    std::int64_t k = 0;
    if (std::isnan(e)) {
        k = 0;
    } else if (e >= 2147483647.0) {
        k = std::numeric_limits<std::int32_t>::max();
    } else if (e <= -2147483648.0) {
        k = std::numeric_limits<std::int32_t>::min();
    } else {
        k = static_cast<std::int64_t>(e);
    }
    const std::int64_t name = ((k % 12) + 12) % 12;
    // floor division, so notes below C-1 land in the right octave
    const std::int64_t octave = (k >= 0 ? k / 12 : -((-k + 11) / 12)) - 1;
    NoteName out;
    out.label = std::string(kNoteNames[name]) + std::to_string(octave);
    out.cents = 1200.0 * std::log2(frequency / (440.0 * std::exp2((static_cast<double>(k) - 69.0) / 12.0)));
    return out;
}

std::optional<PitchEstimate> detect_pitch(std::span<const float> samples, std::uint32_t sample_rate,
                                          const PitchConfig& config) {
    return tuner::Detector(sample_rate).detect_pitch(samples, sample_rate, config);
}

}  // namespace pitch_core::tuner_fft

namespace pitch_core::tuner {

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr std::size_t kSmallestFft = 2048;
// The largest transform up to 48 kHz; higher rates scale it with the window.
constexpr std::size_t kLargestFft = 16384;

// How many times the 48 kHz window a rate reads: 1, 2 or 4.
std::size_t scale_for(std::uint32_t sample_rate) {
    if (sample_rate <= 48000) return 1;
    if (sample_rate <= 96000) return 2;
    return 4;
}

// A subharmonic's peak must reach this share of the strongest peak's power (-30 dB) and stand
// this far above the band's median power, the floor of leakage and noise (+10 dB).
constexpr double kSubharmonicShare = 1e-3;
constexpr double kAboveFloor = 10.0;
// Where a subharmonic has no peak of its own, the partners that stand for it must reach this
// share of the strongest peak's power (-25 dB): clear of the window's first side lobes (-31.5 dB),
// which sit a few bins either side of every strong partial.
constexpr double kPartnerShare = 3.1622776601683794e-3;
// How far a peak's refined position may sit from where the harmonic series puts it: this many
// bins, and this share of the position besides. The series is laid out from the strongest peak,
// whose own position is off by a fraction of a bin when its neighbours leak into it (distortion
// packs the partials closely), and that error grows with each multiple; a sampled string's
// partials also drift by a few cents. Hum or a stray partial a few hertz away from a low
// subharmonic still does not pass.
constexpr double kSeriesSlack = 0.35;
constexpr double kSeriesSpread = 0.01;
}  // namespace

std::size_t block_length(std::uint32_t sample_rate) { return 8192 * scale_for(sample_rate); }

Detector::Detector(std::uint32_t highest_rate)
    : max_scale_(scale_for(highest_rate)),
      re_(kLargestFft * max_scale_ / 2),
      im_(kLargestFft * max_scale_ / 2),
      magnitudes_(kLargestFft * max_scale_ / 2 + 1),
      band_(kLargestFft * max_scale_ / 2 + 1),
      filtered_(kWindow * max_scale_),
      window_(kWindow * max_scale_) {
    for (std::size_t size = kSmallestFft / 2; size <= kLargestFft * max_scale_; size *= 2) {
        transforms_.emplace_back(size);
    }
}

std::size_t Detector::window_scale(std::uint32_t sample_rate) const {
    return std::min(scale_for(sample_rate), max_scale_);
}

const fft_core::PreparedFft& Detector::transform(std::size_t size) const {
    return transforms_[static_cast<std::size_t>(std::countr_zero(size / (kSmallestFft / 2)))];
}

void Detector::hann_magnitudes(std::span<const float> window, std::size_t fft_size, std::size_t bins) {
    // The window of fft_core::hann::magnitudes, then the real signal's transform as one complex
    // transform of half the size: even samples real, odd samples imaginary, the two halves of
    // the spectrum taken apart again with the full size's twiddles. The magnitudes agree with
    // the full complex transform's to float rounding.
    const std::size_t n = window.size();
    float sum = 0.0f;
    for (std::size_t j = 0; j < n; ++j) sum += window[j];
    const float mean = sum / static_cast<float>(n);
    if (window_length_ != n) {
        const float d = n == 1 ? 1.0f : static_cast<float>(n - 1);
        for (std::size_t j = 0; j < n; ++j) window_[j] = 0.5f - 0.5f * std::cos(static_cast<float>(j) * kTwoPi / d);
        window_length_ = n;
    }
    const std::size_t half = fft_size / 2;
    float* const zr = re_.data();
    float* const zi = im_.data();
    std::fill(zr, zr + half, 0.0f);
    std::fill(zi, zi + half, 0.0f);
    for (std::size_t j = 0; j < n; ++j) {
        const float v = (window[j] - mean) * window_[j];
        if (j % 2 == 0) {
            zr[j / 2] = v;
        } else {
            zi[j / 2] = v;
        }
    }
    transform(half).process(std::span<float>(zr, half), std::span<float>(zi, half), false);
    const fft_core::PreparedFft& full = transform(fft_size);
    const float* const cos_t = full.cos_table().data();
    const float* const sin_t = full.sin_table().data();
    for (std::size_t k = 0; k < bins; ++k) {
        const std::size_t a = k % half, b = (half - k) % half;
        // E = (Z[k] + conj Z[-k]) / 2 and O = (Z[k] - conj Z[-k]) / 2i are the spectra of the even
        // and odd samples; X[k] = E + e^(-2 pi i k / N) O.
        const double er = 0.5 * (static_cast<double>(zr[a]) + zr[b]);
        const double ei = 0.5 * (static_cast<double>(zi[a]) - zi[b]);
        const double or_ = 0.5 * (static_cast<double>(zi[a]) + zi[b]);
        const double oi = -0.5 * (static_cast<double>(zr[a]) - zr[b]);
        const double c = k < half ? cos_t[k] : -1.0;
        const double s = k < half ? -static_cast<double>(sin_t[k]) : 0.0;
        const double xr = er + (c * or_ - s * oi);
        const double xi = ei + (c * oi + s * or_);
        magnitudes_[k] = static_cast<float>(std::sqrt(xr * xr + xi * xi));
    }
}

std::optional<tuner_fft::PitchEstimate> Detector::detect_pitch(std::span<const float> samples,
                                                               std::uint32_t sample_rate,
                                                               const tuner_fft::PitchConfig& config) {
    double sum_sq = 0.0;
    for (float s : samples) sum_sq += static_cast<double>(s) * static_cast<double>(s);
    const std::size_t m = std::min<std::size_t>(samples.size(), kWindow * window_scale(sample_rate));
    return estimate(samples.subspan(samples.size() - m), samples.size(), sum_sq, sample_rate, config);
}

double Detector::power(std::size_t bin) const {
    const double mag = static_cast<double>(magnitudes_[bin]);
    return mag * mag;
}

double Detector::refined(std::size_t bin) const {
    // Parabola through the powers of the bin and its neighbours; first >= 1 and last <= M/2 - 1,
    // so both neighbours exist.
    const double p_minus = power(bin - 1);
    const double p0 = power(bin);
    const double p_plus = power(bin + 1);
    const double den = p_minus - 2.0 * p0 + p_plus;
    double delta = 0.0;
    if (std::abs(den) > kEpsilon) delta = std::clamp(0.5 * (p_minus - p_plus) / den, -0.5, 0.5);
    return static_cast<double>(bin) + delta;
}

std::optional<std::size_t> Detector::peak_near(double position, std::size_t first, std::size_t last, double threshold,
                                               bool spread) const {
    const double slack = kSeriesSlack + (spread ? kSeriesSpread * position : 0.0);
    const double from = std::max(std::floor(position - slack - 1.0), static_cast<double>(first));
    const double to = std::min(std::ceil(position + slack + 1.0), static_cast<double>(last));
    std::optional<std::size_t> best;
    for (double b = from; b <= to; b += 1.0) {
        const auto bin = static_cast<std::size_t>(b);
        const double p = power(bin);
        if (p < threshold || p < power(bin - 1) || p < power(bin + 1)) continue;
        if (std::abs(refined(bin) - position) > slack) continue;
        if (!best || p > power(*best)) best = bin;
    }
    return best;
}

int Detector::harmonic_number(std::size_t peak, std::size_t first, std::size_t last, double peak_power) {
    // The median power of the band: what leakage and noise leave between the partials.
    const std::size_t count = last - first + 1;
    for (std::size_t i = 0; i < count; ++i) band_[i] = power(first + i);
    const auto middle = band_.begin() + static_cast<std::ptrdiff_t>(count / 2);
    std::nth_element(band_.begin(), middle, band_.begin() + static_cast<std::ptrdiff_t>(count));
    const double noise_floor = *middle * kAboveFloor;
    const double subharmonic = std::max(noise_floor, peak_power * kSubharmonicShare);
    const double partner = std::max(noise_floor, peak_power * kPartnerShare);

    // A subharmonic at 1/5, 1/4, 1/3 or 1/2 of the fundamental found so far (the largest divisor
    // first, so that a fourth harmonic is not taken for a second) is the fundamental when the
    // series it starts goes on where the peak's own series does not: its harmonics up to twice
    // the divisor and one above that are no harmonics of a note between it and the peak (k prime
    // to the divisor) carry peaks. Hum or a stray tone that happens to sit under the peak has no
    // such partners; a pickup's missing harmonics still leave some.
    // - A subharmonic that carries a real peak of its own needs one partner (unless none of them
    //   lies in the band).
    // - One without a peak needs at least two partners, and at least half of those in the band,
    //   each 25 dB or less under the strongest peak and found a little more loosely: electric
    //   guitars and basses often carry a fundamental far under their harmonics, or under the band
    //   altogether (a bass's low E and B). Such a subharmonic is looked for down to half the
    //   band's floor; the reading then lies under the band and is refused rather than named after
    //   one of its harmonics.
    // Each step at least halves the frequency, so the walk ends there.
    const double position = refined(peak);
    const auto partners = [&](double base, int divisor, double threshold, bool spread) {
        int found = 0, checked = 0;
        for (int k = 2; k <= 2 * divisor + 1 && base * k <= static_cast<double>(last); ++k) {
            if (std::gcd(k, divisor) != 1) continue;
            ++checked;
            if (peak_near(base * k, first, last, threshold, spread)) ++found;
        }
        return std::pair{found, checked};
    };
    const double lowest = static_cast<double>(first) / 2.0;
    int number = 1;
    for (bool moved = true; moved;) {
        moved = false;
        for (const int divisor : {5, 4, 3, 2}) {
            const double base = position / (number * divisor);
            if (base < lowest) continue;
            bool fundamental = false;
            if (base >= static_cast<double>(first) && peak_near(base, first, last, subharmonic, false)) {
                const auto [found, checked] = partners(base, divisor, noise_floor, false);
                fundamental = found >= 1 || checked == 0;
            }
            if (!fundamental) {
                const auto [found, checked] = partners(base, divisor, partner, true);
                fundamental = found >= 2 && 2 * found >= checked;
            }
            if (!fundamental) continue;
            number *= divisor;
            moved = true;
            break;
        }
    }
    return number;
}

std::optional<tuner_fft::PitchEstimate> Detector::estimate(std::span<const float> window, std::size_t n, double sum_sq,
                                                           std::uint32_t sample_rate,
                                                           const tuner_fft::PitchConfig& config) {
    using namespace tuner_fft;
    if (n == 0 || sample_rate == 0) return std::nullopt;

    const double rms = std::min(std::sqrt(sum_sq / static_cast<double>(n)), 1.0);
    if (!(rms >= config.min_rms)) return std::nullopt;

    const double rate = static_cast<double>(sample_rate);
    const double lo = std::max(config.min_hz, 1.0);
    const double hi = std::isnan(config.max_hz) ? rate / 2.0 : std::min(config.max_hz, rate / 2.0);
    if (!(lo < hi)) return std::nullopt;

    const double required = std::max(512.0, std::ceil(2.0 * rate / lo));
    if (static_cast<double>(n) < required) return std::nullopt;

    const std::size_t m = window.size();
    const std::size_t largest =
        std::min(std::max<std::size_t>(config.max_fft_size, kSmallestFft), kLargestFft) * window_scale(sample_rate);
    const std::size_t fft_size = std::bit_ceil(std::min(largest, 4 * std::bit_ceil(m)));
    const double bin_width = rate / static_cast<double>(fft_size);

    const double first_d = std::max(std::ceil(lo / bin_width), 1.0);
    const double last_d = std::min(static_cast<double>(fft_size / 2 + 1 - 2), std::floor(hi / bin_width));
    if (!(first_d < last_d)) return std::nullopt;
    const auto first = static_cast<std::size_t>(first_d);
    const auto last = static_cast<std::size_t>(last_d);
    // Only the bins up to the search band's upper neighbour are read.
    hann_magnitudes(window, fft_size, last + 2);
    std::size_t peak = first;
    double peak_power = power(first);
    double sum = 0.0;
    for (std::size_t bin = first; bin <= last; ++bin) {
        const double p = power(bin);
        sum += p;
        if (p > peak_power) {
            peak_power = p;
            peak = bin;
        }
    }
    if (peak_power <= kEpsilon || sum <= kEpsilon) return std::nullopt;

    // The strongest peak may be a harmonic: the reading names the fundamental under it. The
    // frequency comes from the strongest peak, the clearest of the series and the finest in
    // cents, divided by its harmonic number.
    const int number = harmonic_number(peak, first, last, peak_power);
    const double frequency = bin_width * refined(peak) / number;
    if (frequency < lo || frequency > hi) return std::nullopt;

    const double mean = sum / static_cast<double>(last - first + 1);
    const double confidence = std::clamp((peak_power / std::max(mean, kEpsilon) - 1.0) / 20.0, 0.0, 1.0);
    if (confidence < config.min_confidence) return std::nullopt;

    NoteName note = note_from_frequency(frequency);
    PitchEstimate estimate;
    estimate.label = std::move(note.label);
    estimate.frequency = frequency;
    estimate.cents = note.cents;
    estimate.confidence = confidence;
    estimate.rms = rms;
    return estimate;
}

}  // namespace pitch_core::tuner
