#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "fft_core/fft.hpp"
#include "pitch_core/tuner.hpp"

namespace pitch_core::tuner_fft {
namespace {

constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52

}  // namespace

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
    const std::size_t n = samples.size();
    if (n == 0 || sample_rate == 0) return std::nullopt;

    double sum_sq = 0.0;
    for (float s : samples) sum_sq += static_cast<double>(s) * static_cast<double>(s);
    const double rms = std::min(std::sqrt(sum_sq / static_cast<double>(n)), 1.0);
    if (!(rms >= config.min_rms)) return std::nullopt;

    const double rate = static_cast<double>(sample_rate);
    const double lo = std::max(config.min_hz, 1.0);
    const double hi = std::isnan(config.max_hz) ? rate / 2.0 : std::min(config.max_hz, rate / 2.0);
    if (!(lo < hi)) return std::nullopt;

    const double required = std::max(512.0, std::ceil(2.0 * rate / lo));
    if (static_cast<double>(n) < required) return std::nullopt;

    const std::size_t m = std::min<std::size_t>(n, 4096);
    const std::size_t fft_size =
        std::bit_ceil(std::min(std::max<std::size_t>(config.max_fft_size, 2048), 4 * std::bit_ceil(m)));
    const auto window = samples.subspan(n - m);
    const std::vector<float> spectrum = fft_core::hann::magnitudes(window, fft_size);
    const double bin_width = rate / static_cast<double>(fft_size);

    const double first_d = std::max(std::ceil(lo / bin_width), 1.0);
    const double last_d = std::min(static_cast<double>(fft_size / 2 + 1 - 2), std::floor(hi / bin_width));
    if (!(first_d < last_d)) return std::nullopt;
    const auto first = static_cast<std::size_t>(first_d);
    const auto last = static_cast<std::size_t>(last_d);

    auto power = [&](std::size_t bin) {
        const double mag = static_cast<double>(spectrum[bin]);
        return mag * mag;
    };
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

    // first >= 1 and last <= M/2 - 1, so both neighbours exist
    const double p_minus = power(peak - 1);
    const double p_plus = power(peak + 1);
    const double den = p_minus - 2.0 * peak_power + p_plus;
    double delta = 0.0;
    if (std::abs(den) > kEpsilon) delta = std::clamp(0.5 * (p_minus - p_plus) / den, -0.5, 0.5);
    const double frequency = bin_width * (static_cast<double>(peak) + delta);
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

}  // namespace pitch_core::tuner_fft
