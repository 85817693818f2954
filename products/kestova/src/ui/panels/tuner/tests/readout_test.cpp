// What the tuner readout shows for a reading, which string it picks and how big its dial is.
#include "ui/panels/tuner/readout.hpp"

#include <gtest/gtest.h>

namespace kestova::ui::panels::tuner {
namespace {

// Builds a reading through create and then overwrites its cents, so that a test can pair a
// frequency with a deviation that does not belong to it. If create gives nothing, the result stays
// empty.
std::optional<pitch_core::TunerReading> reading(float hz, float cents) {
    auto r = pitch_core::TunerReading::create(hz, 0.9f);
    if (r) r->cents = cents;
    return r;
}

// Each bound is tested from just below and exactly on it, as the bound itself belongs to the
// higher register.
TEST(TunerReadout, RegisterBounds) {
    EXPECT_EQ(register_of(129.9f), "Low");
    EXPECT_EQ(register_of(130.0f), "Mid");
    EXPECT_EQ(register_of(329.99f), "Mid");
    EXPECT_EQ(register_of(330.0f), "High");
}

TEST(TunerReadout, InTuneWithinFourCentsInclusive) {
    struct Case {
        float cents;
        DisplayState state;
    };
    // 4.0 and 4.01 lie on either side of the limit and round to the same "4", so these cases fail
    // if the state is ever taken from the rounded cents.
    for (const Case c : {Case{4.0f, DisplayState::InTune}, Case{-4.0f, DisplayState::InTune},
                         Case{4.01f, DisplayState::OutOfTune}, Case{-4.01f, DisplayState::OutOfTune}}) {
        const Readout r = prepare(reading(110.0f, c.cents), true);
        EXPECT_EQ(r.state, c.state) << c.cents;
        EXPECT_EQ(r.in_tune.has_value(), c.state == DisplayState::InTune) << c.cents;
    }
    EXPECT_EQ(prepare(reading(110.0f, 0.0f), true).in_tune, "Low \u00b7 IN TUNE");
}

TEST(TunerReadout, DetailLineRoundsCentsWithTheirSign) {
    const Readout r = prepare(reading(110.0f, 37.6f), false);
    EXPECT_EQ(r.detail, "+38\u00a2 \u00b7 110.0 Hz \u00b7 Low");
    // The needle keeps the fraction that the text above rounds away.
    EXPECT_FLOAT_EQ(r.target_cents, 37.6f);
    EXPECT_EQ(prepare(reading(196.0f, 0.2f), true).detail, "+0\u00a2 \u00b7 196.0 Hz \u00b7 Mid");
    // An exact half, which goes away from zero: -13 and not -12.
    EXPECT_EQ(prepare(reading(440.0f, -12.5f), true).detail, "-13\u00a2 \u00b7 440.0 Hz \u00b7 High");
}

TEST(TunerReadout, WithoutAReadingTheHintFollowsListening) {
    const Readout listening = prepare(std::nullopt, true);
    EXPECT_EQ(listening.note, "--");
    EXPECT_EQ(listening.detail, "pluck an open string (B1\u2013E6)");
    EXPECT_EQ(listening.state, DisplayState::Listening);
    EXPECT_EQ(listening.target_cents, 0.0f);
    const Readout idle = prepare(std::nullopt, false);
    EXPECT_EQ(idle.detail, "no guitar input");
    EXPECT_EQ(idle.state, DisplayState::OutOfTune);
    // The empty frequency is how a caller can tell that there is no pitch to match with a string.
    EXPECT_FALSE(idle.frequency);
}

TEST(TunerReadout, NearestString) {
    const auto t = tunings();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[3].label, "7-Str B");
    EXPECT_EQ(t[3].strings.size(), 7u);
    EXPECT_EQ(t[3].strings[*nearest_string(t[3].strings, 61.74f)].note, "B1");
    // 70 Hz lies below the lowest string of Drop D, and the search still returns the nearest one,
    // as it has no distance limit.
    EXPECT_EQ(t[1].strings[*nearest_string(t[1].strings, 70.0f)].note, "D2");
    // 200 Hz is exactly one octave from both strings, so the two distances are equal without
    // rounding error.
    const TuningString pair[] = {{"low", 100.0f}, {"high", 400.0f}};
    EXPECT_EQ(nearest_string(pair, 200.0f), 0u);  // an exact tie goes to the lower string
    EXPECT_FALSE(nearest_string(pair, 0.0f));
    EXPECT_FALSE(nearest_string({}, 100.0f));
    EXPECT_EQ(chip_label(t[0].strings[0]), "E2 (82Hz)");
}

TEST(TunerReadout, DialRadiusFollowsNarrowScreens) {
    EXPECT_EQ(screen_width(100.0f), 120.0f);
    // 100 is first raised to 120, and 0.4 of that is 48. The next case, 129, lies just under the
    // width at which the cap of 52 begins.
    EXPECT_FLOAT_EQ(dial_radius(screen_width(100.0f)), 48.0f);
    EXPECT_FLOAT_EQ(dial_radius(129.0f), 51.6f);
    EXPECT_EQ(dial_radius(400.0f), 52.0f);
}

}  // namespace
}  // namespace kestova::ui::panels::tuner
