#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "fx_core/pitch_shifter.hpp"
#include "testkit/alloc_counter.hpp"

using fx_core::PitchShifter;

namespace {

// Strongest frequency (0.25 Hz steps, Goertzel) of one second of output after the first second.
double shifted_frequency(float semitones, double input_hz, float rate) {
    PitchShifter shifter(rate);
    shifter.set_shift(semitones);
    const std::size_t n = static_cast<std::size_t>(rate) * 2;
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] =
            shifter.process(static_cast<float>(0.5 * std::sin(2.0 * M_PI * input_hz * static_cast<double>(i) / rate)));
    }
    const double expected = input_hz * std::exp2(semitones / 12.0);
    double best_hz = 0.0, best_power = -1.0;
    for (double hz = expected * 0.8; hz < expected * 1.2; hz += 0.25) {
        const double coeff = 2.0 * std::cos(2.0 * M_PI * hz / rate);
        double s1 = 0.0, s2 = 0.0;
        for (std::size_t i = n / 2; i < n; ++i) {
            const double s0 = out[i] + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        if (power > best_power) {
            best_power = power;
            best_hz = hz;
        }
    }
    return best_hz;
}

TEST(PitchShifter, WindowAndRingFollowTheClampedRate) {
    struct Case {
        float rate;
        float expected_rate;
        std::size_t window;
    };
    for (const Case& c : {Case{48000.0f, 48000.0f, 2880}, Case{44100.0f, 44100.0f, 2646}, Case{8000.0f, 8000.0f, 480},
                          Case{1000.0f, 8000.0f, 480}, Case{NAN, 48000.0f, 2880}, Case{70000.0f, 70000.0f, 4096},
                          Case{1.0e6f, 384000.0f, 4096}, Case{INFINITY, 48000.0f, 2880}}) {
        PitchShifter s(c.rate);
        EXPECT_EQ(s.sample_rate(), c.expected_rate) << c.rate;
        EXPECT_EQ(s.window(), c.window) << c.rate;
        EXPECT_EQ(s.ring_length(), 4 * c.window) << c.rate;
    }
}

TEST(PitchShifter, ShiftSetsRatioAndTapRate) {
    PitchShifter s(48000.0f);
    s.set_shift(-2.0f);
    EXPECT_NEAR(s.ratio(), std::exp2(-2.0 / 12.0), 1e-6);
    EXPECT_NEAR(s.tap_rate(), (1.0 - std::exp2(-2.0 / 12.0)) / 2880.0, 1e-9);
    EXPECT_NEAR(s.tap_rate(), 0.0000379, 1e-7);

    s.set_shift(-2.0009f);  // below the 0.001 threshold
    EXPECT_EQ(s.shift(), -2.0f);
    s.set_shift(30.0f);
    EXPECT_EQ(s.shift(), 24.0f);
    EXPECT_FLOAT_EQ(s.ratio(), 4.0f);
    s.set_shift(-100.0f);
    EXPECT_EQ(s.shift(), -24.0f);
    EXPECT_FLOAT_EQ(s.ratio(), 0.25f);
    s.set_shift(NAN);
    EXPECT_EQ(s.shift(), 0.0f);
    EXPECT_EQ(s.tap_rate(), 0.0f);
    EXPECT_EQ(s.phase(), 0.0f);
}

TEST(PitchShifter, ZeroShiftPassesTheClampedInput) {
    PitchShifter s(48000.0f);
    for (float x : {0.25f, -0.7f, 1.5f, -3.0f}) EXPECT_EQ(s.process(x), std::clamp(x, -1.0f, 1.0f));
}

TEST(PitchShifter, OutputFrequencyFollowsTheRatio) {
    // The taps restart once per window sweep, so the output is a line spectrum spaced by the
    // sweep rate (tap rate x sample rate) around ratio x input; the strongest line lies within
    // one spacing of it.
    struct Case {
        float semitones;
        float rate;
    };
    for (const Case& c : {Case{-2.0f, 48000.0f}, Case{12.0f, 48000.0f}, Case{-12.0f, 44100.0f}, Case{7.0f, 8000.0f},
                          Case{-5.0f, 192000.0f}}) {
        PitchShifter probe(c.rate);
        probe.set_shift(c.semitones);
        const double spacing = static_cast<double>(probe.tap_rate()) * c.rate;
        const double expected = 220.0 * std::exp2(c.semitones / 12.0);
        EXPECT_NEAR(shifted_frequency(c.semitones, 220.0, c.rate), expected, spacing + 0.25)
            << c.semitones << " st at " << c.rate;
    }
}

