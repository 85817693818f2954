// The product's frame cycle over headless frames: discarded passes, flags across passes, the
// window's Space shortcut after a focused control, and the action texts.
#include <gtest/gtest.h>

#include "ecomp/button.hpp"
#include "ui/testkit/frame_cycle.hpp"

namespace kestova::ui::testkit {
namespace {

using app::core::Action;
using ecomp::testkit::Harness;

struct Rig {
    Harness h;
    FrameCycle cycle{h};
    int seen_tab_in_pass = -1;
    Rig() {
        cycle.set_show([this](gui_core::Ui& ui, app::core::UiFlags& flags) {
            std::vector<Action> out;
            // A flag written while drawing: the second pass must see the first pass's write.
            if (ui.ctx().current_pass_index() == 1) seen_tab_in_pass = flags.rail_tab;
            flags.rail_tab = static_cast<std::uint8_t>(flags.rail_tab + 1);
            if (ecomp::IconButton(ecomp::icons::undo, "Reset rig").show(ui).clicked())
                out.push_back(Action::ResetChain{});
            if (ecomp::Button("Tap").show(ui).clicked()) out.push_back(Action::TapTempo{});
            return out;
        });
        cycle.set_window_shortcuts(true);
        h.frame();
    }
};

TEST(FrameCycle, ActionsOfADiscardedPassAreAppliedOnceAfterTheLastPass) {
    Rig r;
    const auto tap = r.h.find("Tap");
    ASSERT_TRUE(tap);
    r.h.headless().move_pointer(gui_core::center(tap->bounds));
    r.h.frame();
    r.h.headless().press();
    r.h.frame();
    r.h.headless().release();
    r.h.discard(1);  // the pass in which the click lands is thrown away and drawn again
    const int before = r.cycle.passes_drawn();
    r.h.frame();
    EXPECT_EQ(r.cycle.passes_drawn() - before, 2);
    ASSERT_EQ(r.cycle.applied().size(), 1u);
    EXPECT_TRUE(r.cycle.applied()[0].is<Action::TapTempo>());
    r.h.frame();
    EXPECT_TRUE(r.cycle.applied().empty());
}

TEST(FrameCycle, FlagsCarryAcrossPassesAndCommitAfterTheLast) {
    Rig r;
    r.cycle.committed().rail_tab = 10;
    r.h.discard(1);
    r.h.frame();
    EXPECT_EQ(r.seen_tab_in_pass, 11);            // the discarded pass's write survived
    EXPECT_EQ(r.cycle.committed().rail_tab, 12);  // both passes wrote, committed once after the last
}

TEST(FrameCycle, SpaceOnAFocusedResetButtonResetsWithoutBypassing) {
    Rig r;
    r.h.focus_id(r.h.find("Reset rig")->id);
    r.h.key(gui_core::Key::Space);
    ASSERT_EQ(r.cycle.applied().size(), 1u) << actions_text(r.cycle.applied());
    EXPECT_TRUE(r.cycle.applied()[0].is<Action::ResetChain>());

    // With nothing focused the same key bypasses.
    r.h.focus_id(gui_core::Id::make("nothing"));
    r.h.key(gui_core::Key::Space);
    ASSERT_EQ(r.cycle.applied().size(), 1u);
    EXPECT_TRUE(r.cycle.applied()[0].is<Action::ToggleBypass>());

    // Ctrl+Space is neither.
    r.h.key(gui_core::Key::Space, gui_core::Modifiers::ctrl_mod());
    EXPECT_TRUE(r.cycle.applied().empty());
}

TEST(FrameCycle, ShortcutsWaitWhileADialogIsOpen) {
    Rig r;
    r.cycle.committed().about_open = true;
    r.h.key(gui_core::Key::Space);
    EXPECT_TRUE(r.cycle.applied().empty());
}

TEST(ActionText, OneLinePerAction) {
    EXPECT_EQ(action_text(Action::ToggleBypass{}), "ToggleBypass");
    EXPECT_EQ(action_text(Action::SetParameter{domain::ModuleKind::Drive, 2, 0.5f}), "SetParameter drive 2 0.5");
    EXPECT_EQ(action_text(Action::LoadRig{"Clean Room", domain::RigBank::User}), "LoadRig \"Clean Room\" user");
    EXPECT_EQ(action_text(Action::BeginParameterGesture{app::core::ParamTarget::master_level()}),
              "BeginParameterGesture master-level");
    EXPECT_EQ(action_text(Action::SetInputDevice{std::nullopt}), "SetInputDevice default");
    EXPECT_EQ(actions_text({Action::Undo{}, Action::Redo{}}), "Undo\nRedo\n");
}

}  // namespace
}  // namespace kestova::ui::testkit
