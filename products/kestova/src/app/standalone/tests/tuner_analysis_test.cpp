#include "app/standalone/tuner_analysis.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/core/tests/fake_clock.hpp"

namespace kestova::app::standalone {
namespace {

using core::testing::FakeClock;

constexpr std::uint32_t kRate = 48000;
constexpr float kE2 = 82.41f;
constexpr float kF2 = 87.31f;
constexpr std::uint8_t kMidiE2 = 40;
constexpr std::uint8_t kMidiF2 = 41;

// A plucked-string-like tone: fundamental plus two harmonics.
std::vector<float> tone(float hz, std::size_t n = pitch_core::tuner::block_length(kRate)) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double w = 2.0 * std::numbers::pi * hz * t;
        out[i] = static_cast<float>(0.3 * std::sin(w) + 0.12 * std::sin(2 * w) + 0.05 * std::sin(3 * w));
    }
    return out;
}

std::vector<float> silence(std::size_t n = pitch_core::tuner::block_length(kRate)) {
    return std::vector<float>(n, 0.0f);
}

std::optional<std::uint8_t> shown_midi(const TunerAnalysis& t) {
    if (!t.displayed()) return std::nullopt;
    return t.displayed()->midi;
}

class TunerAnalysisTest : public ::testing::Test {
protected:
    // One analysis: 90 ms pass, then a whole window of the signal arrives.
    void analyse(const std::vector<float>& signal) {
        clock_.advance_ms(90);
        tuner_.feed(signal);
    }

    FakeClock clock_;
    TunerAnalysis tuner_{kRate, clock_.source()};
};

TEST_F(TunerAnalysisTest, TestTonesAreDetected) {
    ASSERT_EQ(pitch_core::tuner::detect_note(tone(kE2), kRate)->midi, kMidiE2);
    ASSERT_EQ(pitch_core::tuner::detect_note(tone(kF2), kRate)->midi, kMidiF2);
    ASSERT_FALSE(pitch_core::tuner::detect_note(silence(), kRate));
}

struct Step {
    char signal;  // 'E', 'F' or '-' (silence)
    std::optional<std::uint8_t> shown;
};

TEST_F(TunerAnalysisTest, NoteChangesNeedTwoAnalysesInARow) {
    const std::optional<std::uint8_t> none;
    const std::vector<Step> steps = {
        {'E', none},                                     // a note appearing waits for confirmation
        {'E', kMidiE2},                                  // second detection shows it
        {'F', kMidiE2},                                  // E to F: one detection keeps E
        {'F', kMidiF2},                                  // the second shows F
        {'-', kMidiF2},                                  // one analysis without a note keeps F
        {'F', kMidiF2}, {'-', kMidiF2}, {'E', kMidiF2},  // a stray other note resets the candidate
        {'-', kMidiF2}, {'-', none},                     // the end of the note, confirmed
        {'-', none},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const char s = steps[i].signal;
        analyse(s == 'E' ? tone(kE2) : s == 'F' ? tone(kF2) : silence());
        EXPECT_EQ(shown_midi(tuner_), steps[i].shown) << "analysis " << i + 1 << " (" << s << ")";
    }
}

TEST_F(TunerAnalysisTest, AnalysesAtMostEveryNinetyMilliseconds) {
    analyse(tone(kE2));
    analyse(tone(kE2));
    ASSERT_EQ(shown_midi(tuner_), kMidiE2);
    // Too soon: F arrives twice but is not analysed.
    clock_.advance_ms(89);
    tuner_.feed(tone(kF2));
    tuner_.feed(tone(kF2));
    EXPECT_EQ(shown_midi(tuner_), kMidiE2);
    // Feeding nothing still analyses the retained window once 90 ms have passed.
    clock_.advance_ms(1);
    tuner_.feed({});
    EXPECT_EQ(shown_midi(tuner_), kMidiE2);
    clock_.advance_ms(90);
    tuner_.feed({});
    EXPECT_EQ(shown_midi(tuner_), kMidiF2);
}

TEST_F(TunerAnalysisTest, WindowKeepsTheNewestSamples) {
    // Small blocks accumulate up to the window and never beyond it.
    const auto e = tone(kE2, 3000);
    for (int i = 0; i < 5; ++i) tuner_.feed(e);
    EXPECT_EQ(tuner_.window_size(), tuner_.window_samples());
    // A long block of silence followed by a window of F: only F is analysed.
    std::vector<float> mixed = silence(20000);
    const auto f = tone(kF2);
    mixed.insert(mixed.end(), f.begin(), f.end());
    analyse(mixed);
    analyse({});
    EXPECT_EQ(shown_midi(tuner_), kMidiF2);
}

TEST_F(TunerAnalysisTest, SameNoteFollowsWithoutDelay) {
    analyse(tone(kE2));
    analyse(tone(kE2));
    ASSERT_TRUE(tuner_.displayed());
    const float in_tune = tuner_.displayed()->frequency;
    analyse(tone(kE2 * 1.01f));  // 17 cents sharp, still E
    ASSERT_EQ(shown_midi(tuner_), kMidiE2);
    EXPECT_GT(tuner_.displayed()->frequency, in_tune);
}

TEST(TunerAnalysisRate, RateIsAtLeast8000) {
    TunerAnalysis t(100);
    EXPECT_EQ(t.sample_rate(), 8000u);
    t.set_sample_rate(44100);
    EXPECT_EQ(t.sample_rate(), 44100u);
}

// The window holds the same span of time at every rate, so a low string reads as finely at 96 kHz
// as at 48 kHz when the input arrives in audio-sized blocks.
TEST(TunerAnalysisRate, TheWindowSpansTheSameTimeAtEveryRate) {
    const struct {
        std::uint32_t rate;
        std::size_t window;
    } cases[] = {{44100, 8192}, {48000, 8192}, {88200, 16384}, {96000, 16384}, {192000, 32768}};
    const double c2 = 440.0 * std::exp2((36 - 69) / 12.0);
    for (const auto& c : cases) {
        FakeClock clock;
        TunerAnalysis t(c.rate, clock.source());
        EXPECT_EQ(t.window_samples(), c.window) << c.rate;
        std::vector<float> block(256);
        std::size_t at = 0;
        for (int analysis = 0; analysis < 3; ++analysis) {
            clock.advance_ms(90);
            for (std::size_t fed = 0; fed < c.window; fed += block.size()) {
                for (float& v : block) {
                    v = static_cast<float>(0.2 * std::sin(2.0 * std::numbers::pi * c2 * static_cast<double>(at++) /
                                                          static_cast<double>(c.rate)));
                }
                t.feed(block);
            }
        }
        EXPECT_EQ(t.window_size(), c.window) << c.rate;
        ASSERT_TRUE(t.displayed()) << c.rate;
        EXPECT_EQ(t.displayed()->note_label(), "C2") << c.rate;
        EXPECT_NEAR(t.displayed()->cents, 0.0f, 1.0f) << c.rate;
    }
}

TEST_F(TunerAnalysisTest, ARestartAtAnotherRateForgetsTheReadingAndTheWindow) {
    analyse(tone(kE2));
    analyse(tone(kE2));
    ASSERT_EQ(shown_midi(tuner_), kMidiE2);
    tuner_.restart_at(44100);
    EXPECT_EQ(tuner_.sample_rate(), 44100u);
    EXPECT_FALSE(tuner_.displayed());
    EXPECT_FALSE(tuner_.shown());
    EXPECT_EQ(tuner_.window_size(), 0u);
}

}  // namespace
}  // namespace kestova::app::standalone
