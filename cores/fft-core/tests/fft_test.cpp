/*
 * Checks the complex and real transforms and the magnitude helpers against FFTW, against results
 * known in closed form and on input they must reject. The comparison tests draw a seeded random
 * signal, run it through both implementations and bound the largest difference in any component by
 * a tolerance that grows with the size. The complex transforms overwrite their input, so a test
 * copies the signal first and keeps the original for the reference. Neither direction scales its
 * result, which is why a round trip is compared with n times the input.
 */
#include "fft_core/fft.hpp"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using fft_core::PreparedFft;

struct Signal {
    std::vector<float> re, im;
};

Signal random_signal(std::size_t n, unsigned seed) {
    // A fixed seed repeats the same sequence on every run, so a failure can be reproduced.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Signal s{std::vector<float>(n), std::vector<float>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        s.re[i] = dist(rng);
        s.im[i] = dist(rng);
    }
    return s;
}

// Double-precision FFTW result for the same input, the independent reference.
Signal fftw_reference(const Signal& in, bool inverse) {
    const int n = static_cast<int>(in.re.size());
    // Memory from fftw_alloc_complex has to go back through fftw_free, as it does below.
    fftw_complex* buf = fftw_alloc_complex(n);
    for (int i = 0; i < n; ++i) {
        buf[i][0] = in.re[i];
        buf[i][1] = in.im[i];
    }
    // The plan works in place on a buffer that is already filled. FFTW_ESTIMATE allows this
    // because it leaves the arrays untouched while planning; FFTW_MEASURE would overwrite the
    // input.
    fftw_plan p = fftw_plan_dft_1d(n, buf, buf, inverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_execute(p);
    Signal out{std::vector<float>(n), std::vector<float>(n)};
    for (int i = 0; i < n; ++i) {
        out.re[i] = static_cast<float>(buf[i][0]);
        out.im[i] = static_cast<float>(buf[i][1]);
    }
    fftw_destroy_plan(p);
    fftw_free(buf);
    return out;
}

// The loop runs over the length of a, so b must be at least as long. Widening one operand makes
// the subtraction happen in double precision.
double max_error(const Signal& a, const Signal& b) {
    double e = 0.0;
    for (std::size_t i = 0; i < a.re.size(); ++i) {
        e = std::max(e, std::abs(static_cast<double>(a.re[i]) - b.re[i]));
        e = std::max(e, std::abs(static_cast<double>(a.im[i]) - b.im[i]));
    }
    return e;
}

// Single-precision rounding grows about with log2(N) · sqrt(N) for inputs in -1..1.
double tolerance(std::size_t n) { return 4e-7 * std::sqrt(static_cast<double>(n)) * std::log2(n) * 4.0 + 1e-6; }

TEST(PreparedFft, MatchesFftwForEveryPowerOfTwoUpTo8192) {
    for (std::size_t n = 2; n <= 8192; n *= 2) {
        for (bool inverse : {false, true}) {
            // Adding the direction to the seed gives the two directions different input: for n = 8
            // the seeds are 8 and 9.
            const Signal in = random_signal(n, static_cast<unsigned>(n + inverse));
            Signal ours = in;
            PreparedFft fft(n);
            fft.process(ours.re, ours.im, inverse);
            // For n = 1024 the bound is 4e-7 * 32 * 10 * 4 + 1e-6, about 5.1e-4.
            EXPECT_LT(max_error(ours, fftw_reference(in, inverse)), tolerance(n))
                << "n=" << n << " inverse=" << inverse;
        }
    }
}

TEST(Radix2, MatchesFftwForEveryPowerOfTwoUpTo8192) {
    for (std::size_t n = 2; n <= 8192; n *= 2) {
        const Signal in = random_signal(n, static_cast<unsigned>(3 * n));
        Signal ours = in;
        fft_core::transform::radix2(ours.re, ours.im, false);
        EXPECT_LT(max_error(ours, fftw_reference(in, false)), tolerance(n)) << "n=" << n;
        // The inverse starts from the original signal, not from the forward result, so an error in
        // one direction cannot hide one in the other.
        Signal back = in;
        fft_core::transform::radix2(back.re, back.im, true);
        EXPECT_LT(max_error(back, fftw_reference(in, true)), tolerance(n)) << "n=" << n;
    }
}

TEST(PreparedFft, ForwardThenInverseGivesNTimesInput) {
    for (std::size_t n : {2u, 16u, 1024u, 8192u}) {
        const Signal in = random_signal(n, 7);
        Signal s = in;
        PreparedFft fft(n);
        fft.process(s.re, s.im, false);
        fft.process(s.re, s.im, true);
        Signal scaled = in;
        for (std::size_t i = 0; i < n; ++i) {
            scaled.re[i] *= static_cast<float>(n);
            scaled.im[i] *= static_cast<float>(n);
        }
        // The values have grown by up to n, so the bound is widened by 2 * sqrt(n): for n = 1024
        // it is about 0.033 against values of up to 1024.
        EXPECT_LT(max_error(s, scaled), tolerance(n) * std::sqrt(static_cast<double>(n)) * 2) << n;
    }
}

// The real transform against FFTW's complex one of the same real input (imaginary parts 0):
// the bins it returns and, backwards, the real signal of a spectrum built from those bins and
// their mirror images.
TEST(PreparedRealFft, MatchesTheComplexTransformOfRealInputBothWays) {
    // Starts at 4, the smallest size PreparedRealFft accepts.
    for (std::size_t n = 4; n <= 8192; n *= 2) {
        Signal in = random_signal(n, static_cast<unsigned>(5 * n));
        std::fill(in.im.begin(), in.im.end(), 0.0f);
        const Signal spectrum = fftw_reference(in, false);
        fft_core::PreparedRealFft fft(n);
        ASSERT_EQ(fft.size(), n);
        // The spectrum of real input is conjugate symmetric, so bins 0 to n/2 determine the rest.
        std::vector<float> re(n / 2 + 1), im(n / 2 + 1);
        fft.forward(in.re, re, im);
        double forward_error = 0.0;
        for (std::size_t k = 0; k <= n / 2; ++k) {
            forward_error = std::max(forward_error, std::abs(double(re[k]) - spectrum.re[k]));
            forward_error = std::max(forward_error, std::abs(double(im[k]) - spectrum.im[k]));
        }
        EXPECT_LT(forward_error, tolerance(n)) << "n=" << n;
        // Exact equality holds here because forward assigns zero to these two parts instead of
        // computing them.
        EXPECT_EQ(im[0], 0.0f);
        EXPECT_EQ(im[n / 2], 0.0f);

        // A spectrum with stray imaginary parts at bins 0 and n/2, which the inverse must ignore
        // as the real part of a complex inverse does.
        Signal half = random_signal(n, static_cast<unsigned>(7 * n));
        Signal full{std::vector<float>(n), std::vector<float>(n)};
        for (std::size_t k = 0; k <= n / 2; ++k) {
            full.re[k] = half.re[k];
            full.im[k] = half.im[k];
            // Bins 0 and n/2 are their own mirrors and are not copied. For n = 8, bins 1, 2, 3
            // fill 7, 6, 5 with the imaginary part negated, while 0 and 4 stand alone.
            if (k > 0 && k < n / 2) {
                full.re[n - k] = half.re[k];
                full.im[n - k] = -half.im[k];
            }
        }
        const Signal signal = fftw_reference(full, true);
        // inverse overwrites its spectrum and insists on exactly n/2 + 1 bins, so it gets trimmed
        // copies.
        std::vector<float> hr(half.re.begin(), half.re.begin() + std::ptrdiff_t(n / 2 + 1));
        std::vector<float> hi(half.im.begin(), half.im.begin() + std::ptrdiff_t(n / 2 + 1));
        std::vector<float> out(n);
        fft.inverse(hr, hi, out);
        double inverse_error = 0.0;
        // The stray parts at bins 0 and n/2 reach only the imaginary output of the reference, so
        // comparing real parts leaves them out.
        for (std::size_t m = 0; m < n; ++m)
            inverse_error = std::max(inverse_error, std::abs(double(out[m]) - signal.re[m]));
        EXPECT_LT(inverse_error, tolerance(n)) << "n=" << n;
    }
}

TEST(PreparedRealFft, RejectsSizesBelowFourAndBuffersOfTheWrongSize) {
    // The first four are below the minimum; 12 is large enough but not a power of two.
    for (std::size_t n : {0u, 1u, 2u, 3u, 12u}) {
        EXPECT_THROW(fft_core::PreparedRealFft{n}, std::invalid_argument) << n;
    }
    fft_core::PreparedRealFft fft(16);
    // Size 16 needs 16 samples and 9 bins, so 8 bins or 15 samples must each be refused.
    std::vector<float> x(16), re(9), im(9), short_bins(8);
    EXPECT_THROW(fft.forward(x, short_bins, im), std::invalid_argument);
    EXPECT_THROW(fft.inverse(re, im, std::span<float>(x).first(15)), std::invalid_argument);
}

TEST(PreparedFft, ImpulseGivesAllOnes) {
    PreparedFft fft(64);
    std::vector<float> re(64, 0.0f), im(64, 0.0f);
    re[0] = 1.0f;
    fft.process(re, im, false);
    for (std::size_t k = 0; k < 64; ++k) {
        // Exact equality is possible because the impulse stays at index 0 and each butterfly only
        // adds or subtracts zero.
        EXPECT_EQ(re[k], 1.0f);
        EXPECT_EQ(im[k], 0.0f);
    }
}

TEST(PreparedFft, SizeTwoHasOneTwiddle) {
    PreparedFft fft(2);
    ASSERT_EQ(fft.cos_table().size(), 1u);
    EXPECT_EQ(fft.cos_table()[0], 1.0f);
    EXPECT_EQ(fft.sin_table()[0], 0.0f);
    std::vector<float> re{1.0f, 2.0f}, im{0.0f, 0.0f};
    fft.process(re, im, false);
    // The single factor is 1, so the outputs are the plain sum 1 + 2 and difference 1 - 2.
    EXPECT_EQ(re[0], 3.0f);
    EXPECT_EQ(re[1], -1.0f);
}

TEST(PreparedFft, RejectsSizesThatAreNotPowersOfTwoAtLeastTwo) {
    for (std::size_t n : {0u, 1u, 6u, 1000u}) {
        // The exception is caught by hand so that its message can be compared too; reaching
        // ADD_FAILURE means that the constructor accepted the size.
        try {
            PreparedFft fft(n);
            ADD_FAILURE() << "size " << n << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "FFT size must be a power of two >= 2");
        }
    }
}

