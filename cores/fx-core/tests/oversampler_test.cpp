#include "fx_core/oversampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

using fx_core::Oversampler4x;

// Magnitude of the discrete-time Fourier transform of h at f (cycles per sample).
double dtft_magnitude(const std::vector<double>& h, double f) {
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n) sum += h[n] * std::polar(1.0, -2.0 * M_PI * f * double(n));
    return std::abs(sum);
}

double db(double x) { return 20.0 * std::log10(x); }

// Impulse response of the up path at the high rate. Zero-stuffing by four spreads the impulse's
// energy, so the passband gain of the raw response is 4.
std::vector<double> upsampler_impulse_response() {
    Oversampler4x os;
    std::vector<double> h;
    for (int n = 0; n < 2048; ++n) {
        for (float v : os.upsample(n == 0 ? 1.0f : 0.0f)) h.push_back(v / 4.0);
    }
    return h;
}

// Steady-state amplitude of the base-rate output for a high-rate sine at f (cycles per high-rate
// sample), measured by correlating against the expected base-rate alias frequency.
double decimated_amplitude(double f) {
    Oversampler4x os;
    const int settle = 4000, measure = 8000;
    double re = 0.0, im = 0.0;
    const double alias = std::remainder(4.0 * f, 1.0);  // output frequency in base cycles per sample
    for (int n = 0; n < settle + measure; ++n) {
        std::array<float, 4> in;
        for (int k = 0; k < 4; ++k) in[k] = float(std::sin(2.0 * M_PI * f * double(4 * n + k)));
        const double y = os.downsample(in);
        if (n >= settle) {
            re += y * std::cos(2.0 * M_PI * alias * n);
            im += y * std::sin(2.0 * M_PI * alias * n);
        }
    }
    return 2.0 * std::hypot(re, im) / measure;
}

TEST(Oversampler4x, PassesDcWithUnitGainBothWays) {
    Oversampler4x os;
    std::array<float, 4> up{};
    float down = 0.0f;
    for (int n = 0; n < 2000; ++n) {
        up = os.upsample(0.75f);
        down = os.downsample(up);
    }
    for (float v : up) EXPECT_NEAR(v, 0.75f, 1e-6f);
    EXPECT_NEAR(down, 0.75f, 1e-6f);
}

TEST(Oversampler4x, UpPathIsHalfBandLowPass) {
    const auto h = upsampler_impulse_response();
    // Frequencies in cycles per high-rate sample: the base band ends at 0.125.
    // Passband: flat to a quarter dB up to 0.6 of the base Nyquist frequency.
    for (double f = 0.0; f <= 0.075; f += 0.0025) EXPECT_NEAR(db(dtft_magnitude(h, f)), 0.0, 0.25) << f;
    // A half-band stage is 3 dB down at a quarter of its output rate; for the first stage that is
    // the base Nyquist frequency, where the second stage is still flat.
    EXPECT_NEAR(db(dtft_magnitude(h, 0.125)), -3.01, 0.15);
    // Every image of the base band is attenuated, deepest where the images of low notes fall
    // (around the base rate and twice the base rate).
    for (double f = 0.2; f <= 0.5; f += 0.0025) EXPECT_LT(db(dtft_magnitude(h, f)), -18.0) << f;
    for (double f = 0.245; f <= 0.255; f += 0.001) EXPECT_LT(db(dtft_magnitude(h, f)), -40.0) << f;
    for (double f = 0.485; f <= 0.5; f += 0.001) EXPECT_LT(db(dtft_magnitude(h, f)), -30.0) << f;
}

TEST(Oversampler4x, DownPathRejectsWhatWouldAlias) {
    // In band: unit gain.
    for (double f : {0.005, 0.02, 0.05}) EXPECT_NEAR(db(decimated_amplitude(f)), 0.0, 0.1) << f;
    // Components that would fold back onto the lowest notes are attenuated the most.
    for (double f : {0.2, 0.3, 0.4, 0.47}) EXPECT_LT(db(decimated_amplitude(f)), -18.0) << f;
    for (double f : {0.249, 0.251, 0.499}) EXPECT_LT(db(decimated_amplitude(f)), -40.0) << f;
}

TEST(Oversampler4x, ResetClearsHistory) {
    Oversampler4x os;
    for (int n = 0; n < 50; ++n) os.downsample(os.upsample(1.0f));
    os.reset();
    Oversampler4x fresh;
    for (int n = 0; n < 20; ++n) {
        const float x = n == 0 ? 1.0f : 0.0f;
        EXPECT_EQ(os.downsample(os.upsample(x)), fresh.downsample(fresh.upsample(x)));
    }
}

}  // namespace
