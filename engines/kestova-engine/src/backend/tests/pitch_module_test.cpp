/*
 * Checks the pitch module from its control mapping to what is heard. update turns semitones,
 * detune and mode into one shift for the shifter and a target for the mix; process_mono then
 * blends the shifted and dry signals in place. The tests read the mapping directly, check the
 * limits with a few samples and measure the pitch of a shifted sine with the tuner.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "backend/modules/pitch_module.hpp"
#include "fx_test_support.hpp"
#include "pitch_core/tuner.hpp"

namespace kestova::backend {
namespace {

using domain::ModuleKind;
using fxtest::Settings;
using modules::PitchModule;

TEST(DropPitch, DefaultsShiftDownAWholeTone) {
    PitchModule m(48000.0f);
    const Settings s(ModuleKind::Pitch);
    m.update(s.values, *s.descriptor);
    m.reset();
    EXPECT_FLOAT_EQ(m.shifter().shift(), -2.0f);
    // A shift of -2 semitones reads at 2^(-2/12) = 0.8909 of the input speed, so the tap falls
    // behind by 0.1091 samples per sample. Spread over 2880 samples, that is about 3.79e-5 of a
    // sweep per sample.
    EXPECT_NEAR(m.shifter().tap_rate(), (1.0 - std::exp2(-2.0 / 12.0)) / 2880.0, 1e-9);
    EXPECT_EQ(m.target_mix(), 1.0f);
    EXPECT_EQ(m.mix(), 1.0f);
}

TEST(DropPitch, ShiftPerModeAndControl) {
    struct Case {
        float semitones, detune, mode;
        float shift;
    };
    // Semitones stop at 12 and detune counts in hundredths: -7 + 0.30 = -6.7. Mode 1 ignores
    // semitones and starts from -12, with detune held to half a semitone either way, so -80 gives
    // -12.5. Mode 1.4 rounds to 1, and NaN semitones on a new module give no shift.
    const Case cases[] = {
        {5.0f, 0.0f, 0.0f, 5.0f},   {-7.0f, 30.0f, 0.0f, -6.7f}, {20.0f, 0.0f, 0.0f, 12.0f},
        {5.0f, 0.0f, 1.0f, -12.0f}, {5.0f, 50.0f, 1.0f, -11.5f}, {-3.0f, -80.0f, 1.0f, -12.5f},
        {7.0f, 0.0f, 2.0f, 7.0f},   {NAN, 0.0f, 0.0f, 0.0f},     {4.0f, 0.0f, 1.4f, -12.0f},
    };
    for (const Case& c : cases) {
        PitchModule m(48000.0f);
        Settings s(ModuleKind::Pitch);
        s.set("semitones", c.semitones).set("detune", c.detune).set("mode", c.mode);
        m.update(s.values, *s.descriptor);
        EXPECT_NEAR(m.shifter().shift(), c.shift, 1e-5) << c.semitones << " " << c.detune << " " << c.mode;
    }
}

TEST(DropPitch, HarmonyBlendsAndDryShareIsNotClippedInTheShifter) {
    PitchModule harmony(48000.0f);
    Settings s(ModuleKind::Pitch);
    s.set("mode", 2.0f).set("mix", 1.0f);
    harmony.update(s.values, *s.descriptor);
    EXPECT_FLOAT_EQ(harmony.target_mix(), 0.55f);

    // shift 0: the shifted path is the input clamped to +-1, the dry path is not
    PitchModule m(48000.0f);
    Settings flat(ModuleKind::Pitch);
    flat.set("semitones", 0.0f).set("mix", 0.5f);
    m.update(flat.values, *flat.descriptor);
    m.reset();
    std::vector<float> block = {1.6f, -3.0f, 0.4f};
    m.process_mono(block);
    EXPECT_FLOAT_EQ(block[0], 0.5f * 1.0f + 0.5f * 1.6f);
    // The blend is 0.5 * -1 + 0.5 * -3 = -2, which the output limit of 1.8 then cuts. The first
    // sample, 0.5 + 0.8 = 1.3, stays below that limit.
    EXPECT_FLOAT_EQ(block[1], -1.8f);
    EXPECT_FLOAT_EQ(block[2], 0.4f);

    flat.set("mix", 1.0f);
    m.update(flat.values, *flat.descriptor);
    m.reset();
    block = {1.6f, -1.2f};
    m.process_mono(block);
    EXPECT_EQ(block, (std::vector<float>{1.0f, -1.0f}));
}

TEST(DropPitch, TunerReadsTheShiftedSine) {
    struct Case {
        float semitones;
        double expected_hz;
        const char* label;
    };
    for (const Case& c : {Case{-2.0f, 392.0, "G4"}, Case{-12.0f, 220.0, "A3"}, Case{3.0f, 523.25, "C5"}}) {
        PitchModule m(48000.0f);
        Settings s(ModuleKind::Pitch);
        s.set("semitones", c.semitones);
        m.update(s.values, *s.descriptor);
        m.reset();
        auto block = fxtest::sine(440.0, 0.3, 48000.0, 48000);
        m.process_mono(block);
        // Only the last 8192 samples are measured, long after the shifter has filled from silence.
        const std::span<const float> tail = std::span<const float>(block).last(8192);
        const auto reading = pitch_core::tuner::detect_note(tail, 48000);
        ASSERT_TRUE(reading) << c.semitones;
        EXPECT_EQ(reading->note_label(), c.label);
        // the window sweep makes a line spectrum spaced by the sweep rate around the target
        const double spacing = static_cast<double>(m.shifter().tap_rate()) * 48000.0;
        // An octave down sweeps at 0.5 / 2880 * 48000 = 8.33 Hz, so the reading may be off by up
        // to 8.83 Hz there.
        EXPECT_NEAR(reading->frequency, c.expected_hz, spacing + 0.5) << c.semitones;
    }
}

TEST(DropPitch, ResetSilencesTheShifter) {
    PitchModule m(44100.0f);
    const Settings s(ModuleKind::Pitch);
    m.update(s.values, *s.descriptor);
    auto block = fxtest::sine(200.0, 0.5, 44100.0, 4096);
    m.process_mono(block);
    m.reset();
    std::vector<float> silence(12000, 0.0f);
    m.process_mono(silence);
    // 12000 samples are about 272 ms, and exact zeros are required: any tone left in the buffer
    // would be read out.
    for (float x : silence) ASSERT_EQ(x, 0.0f);
}

}  // namespace
}  // namespace kestova::backend
