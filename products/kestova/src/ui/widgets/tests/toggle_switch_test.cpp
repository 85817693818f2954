// The toggle switch through headless frames and the product's frame cycle.
#include "ui/widgets/toggle_switch.hpp"

#include <gtest/gtest.h>

#include "ui/testkit/frame_cycle.hpp"
#include "ui/widgets/value_controls.hpp"

namespace kestova::ui::widgets {
namespace toggle_switch_test {

using domain::ModuleKind;
using gui_core::AccessRole;

// The first two-label choice of the catalogue, wherever it is.
struct Control {
    ModuleKind kind;
    std::size_t index;
    const domain::ControlDescriptor* d;
};
Control first_two_way() {
    for (const auto& m : domain::MODULE_CATALOGUE)
        for (std::size_t i = 0; i < m.controls.size(); ++i)
            if (m.controls[i].is_choice() && m.controls[i].choice_count() == 2) return {m.kind, i, &m.controls[i]};
    ADD_FAILURE() << "no two-way choice in the catalogue";
    return {};
}

struct Rig {
    ecomp::testkit::Harness h;
    testkit::FrameCycle cycle{h};
    Control c = first_two_way();
    const domain::ControlDescriptor* shown = c.d;
    float value = 0.0f;
    bool interactive = true;

    Rig() {
        cycle.set_show([this](gui_core::Ui& ui, app::core::UiFlags&) {
            app::core::ActionQueue q;
            toggle_switch(ui, c.kind, c.index, *shown, value, interactive, q);
            return q.take();
        });
        cycle.set_window_shortcuts(true);
        h.frame();
    }
    std::string name() const {
        const bool on = value >= 0.5f;
        return std::string(c.d->label) + " " + std::string(c.d->choices[on ? 1 : 0]);
    }
    std::string applied() const { return testkit::actions_text(cycle.applied()); }
    std::string set(float v) const {
        return "SetParameter " + std::string(domain::module_kind_id(c.kind)) + " " + std::to_string(c.index) + " " +
               (v == 0.0f ? "0" : "1") + "\n";
    }
};

TEST(ToggleSwitch, ClickFlipsAroundTheHalfway) {
    for (float v : {0.49f, 0.5f, 0.0f, 1.0f}) {
        Rig r;
        r.value = v;
        r.h.frame();
        ASSERT_TRUE(r.h.click(AccessRole::Button, r.name())) << r.name();
        EXPECT_EQ(r.applied(), r.set(v >= 0.5f ? 0.0f : 1.0f)) << v;
    }
}

TEST(ToggleSwitch, ASwitchedOffModuleAcceptsNothing) {
    Rig r;
    r.interactive = false;
    r.h.frame();
    const auto rec = r.h.find(AccessRole::Button, r.name());
    ASSERT_TRUE(rec);
    EXPECT_TRUE(rec->disabled);
    r.h.click_at(gui_core::center(rec->bounds));
    r.h.frame();
    for (const auto& frame : r.cycle.history()) EXPECT_TRUE(frame.empty()) << testkit::actions_text(frame);
}

TEST(ToggleSwitch, SpaceOnTheFocusedSwitchTogglesItWithoutBypassing) {
    Rig r;
    ASSERT_TRUE(r.h.focus(AccessRole::Button, r.name()));
    r.h.key(gui_core::Key::Space);
    EXPECT_EQ(r.applied(), r.set(1.0f));  // once, and no ToggleBypass after it
}

TEST(ToggleSwitch, AContinuousControlDrawsNothing) {
    Rig r;
    r.shown = domain::MODULE_CATALOGUE[ModuleKind::Boost].control("gain");
    r.h.frame();
    EXPECT_TRUE(r.h.records().empty());
}

}  // namespace toggle_switch_test
}  // namespace kestova::ui::widgets