TEST(PreparedFft, BitReverseTable) {
    PreparedFft fft(8);
    // With three index bits, 1 = 001 becomes 100 = 4 and 3 = 011 becomes 110 = 6.
    const std::vector<std::uint32_t> expected{0, 4, 2, 6, 1, 5, 3, 7};
    EXPECT_EQ(fft.bit_reverse(), expected);
}

TEST(HannMagnitudes, SizeFromHint) {
    struct Case {
        std::size_t hint, bins;
    };
    // The expected counts are size / 2 + 1 for the hint rounded up to a power of two, at least 2:
    // hint 5 means size 8 and 5 bins.
    for (Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{3, 3}, Case{4, 3}, Case{5, 5}, Case{1024, 513}}) {
        const auto m = fft_core::hann::magnitudes({}, c.hint);
        EXPECT_EQ(m.size(), c.bins) << c.hint;
        for (float v : m) EXPECT_EQ(v, 0.0f);
    }
}

TEST(HannMagnitudes, SingleSampleAndConstantInputGiveZeros) {
    const std::vector<float> one{0.7f};
    for (float v : fft_core::hann::magnitudes(one, 8)) EXPECT_EQ(v, 0.0f);
    const std::vector<float> constant(300, 0.25f);
    for (float v : fft_core::hann::magnitudes(constant, 256)) EXPECT_NEAR(v, 0.0f, 1e-5f);
}

