// The screens' clock, live values and card panel style.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ecomp_testkit/harness.hpp"
#include "ui/screens/screens.hpp"

namespace kestova::ui::screens {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Readings that land inside each range, so that a mapping error shows. Input maps as (dB + 56) /
// 48, here 36 / 48 = 0.75, and gain reduction as dB / 16, here 0.25; the gate and amp readings
// pass through as 0.7 and 0.9.
backend::ChainMeterValues loud() {
    backend::ChainMeterValues m;
    m.input_db = -20.0f;
    m.gain_reduction_db = 4.0f;
    m.gate_reduction = 0.7f;
    m.amp_meter = 0.9f;
    return m;
}

// The state of one frame at time t.
ScreenState state_at(ecomp::testkit::Harness& h, double t, bool enabled, bool live, bool reduced,
                     const backend::ChainMeterValues& meters) {
    // The state is computed inside the drawing callback, where the frame's context exists, and
    // copied out through this local. The callback borrows the locals of this call, so the frame
    // has to be drawn before the function returns; the next call installs its own callback before
    // it draws.
    ScreenState s;
    h.set_time(t);
    h.set_ui([&](gui_core::Ui& ui) {
        s = screen_state(ui.ctx(), clock_id(ui, ModuleKind::Gate), enabled, live, reduced, meters);
    });
    h.frame();
    return s;
}

TEST(ScreenClock, StillScreensShowFixedValues) {
    ecomp::testkit::Harness h;
    // With no step of its own, the harness clock stands wherever state_at puts it, so the phases
    // below follow from the times given.
    h.set_time_step(0);
    // The three combinations in which the module is off, the audio is stopped, or both. Loud
    // meters are passed in all of them, so the fixed values below show that the meters are
    // ignored.
    for (auto [enabled, live] : {std::pair{true, false}, std::pair{false, true}, std::pair{false, false}}) {
        const ScreenState s = state_at(h, 3.0, enabled, live, false, loud());
        EXPECT_FALSE(s.running);
        EXPECT_FLOAT_EQ(s.time, 0.85f);
        EXPECT_FLOAT_EQ(s.phase, 0.0f);
        EXPECT_FLOAT_EQ(s.input_level, 0.0f);
        EXPECT_FLOAT_EQ(s.gain_reduction, 0.0f);
        EXPECT_FLOAT_EQ(s.gate_gain, 0.0f);
        EXPECT_FLOAT_EQ(s.amp_activity, 0.25f);
        // Half of the resting amp activity: 0.25 / 2 = 0.125.
        EXPECT_FLOAT_EQ(s.brightness, 0.125f);
    }
}

TEST(ScreenClock, ReducedMotionShowsLiveValuesWithoutMoving) {
    ecomp::testkit::Harness h;
    h.set_time_step(0);
    // This frame would start the cycle. With motion allowed, the one three seconds later would
    // stand at phase 0.3, so the zero phase below comes from reduced motion and not from a first
    // frame.
    state_at(h, 1.0, true, true, true, loud());
    const ScreenState s = state_at(h, 4.0, true, true, true, loud());
    EXPECT_TRUE(s.running);
    EXPECT_FLOAT_EQ(s.phase, 0.0f);
    EXPECT_FLOAT_EQ(s.time, 0.0f);
    EXPECT_FLOAT_EQ(s.input_level, 36.0f / 48.0f);
    EXPECT_FLOAT_EQ(s.gain_reduction, 0.25f);
    EXPECT_FLOAT_EQ(s.gate_gain, 0.7f);
    EXPECT_FLOAT_EQ(s.amp_activity, 0.9f);
    // The brightness is the larger of the input level and half the amp activity: 0.75 against 0.9
    // / 2 = 0.45.
    EXPECT_FLOAT_EQ(s.brightness, 0.75f);
}

// Walks both ends of each range, values beyond them, and readings that are not finite. Input runs
// from -56 dB (0) to -8 dB (1) and gain reduction from 0 to 16 dB, so 8 dB gives 0.5. Gate and amp
// are only held between 0 and 1. Infinity lands on the upper end, unlike a reading that is not a
// number.
TEST(ScreenClock, MetersMapToUnitRange) {
    struct Case {
        float input_db, gr_db, gate, amp;
        float input, gr, gate_out, amp_out, brightness;
    };
    const Case cases[] = {
        {-56, 16, 1, 1, 0, 1, 1, 1, 0.5f},
        {-80, 40, 2, 3, 0, 1, 1, 1, 0.5f},
        {-8, -3, -1, -1, 1, 0, 0, 0, 1},
        {6, 8, 0.5f, 0.4f, 1, 0.5f, 0.5f, 0.4f, 1},
        // Readings that are not numbers count as silence; the glare then follows the amp.
        {kNan, kNan, kNan, 0.6f, 0, 0, 0, 0.6f, 0.3f},
        {kInf, kInf, kInf, kInf, 1, 1, 1, 1, 1},
    };
    ecomp::testkit::Harness h;
    h.set_time_step(0);
    // All cases share one harness and one running clock, so each needs a later time than the one
    // before; at an unchanged time a case would be shown its predecessor's meters.
    double t = 1.0;
    for (const Case& c : cases) {
        backend::ChainMeterValues m;
        m.input_db = c.input_db;
        m.gain_reduction_db = c.gr_db;
        m.gate_reduction = c.gate;
        m.amp_meter = c.amp;
        // A frame of its own thirtieth of a second, which takes the meters afresh.
        t += 0.1;
        const ScreenState s = state_at(h, t, true, true, false, m);
        EXPECT_FLOAT_EQ(s.input_level, c.input) << c.input_db;
        EXPECT_FLOAT_EQ(s.gain_reduction, c.gr) << c.gr_db;
        EXPECT_FLOAT_EQ(s.gate_gain, c.gate_out) << c.gate;
        EXPECT_FLOAT_EQ(s.amp_activity, c.amp_out) << c.amp;
        EXPECT_FLOAT_EQ(s.brightness, c.brightness) << c.input_db;
    }
}

TEST(ScreenClock, TenSecondCycleRestartsFromZeroAfterAStop) {
    ecomp::testkit::Harness h;
    h.set_time_step(0);
    // The cycle counts from the first running frame, not from time zero: this frame at 2.0 s is
    // its origin.
    EXPECT_FLOAT_EQ(state_at(h, 2.0, true, true, false, loud()).phase, 0.0f);
    const ScreenState mid = state_at(h, 5.0, true, true, false, loud());
    // Three seconds of ten have passed since the origin, so the phase is 0.3 and the time is that
    // phase as an angle, 0.3 · 2π ≈ 1.885.
    EXPECT_NEAR(mid.phase, 0.3f, 1e-4f);
    EXPECT_NEAR(mid.time, 0.3f * 2.0f * 3.14159265f, 1e-3f);
    // Twelve seconds after the origin is 1.2 cycles, of which the fraction 0.2 remains.
    EXPECT_NEAR(state_at(h, 14.0, true, true, false, loud()).phase, 0.2f, 1e-4f);  // wrapped
    // Audio stops, then starts again: the cycle begins at phase 0.
    state_at(h, 15.0, true, false, false, loud());
    // The stopped frame at 15 s drops the old origin; had it been kept, this frame would show 15.5
    // s, or phase 0.55. The new origin is 17.5 s, which puts the next frame one second in, at 0.1.
    EXPECT_FLOAT_EQ(state_at(h, 17.5, true, true, false, loud()).phase, 0.0f);
    EXPECT_NEAR(state_at(h, 18.5, true, true, false, loud()).phase, 0.1f, 1e-4f);
}

// A running screen takes its clock and the meters thirty times a second: a frame in the same
// thirtieth as the one before shows that one's values; the next thirtieth, or a stop, takes them
// as they are.
TEST(ScreenClock, ARunningScreenTakesItsValuesThirtyTimesASecond) {
    // Counted in thirtieths, the frames fall at 60.0, 60.4, 61.5, 61.6 and 61.7. The second shares
    // a thirtieth with the first and keeps its values, although its meters are quieter; the third
    // enters a new one and reads -50 dB as 6 / 48.
    ecomp::testkit::Harness h;
    h.set_time_step(0);
    backend::ChainMeterValues quiet = loud();
    quiet.input_db = -50.0f;
    const ScreenState first = state_at(h, 2.0, true, true, false, loud());
    const ScreenState same = state_at(h, 2.0 + 0.4 / 30.0, true, true, false, quiet);
    EXPECT_FLOAT_EQ(same.input_level, first.input_level);
    EXPECT_FLOAT_EQ(same.phase, first.phase);
    const ScreenState next = state_at(h, 2.0 + 1.5 / 30.0, true, true, false, quiet);
    EXPECT_FLOAT_EQ(next.input_level, 6.0f / 48.0f);
    EXPECT_GT(next.phase, first.phase);
    // Stopped, then running again within the same thirtieth: the values as they are.
    EXPECT_FALSE(state_at(h, 2.0 + 1.6 / 30.0, true, false, false, loud()).running);
    // Still in thirtieth 61, whose held input level was 6 / 48. Reading 36 / 48 shows that the
    // stop in between discarded the held values.
    EXPECT_FLOAT_EQ(state_at(h, 2.0 + 1.7 / 30.0, true, true, false, loud()).input_level, 36.0f / 48.0f);
}

// The preview's time and phase are set independently: a quarter of a cycle as an angle would be
// about 1.57, not 0.75. A running screen ties the two together.
TEST(ScreenClock, PreviewValues) {
    const ScreenState on = preview_state(true);
    EXPECT_FLOAT_EQ(on.time, 0.75f);
    EXPECT_FLOAT_EQ(on.phase, 0.25f);
    EXPECT_FLOAT_EQ(on.input_level, 0.52f);
    EXPECT_FLOAT_EQ(on.gain_reduction, 0.22f);
    EXPECT_FLOAT_EQ(on.gate_gain, 0.35f);
    EXPECT_FLOAT_EQ(on.amp_activity, 0.65f);
    const ScreenState off = preview_state(false);
    // The sum stands for four zeros as long as none of the levels is negative.
    EXPECT_FLOAT_EQ(off.input_level + off.gain_reduction + off.gate_gain + off.amp_activity, 0.0f);
}

TEST(ScreenStyle, HeightsAndPanelLook) {
    // A requested height is held between 60 and 84: 40 is raised, 82 is kept, and infinity comes
    // down to 84. One that is not a number falls back to the smallest.
    EXPECT_FLOAT_EQ(screen_height(40), 60);
    EXPECT_FLOAT_EQ(screen_height(82), 82);
    EXPECT_FLOAT_EQ(screen_height(kInf), 84);
    EXPECT_FLOAT_EQ(screen_height(kNan), 60);
    // The glow comes from the module kind while the accent is the colour passed in, so the test
    // uses an accent unlike the glow to tell them apart. The requested height of 40 again becomes
    // 60.
    const ecomp::OledScreen s = screen_style(ModuleKind::Delay, rgb_hex(0x123456), true, 40, 0.4f);
    EXPECT_EQ(s.glow, rgb_hex(0x818cf8));
    EXPECT_EQ(s.accent, rgb_hex(0x123456));
    EXPECT_FLOAT_EQ(s.height, 60);
    EXPECT_FLOAT_EQ(s.corner_radius, 7);
    EXPECT_EQ(s.padding, (gui_core::Vec2{7, 5}));
    EXPECT_TRUE(s.grid && s.glare && s.highlight && s.lit);
    EXPECT_EQ(s.grid_rows, 4);
    EXPECT_EQ(s.grid_columns, 6);
    EXPECT_FLOAT_EQ(s.brightness(), 0.4f);
    EXPECT_FALSE(s.width.has_value());
}

// Finds the panel's parts among the recorded shapes by stroke width, colour or vertex count, as
// shapes carry no names. Changing one of those in the drawing code means changing it here too.
TEST(AnimatedScreen, DisabledModuleShowsTheGreyDarkPanelAtFiftyPointsTall) {
    ecomp::testkit::Harness h;  // dark theme
    domain::ModuleSettings settings = domain::ModuleSettings::defaults(domain::MODULE_CATALOGUE[ModuleKind::Limiter]);
    settings.enabled = false;
    gui_core::Rect area{};
    h.set_ui([&](gui_core::Ui& ui) {
        // The meters are loud, so the dark look has to come from the module being disabled and not
        // from silence.
        animated_screen(ui, ModuleKind::Limiter, settings, rgb_hex(0xfb7185), loud(), true, false, 40);
        area = ui.min_rect();
    });
    h.frame();
    const auto& shapes = h.last().output.shapes;
    bool grey_border = false, glare = false, grey_ceiling = false;
    for (const auto& cs : shapes) {
        if (const auto* r = std::get_if<gui_core::RectShape>(&cs.shape.v)) {
            if (r->stroke.width == 1.0f && r->stroke.color == rgb_hex(0x262934)) {
                grey_border = true;
                EXPECT_FLOAT_EQ(gui_core::height(r->rect), 60);
            }
        }
        // A soft light spot is a mesh of 57 vertices, and on a dark panel there must be none.
        if (const auto* m = std::get_if<gui_core::MeshShape>(&cs.shape.v); m && m->mesh->vertices.size() == 57)
            glare = true;
        // The ceiling's core line keeps its red, at the dark look's strength.
        if (const auto* l = std::get_if<gui_core::LineSegmentShape>(&cs.shape.v); l && l->stroke.width == 1.2f) {
            grey_ceiling = true;
            // The panel is 60 points tall and the padding takes 5 at the top and 5 at the bottom,
            // which leaves a drawing area of 50.
            EXPECT_FLOAT_EQ(gui_core::height(cs.clip_rect), 50.0f);
        }
    }
    // The height checks sit inside the matches, so without these flags a panel that recorded no
    // such shape would pass.
    EXPECT_TRUE(grey_border);
    EXPECT_FALSE(glare);
    EXPECT_TRUE(grey_ceiling);
}

}  // namespace
}  // namespace kestova::ui::screens
