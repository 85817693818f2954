// The master control slider through headless frames.
#include "ui/widgets/master_control.hpp"

#include <gtest/gtest.h>

#include "ecomp_testkit/harness.hpp"

namespace kestova::ui::widgets {
namespace master_control_test {

using gui_core::AccessRole;
using gui_core::Key;

struct Rig {
    ecomp::testkit::Harness h;
    float value = 120.0f;
    std::optional<float> default_value = 120.0f;
    int changes = 0;
    Rig() {
        h.set_ui([this](gui_core::Ui& ui) {
            MasterControlSpec control;
            control.default_value = default_value;
            control.id_salt = gui_core::Id::make("master-tempo");
            control.value = &value;
            control.label = "Tempo";
            control.suffix = "BPM";
            control.minimum = 40.0f;
            control.maximum = 260.0f;
            control.width = 300.0f;
            if (master_control(ui, control).changed()) ++changes;
        });
        h.frame();
    }
    gui_core::Rect bounds() const { return h.find(AccessRole::Slider, "Tempo")->bounds; }
    // A point on the track at fraction f.
    gui_core::Pos2 at(float f) const {
        const auto b = bounds();
        const float tl = b.min.x + 6.0f, tr = b.max.x - 6.0f;
        return {tl + f * (tr - tl), b.max.y - 10.0f};
    }
};

TEST(MasterControl, AClickJumpsToThePointerAtOnce) {
    Rig r;
    r.h.click_at(r.at(0.25f));
    EXPECT_NEAR(r.value, 40.0f + 0.25f * 220.0f, 1e-3);
    EXPECT_EQ(r.changes, 1);
}

TEST(MasterControl, DragsFollowThePointerOrMoveFinelyWithShift) {
    Rig r;
    r.h.drag_from(r.at(0.5f), {r.at(1.0f).x - r.at(0.5f).x, 0.0f});
    EXPECT_FLOAT_EQ(r.value, 260.0f);
    r.value = 100.0f;
    r.h.frame();
    r.h.drag_from(r.at(0.1f), {r.at(1.0f).x - r.at(0.0f).x, 0.0f}, gui_core::Modifiers::shift_mod());
    EXPECT_NEAR(r.value, 100.0f + 0.15f * 220.0f, 0.5f);  // a whole track width is 15 % of the span
}

TEST(MasterControl, KeysTable) {
    struct Case {
        float from;
        Key key;
        bool shift;
        float want;
        bool changed;
    };
    const Case cases[] = {
        {120, Key::Home, false, 40, true},        {120, Key::End, false, 260, true},
        {120, Key::PageUp, false, 131, true},     {120, Key::PageDown, false, 109, true},
        {120, Key::ArrowUp, false, 122.2f, true}, {120, Key::ArrowLeft, true, 119.56f, true},
        {260, Key::ArrowUp, false, 260, false},
    };
    for (const Case& c : cases) {
        Rig r;
        r.value = c.from;
        r.h.frame();
        r.h.focus(AccessRole::Slider, "Tempo");
        r.changes = 0;
        r.h.key(c.key, c.shift ? gui_core::Modifiers::shift_mod() : gui_core::Modifiers{});
        EXPECT_NEAR(r.value, c.want, 1e-3) << static_cast<int>(c.key);
        EXPECT_EQ(r.changes > 0, c.changed) << static_cast<int>(c.key);
    }
}

TEST(MasterControl, DoubleClickRestoresTheDefaultOnlyWhenThereIsOne) {
    Rig r;
    r.value = 200.0f;
    r.h.frame();
    r.h.double_click_at(r.at(0.9f));
    EXPECT_FLOAT_EQ(r.value, 120.0f);

    Rig none;
    none.default_value.reset();
    none.value = 200.0f;
    none.h.frame();
    none.h.double_click_at(none.at(0.9f));
    // The clicks themselves still jump to the pointer; no default is involved.
    EXPECT_NEAR(none.value, 40.0f + 0.9f * 220.0f, 1e-3);
}

TEST(MasterControl, AnInvalidRangeIsInert) {
    ecomp::testkit::Harness h;
    float value = 5.0f;
    h.set_ui([&](gui_core::Ui& ui) {
        MasterControlSpec control;
        control.id_salt = gui_core::Id::make("broken");
        control.value = &value;
        control.label = "Broken";
        control.minimum = 10.0f;
        control.maximum = 0.0f;
        master_control(ui, control);
    });
    h.frame();
    const auto rec = h.find(AccessRole::Slider, "Broken");
    ASSERT_TRUE(rec);
    EXPECT_TRUE(rec->disabled);
    h.click_at(gui_core::center(rec->bounds));
    EXPECT_EQ(value, 5.0f);
}

}  // namespace master_control_test
}  // namespace kestova::ui::widgets