TEST(HannMagnitudes, SinePeaksAtItsBin) {
    const std::size_t n = 1024;
    std::vector<float> s(n);
    // Exactly 64 whole periods fit into the 1024 samples, so the peak belongs at bin 64.
    for (std::size_t i = 0; i < n; ++i) s[i] = std::sin(2.0 * M_PI * 64.0 * static_cast<double>(i) / n);
    const auto m = fft_core::hann::magnitudes(s, n);
    ASSERT_EQ(m.size(), n / 2 + 1);
    std::size_t best = 0;
    for (std::size_t k = 1; k < m.size(); ++k)
        if (m[k] > m[best]) best = k;
    EXPECT_EQ(best, 64u);
}

TEST(Magnitudes, ClipsToExistingBins) {
    const std::vector<float> re{3.0f, 0.0f, 1.0f}, im{4.0f, 2.0f, 0.0f};
    // Only bins 1 and 2 exist from the requested start, with magnitudes 2 and 1; a start past the
    // end gives an empty result. Bin 0 is the 3-4-5 triangle.
    EXPECT_EQ(fft_core::magnitudes(re, im, 1, 10), (std::vector<float>{2.0f, 1.0f}));
    EXPECT_TRUE(fft_core::magnitudes(re, im, 5, 2).empty());
    EXPECT_EQ(fft_core::magnitudes(re, im, 0, 1), (std::vector<float>{5.0f}));
}

}  // namespace