TEST(PitchShifter, ResetSilencesAndRestartsTheTaps) {
    PitchShifter s(48000.0f);
    s.set_shift(5.0f);
    for (int i = 0; i < 10000; ++i) s.process(std::sin(0.05f * static_cast<float>(i)));
    EXPECT_NE(s.phase(), 0.0f);
    {
        testkit::ThreadAllocCounter counter;
        s.reset();
        for (int i = 0; i < 20000; ++i) EXPECT_EQ(s.process(0.0f), 0.0f);
        s.set_shift(-3.0f);
        EXPECT_TRUE(counter.stats().clean());
    }
    s.reset();
    EXPECT_EQ(s.phase(), 0.0f);
    EXPECT_EQ(s.shift(), -3.0f);
    // first tap at weight 0, second at full weight half a window (1440 samples) behind, its
    // delay growing by 1 - ratio per sample: it meets the impulse at 1440 / ratio
    std::vector<float> out;
    for (int i = 0; i < 2000; ++i) out.push_back(s.process(i == 0 ? 1.0f : 0.0f));
    std::size_t peak = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (std::abs(out[i]) > std::abs(out[peak])) peak = i;
    }
    EXPECT_NEAR(static_cast<double>(peak), 1440.0 / std::exp2(-3.0 / 12.0), 2.0);
}

// Records the arguments it was asked for and gives 1, so every window gain is 0.
std::vector<float> g_arguments;
void cosine_of_one(const float* x, float* out, std::size_t n) {
    g_arguments.insert(g_arguments.end(), x, x + n);
    for (std::size_t i = 0; i < n; ++i) out[i] = 1.0f;
}

TEST(PitchShifter, PlannedGainsMatchOnesWorkedOutEverySample) {
    // The second shifter is handed its cosine again before every sample, which drops its plan,
    // so each of its gains comes from the phase of that very sample. Shift changes (one of them
    // to 0 and back, which restarts the phase) and a reset land at odd offsets into the runs.
    PitchShifter planned(44100.0f), each(44100.0f);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const float shifts[] = {7.0f, -12.0f, 0.0f, 3.5f, -24.0f, 12.0f};
    for (int i = 0; i < 30000; ++i) {
        if (i % 4001 == 0) {
            const float shift = shifts[static_cast<std::size_t>(i / 4001) % std::size(shifts)];
            planned.set_shift(shift);
            each.set_shift(shift);
        }
        if (i == 17003) {
            planned.reset();
            each.reset();
        }
        each.set_cosine(&fx_core::library_cos);
        const float x = noise(rng);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(planned.process(x)), std::bit_cast<std::uint32_t>(each.process(x))) << i;
    }
    EXPECT_EQ(planned.phase(), each.phase());
}

TEST(PitchShifter, TakesItsCosinesFromTheGivenFunction) {
    PitchShifter s(48000.0f);
    s.set_shift(-5.0f);
    s.set_cosine(&cosine_of_one);
    g_arguments.clear();
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(s.process(0.5f), 0.0f) << i;
    // Two a sample, planned in whole runs; the second tap half a turn on.
    ASSERT_GE(g_arguments.size(), 2000u);
    EXPECT_EQ(g_arguments[0], 0.0f);
    EXPECT_FLOAT_EQ(g_arguments[1], static_cast<float>(M_PI));
    for (const float a : g_arguments) {
        ASSERT_GE(a, 0.0f);
        ASSERT_LE(a, 2.0f * static_cast<float>(M_PI));
    }
    // Kept by reset.
    s.reset();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(s.process(0.5f), 0.0f) << i;
}

}  // namespace
