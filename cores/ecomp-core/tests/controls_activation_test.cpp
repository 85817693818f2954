// Every control that acts on Space or Enter uses the key press up, so the window's shortcuts
// (Space toggles bypass) never act on the same press; Ctrl+Space activates nothing.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <cctype>
#include <string>

#include "ecomp/button.hpp"
#include "ecomp/chip.hpp"
#include "ecomp/icon_ids.hpp"
#include "ecomp/segmented_control.hpp"
#include "ecomp/signal_chain.hpp"
#include "ecomp_testkit/harness.hpp"

namespace ecomp {
namespace controls_activation_test {

using gui_core::Key;
using gui_core::Modifiers;
using testkit::Harness;

// Draws a set of controls together, focuses one by name, presses Space or Enter, and checks that
// exactly its own counter moved. draw_all turns each response into a count, and kCases ties a
// record name to the counter expected to rise. The harness keeps what is left of the input after
// the UI has run, so an empty late() means that the press was used up, and a late().space of 1
// means that it was left for the window. The table test clears the counts before each press, as
// the controls share them.
struct Counts {
    int button = 0, icon = 0, tuner = 0, chip = 0, chip_remove = 0, checkbox = 0, segment = 0;
    int chain_click = 0, chain_toggle = 0;
    int total() const {
        return button + icon + tuner + chip + chip_remove + checkbox + segment + chain_click + chain_toggle;
    }
};

// Guard and selection belong to the caller, since the checkbox and the tabs write to them and must
// find the change again in the next frame.
void draw_all(gui_core::Ui& ui, Counts& c, bool& peak_guard, std::size_t& selection) {
    if (Button("Save rig").kind(ButtonKind::Primary).show(ui).clicked()) ++c.button;
    if (IconButton(icons::undo, "Reset rig").show(ui).clicked()) ++c.icon;
    if (TunerButton("Tuner").size(SizeClass::Compact).width(136).show(ui).clicked()) ++c.tuner;
    // One chip has two targets, its body and its remove button, and they are counted apart.
    const ChipResponse chip = Chip("Drive").removable("Remove").show(ui);
    if (chip.response.clicked()) ++c.chip;
    if (chip.removed) ++c.chip_remove;
    if (Checkbox(peak_guard, "Peak guard").show(ui).changed()) ++c.checkbox;
    static constexpr std::array<Segment, 3> kTabs{{{"Rigs"}, {"Modules"}, {"Looper"}}};
    if (SegmentedControl(gui_core::Id::make("tabs")).show(ui, selection, kTabs).changed()) ++c.segment;
    const SignalChainNode nodes[2] = {{"Amp", "Tube amp", 5, {230, 120, 60, 255}, true, false},
                                      {"Cab", "Speaker cabinet", 8, {90, 160, 230, 255}, true, false}};
    const SignalChainResponse chain = SignalChain(gui_core::Id::make("ks-flow")).show(ui, nodes);
    if (chain.clicked) ++c.chain_click;
    if (chain.toggled) ++c.chain_toggle;
}

struct Case {
    const char* name;  // the record focused
    int Counts::*count;
};

// Modules is used because the selection starts at the first tab, and activating the selected one
// would change nothing and count 0.
constexpr Case kCases[] = {
    {"Save rig", &Counts::button}, {"Reset rig", &Counts::icon},     {"Tuner \xC2\xB7 --", &Counts::tuner},
    {"Drive", &Counts::chip},      {"Remove", &Counts::chip_remove}, {"Peak guard", &Counts::checkbox},
    {"Modules", &Counts::segment}, {"Amp", &Counts::chain_click},    {"Bypass AMP", &Counts::chain_toggle},
};

class ActivationTable : public ::testing::TestWithParam<std::tuple<Case, Key>> {};

TEST_P(ActivationTable, ActsOnceAndUsesTheKeyUp) {
    const auto [c, key] = GetParam();
    Harness h;
    Counts counts;
    bool guard = false;
    std::size_t selection = 0;
    h.set_ui([&](gui_core::Ui& ui) { draw_all(ui, counts, guard, selection); });
    h.frame();
    ASSERT_TRUE(h.find(c.name)) << c.name;
    h.focus_id(h.find(c.name)->id);
    // Cleared after focusing, so that what is counted comes from the key press.
    counts = {};
    h.key(key);
    EXPECT_EQ(counts.*c.count, 1) << c.name;
    EXPECT_FALSE(h.late().any()) << c.name << ": " << h.late().text();
    // Nothing else acted on the same press.
    EXPECT_EQ(counts.total(), 1) << c.name;

    counts = {};
    // Focus is still on the control, so it is the modifier that keeps it from acting.
    h.key(key, Modifiers::ctrl_mod());
    EXPECT_EQ(counts.total(), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Controls, ActivationTable,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(Key::Space, Key::Enter)),
                         [](const auto& info) {
                             std::string n = std::get<0>(info.param).name;
                             std::string out;
                             // Test names take letters, digits and underscores, so Save rig
                             // becomes Saverig_Space. The cast matters because the tuner's name
                             // has bytes above 127, which may be negative as char, and isalnum is
                             // undefined for those.
                             for (char ch : n)
                                 if (std::isalnum(static_cast<unsigned char>(ch))) out += ch;
                             return out + (std::get<1>(info.param) == Key::Space ? "_Space" : "_Enter");
                         });

// A control with nothing focused leaves Space for the window.
TEST(ActivationTable, UnfocusedControlsLeaveSpaceAlone) {
    Harness h;
    Counts counts;
    bool guard = false;
    std::size_t selection = 0;
    h.set_ui([&](gui_core::Ui& ui) { draw_all(ui, counts, guard, selection); });
    h.frame();
    h.key(Key::Space);
    EXPECT_EQ(h.late().space, 1);
    EXPECT_EQ(counts.total(), 0);
}

}  // namespace controls_activation_test
}  // namespace ecomp
