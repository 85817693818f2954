// The drawn tuner panel through headless frames: the dial's zones and radius, the needle's
// glide, the texts by reading and listening, the reference tuning and its chips; and one golden
// of the panel in tune.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ecomp/style.hpp"
#include "ecomp_testkit/golden_image.hpp"
#include "ui/panels/tests/shapes.hpp"
#include "ui/panels/tuner.hpp"
#include "ui/testkit/frame_cycle.hpp"
#include "ui/theme/palette.hpp"

namespace kestova::ui::panels::tuner {
namespace {

using gui_core::AccessRole;
using gui_core::Color32;

// The readout alone in an area `width` wide, at a fixed time step.
struct Panel {
    std::optional<pitch_core::TunerReading> reading;
    bool listening = true;
    bool header = false;
    std::uint8_t reference = 0;
    float width;
    ecomp::Theme theme;
    ecomp::testkit::Harness h;
    testkit::FrameCycle cycle{h};

    explicit Panel(float w = 380.0f, ecomp::testkit::ThemeSetup setup = {}) : width(w), h(setup, {w + 20.0f, 400.0f}) {
        h.set_time_step(1.0 / 60.0);
        cycle.set_show([this](gui_core::Ui& ui, app::core::UiFlags&) {
            theme = ecomp::theme::current(ui);
            ui.allocate_ui_with_layout(
                {width, 380.0f}, gui_core::Layout::top_down(gui_core::Align::Min),
                [&](gui_core::Ui& area) { show_readout(area, reading, reference, listening, header); });
            return std::vector<app::core::Action>{};
        });
        h.frames(2);
    }
    void hear(float hz) { reading = pitch_core::TunerReading::create(hz, 1.0f); }
    // The zone arcs: the 8-point paths 3.8 px wide.
    std::vector<gui_core::PathShape> zones() const {
        std::vector<gui_core::PathShape> out;
        for (const auto& p : test_shapes::of<gui_core::PathShape>(h.last()))
            if (p.points.size() == 8 && std::fabs(p.stroke.width - 3.8f) < 1e-4f) out.push_back(p);
        return out;
    }
    // The needle: the 2.2 px segment from the hub.
    std::optional<gui_core::LineSegmentShape> needle() const {
        for (const auto& l : test_shapes::of<gui_core::LineSegmentShape>(h.last()))
            if (std::fabs(l.stroke.width - 2.2f) < 1e-4f) return l;
        return std::nullopt;
    }
    std::optional<gui_core::LineSegmentShape> glow() const {
        for (const auto& l : test_shapes::of<gui_core::LineSegmentShape>(h.last()))
            if (std::fabs(l.stroke.width - 5.4f) < 1e-4f) return l;
        return std::nullopt;
    }
};

// The needle's angle from straight up, clockwise positive.
float angle(const gui_core::LineSegmentShape& l) { return std::atan2(l.b.x - l.a.x, l.a.y - l.b.y); }

TEST(TunerPanel, ZonesLightByWhereTheyStart) {
    struct Case {
        DisplayState state;
        float opacities[5];  // left to right
    };
    const Case cases[] = {
        {DisplayState::InTune, {0.3f, 0.3f, 0.98f, 0.98f, 0.3f}},
        {DisplayState::OutOfTune, {0.3f, 0.85f, 0.85f, 0.85f, 0.85f}},
        {DisplayState::Listening, {0.3f, 0.3f, 0.3f, 0.3f, 0.3f}},
    };
    for (const Case& c : cases)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(zone_opacity(c.state, kZones[i].start), c.opacities[i]) << static_cast<int>(c.state) << " " << i;

    // Drawn: in tune the right-hand amber zone is lit and the left-hand one is not.
    Panel p;
    p.hear(82.41f);
    p.h.frames(2);
    const auto zones = p.zones();
    ASSERT_EQ(zones.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(zones[i].stroke.color, gui_core::gamma_multiply(kZones[i].color, cases[0].opacities[i])) << i;
}

TEST(TunerPanel, TheDialFollowsANarrowScreen) {
    struct Case {
        float available, radius;
    };
    // A screen of at least 120 px; the radius is 0.4 of it up to 52.
    for (const Case c : {Case{100.0f, 48.0f}, Case{125.0f, 50.0f}, Case{380.0f, 52.0f}}) {
        Panel p(c.available);
        const auto zones = p.zones();
        ASSERT_EQ(zones.size(), 5u) << c.available;
        const auto screen = p.h.find("Tuner needle pluck an open string (B1\u2013E6)");
        ASSERT_TRUE(screen) << c.available;
        EXPECT_FLOAT_EQ(gui_core::width(screen->bounds), std::max(c.available, 120.0f));
        const gui_core::Pos2 centre{gui_core::center(screen->bounds).x, screen->bounds.max.y - 8.0f};
        for (const auto& z : zones)
            for (const gui_core::Pos2& q : z.points)
                EXPECT_NEAR(gui_core::distance(q, centre), c.radius, 1e-3f) << c.available;
        // The outer zones end 0.44π either side of straight up.
        const gui_core::Pos2 left = zones.front().points.front();
        EXPECT_NEAR(std::atan2(left.x - centre.x, centre.y - left.y), -0.44f * std::numbers::pi_v<float>, 1e-4f);
    }
}

TEST(TunerPanel, TheNeedleGlidesToTheCentsAndBack) {
    Panel p;
    p.hear(110.0f);
    p.reading->cents = 37.6f;
    p.h.frames(12);  // well past 0.09 s
    auto n = p.needle();
    ASSERT_TRUE(n);
    EXPECT_NEAR(angle(*n), 37.6f / 50.0f * 0.44f * std::numbers::pi_v<float>, 1e-4f);
    EXPECT_EQ(n->stroke.color, kOutOfTune);
    ASSERT_TRUE(p.glow());
    EXPECT_EQ(p.glow()->stroke.color, gui_core::gamma_multiply(kOutOfTune, 0.3f));
    EXPECT_EQ(test_shapes::texts(p.h.last(), "+38\u00a2 \u00b7 110.0 Hz \u00b7 Low").size(), 1u);

    // The reading goes: the needle turns idle at once and glides back over 0.09 s.
    p.reading.reset();
    p.h.frames(2);
    n = p.needle();
    ASSERT_TRUE(n);
    EXPECT_GT(angle(*n), 0.05f);
    EXPECT_LT(angle(*n), 37.6f / 50.0f * 0.44f * std::numbers::pi_v<float>);
    EXPECT_EQ(n->stroke.color, (Color32{0x82, 0x8a, 0x9a, 0xff}));
    EXPECT_FALSE(p.glow());
    p.h.frames(6);
    EXPECT_NEAR(angle(*p.needle()), 0.0f, 1e-6f);
}

TEST(TunerPanel, TextsFollowTheReadingAndListening) {
    Panel p;
    const auto muted = p.theme.muted;
    EXPECT_TRUE(p.h.find("--"));
    const auto note = test_shapes::texts(p.h.last(), "--");
    ASSERT_EQ(note.size(), 1u);
    EXPECT_EQ(test_shapes::color_of(note[0]), muted);
    EXPECT_EQ(test_shapes::texts(p.h.last(), "pluck an open string (B1\u2013E6)").size(), 1u);

    p.listening = false;
    p.h.frames(1);
    EXPECT_EQ(test_shapes::texts(p.h.last(), "no guitar input").size(), 1u);
    EXPECT_EQ(test_shapes::color_of(test_shapes::texts(p.h.last(), "--").at(0)),
              theme::palette::readable_on(kOutOfTune, p.theme.surface));

    // In tune: the in-tune line replaces the detail line, the note in the in-tune colour.
    p.listening = true;
    p.hear(82.41f);
    p.h.frames(1);
    const std::string label = p.reading->note_label();
    ASSERT_EQ(test_shapes::texts(p.h.last(), label).size(), 1u);
    EXPECT_EQ(test_shapes::color_of(test_shapes::texts(p.h.last(), label)[0]),
              theme::palette::readable_on(kInTune, p.theme.surface));
    EXPECT_EQ(test_shapes::texts(p.h.last(), "Low \u00b7 IN TUNE").size(), 1u);

    // With its heading the readout starts with "Guitar Tuner".
    p.header = true;
    p.h.frames(1);
    EXPECT_TRUE(p.h.find("Guitar Tuner"));
}

TEST(TunerPanel, TheReferenceTuningPicksTheChipsAndTheNearestString) {
    Panel p;
    p.hear(61.74f);
    p.h.frames(1);
    EXPECT_TRUE(p.h.find("E2 (82Hz)"));
    EXPECT_FALSE(p.h.find("B1 (62Hz)"));
    ASSERT_TRUE(p.h.click(AccessRole::RadioButton, "7-Str B"));
    EXPECT_EQ(p.reference, 3);
    p.h.frames(1);
    int chips = 0;
    for (const auto& r : p.h.records())
        if (r.name && r.name->ends_with("Hz)")) ++chips;
    EXPECT_EQ(chips, 7);
    const auto b1 = p.h.find("B1 (62Hz)");
    ASSERT_TRUE(b1);
    EXPECT_EQ(b1->toggled, gui_core::Toggled::True);
    EXPECT_EQ(p.h.find("E2 (82Hz)")->toggled, gui_core::Toggled::False);

    p.reference = 1;
    p.hear(70.0f);
    p.h.frames(1);
    EXPECT_EQ(p.h.find("D2 (73Hz)")->toggled, gui_core::Toggled::True);

    // Without a reading no chip is marked; the chips wrap inside a narrow panel.
    p.reading.reset();
    p.width = 150.0f;
    p.h.frames(2);
    const auto d2 = p.h.find("D2 (73Hz)");
    const auto e4 = p.h.find("E4 (330Hz)");
    ASSERT_TRUE(d2 && e4);
    EXPECT_EQ(d2->toggled, gui_core::Toggled::False);
    EXPECT_GT(e4->bounds.min.y, d2->bounds.max.y);
    for (const auto& r : p.h.records()) {
        if (!r.name || !r.name->ends_with("Hz)")) continue;
        EXPECT_LE(r.bounds.max.x, 150.0f + 0.01f) << *r.name;
    }
}

// The panel in tune at the tuner dialog's width, dark theme. Compared only here;
// scripts/update-goldens writes it again.
TEST(TunerGolden, InTune) {
    Panel p(378.0f);
    p.hear(110.2f);  // +3¢
    p.h.frames(12);
    ecomp::testkit::expect_matches_golden(p.h.render(), KESTOVA_TEST_DATA_DIR, "tuner_in_tune", KESTOVA_BUILD_DIR);
}

}  // namespace
}  // namespace kestova::ui::panels::tuner
