/*
 * Checks the built-in riffs and two parts they are rendered with, the fractional delay read and
 * the single voice. render_riff is treated as a pure function of riff and sample rate: the length
 * follows from the tempo, the level is normalised and repeated calls give the same bytes. The
 * helper tests use small buffers whose contents can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "backend/render/riff.hpp"

namespace kestova::backend::riff {
namespace {

TEST(DemoRiffs, LengthsAndLabels) {
    struct Case {
        DemoRiff riff;
        const char* label;
        float tempo;
        std::size_t frames;
    };
    // The lengths are eight beats rounded to the nearest frame: 8 * 60 / 116 * 48000 = 198620.69
    // gives 198621.
    const Case cases[] = {{DemoRiff::CleanArp, "Clean Arp", 88, 261818},
                          {DemoRiff::RockRiff, "Rock Riff", 116, 198621},
                          {DemoRiff::MetalChug, "Metal Chug", 146, 157808},
                          {DemoRiff::LeadSolo, "Lead Solo", 108, 213333}};
    for (const auto& c : cases) {
        EXPECT_EQ(label(c.riff), c.label);
        EXPECT_EQ(tempo_bpm(c.riff), c.tempo);
        EXPECT_EQ(riff_length(c.riff, 48000), c.frames);
        EXPECT_EQ(render_riff(c.riff, 48000).size(), c.frames) << c.label;
    }
    EXPECT_EQ(events(DemoRiff::CleanArp).size(), 21u);
    EXPECT_EQ(events(DemoRiff::RockRiff).size(), 11u);
    EXPECT_EQ(events(DemoRiff::MetalChug).size(), 20u);
    EXPECT_EQ(events(DemoRiff::LeadSolo).size(), 7u);
    EXPECT_EQ(from_index(3), DemoRiff::LeadSolo);
    // An index past the last riff gives an empty optional, so callers must check it before
    // dereferencing.
    EXPECT_FALSE(from_index(4).has_value());
}

TEST(DemoRiffs, DeterministicNormalisedAndFinite) {
    for (std::uint8_t i = 0; i < 4; ++i) {
        const DemoRiff riff = *from_index(i);
        const auto a = render_riff(riff, 48000);
        const auto b = render_riff(riff, 48000);
        ASSERT_EQ(a.size(), b.size());
        // Comparing bytes demands full determinism, which a tolerance would not: the noise may not
        // depend on earlier calls.
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << int(i);
        double sum = 0.0;
        float peak = 0.0f;
        for (float s : a) {
            ASSERT_TRUE(std::isfinite(s));
            sum += s;
            peak = std::max(peak, std::fabs(s));
        }
        // A mean near zero shows that no constant offset is left, and the peak shows that the
        // level is set to 0.28 for each riff.
        EXPECT_NEAR(sum / static_cast<double>(a.size()), 0.0, 1e-6) << int(i);
        EXPECT_NEAR(peak, 0.28f, 1e-6f) << int(i);
        // Both ends fade to silence.
        EXPECT_LT(std::fabs(a.front()), 1e-3f);
        EXPECT_LT(std::fabs(a.back()), 1e-3f);
    }
}

TEST(DemoRiffs, RiffsSharingASeedDiffer) {
    const auto rock = render_riff(DemoRiff::RockRiff, 48000);
    const auto metal = render_riff(DemoRiff::MetalChug, 48000);
    const std::size_t n = std::min(rock.size(), metal.size());
    std::size_t equal = 0;
    // Counts exact matches at the same position over the shorter riff. With 157808 frames, fewer
    // than 15780 may agree.
    for (std::size_t i = 0; i < n; ++i) equal += rock[i] == metal[i];
    EXPECT_LT(equal, n / 10);
}

TEST(DemoRiffs, RatesBelow8000RenderAt8000) {
    const auto floor = render_riff(DemoRiff::CleanArp, 8000);
    EXPECT_EQ(floor.size(), 43636u);
    float peak = 0.0f;
    for (float s : floor) {
        ASSERT_TRUE(std::isfinite(s));
        peak = std::max(peak, std::fabs(s));
    }
    EXPECT_NEAR(peak, 0.28f, 1e-6f);
    // The whole vectors are compared, so rates 0 and 4000 give the 8000 Hz audio itself and not
    // merely its length.
    EXPECT_EQ(render_riff(DemoRiff::CleanArp, 0), floor);
    EXPECT_EQ(render_riff(DemoRiff::CleanArp, 4000), floor);
    EXPECT_EQ(render_riff(DemoRiff::LeadSolo, 8000).size(), 35556u);
}

TEST(DemoRiffs, EveryRiffStaysFiniteAtLowAndHighRates) {
    // The body filter's fixed 7600 Hz low-pass lies above Nyquist below 15200 Hz.
    for (std::uint32_t rate : {8000u, 11025u, 16000u, 22050u, 192000u}) {
        for (std::uint8_t i = 0; i < 4; ++i) {
            const auto v = render_riff(*from_index(i), rate);
            float peak = 0.0f;
            for (float s : v) {
                ASSERT_TRUE(std::isfinite(s)) << rate << " " << int(i);
                peak = std::max(peak, std::fabs(s));
            }
            EXPECT_NEAR(peak, 0.28f, 1e-6f) << rate << " " << int(i);
        }
    }
    EXPECT_EQ(render_riff(DemoRiff::MetalChug, 192000).size(), 631233u);
}

TEST(LagrangeRead, WholeDelaysReadTheRingAndLinesAreExact) {
    std::vector<float> ring(16);
    for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<float>(i);
    // Write position 10: delay 3 reads slot 7, delay 12 wraps to slot 14.
    EXPECT_FLOAT_EQ(lagrange_read(ring, 15, 10, 3.0f), 7.0f);
    EXPECT_FLOAT_EQ(lagrange_read(ring, 15, 26, 3.0f), 7.0f);
    // A linear ramp is reproduced exactly between samples.
    EXPECT_FLOAT_EQ(lagrange_read(ring, 15, 10, 3.25f), 6.75f);
    // A cubic through the four points is reproduced exactly.
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const float x = static_cast<float>(i);
        ring[i] = 0.01f * x * x * x - 0.2f * x * x + x;
    }
    // A delay of 4.6 from position 10 reads at 5.4, between slots 5 and 6, so the four points are
    // slots 4 to 7. They stay clear of the wrap, where the stored curve jumps.
    const float x = 10.0f - 4.6f;
    EXPECT_NEAR(lagrange_read(ring, 15, 10, 4.6f), 0.01f * x * x * x - 0.2f * x * x + x, 1e-4f);
}

TEST(RenderVoice, WritesOnlyInsideTheBuffer) {
    static constexpr float note[] = {110.0f};
    const RiffEvent ev{note, 0, 1, 0.8f};
    std::vector<float> out(1000, 0.0f);
    // The voice starts at frame 500 of a 600-frame span and would last far longer than the 100
    // frames left. The vector behind the span is larger, so a write past the end lands in memory
    // that the test can check.
    render_voice(std::span<float>(out.data(), 600), 500, 48000, 110.0f, ev, 0.5f, 0, 0, 48000.0f, 1234);
    for (std::size_t i = 0; i < 500; ++i) ASSERT_EQ(out[i], 0.0f);
    for (std::size_t i = 600; i < 1000; ++i) ASSERT_EQ(out[i], 0.0f);
    float energy = 0;
    for (std::size_t i = 500; i < 600; ++i) energy += out[i] * out[i];
    // Without this check, a voice that wrote nothing would pass as well.
    EXPECT_GT(energy, 0.0f);
}

}  // namespace
}  // namespace kestova::backend::riff
