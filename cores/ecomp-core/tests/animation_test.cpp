// Eased transitions and the phase clock, step by step and in headless frames with a fixed clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ecomp/animation.hpp"
#include "ecomp/state.hpp"
#include "gui_core/headless.hpp"

using namespace ecomp;
using gui_core::HeadlessContext;
using gui_core::Id;

namespace {

// Feeds eased transitions and the looping phase chosen times and compares what they return. One
// fixture calls the step function with an explicit time; the other two set the headless clock, run
// a frame, and read both the value and the repaint delay that the frame asked for, where infinity
// means no further frame. State is kept in the headless context under a fixed id, so the calls
// within a test form a history: an opening call sets the value from which later ones move, and
// changing their order changes the result.
constexpr double kNoRepaint = std::numeric_limits<float>::infinity();

float ease_out_cubic(float x) { return 1.0f - (1.0f - x) * (1.0f - x) * (1.0f - x); }

TEST(Easing, CurvesAndUnknownValues) {
    EXPECT_FLOAT_EQ(ease(Easing::Linear, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(ease(Easing::EaseOutCubic, 0.5f), 0.875f);
    // Smoothstep at 0.25 is 0.25² × (3 - 2 × 0.25) = 0.0625 × 2.5 = 0.15625; the out-of-range
    // value 7 below falls back to the same curve.
    EXPECT_FLOAT_EQ(ease(Easing::Smoothstep, 0.25f), 0.15625f);
    EXPECT_FLOAT_EQ(ease(static_cast<Easing>(7), 0.25f), 0.15625f);
    for (Easing e : {Easing::Linear, Easing::EaseOutCubic, Easing::Smoothstep}) {
        EXPECT_EQ(ease(e, 0.0f), 0.0f);
        EXPECT_EQ(ease(e, 1.0f), 1.0f);
    }
}

class TransitionStep : public ::testing::Test {
protected:
    TransitionValue step(float target, double now, float duration = 1.0f, Easing e = Easing::Linear, bool scale = false,
                         bool jump = false) {
        return transition::advance(h.ctx(), key, target, now, duration, e, scale, jump);
    }
    HeadlessContext h;
    Id key = Id::make("t");
};

TEST_F(TransitionStep, FirstUseShowsTheTargetSettled) {
    const auto r = step(0.7f, 5.0);
    EXPECT_EQ(r.value, 0.7f);
    EXPECT_FALSE(r.animating);
}

TEST_F(TransitionStep, LegRunsAndSettlesExactlyOnTarget) {
    step(0.0f, 0.0);
    // The leg starts at the call that brings the new target, not at the previous call ten seconds
    // earlier, so it still shows 0.
    auto r = step(1.0f, 10.0);
    EXPECT_EQ(r.value, 0.0f);
    EXPECT_TRUE(r.animating);
    r = step(1.0f, 10.25);
    EXPECT_FLOAT_EQ(r.value, 0.25f);
    EXPECT_TRUE(r.animating);
    r = step(1.0f, 11.0);
    EXPECT_EQ(r.value, 1.0f);
    EXPECT_FALSE(r.animating);
}

TEST_F(TransitionStep, ZeroDurationOrJumpGivesTheTargetAtOnce) {
    step(0.0f, 0.0);
    auto r = step(1.0f, 1.0, 0.0f);
    EXPECT_EQ(r.value, 1.0f);
    EXPECT_FALSE(r.animating);
    r = step(0.0f, 2.0, 1.0f, Easing::Linear, false, true);
    EXPECT_EQ(r.value, 0.0f);
    EXPECT_FALSE(r.animating);
}

TEST_F(TransitionStep, StartInTheFutureRestartsAtTheTarget) {
    step(0.0f, 0.0);
    step(1.0f, 100.0);               // a leg from 0 starting at 100 s
    // Elapsed would be 3 - 100 = -97 s; waiting for the clock to catch up would hold the value at
    // 0 for that long.
    const auto r = step(1.0f, 3.0);  // the clock was reset
    EXPECT_EQ(r.value, 1.0f);
    EXPECT_FALSE(r.animating);
}

TEST_F(TransitionStep, RetargetingContinuesFromTheValueShown) {
    step(0.0f, 0.0, 1.0f, Easing::EaseOutCubic);
    step(1.0f, 0.0, 1.0f, Easing::EaseOutCubic);
    const float shown = step(1.0f, 0.5, 1.0f, Easing::EaseOutCubic).value;
    EXPECT_FLOAT_EQ(shown, 0.875f);
    auto r = step(0.0f, 0.5, 1.0f, Easing::EaseOutCubic);
    EXPECT_FLOAT_EQ(r.value, shown);  // not the old starting value
    EXPECT_TRUE(r.animating);
    r = step(0.0f, 1.0, 1.0f, Easing::EaseOutCubic);
    EXPECT_FLOAT_EQ(r.value, shown * (1.0f - ease_out_cubic(0.5f)));
}

TEST_F(TransitionStep, ChangedParametersStartANewLegFromTheCurrentValue) {
    step(0.0f, 0.0);
    step(1.0f, 0.0);
    step(1.0f, 0.5);                 // 0.5 on the way
    auto r = step(1.0f, 0.5, 2.0f);  // same target, longer duration
    // Stretching the old leg to 2 s would give 0.25 here, a visible jump back.
    EXPECT_FLOAT_EQ(r.value, 0.5f);
    // One second into the 2 s leg covers half of what was left: 0.5 + 0.5 × 0.5.
    r = step(1.0f, 1.5, 2.0f);
    EXPECT_FLOAT_EQ(r.value, 0.75f);
}

TEST(Transition, SanitisesTargetTimeAndDuration) {
    HeadlessContext h;
    h.run_ctx([](gui_core::Context& c) {
        // NaN is unequal even to itself, so kept as a target it would look changed at each call;
        // it is taken as 0.
        auto r = animation::transition(c, 1, std::nanf(""), 1.0f, Easing::Linear, false, false);
        EXPECT_EQ(r.value, 0.0f);
        r = animation::transition(c, 1, 1.0f, -1.0f, Easing::Linear, false, false);  // negative: no animation
        EXPECT_EQ(r.value, 1.0f);
        EXPECT_FALSE(r.animating);
        // An infinite duration counts as none; elapsed over infinity would stay 0 and the leg
        // would not end.
        r = animation::transition(c, 1, 0.0f, std::numeric_limits<float>::infinity(), Easing::Linear, false, false);
        EXPECT_EQ(r.value, 0.0f);
        EXPECT_FALSE(r.animating);
    });
}

// A toggle driven through headless frames, as a switch or a segmented pill would drive it.
class ToggleFrames : public ::testing::Test {
protected:
    struct Frame {
        float value;
        double repaint_delay;
    };
    Frame frame(double t, bool on, bool reduced = false) {
        h.set_time(t);
        // -1 lies outside the toggle's range, so a callback that did not run can't pass for a
        // value.
        float v = -1.0f;
        const auto f = h.run_ctx([&](gui_core::Context& c) {
            v = animation::transition_toggle(reduced, c, 42, on, 0.16f, Easing::EaseOutCubic);
        });
        return {v, f.output.repaint_delay};
    }
    HeadlessContext h;
};

TEST_F(ToggleFrames, SwitchedOnRisesAndSettlesWithoutRepaint) {
    EXPECT_EQ(frame(0.0, false).value, 0.0f);  // shown off
    Frame f = frame(0.0, true);
    EXPECT_EQ(f.value, 0.0f);
    EXPECT_EQ(f.repaint_delay, 0.0);
    f = frame(0.04, true);
    EXPECT_FLOAT_EQ(f.value, ease_out_cubic(0.25f));
    EXPECT_GT(f.value, 0.5f);  // rises quickly
    // What is left is 0.00625³, a few float steps below 1, so the leg is still running although it
    // looks finished.
    f = frame(0.159, true);
    EXPECT_LT(f.value, 1.0f);
    EXPECT_EQ(f.repaint_delay, 0.0);
    f = frame(0.16, true);
    EXPECT_EQ(f.value, 1.0f);
    EXPECT_EQ(f.repaint_delay, kNoRepaint);
    f = frame(0.5, true);
    EXPECT_EQ(f.value, 1.0f);
    EXPECT_EQ(f.repaint_delay, kNoRepaint);
}

TEST_F(ToggleFrames, ReversedHalfwayTakesTimeInProportionToTheDistance) {
    frame(0.0, false);
    frame(0.0, true);
    const float reached = ease_out_cubic(0.5f);
    Frame f = frame(0.08, false);
    EXPECT_FLOAT_EQ(f.value, reached);
    EXPECT_EQ(f.repaint_delay, 0.0);
    const double back = 0.16 * reached;  // 0.14 s
    f = frame(0.08 + back * 0.5, false);
    EXPECT_FLOAT_EQ(f.value, reached * (1.0f - ease_out_cubic(0.5f)));
    f = frame(0.08 + back - 0.002, false);
    EXPECT_GT(f.value, 0.0f);
    EXPECT_EQ(f.repaint_delay, 0.0);
    // A microsecond past the end, so rounding in the sums can't leave the leg just short. A full
    // 0.16 s return would still be moving here.
    f = frame(0.08 + back + 1e-6, false);
    EXPECT_EQ(f.value, 0.0f);
    EXPECT_EQ(f.repaint_delay, kNoRepaint);
}

TEST_F(ToggleFrames, ReducedMotionJumps) {
    frame(0.0, false, true);
    Frame f = frame(0.01, true, true);
    EXPECT_EQ(f.value, 1.0f);
    EXPECT_EQ(f.repaint_delay, kNoRepaint);
    f = frame(0.02, false, true);
    EXPECT_EQ(f.value, 0.0f);
    EXPECT_EQ(f.repaint_delay, kNoRepaint);
}

TEST_F(ToggleFrames, ThemeFlagDecidesReducedMotion) {
    // The first argument may be a plain bool or an object with a reduced_motion member; this
    // struct has just that.
    struct Flags {
        bool reduced_motion;
    };
    // Shown off first, because a first use shows its target at once and would give 1 even with the
    // flag ignored.
    frame(0.0, false);
    h.set_time(0.01);
    float v = -1.0f;
    h.run_ctx([&](gui_core::Context& c) {
        v = animation::transition_toggle(Flags{true}, c, 42, true, 0.16f, Easing::EaseOutCubic);
    });
    EXPECT_EQ(v, 1.0f);
}

TEST_F(ToggleFrames, InstancesDoNotShareState) {
    h.set_time(0.0);
    h.run_ctx([](gui_core::Context& c) {
        animation::transition_toggle(false, c, 1, false, 0.16f, Easing::EaseOutCubic);
        animation::transition_toggle(false, c, 2, false, 0.16f, Easing::EaseOutCubic);
    });
    h.set_time(0.05);
    h.run_ctx([](gui_core::Context& c) {
        EXPECT_EQ(animation::transition_toggle(false, c, 1, true, 0.16f, Easing::EaseOutCubic), 0.0f);
        EXPECT_EQ(animation::transition_toggle(false, c, 2, false, 0.16f, Easing::EaseOutCubic), 0.0f);
    });
    h.set_time(0.13);
    h.run_ctx([](gui_core::Context& c) {
        EXPECT_GT(animation::transition_toggle(false, c, 1, true, 0.16f, Easing::EaseOutCubic), 0.5f);
        EXPECT_EQ(animation::transition_toggle(false, c, 2, false, 0.16f, Easing::EaseOutCubic), 0.0f);
    });
}

class CycleFrames : public ::testing::Test {
protected:
    struct Frame {
        float phase;
        double repaint_delay;
    };
    Frame frame(double t, float period, bool reduce = false, bool active = true) {
        h.set_time(t);
        float p = -1.0f;
        const auto f = h.run_ctx([&](gui_core::Context& c) { p = animation::cycle(c, 9, period, reduce, active); });
        return {p, f.output.repaint_delay};
    }
    HeadlessContext h;
};

TEST_F(CycleFrames, PhaseLoopsFromItsStartAndKeepsFramesComing) {
    Frame f = frame(10.0, 2.0f);
    EXPECT_EQ(f.phase, 0.0f);
    // The loop asks for its next frame after about 16 ms, where a running toggle asks for it at
    // once.
    EXPECT_NEAR(f.repaint_delay, 0.016, 1e-9);
    EXPECT_FLOAT_EQ(frame(10.5, 2.0f).phase, 0.25f);
    // 3 s over a 2 s period is 1.5 loops, and the whole loop is dropped.
    EXPECT_FLOAT_EQ(frame(13.0, 2.0f).phase, 0.5f);
    // So close to the end of a loop, rounding to float must not yield 1, as the range stops short
    // of it.
    f = frame(13.9999999, 2.0f);
    EXPECT_GE(f.phase, 0.0f);
    EXPECT_LT(f.phase, 1.0f);
}

TEST_F(CycleFrames, StoppedReducedOrBadPeriodDropsTheStart) {
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        frame(1.0, 2.0f);
        Frame f = frame(1.5, bad);
        EXPECT_EQ(f.phase, 0.0f) << bad;
        EXPECT_EQ(f.repaint_delay, kNoRepaint) << bad;
        // Had the start at 1.0 been kept, the phase here would be (2 - 1) / 2 = 0.5.
        EXPECT_EQ(frame(2.0, 2.0f).phase, 0.0f) << bad;  // restarted: a new phase at 0
        // An inactive frame drops the start too, so the next pass, which goes back to 1.0, begins
        // afresh.
        frame(2.0, 2.0f, false, false);
    }
    frame(5.0, 2.0f);
    Frame f = frame(5.5, 2.0f, true);
    EXPECT_EQ(f.phase, 0.0f);
    EXPECT_EQ(f.repaint_delay, kNoRepaint);
    EXPECT_EQ(frame(6.0, 2.0f).phase, 0.0f);
}

TEST_F(CycleFrames, StartInTheFutureRestartsAtNow) {
    frame(100.0, 2.0f);
    EXPECT_EQ(frame(3.0, 2.0f).phase, 0.0f);
    EXPECT_FLOAT_EQ(frame(3.5, 2.0f).phase, 0.25f);
}

}  // namespace
