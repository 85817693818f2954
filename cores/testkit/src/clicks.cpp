/*
 * Measures how loud a signal is above 3 kHz within a span of time. HighBand runs each channel once
 * through an eighth-order high-pass when built; peak_db then only scans the filtered samples.
 */
#include "testkit/clicks.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace testkit {

std::vector<double> above_3k(const std::vector<float>& x, double rate) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<double> y(x.begin(), x.end());
    // The four second-order sections of the Butterworth response, by their Q.
    for (double q : {0.50979558, 0.60134489, 0.89997622, 2.56291545}) {
        const double w0 = 2.0 * kPi * 3000.0 / rate, alpha = std::sin(w0) / (2.0 * q), c = std::cos(w0);
        const double a0 = 1.0 + alpha;
        const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, b2 = b0, a1 = -2.0 * c / a0,
                     a2 = (1.0 - alpha) / a0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        // Filters in place, so each section's output is the next one's input.
        for (double& v : y) {
            const double out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return y;
}

// Zero has no logarithm, so silence reads as -400 dB; 0.1 gives -20.
double db(double v) { return v > 0.0 ? 20.0 * std::log10(v) : -400.0; }

HighBand::HighBand(std::initializer_list<const std::vector<float>*> channels, double rate) : rate_(rate) {
    for (const std::vector<float>* channel : channels) bands_.push_back(above_3k(*channel, rate));
}

double HighBand::peak_db(double from, double to) const {
    double peak = 0.0;
    for (const std::vector<double>& band : bands_) {
        const auto a = static_cast<std::size_t>(std::max(from, 0.0) * rate_);
        // The span excludes its end and is cut to the channel: 0.5 to 1.0 s at 48000 Hz scans
        // samples 24000 to 47999. A span past the end scans nothing.
        const auto b = std::min(band.size(), static_cast<std::size_t>(std::max(to, 0.0) * rate_));
        for (std::size_t i = a; i < b; ++i) peak = std::max(peak, std::fabs(band[i]));
    }
    return db(peak);
}

}  // namespace testkit
