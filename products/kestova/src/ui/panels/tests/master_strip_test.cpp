// The drawn master strip through headless frames: the form the width picks, what dragging and
// keys push, the held clip lamp on OUT and the read-outs.
#include <gtest/gtest.h>

#include <cmath>

#include "ecomp/i18n.hpp"
#include "ecomp/style.hpp"
#include "ui/panels/master.hpp"
#include "ui/panels/tests/shapes.hpp"
#include "ui/testkit/frame_cycle.hpp"

namespace kestova::ui::panels::master {
namespace {

using gui_core::AccessRole;
using testkit::actions_text;

// The strip alone in an area exactly `width` wide.
struct Strip {
    domain::RackState rack = domain::RackState::make_default();
    backend::ChainMeterValues meters;
    float width;
    ecomp::Theme theme;
    ecomp::testkit::Harness h;
    testkit::FrameCycle cycle{h};

    explicit Strip(float w) : width(w), h({}, {w + 40.0f, 600.0f}) {
        cycle.set_show([this](gui_core::Ui& ui, app::core::UiFlags&) {
            theme = ecomp::theme::current(ui);
            app::core::ActionQueue q;
            ui.allocate_ui_with_layout({width, 560.0f}, gui_core::Layout::top_down(gui_core::Align::Min),
                                       [&](gui_core::Ui& area) { show_strip(area, rack, meters, q); });
            return q.take();
        });
        h.frames(2);
    }
    // Every action of the frames since the last call, in order.
    std::string pushed() {
        std::string all;
        for (std::size_t i = seen; i < cycle.history().size(); ++i) all += actions_text(cycle.history()[i]);
        seen = cycle.history().size();
        return all;
    }
    std::size_t seen = 0;
};

TEST(MasterStrip, TheFormChangesAtTwoHundredSixtyPixels) {
    Strip narrow(259.9f);
    EXPECT_TRUE(narrow.h.find(AccessRole::Slider, "Level"));
    EXPECT_TRUE(narrow.h.find(AccessRole::Slider, "Tempo"));
    EXPECT_TRUE(narrow.h.find("Peak guard"));
    const auto level = narrow.h.find(AccessRole::Slider, "Level");
    EXPECT_FLOAT_EQ(gui_core::width(level->bounds), 259.9f);  // a row as wide as the strip

    Strip wide(260.0f);
    const auto knob = wide.h.find(AccessRole::Slider, "Level");
    ASSERT_TRUE(knob);
    EXPECT_FALSE(wide.h.find(AccessRole::Slider, "Tempo"));
    const auto guard = wide.h.find("Peak guard");
    ASSERT_TRUE(guard);
    // Two columns side by side: the knob in the left half, the switch in the right one.
    EXPECT_LT(knob->bounds.max.x, guard->bounds.min.x);
    EXPECT_LT(gui_core::center(knob->bounds).x, 40.0f + 130.0f);
    EXPECT_GT(guard->bounds.min.y, knob->bounds.min.y);  // 12 px down in its column

    // Wider, the columns stop growing at 168 px and the pair is centred.
    Strip wider(600.0f);
    const auto k = wider.h.find(AccessRole::Slider, "Level");
    ASSERT_TRUE(k);
    const float spacing = 8.0f;  // the kit's item spacing in the comfortable density
    const float indent = std::round((600.0f - 2 * 168.0f - spacing) / 2.0f * 32.0f) / 32.0f;
    EXPECT_NEAR(gui_core::center(k->bounds).x, indent + 84.0f, 1.0f);
}

TEST(MasterStrip, DraggingTheLevelOpensAGestureAndEndsIt) {
    struct Case {
        float width;
        gui_core::Vec2 delta;  // the slider follows the pointer across, the knob turns with it upwards
    };
    for (const Case c : {Case{240.0f, {60.0f, 0.0f}}, Case{300.0f, {0.0f, -40.0f}}}) {
        Strip s(c.width);
        s.pushed();
        ASSERT_TRUE(s.h.drag(AccessRole::Slider, "Level", c.delta)) << c.width;
        const std::string all = s.pushed();
        const std::size_t begin = all.find("BeginParameterGesture master-level\n");
        const std::size_t value = all.find("SetMasterLevel ");
        const std::size_t end = all.find("EndParameterGesture master-level\n");
        ASSERT_NE(begin, std::string::npos) << all;
        ASSERT_NE(value, std::string::npos) << all;
        ASSERT_NE(end, std::string::npos) << all;
        EXPECT_LT(begin, value) << all;
        EXPECT_LT(value, end) << all;
        EXPECT_EQ(all.find("BeginParameterGesture", begin + 1), std::string::npos) << "one gesture: " << all;
        EXPECT_EQ(all.find("SetMasterLevel 0\n"), std::string::npos) << "the value moved: " << all;
    }
}

TEST(MasterStrip, ADragThatLeavesTheValuePushesItUnchanged) {
    Strip s(240.0f);
    s.rack.master_level_db = -3.5f;
    s.h.frames(1);
    s.pushed();
    // Pressed where the track shows −3.5 dB (the track runs 6 px inside each end), then straight
    // down: a drag for the slider, but no horizontal travel to change the value.
    const auto level = s.h.find(AccessRole::Slider, "Level");
    ASSERT_TRUE(level);
    const float tl = level->bounds.min.x + 6.0f, tr = level->bounds.max.x - 6.0f;
    const float x = tl + (tr - tl) * (-3.5f + 24.0f) / 36.0f;
    s.h.drag_from({x, level->bounds.max.y - 10.0f}, {0.0f, 20.0f});
    // Begin, the unchanged value (again in a later frame when the pointer's spot rounds a hair
    // away from it), end.
    const std::string all = s.pushed();
    EXPECT_TRUE(all.starts_with("BeginParameterGesture master-level\nSetMasterLevel -3.5\n")) << all;
    EXPECT_TRUE(all.ends_with("SetMasterLevel -3.5\nEndParameterGesture master-level\n")) << all;
    std::size_t values = 0;
    for (std::size_t at = all.find("SetMasterLevel"); at != std::string::npos; at = all.find("SetMasterLevel", at + 1))
        ++values;
    for (std::size_t at = all.find("SetMasterLevel -3.5"); at != std::string::npos;
         at = all.find("SetMasterLevel -3.5", at + 1))
        --values;
    EXPECT_EQ(values, 0u) << all;
}

TEST(MasterStrip, TempoIsSentInWholeBeats) {
    struct Case {
        float from;
        gui_core::Key key;
        const char* sent;
    };
    // One arrow step is 1 % of the 40..260 span: 2.2 BPM.
    const Case cases[] = {
        {117.4f, gui_core::Key::ArrowRight, "SetTempo 120\n"},  // 119.6
        {42.6f, gui_core::Key::ArrowLeft, "SetTempo 40\n"},     // 40.4
        {120.0f, gui_core::Key::ArrowRight, "SetTempo 122\n"},  // 122.2
    };
    for (const Case& c : cases) {
        Strip s(240.0f);
        s.rack.tempo_bpm = c.from;
        s.h.frames(1);
        ASSERT_TRUE(s.h.focus(AccessRole::Slider, "Tempo"));
        s.pushed();
        s.h.key(c.key);
        EXPECT_EQ(s.pushed(), c.sent) << c.from;
    }
}

TEST(MasterStrip, PeakGuardPushesTheNewFlagInBothForms) {
    for (float w : {240.0f, 300.0f}) {
        Strip s(w);
        s.pushed();
        ASSERT_TRUE(s.h.click(AccessRole::CheckBox, "Peak guard")) << w;
        EXPECT_EQ(s.pushed(), "SetPeakGuard false\n") << w;
    }
}

// The clip lamp is the 5 px rectangle at the meter's right end, painted in the danger colour
// while clipping (the bar's top zone shares the colour but not the shape).
int lit_lamps(const Strip& s, std::string_view meter) {
    const auto rec = s.h.find(AccessRole::ProgressIndicator, meter);
    EXPECT_TRUE(rec) << meter;
    if (!rec) return -1;
    int lit = 0;
    for (const auto& r : test_shapes::of<gui_core::RectShape>(s.h.last()))
        if (r.fill == s.theme.danger && std::fabs(gui_core::width(r.rect) - 5.0f) < 0.01f &&
            gui_core::center(r.rect).x > rec->bounds.min.x && gui_core::center(r.rect).x < rec->bounds.max.x &&
            gui_core::center(r.rect).y > rec->bounds.min.y && gui_core::center(r.rect).y < rec->bounds.max.y)
            ++lit;
    return lit;
}

TEST(MasterStrip, AHeldClipLightsOutWhileThePeakIsLow) {
    Strip s(240.0f);
    s.meters.output_db = -30.0f;
    s.meters.output_peak_db = -20.0f;
    s.meters.input_db = -0.01f;  // IN keeps its own lamp, from its level
    s.meters.clip = true;
    s.h.frames(1);
    EXPECT_EQ(lit_lamps(s, "OUT"), 1);
    EXPECT_EQ(lit_lamps(s, "IN "), 1);

    s.meters.clip = false;
    s.meters.input_db = -20.0f;
    s.h.frames(1);
    EXPECT_EQ(lit_lamps(s, "OUT"), 0);
    EXPECT_EQ(lit_lamps(s, "IN "), 0);

    // The chain's flag decides OUT even against a peak at full scale.
    s.meters.output_peak_db = 0.0f;
    s.h.frames(1);
    EXPECT_EQ(lit_lamps(s, "OUT"), 0);
}

TEST(MasterStrip, ReadOutsAndMeterLengths) {
    Strip s(240.0f);
    s.rack.master_level_db = -1.5f;  // its own value text stays apart from the read-outs
    s.meters.gain_reduction_db = -2.0f;
    s.meters.output_peak_db = -12.34f;
    s.h.frames(1);
    EXPECT_EQ(test_shapes::texts(s.h.last(), "0.0 dB").size(), 1u);
    EXPECT_EQ(test_shapes::texts(s.h.last(), "-12.3 dB").size(), 1u);
    s.meters.output_peak_db = -59.0f;
    s.h.frames(1);
    EXPECT_EQ(test_shapes::texts(s.h.last(), "\u2014").size(), 1u);
    // OUT over IN, each bar w − 38 long after its label, so both stay inside the strip.
    const auto out = s.h.find(AccessRole::ProgressIndicator, "OUT");
    const auto in = s.h.find(AccessRole::ProgressIndicator, "IN ");
    ASSERT_TRUE(out && in);
    EXPECT_GT(in->bounds.min.y, out->bounds.max.y);
    for (const auto& m : {*out, *in}) {
        EXPECT_GT(gui_core::width(m.bounds), 202.0f);
        EXPECT_LE(m.bounds.max.x, 240.0f);
    }
}

TEST(MasterStrip, ChineseLabelsKeepTheUnitsAndMeterNames) {
    Strip s(240.0f);
    ecomp::i18n::set_language(s.h.ctx(), ecomp::Language::ChineseSimplified);
    s.h.frames(2);
    EXPECT_TRUE(s.h.find(AccessRole::Slider, "电平"));
    EXPECT_TRUE(s.h.find(AccessRole::Slider, "速度"));
    EXPECT_TRUE(s.h.find("峰值保护"));
    EXPECT_TRUE(s.h.find(AccessRole::ProgressIndicator, "OUT"));
    EXPECT_TRUE(s.h.find(AccessRole::ProgressIndicator, "IN "));
    EXPECT_EQ(test_shapes::texts(s.h.last(), "增益衰减").size(), 1u);
}

}  // namespace
}  // namespace kestova::ui::panels::master
