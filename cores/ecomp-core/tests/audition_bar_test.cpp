// The audition bar: the chosen entry as shown and reported, the action button's looks and
// dimmed state, the width clamps, and the order of its two parts.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "ecomp/audition_bar.hpp"
#include "ecomp_testkit/harness.hpp"

namespace ecomp {
namespace audition_bar_test {

using gui_core::AccessRole;
using testkit::Harness;

// Runs the audition bar in the test harness and checks what it shows, what it reports and where
// its two parts lie. Deck keeps the inputs as plain members that the UI callback reads in each
// frame, so a test changes a member, runs a frame or two and looks at the records. What the bar
// reports is collected in chosen and clicks and not written back to selected or active, which
// shows that the bar leaves those to its caller.
constexpr std::array<AuditionChoice, 4> kRiffs{{
    {"Clean Arp", "Warm Em9 clean arpeggio"},
    {"Rock Riff", "Classic rock power chords"},
    {"Metal Chug", "Tight Drop-C palm-mute chugs"},
    {"Lead Solo", "Expressive D-minor lead solo"},
}};

// The UI callback captures this, so a Deck must stay where it was built.
struct Deck {
    Harness h;
    std::size_t selected = 0;
    bool active = false;
    bool action_enabled = true;
    bool inline_layout = false;
    // A view, not a copy: a list assigned here must outlive the frames that draw it.
    std::span<const AuditionChoice> choices = kRiffs;
    std::vector<std::size_t> chosen;
    int clicks = 0;
    Deck() {
        h.set_ui([this](gui_core::Ui& ui) {
            const AuditionBarResponse r = AuditionBar("ks-demo-riff")
                                              .choices(choices)
                                              .labels("Demo", "Stop")
                                              .tooltip("Audition a built-in electric guitar DI riff")
                                              .selected(selected)
                                              .width(108)
                                              .popup_width(196)
                                              .active(active)
                                              .action_enabled(action_enabled)
                                              .inline_layout(inline_layout)
                                              .show(ui);
            if (r.chosen) chosen.push_back(*r.chosen);
            if (r.action_clicked) ++clicks;
        });
        h.frames(2);
    }
    // The closed select carries the chosen entry's name too, so its role is excluded to find the
    // row in the open list. The node is returned by value and stays usable after further frames.
    std::optional<gui_core::AccessNode> row(std::string_view name) const {
        for (const auto& r : h.records())
            if (r.name == name && r.role != AccessRole::ComboBox) return r;
        return std::nullopt;
    }
};

TEST(AuditionBar, AnIndexPastTheListShowsTheLastChoiceAndIsNotRewritten) {
    Deck d;
    // Index 9 of four entries is shown as index 3.
    d.selected = 9;
    d.h.frames(2);
    EXPECT_TRUE(d.h.find(AccessRole::ComboBox, "Lead Solo"));
    EXPECT_EQ(d.selected, 9u);
    EXPECT_TRUE(d.chosen.empty()) << "showing the last choice is not a choice";

    ASSERT_TRUE(d.h.click(AccessRole::ComboBox, "Lead Solo"));
    const auto rock = d.row("Rock Riff");
    ASSERT_TRUE(rock);
    d.h.click_at(gui_core::center(rock->bounds));
    // Extra frames give a repeated report the chance to show up as a second entry.
    d.h.frames(2);
    EXPECT_EQ(d.chosen, (std::vector<std::size_t>{1})) << "reported once";
    EXPECT_EQ(d.selected, 9u);
}

TEST(AuditionBar, TheButtonFollowsTheActiveFlag) {
    Deck d;
    const auto idle = d.h.find(AccessRole::Button, "Demo");
    ASSERT_TRUE(idle);
    EXPECT_NE(idle->toggled, gui_core::Toggled::True);
    d.active = true;
    d.h.frame();
    const auto active = d.h.find(AccessRole::Button, "Stop");
    ASSERT_TRUE(active);
    EXPECT_EQ(active->toggled, gui_core::Toggled::True);
    d.h.click(AccessRole::Button, "Stop");
    EXPECT_EQ(d.clicks, 1);
}

TEST(AuditionBar, ADisabledActionIsDimmedAndSilentWhileTheSelectStaysUsable) {
    Deck d;
    d.action_enabled = false;
    d.h.frame();
    const auto b = d.h.find(AccessRole::Button, "Demo");
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->disabled);
    d.h.click(AccessRole::Button, "Demo");
    // Focus is forced onto the disabled button so that the keyboard path is tried as well as the
    // pointer.
    d.h.focus_id(b->id);
    d.h.key(gui_core::Key::Space);
    EXPECT_EQ(d.clicks, 0);
    ASSERT_TRUE(d.h.click(AccessRole::ComboBox, "Clean Arp"));
    EXPECT_TRUE(d.h.ctx().any_popup_open());
}

TEST(AuditionBar, AnEmptyListDrawsNoSelectButTheButtonStillWorks) {
    Deck d;
    // With no entries even index 0 has nothing to fall back on, unlike index 9 in the full list.
    d.choices = {};
    d.h.frames(2);
    for (const auto& r : d.h.records()) EXPECT_NE(r.role, AccessRole::ComboBox);
    d.h.click(AccessRole::Button, "Demo");
    EXPECT_EQ(d.clicks, 1);
}

TEST(AuditionBar, ButtonComesFirstInItsRowAndSecondInline) {
    Deck d;
    EXPECT_LT(d.h.find(AccessRole::Button, "Demo")->bounds.max.x,
              d.h.find(AccessRole::ComboBox, "Clean Arp")->bounds.min.x);
    EXPECT_FLOAT_EQ(
        d.h.find(AccessRole::ComboBox, "Clean Arp")->bounds.min.x - d.h.find(AccessRole::Button, "Demo")->bounds.max.x,
        4.0f);
    d.inline_layout = true;
    d.h.frames(2);
    // Inline in the root's top-down region: the select above the button.
    EXPECT_LT(d.h.find(AccessRole::ComboBox, "Clean Arp")->bounds.max.y,
              d.h.find(AccessRole::Button, "Demo")->bounds.min.y + 0.5f);
}

TEST(AuditionBar, WidthsAreClamped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float w, width, popup;
    };
    // Each case is the input, the select width and the popup width: 100 fits the select's 68 to
    // 220 but is raised to the popup's minimum of 120. NaN would slip through plain comparisons
    // and comes out as 96 and 196.
    for (const Case& c : {Case{10, 68, 120}, Case{500, 220, 320}, Case{100, 100, 120}, Case{nan, 96, 196}}) {
        AuditionBar b("x");
        b.width(c.w).popup_width(c.w);
        EXPECT_FLOAT_EQ(b.select_width(), c.width) << c.w;
        EXPECT_FLOAT_EQ(b.select_popup_width(), c.popup) << c.w;
    }
}

}  // namespace audition_bar_test
}  // namespace ecomp
