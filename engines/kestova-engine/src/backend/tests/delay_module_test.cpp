/*
 * Exercises the stereo delay through its controls and checks delay length, echo placement, level
 * bounds and silence after a reset. A test builds the module for a sample rate, passes control
 * values with update, then hands over left and right buffers that are overwritten with the output.
 * The length has two sides: target_length follows the controls and tempo at once, while
 * current_length glides towards it as frames are processed. That is why the echo-position test
 * runs a second of silence first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "backend/modules/delay.hpp"
#include "fx_test_support.hpp"

namespace kestova::backend {
namespace {

using domain::ModuleKind;
using fxtest::Settings;
using modules::DelayModule;

TEST(StereoDelay, TargetLengths) {
    struct Case {
        float rate;
        float time, bpm, sync, mode;
        float samples;
    };
    // Synced rows last one beat: 60 / 120 s at 48000 Hz is 24000 samples. Tempos outside 40 to 260
    // BPM act as the nearest end, so 10 BPM gives the 72000 of 40 BPM. Unsynced, mode 3 stops at
    // 220 ms (10560 samples) and a time of 3000 ms is held at 1800 ms.
    const Case cases[] = {
        {48000, 360, 120, 1, 1, 24000.0f},  {48000, 360, 40, 1, 1, 72000.0f},   {48000, 360, 260, 1, 1, 11076.9f},
        {48000, 1000, 40, 1, 3, 72000.0f},  // no Slapback cap with sync
        {48000, 1000, 120, 0, 3, 10560.0f}, {48000, 1000, 120, 0, 0, 48000.0f}, {8000, 1800, 120, 0, 0, 14400.0f},
        {8000, 20, 120, 0, 0, 160.0f},      {48000, 360, 10, 1, 0, 72000.0f},   {48000, 360, 1000, 1, 0, 11076.9f},
        {8000, 3000, 120, 0, 0, 14400.0f},
    };
    for (const Case& c : cases) {
        DelayModule m(c.rate);
        Settings s(ModuleKind::Delay);
        s.set("time", c.time).set("sync", c.sync).set("mode", c.mode);
        m.update(s.values, *s.descriptor);
        // The tempo arrives after update, so a tempo change alone has to move the target of a
        // synced delay.
        m.set_tempo(c.bpm);
        EXPECT_NEAR(m.target_length(), c.samples, 0.1f) << c.rate << " " << c.time << " " << c.bpm;
    }
    EXPECT_EQ(DelayModule(8000.0f).line_length(), 16000u);

    // a NaN tempo from a host must not turn the read position into NaN
    DelayModule nan_tempo(48000.0f);
    Settings synced(ModuleKind::Delay);
    synced.set("sync", 1.0f);
    nan_tempo.update(synced.values, *synced.descriptor);
    nan_tempo.set_tempo(NAN);
    // 72000 samples is one beat at 40 BPM, so NaN lands on the slow end of the tempo range.
    EXPECT_FLOAT_EQ(nan_tempo.target_length(), 72000.0f);
    std::vector<float> l(4096, 0.5f), r(4096, 0.5f);
    nan_tempo.process_stereo(l, r);
    for (float x : l) ASSERT_TRUE(std::isfinite(x));
    EXPECT_EQ(DelayModule(48000.0f).line_length(), 96000u);
    // The line holds two seconds, but a rate of 1000 Hz gets the same 16000 samples as 8000 Hz.
    EXPECT_EQ(DelayModule(1000.0f).line_length(), 16000u);
}

TEST(StereoDelay, LengthGlidesWithA45msTimeConstantAndSurvivesReset) {
    DelayModule m(48000.0f);
    Settings s(ModuleKind::Delay);
    s.set("time", 100.0f);
    m.update(s.values, *s.descriptor);
    EXPECT_FLOAT_EQ(m.current_length(), 0.36f * 48000.0f);  // built at 360 ms, glides from there
    std::vector<float> l(48000, 0.0f), r(48000, 0.0f);
    m.process_stereo(l, r);
    EXPECT_NEAR(m.current_length(), 4800.0f, 1.0f);  // single-precision glide settles within a sample

    s.set("time", 1000.0f);
    m.update(s.values, *s.descriptor);
    // A single frame covers about 1/2160 of the 43200-sample gap, or 20 samples, which the
    // tolerance of 25 allows; a jump to the new length would fail here.
    std::vector<float> a(1, 0.0f), b(1, 0.0f);
    m.process_stereo(a, b);
    EXPECT_NEAR(m.current_length(), 4800.0f, 25.0f);  // still near 100 ms
    std::vector<float> c(2159, 0.0f), d(2159, 0.0f);  // 45 ms in all
    m.process_stereo(c, d);
    // One time constant is 0.045 * 48000 = 2160 frames, the 1 and 2159 processed above, after
    // which 1 - 1/e, about 63%, of the distance is covered.
    EXPECT_NEAR((m.current_length() - 4800.0f) / (48000.0f - 4800.0f), 1.0f - std::exp(-1.0f), 0.01f);

    const float length = m.current_length();
    m.reset();
    EXPECT_EQ(m.current_length(), length);
}

TEST(StereoDelay, PingPongBouncesTheLeftInput) {
    DelayModule m(48000.0f);
    Settings s(ModuleKind::Delay);
    s.set("mode", 2.0f).set("time", 100.0f).set("feedback", 0.5f).set("mix", 1.0f).set("tone", 10000.0f);
    m.update(s.values, *s.descriptor);
    m.reset();
    std::vector<float> warm_l(48000, 0.0f), warm_r(48000, 0.0f);
    m.process_stereo(warm_l, warm_r);  // let the length settle at 100 ms
    std::vector<float> l(20000, 0.0f), r(20000, 0.0f);
    l[0] = 1.0f;
    m.process_stereo(l, r);
    // the tone filter smears each echo, but keeps its area
    auto area_near = [](const std::vector<float>& x, std::size_t at) {
        double a = 0.0;
        // The window opens 20 samples early and runs 200 past the expected echo, so the filtered
        // tail is summed while echoes 2400 samples away stay outside.
        for (std::size_t i = at - 20; i < at + 200; ++i) a += x[i];
        return a;
    };
    const double first = area_near(l, 4800);
    EXPECT_NEAR(first, 1.0, 0.02);  // left after the delay
    EXPECT_NEAR(area_near(r, 4800), 0.0, 1e-3);
    EXPECT_NEAR(area_near(r, 7200), 0.5, 0.02);  // right half a delay later, times the feedback
    EXPECT_NEAR(area_near(l, 7200), 0.0, 1e-3);
    EXPECT_NEAR(area_near(l, 12000), 0.25, 0.02);  // left again a full delay after that

    // right-only input passes dry and never enters the lines
    DelayModule dry(48000.0f);
    dry.update(s.values, *s.descriptor);
    dry.reset();
    std::vector<float> zl(20000, 0.0f), zr(20000, 0.0f);
    zr[0] = 1.0f;
    dry.process_stereo(zl, zr);
    // At full mix the dry signal is lowered by 0.35, not removed, so the right impulse comes out
    // at 0.65.
    EXPECT_FLOAT_EQ(zr[0], 1.0f - 0.35f);
    for (std::size_t i = 1; i < zr.size(); ++i) ASSERT_EQ(zr[i], 0.0f);
    for (float x : zl) ASSERT_EQ(x, 0.0f);
}

TEST(StereoDelay, TapeAtFullFeedbackStaysBounded) {
    DelayModule m(48000.0f);
    Settings s(ModuleKind::Delay);
    // At 20 ms a 300 Hz tone fits six whole cycles, so the repeats add up in phase. A plain linear
    // loop with feedback 0.92 would grow towards 1 / (1 - 0.92) = 12.5 times the input, far over
    // the 1.8 allowed below.
    s.set("mode", 1.0f).set("feedback", 0.92f).set("mix", 1.0f).set("time", 20.0f);
    m.update(s.values, *s.descriptor);
    m.reset();
    auto l = fxtest::sine(300.0, 1.0, 48000.0, 48000 * 5);
    auto r = l;
    m.process_stereo(l, r);
    for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_LE(std::abs(l[i]), 1.8f);
        ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
    }
}

TEST(StereoDelay, MixDryGainsAndResetSilence) {
    DelayModule m(48000.0f);
    Settings s(ModuleKind::Delay);
    s.set("mix", 0.0f);
    m.update(s.values, *s.descriptor);
    m.reset();
    auto l = fxtest::sine(440.0, 0.9, 48000.0, 48000);
    auto r = l;
    const auto input = l;
    m.process_stereo(l, r);
    EXPECT_EQ(l, input);

    s.set("mix", 1.0f);
    m.update(s.values, *s.descriptor);
    m.reset();
    std::vector<float> a = {0.8f}, b = {0.8f};
    m.process_stereo(a, b);
    EXPECT_FLOAT_EQ(a[0], 0.65f * 0.8f);

    std::vector<float> tail_l(48000, 0.3f), tail_r(48000, 0.3f);
    m.process_stereo(tail_l, tail_r);
    m.reset();
    // 100000 frames is more than the 96000-sample line, long enough for anything the reset left
    // behind to be heard.
    std::vector<float> quiet_l(100000, 0.0f), quiet_r(100000, 0.0f);
    m.process_stereo(quiet_l, quiet_r);
    for (std::size_t i = 0; i < quiet_l.size(); ++i) ASSERT_EQ(quiet_l[i] + quiet_r[i], 0.0f);
}

}  // namespace
}  // namespace kestova::backend
