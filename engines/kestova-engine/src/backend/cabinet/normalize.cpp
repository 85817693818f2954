#include "backend/cabinet/normalize.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kestova::backend::cabinet::normalize {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTiny = 1.1920928955078125e-7;  // 2^-23

std::size_t band_point(double hz, double nyquist) { return static_cast<std::size_t>(std::round(hz / nyquist * 256.0)); }

}  // namespace

std::array<double, kResponsePoints> magnitude_response(std::span<const float> samples) {
    std::array<double, kResponsePoints> out{};
    for (std::size_t k = 0; k < kResponsePoints; ++k) {
        const double w = static_cast<double>(k) * kPi / 256.0;
        const double c = std::cos(w);
        const double s = std::sin(w);
        double re = 0.0, im = 0.0, p = 1.0, q = 0.0;
        for (const float sample : samples) {
            const double h = sample;
            re += h * p;
            im -= h * q;
            const double np = p * c - q * s;
            q = q * c + p * s;
            p = np;
        }
        out[k] = std::sqrt(re * re + im * im);
    }
    return out;
}

bool normalize_level(std::span<float> samples, std::uint32_t sample_rate) {
    // The response's own scale: the thresholds below are relative to it.
    double scale = 0.0;
    for (const float s : samples) {
        if (std::isfinite(s)) scale = std::max(scale, std::abs(static_cast<double>(s)));
    }
    if (!(scale > 0.0)) return false;
    for (float& s : samples) {
        if (!std::isfinite(s)) s = 0.0f;
    }

    // Accumulated in double precision, the magnitudes of any float response are finite and
    // exact enough: no underflow for denormal samples, no overflow at 3e38.
    const auto mags = magnitude_response(samples);
    double peak = 0.0;
    for (const double m : mags) {
        if (!std::isnan(m)) peak = std::max(peak, m);
    }
    const double tiny = kTiny * scale;

    double gain = 1.0 / scale;
    if (peak > tiny) {
        const double nyquist = static_cast<double>(std::max<std::uint32_t>(sample_rate, 8000)) * 0.5;
        std::size_t lo = band_point(150.0, nyquist);
        if (lo == 0) lo = 1;
        if (lo > 254) lo = 254;
        std::size_t hi = band_point(4000.0, nyquist);
        hi = hi > lo ? std::min<std::size_t>(hi, 256) : lo + 1;

        std::vector<double> band(mags.begin() + static_cast<std::ptrdiff_t>(lo),
                                 mags.begin() + static_cast<std::ptrdiff_t>(hi) + 1);
        std::sort(band.begin(), band.end());
        const double median = band[band.size() / 2];

        gain = 1.0 / std::max(median, tiny);
        if (peak * gain > 3.5) gain = 3.5 / peak;
    }

    // A gain within float's normal range is applied in float; one beyond it (a response far
    // from full scale) in double precision, rounded once per sample.
    if (gain >= std::numeric_limits<float>::min() && gain <= std::numeric_limits<float>::max()) {
        const auto g = static_cast<float>(gain);
        for (float& s : samples) s *= g;
    } else {
        for (float& s : samples) s = static_cast<float>(static_cast<double>(s) * gain);
    }
    return true;
}

}  // namespace kestova::backend::cabinet::normalize
