/*
 * Checks a gain computer that works in decibels: parameters are corrected, a static curve turns a
 * level into a gain change, and a one-pole envelope follows that change with separate attack and
 * release steps. The first tests pin the corrected parameters, the steps and the curve, and the
 * later ones drive the envelope level by level. The last test holds the block call to the
 * per-level call. Expected values are mostly recomputed from the formulas, and each test builds
 * its own processors, so order between tests does not matter.
 */
#include "fx_core/dynamics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using fx_core::Dynamics;
using fx_core::DynamicsParams;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Dynamics, ConfigureFallsBackAndClamps) {
    struct Case {
        DynamicsParams in, out;
    };
    // Non-finite fields, infinities included, take the defaults instead of being clamped; finite
    // ones are clamped to their range, and values in range pass unchanged.
    const Case cases[] = {
        {{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}, {-20, 4, 10, 120, 6, 0}},
        {{kInf, -kInf, kInf, -kInf, kInf, -kInf}, {-20, 4, 10, 120, 6, 0}},
        {{-200, 0.5f, 0.001f, 0.1f, -3, -40}, {-120, 1, 0.01f, 1, 0, -24}},
        {{5, 500, 2000, 9000, 60, 60}, {0, 100, 1000, 5000, 48, 48}},
        {{-30, 8, 3, 250, 4.5f, 6}, {-30, 8, 3, 250, 4.5f, 6}},
    };
    for (const auto& c : cases) {
        Dynamics d(48000);
        // A copy, because configure writes the corrected values back into its argument.
        DynamicsParams p = c.in;
        d.configure(p);
        EXPECT_EQ(p.threshold_db, c.out.threshold_db);
        EXPECT_EQ(p.ratio, c.out.ratio);
        EXPECT_EQ(p.attack_ms, c.out.attack_ms);
        EXPECT_EQ(p.release_ms, c.out.release_ms);
        EXPECT_EQ(p.knee_db, c.out.knee_db);
        EXPECT_EQ(p.makeup_db, c.out.makeup_db);
        EXPECT_FLOAT_EQ(d.makeup_gain(), std::pow(10.0f, c.out.makeup_db / 20.0f));
    }
}

TEST(Dynamics, RateFloorAndDefaultSteps) {
    for (float rate : {kNaN, 0.0f, -5.0f, 999.0f}) EXPECT_EQ(Dynamics(rate).sample_rate(), 1000.0f);
    Dynamics d(48000);
    // 10 ms at 48000 Hz is 480 samples, so the step is 1 - exp(-1/480), about 0.00208.
    EXPECT_FLOAT_EQ(d.attack_step(), 1.0f - std::exp(-1.0f / (0.010f * 48000)));
    EXPECT_FLOAT_EQ(d.release_step(), 1.0f - std::exp(-1.0f / (0.120f * 48000)));
    EXPECT_EQ(d.envelope(), 0.0f);
}

TEST(Dynamics, GainComputerRegions) {
    Dynamics d(48000);
    DynamicsParams p{-20, 4, 10, 120, 6, 0};
    d.configure(p);
    const float slope = 1.0f / 4.0f - 1.0f;
    struct Case {
        float level, change;
    };
    // The knee spans -23 to -17, and inside it the change is slope * (level + 23)^2 / (2 * 6). At
    // -18 that is -0.75 * 25 / 12 = -1.5625 dB; at -17, 36 / 12 = 3 meets the straight line.
    const Case cases[] = {
        {-40, 0},                      // below the knee
        {-23, 0},                      // knee's lower edge
        {-20, slope * 9.0f / 12.0f},   // threshold, middle of the knee
        {-18, slope * 25.0f / 12.0f},  // inside the knee
        {-17, slope * 3.0f},           // knee's upper edge: straight line
        {0, slope * 20.0f},            // far above
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(d.gain_change_db(c.level), c.change) << c.level;

    // With zero width the quadratic would divide by zero, so the curve must be a plain corner: 10
    // dB over at 2:1 gives -5.
    DynamicsParams hard{-20, 2, 10, 120, 0, 0};
    d.configure(hard);
    EXPECT_EQ(d.gain_change_db(-20.5f), 0.0f);
    EXPECT_FLOAT_EQ(d.gain_change_db(-10), -5.0f);
}

TEST(Dynamics, AttackOnMoreReductionReleaseOnLess) {
    Dynamics d(48000);
    DynamicsParams p{-20, 4, 10, 120, 0, 6};
    d.configure(p);
    const float g = d.process_level(0.0f);  // change -15 dB, more reduction: attack step
    EXPECT_FLOAT_EQ(d.envelope(), -15.0f * d.attack_step());
    // Makeup multiplies the returned gain only; the envelope stays free of it.
    EXPECT_FLOAT_EQ(g, std::pow(10.0f, d.envelope() / 20.0f) * std::pow(10.0f, 6.0f / 20.0f));
    const float before = d.envelope();
    d.process_level(-60.0f);  // change 0, less reduction: release step
    EXPECT_FLOAT_EQ(d.envelope(), before + (0.0f - before) * d.release_step());
    // configure keeps the envelope.
    DynamicsParams q{-10, 2, 5, 50, 3, 0};
    const float kept = d.envelope();
    d.configure(q);
    EXPECT_EQ(d.envelope(), kept);
}

TEST(Dynamics, SettlesToTheStaticCurve) {
    Dynamics d(48000);
    DynamicsParams p{-30, 3, 1, 50, 0, 0};
    d.configure(p);
    float g = 1;
    // One second is 1000 attack time constants, enough to settle at -2/3 * 24 = -16 dB.
    for (int i = 0; i < 48000; ++i) g = d.process_level(-6.0f);
    EXPECT_NEAR(20 * std::log10(g), (1.0f / 3.0f - 1.0f) * 24.0f, 1e-3);
}

}  // namespace

// The block form is the per-level one run in a loop: the same envelope after every level, through
// knee, attack and release, and the same state afterwards.
TEST(Dynamics, BlockOfLevelsFollowsTheSameEnvelopeAsOneAtATime) {
    DynamicsParams p;
    p.threshold_db = -24.0f;
    p.ratio = 6.0f;
    p.attack_ms = 2.0f;
    p.release_ms = 80.0f;
    p.makeup_db = 3.0f;
    Dynamics single(48000.0f), block(48000.0f);
    single.configure(p);
    block.configure(p);
    std::vector<float> levels(1000);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // Humps between -60 and -5 dB, with every seventh level 20 dB lower, so the envelope keeps
        // switching between attack and release.
        levels[i] = -60.0f + 55.0f * std::fabs(std::sin(0.013f * static_cast<float>(i))) - (i % 7 == 0 ? 20.0f : 0.0f);
    }
    std::vector<float> envelopes(levels.size());
    // Two unequal calls show that the envelope carries over from one block to the next.
    block.process_levels(levels.data(), envelopes.data(), 600);
    block.process_levels(levels.data() + 600, envelopes.data() + 600, 400);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const float gain = single.process_level(levels[i]);
        ASSERT_EQ(envelopes[i], single.envelope()) << i;
        ASSERT_EQ(std::pow(10.0f, envelopes[i] / 20.0f) * block.makeup_gain(), gain) << i;
    }
    EXPECT_EQ(block.envelope(), single.envelope());
    EXPECT_LT(single.envelope(), -1.0f);  // the levels did reach the gain computer
}
