#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fx_core/modulation.hpp"
#include "testkit/alloc_counter.hpp"

using fx_core::ModulationConfig;
using fx_core::ModulationEngine;

namespace modulation_test {

TEST(ModulationEngine, SizesItsHistoryFromTheRate) {
    EXPECT_EQ(ModulationEngine(48000.0f).history_length(), 2888u);
    EXPECT_EQ(ModulationEngine(44100.0f).history_length(), 2654u);
    EXPECT_EQ(ModulationEngine(NAN).sample_rate(), 1000.0f);
    EXPECT_EQ(ModulationEngine(200.0f).history_length(), 68u);
}

TEST(ModulationEngine, ConfigurationIsClampedAndDefaulted) {
    ModulationConfig wild;
    wild.voices = 0;
    wild.rate = 100.0f;
    wild.depth = 0.0f;
    wild.spread = NAN;
    wild.mix = -1.0f;
    wild.base_delay_ms = INFINITY;
    wild.depth_range_ms = 0.0f;
    const ModulationConfig c = wild.clamped();
    EXPECT_EQ(c.voices, 1u);
    EXPECT_EQ(c.rate, 16.0f);
    EXPECT_EQ(c.depth, 0.01f);
    EXPECT_EQ(c.spread, 0.7f);
    EXPECT_EQ(c.mix, 0.01f);
    EXPECT_EQ(c.base_delay_ms, 14.0f);
    EXPECT_EQ(c.depth_range_ms, 1.0f);
    wild.voices = 9;
    EXPECT_EQ(wild.clamped().voices, 4u);
}

TEST(ModulationEngine, ImpulseReturnsAtTheBaseDelayAndMixFloorLeavesAWetShare) {
    ModulationConfig c;
    c.voices = 1;
    c.rate = 0.01f;
    c.depth = 0.01f;
    c.depth_range_ms = 1.0f;
    c.mix = 1.0f;
    c.base_delay_ms = 10.0f;
    ModulationEngine engine(48000.0f, c);
    std::vector<float> buffer(1000, 0.0f);
    buffer[0] = 1.0f;
    engine.process(buffer);
    std::size_t peak = 0;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        if (buffer[i] > buffer[peak]) peak = i;
    }
    EXPECT_EQ(peak, 480u);  // 10 ms
    EXPECT_NEAR(buffer[0], 0.0f, 1e-6f);

    // mix 0 is held at 0.01: the dry share is 0.99
    c.mix = 0.0f;
    ModulationEngine dry(48000.0f, c);
    std::vector<float> one(1, 1.0f);
    dry.process(one);
    EXPECT_NEAR(one[0], 0.99f, 1e-6f);
}

// A sine that is 1 everywhere and records the phases it was asked for.
std::vector<float> g_phases;
void sine_of_one(const float* x, float* out, std::size_t n) {
    g_phases.insert(g_phases.end(), x, x + n);
    for (std::size_t i = 0; i < n; ++i) out[i] = 1.0f;
}

TEST(ModulationEngine, TakesItsSinesFromTheGivenFunction) {
    ModulationConfig c;
    c.voices = 3;
    c.rate = 5.0f;
    c.depth = 1.0f;
    c.depth_range_ms = 10.0f;
    c.mix = 1.0f;
    c.base_delay_ms = 10.0f;
    ModulationEngine engine(48000.0f, c);
    engine.set_sine(&sine_of_one);
    g_phases.clear();
    // Longer than a pass, and an impulse that each voice's swing, held at its top, moves by 10 ms:
    // the first voice answers at 20 ms (a third of the wet sum) instead of at 10.
    std::vector<float> buffer(1300, 0.0f);
    buffer[0] = 1.0f;
    engine.process(buffer);
    ASSERT_EQ(g_phases.size(), 3 * buffer.size());
    for (const float p : g_phases) {
        ASSERT_GE(p, 0.0f);
        ASSERT_LT(p, 4.0f * 3.14159265f);
    }
    // The voices' phases of a sample step by the spread; the next sample's are one increment on.
    EXPECT_FLOAT_EQ(g_phases[1] - g_phases[0], c.spread * 6.2831853f / 3.0f);
    EXPECT_FLOAT_EQ(g_phases[3] - g_phases[0], 6.2831853f * 5.0f / 48000.0f);
    EXPECT_NEAR(buffer[960], 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(buffer[480], 0.0f, 1e-6f);
    // Kept by reset.
    engine.reset();
    g_phases.clear();
    engine.process(buffer);
    EXPECT_EQ(g_phases.size(), 3 * buffer.size());
}

TEST(ModulationEngine, ConfigureGlidesDepthAndMixAndResetSnaps) {
    ModulationEngine engine(48000.0f);
    ModulationConfig c;
    c.mix = 1.0f;
    c.depth = 1.0f;
    engine.configure(c);
    EXPECT_EQ(engine.mix(), 0.35f);
    EXPECT_EQ(engine.target_mix(), 1.0f);
    std::vector<float> block(720, 0.1f);  // 15 ms
    std::vector<float> silence(4000, 0.0f);
    testkit::ThreadAllocCounter counter;
    engine.process(block);
    EXPECT_NEAR(engine.mix(), 0.35f + 0.65f * (1.0f - std::exp(-1.0f)), 0.01f);
    engine.reset();
    EXPECT_EQ(engine.mix(), 1.0f);
    EXPECT_EQ(engine.depth(), 1.0f);
    EXPECT_EQ(engine.phase(), 0.0f);
    engine.process(silence);
    for (float x : silence) ASSERT_EQ(x, 0.0f);
    EXPECT_TRUE(counter.stats().clean());
}

// A new spread moves the voices' phase offsets over tens of milliseconds, starting from rest: no
// sample's offset steps away from the one before by more than a sliver of the change.
TEST(ModulationEngine, ConfigureGlidesSpreadFromRestAndResetSnaps) {
    ModulationConfig c;
    c.spread = 0.9f;
    ModulationEngine engine(48000.0f, c);
    engine.set_sine(&sine_of_one);
    std::vector<float> block(4800, 0.1f);  // 100 ms
    engine.process(block);
    c.spread = 0.3f;
    engine.configure(c);
    EXPECT_EQ(engine.spread(), 0.9f);
    EXPECT_EQ(engine.target_spread(), 0.3f);
    g_phases.clear();
    engine.process(block);
    const float cycle_third = 6.2831853f / 3.0f;
    std::vector<float> spreads;
    for (std::size_t j = 0; j < block.size(); ++j)
        spreads.push_back((g_phases[3 * j + 1] - g_phases[3 * j]) / cycle_third);
    EXPECT_NEAR(spreads.front(), 0.9f, 1e-4f);
    float largest_step = 0.0f, largest_change_of_step = 0.0f;
    for (std::size_t j = 2; j < spreads.size(); ++j) {
        largest_step = std::max(largest_step, std::fabs(spreads[j] - spreads[j - 1]));
        largest_change_of_step = std::max(largest_change_of_step,
                                          std::fabs((spreads[j] - spreads[j - 1]) - (spreads[j - 1] - spreads[j - 2])));
    }
    EXPECT_LT(largest_step, 0.6f / 800.0f);               // at least ~17 ms for the whole way
    EXPECT_LT(largest_change_of_step, 0.6f / 100000.0f);  // its pace rises, never jumps
    EXPECT_GT(engine.spread(), 0.3f);
    EXPECT_LT(engine.spread(), 0.33f);
    engine.configure(c);
    engine.reset();
    EXPECT_EQ(engine.spread(), 0.3f);
}

}  // namespace modulation_test
