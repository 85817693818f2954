/*
 * Tests the reverb as a tank inside a module that handles dry and wet mix, width, freeze and
 * shimmer. update turns the controls into targets, process_stereo moves towards them while audio
 * runs, and reset clears the tail. Getters are used for the settings; energy, exact dry levels and
 * bit comparisons are used for the sound. The order of update and processing matters, since a
 * decay change waits for the next processed audio once a tail is sounding.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "backend/modules/reverb.hpp"
#include "fx_test_support.hpp"
#include "testkit/clicks.hpp"

namespace kestova::backend {
namespace {

using domain::ModuleKind;
using fxtest::Settings;
using modules::ReverbModule;

double energy(const std::vector<float>& x, std::size_t from, std::size_t to) {
    // Sums the squares over from up to, but not including, to, which must not exceed the vector's
    // size. Double precision keeps small late samples from being lost in a long sum.
    double e = 0.0;
    for (std::size_t i = from; i < to; ++i) e += static_cast<double>(x[i]) * x[i];
    return e;
}

TEST(StudioReverb, DefaultDecayAndDamping) {
    ReverbModule m(48000.0f);
    const Settings s(ModuleKind::Reverb);
    m.update(s.values, *s.descriptor);
    m.reset();
    EXPECT_NEAR(m.tank().decay(), 0.6736f, 1e-5);
    // This is the one-pole low-pass coefficient for a 6440 Hz cutoff at 48 kHz, about 0.57.
    EXPECT_NEAR(m.tank().damping_coefficient(), 1.0f - std::exp(-2.0f * static_cast<float>(M_PI) * 6440.0f / 48000.0f),
                1e-6);
    EXPECT_FLOAT_EQ(m.tank().predelay_ms(), 18.0f);
    // The tank gives out only wet signal. The dry share is added by the module, whose own mix
    // target is 0.18.
    EXPECT_FLOAT_EQ(m.tank().mix(), 1.0f);
    // The width scale runs from 0.2 to 1.5, as the next test shows, so 1.24 lies 80 percent of the
    // way up: 0.2 + 1.3 * 0.8.
    EXPECT_FLOAT_EQ(m.width_scale(), 1.24f);
    EXPECT_FLOAT_EQ(m.target_mix(), 0.18f);
    EXPECT_FALSE(m.shimmer());
}

TEST(StudioReverb, DecayPerSpaceSizeAndFreeze) {
    struct Case {
        float space, size, freeze;
        float decay;
    };
    // Size moves the decay within a range set by the space, from 0.35 to 0.77 for space 0. A size
    // of 2 counts as 1. Freeze overrides both with 0.999, even at size 0. The undeclared space 9
    // still gets a decay below 1 and no shimmer.
    const Case cases[] = {
        {0, 0.0f, 0, 0.35f}, {0, 1.0f, 0, 0.77f},  {1, 1.0f, 0, 0.92f},  {2, 1.0f, 0, 0.96f},
        {3, 1.0f, 0, 0.97f}, {9, 0.5f, 0, 0.825f}, {2, 0.0f, 1, 0.999f}, {3, 2.0f, 0, 0.97f},
    };
    for (const Case& c : cases) {
        ReverbModule m(48000.0f);
        Settings s(ModuleKind::Reverb);
        s.set("space", c.space).set("size", c.size).set("freeze", c.freeze);
        m.update(s.values, *s.descriptor);
        // No audio has been processed yet, so the new decay is in force straight after update and
        // nothing has to glide.
        EXPECT_NEAR(m.tank().decay(), c.decay, 1e-5) << c.space << " " << c.size;
        EXPECT_EQ(m.shimmer(), c.space == 3);
    }
    ReverbModule m(48000.0f);
    Settings s(ModuleKind::Reverb);
    s.set("width", 0.0f);
    m.update(s.values, *s.descriptor);
    EXPECT_FLOAT_EQ(m.width_scale(), 0.2f);
    s.set("width", 1.0f);
    m.update(s.values, *s.descriptor);
    EXPECT_FLOAT_EQ(m.width_scale(), 1.5f);
}

// A new size, space or freeze on a sounding tail moves the decay the tank runs at gradually, so
// that nothing it holds is stepped: the tail's content above 3 kHz stays as it was.
TEST(StudioReverb, DecayGlidesUnderASoundingTail) {
    constexpr float kRate = 48000.0f;
    ReverbModule m(kRate);
    Settings s(ModuleKind::Reverb);
    s.set("space", 1.0f).set("size", 0.44f).set("mix", 1.0f);
    m.update(s.values, *s.descriptor);
    m.reset();
    const float before = m.tank().decay();
    // A low tone, then the decay moved up at 0.5 s while it plays.
    std::vector<float> l(static_cast<std::size_t>(kRate)), r;
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i] = 0.3f * std::sin(2.0f * static_cast<float>(M_PI) * 110.0f * i / kRate);
    r = l;
    const std::size_t half = l.size() / 2;
    m.process_stereo(std::span(l.data(), half), std::span(r.data(), half));
    s.set("space", 2.0f).set("size", 1.0f);
    m.update(s.values, *s.descriptor);
    EXPECT_FLOAT_EQ(m.tank().decay(), before);  // not yet moved
    std::size_t at = half;
    float previous = before;
    // Fifteen steps of 32 samples. The decay may only rise, and by less than 0.1 a step, which
    // rules out a jump at the start of a block.
    for (; at < half + 480; at += 32) {  // 10 ms
        m.process_stereo(std::span(l.data() + at, 32), std::span(r.data() + at, 32));
        EXPECT_GE(m.tank().decay(), previous);
        EXPECT_LT(m.tank().decay() - previous, 0.1f);
        previous = m.tank().decay();
    }
    m.process_stereo(std::span(l.data() + at, l.size() - at), std::span(r.data() + at, l.size() - at));
    // The glide has to land on its target, not just come near it.
    EXPECT_FLOAT_EQ(m.tank().decay(), 0.96f);
    const testkit::HighBand band({&l, &r}, kRate);
    // The 100 ms after the change are compared with the 200 ms before it. A click spreads energy
    // over all frequencies and would lift the band above 3 kHz by more than 6 dB, while the 110 Hz
    // tone adds next to nothing there.
    EXPECT_LE(band.peak_db(0.5, 0.6), band.peak_db(0.3, 0.5) + 6.0);
}

TEST(StudioReverb, FreezeKeepsTheTailAndStopsTheInput) {
    for (float freeze : {0.0f, 1.0f}) {
        ReverbModule m(48000.0f);
        Settings s(ModuleKind::Reverb);
        s.set("space", 2.0f).set("size", 1.0f).set("mix", 1.0f);
        m.update(s.values, *s.descriptor);
        m.reset();
        // The fixed seed gives the frozen and the unfrozen run the same noise, so only the freeze
        // setting can set them apart.
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        std::vector<float> l(48000), r(48000);
        for (std::size_t i = 0; i < l.size(); ++i) l[i] = r[i] = noise(rng);
        // One second of noise fills the tank before freeze is set. Freezing first would hold an
        // empty tank.
        m.process_stereo(l, r);

        s.set("freeze", freeze);
        m.update(s.values, *s.descriptor);
        std::vector<float> tail_l(48000 * 4, 0.0f), tail_r(48000 * 4, 0.0f);
        m.process_stereo(tail_l, tail_r);
        // The first and the fourth second of the tail are compared. A frozen tail must keep more
        // than 10 percent of its energy and an unfrozen one must fall below 2 percent.
        const double early = energy(tail_l, 0, 48000);
        const double late = energy(tail_l, 48000 * 3, 48000 * 4);
        if (freeze > 0.5f) {
            EXPECT_GT(late, 0.1 * early) << "frozen tail must keep circulating";
        } else {
            EXPECT_LT(late, 0.02 * early) << "unfrozen hall must die away";
        }
    }
}

TEST(StudioReverb, FrozenTankIgnoresNewInputButPassesItDry) {
    ReverbModule m(48000.0f);
    Settings s(ModuleKind::Reverb);
    s.set("freeze", 1.0f).set("mix", 0.4f).set("space", 3.0f);
    m.update(s.values, *s.descriptor);
    m.reset();
    std::vector<float> l(48000, 0.5f), r(48000, 0.5f);
    m.process_stereo(l, r);
    // The tank was frozen while empty, so the wet path adds nothing and the dry gain shows alone:
    // 1 - 0.45 * 0.4 = 0.82, giving 0.41. Any input that leaked into the tank would break this
    // equality.
    for (float x : l) ASSERT_FLOAT_EQ(x, 0.5f * (1.0f - 0.45f * 0.4f));
}

TEST(StudioReverb, MixLimitsAndResetSilence) {
    ReverbModule m(44100.0f);
    Settings s(ModuleKind::Reverb);
    s.set("mix", 0.0f);
    m.update(s.values, *s.descriptor);
    m.reset();
    auto l = fxtest::sine(300.0, 1.2, 44100.0, 20000);
    // The sine peaks at 1.2 and never meets the output limit, so one sample of 3 is planted to be
    // cut to 1.8.
    l[5] = 3.0f;
    auto r = l;
    const auto input = l;
    m.process_stereo(l, r);
    for (std::size_t i = 0; i < l.size(); ++i) ASSERT_EQ(l[i], std::clamp(input[i], -1.8f, 1.8f));

    s.set("mix", 1.0f).set("space", 3.0f);
    m.update(s.values, *s.descriptor);
    m.reset();
    std::vector<float> a = {0.5f}, b = {0.5f};
    m.process_stereo(a, b);
    // At full mix the dry signal is lowered to 0.55, not removed, so the first sample is 0.275.
    EXPECT_FLOAT_EQ(a[0], 0.55f * 0.5f);  // the wet path has not answered yet
    std::vector<float> loud_l(44100, 0.4f), loud_r(44100, -0.2f);
    m.process_stereo(loud_l, loud_r);
    // Shows that the shimmer shifter really ran. Otherwise the silence after reset would say
    // nothing about its buffer being cleared.
    EXPECT_GT(m.shimmer_shifter().phase(), 0.0f);
    m.reset();
    std::vector<float> quiet_l(44100, 0.0f), quiet_r(44100, 0.0f);
    m.process_stereo(quiet_l, quiet_r);
    for (std::size_t i = 0; i < quiet_l.size(); ++i) ASSERT_EQ(quiet_l[i] + std::abs(quiet_r[i]), 0.0f);
}

TEST(StudioReverb, LayoutAtCommonRates) {
    struct Case {
        float rate;
        std::size_t first_diffuser, excursion;
    };
    // Lengths scale with the rate and are rounded: 147 * 44100 / 48000 = 135.06 gives 135, and at
    // 8000 Hz 24.5 gives 25. A rate of 5000 gets the 8000 Hz layout.
    for (const Case& c : {Case{48000, 147, 4}, Case{44100, 135, 4}, Case{8000, 25, 1}, Case{5000, 25, 1}}) {
        ReverbModule m(c.rate);
        EXPECT_EQ(m.tank().layout().input_diffusers[0], c.first_diffuser) << c.rate;
        EXPECT_EQ(m.tank().layout().excursion, c.excursion) << c.rate;
    }
}

TEST(StudioReverb, LongBlocksGiveTheSampleBySampleBits) {
    // A mix glide that settles, a freeze and shimmer in turn: blocks of 256 must match blocks of
    // one sample bit for bit.
    ReverbModule by_sample(48000.0f), by_block(48000.0f);
    Settings s(ModuleKind::Reverb);
    // Both modules must get every change at the same sample, or their glides would start apart and
    // the comparison would fail.
    const auto configure = [&](Settings& settings) {
        by_sample.update(settings.values, *settings.descriptor);
        by_block.update(settings.values, *settings.descriptor);
    };
    configure(s);
    by_sample.reset();
    by_block.reset();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-0.8f, 0.8f);
    const std::size_t n = 48000;
    // There is no reset between phases, so a later phase starts with the tail, the filter state
    // and the settings left by the one before.
    for (int phase = 0; phase < 4; ++phase) {
        if (phase == 1) s.set("mix", 0.7f);
        if (phase == 2) s.set("freeze", 1.0f);
        if (phase == 3) s.set("freeze", 0.0f).set("space", 3.0f);
        configure(s);
        std::vector<float> l(n), r(n);
        for (std::size_t i = 0; i < n; ++i) {
            // A short burst followed by silence makes each phase cover both the driven tank and
            // its tail.
            l[i] = i < 6000 ? noise(rng) : 0.0f;
            r[i] = i < 6000 ? noise(rng) : 0.0f;
        }
        std::vector<float> l1 = l, r1 = r;
        for (std::size_t i = 0; i < n; ++i) {
            by_sample.process_stereo(std::span(l1).subspan(i, 1), std::span(r1).subspan(i, 1));
        }
        for (std::size_t i = 0; i < n; i += 256) {
            // 48000 is 187 blocks of 256 and a rest of 128, so the last block is a short one.
            const std::size_t m = std::min<std::size_t>(256, n - i);
            by_block.process_stereo(std::span(l).subspan(i, m), std::span(r).subspan(i, m));
        }
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(l[i]), std::bit_cast<std::uint32_t>(l1[i])) << phase << " " << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(r[i]), std::bit_cast<std::uint32_t>(r1[i])) << phase << " " << i;
        }
        // The mix glide must also have arrived at the same value, since a difference there would
        // reach the next phase.
        EXPECT_EQ(by_block.mix(), by_sample.mix());
    }
}

}  // namespace
}  // namespace kestova::backend
