// The kit's menus driven as a user meets them: a Rig/Edit/View/Help bar through the harness,
// with pointer hover, clicks and the arrow keys; the rows' shared width; the focus table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ecomp/menu.hpp"
#include "ecomp_testkit/harness.hpp"
#include "gui_core/containers.hpp"

namespace ecomp {
namespace {

using gui_core::AccessRole;
using gui_core::Id;
using gui_core::Key;
using testkit::Harness;

// Keyboard focus and pointer hover move through a bar of menus, and the tests check which menu is
// open, which row or title has the focus and which passes of a frame were discarded. The focus
// rule is first tested alone as a table. The rest goes through MenuBar, which redraws the whole
// bar each frame from its own fields, so a test changes a field and runs a frame to see the
// effect. Opening a menu may take an extra pass or frame to measure its rows, which is why many
// steps are followed by further frames before focus is checked. MenuWidth adds the shared row
// width to the same bar.
TEST(BehaviorState, NextFocusTargetTable) {
    // The enabled rows are 2, 4 and 5. The disabled ones sit at both ends and in the middle, so
    // First, Last and wrapping each have a row to skip.
    const std::vector<MenuRow> rows{{1, false}, {2, true}, {3, false}, {4, true}, {5, true}, {6, false}};
    const std::span<const MenuRow> r(rows);
    struct Case {
        std::optional<std::uint64_t> focused;
        FocusMode mode;
        bool backward;
        std::optional<std::uint64_t> want;
    };
    // First and Last ignore both the focused row and the direction. A step from 5 goes past the
    // disabled 6, wraps and skips 1 to reach 2. If the focus is on no enabled row, a forward step
    // acts as First and a backward one as Last.
    const Case kCases[] = {
        {std::nullopt, FocusMode::First, false, 2},
        {std::nullopt, FocusMode::Last, false, 5},
        {4, FocusMode::First, true, 2},
        {2, FocusMode::Step, false, 4},
        {4, FocusMode::Step, false, 5},
        {5, FocusMode::Step, false, 2},  // wraps
        {2, FocusMode::Step, true, 5},
        {5, FocusMode::Step, true, 4},
        {std::nullopt, FocusMode::Step, false, 2},
        {std::nullopt, FocusMode::Step, true, 5},
        {99, FocusMode::Step, false, 2},
        {99, FocusMode::Step, true, 5},  // focus elsewhere
        {3, FocusMode::Step, false, 2},  // a disabled row is not a place to step from
    };
    for (const Case& c : kCases)
        EXPECT_EQ(behavior_state::next_focus_target(r, c.focused, c.mode, c.backward), c.want)
            << (c.focused ? *c.focused : 0) << " mode " << int(c.mode) << " back " << c.backward;
    const std::vector<MenuRow> none{{1, false}, {2, false}};
    // With no enabled row there is no target in any mode, even though row 1 has the focus, so a
    // search that wraps must still come to an end.
    for (FocusMode m : {FocusMode::First, FocusMode::Last, FocusMode::Step})
        EXPECT_EQ(behavior_state::next_focus_target(std::span<const MenuRow>(none), 1, m, false), std::nullopt);
    EXPECT_EQ(behavior_state::next_focus_target(std::span<const MenuRow>{}, std::nullopt, FocusMode::First, false),
              std::nullopt);
}

// The bar of the product's window: View can be disabled, Rig has a disabled row and a submenu.
class MenuBar : public ::testing::Test {
protected:
    Harness h{{.reduced_motion = true}, {800, 600}};
    // Read by draw in each pass, so a test that flips it between frames sees the View title change
    // in the very next one.
    bool view_enabled = true;
    bool wide_edit = false;
    std::string long_label = "Save rig\u2026";
    std::map<std::string, int> clicked;
    // Gathers the reasons from every frame until a test clears it. Clear it just before the step
    // under test, or an earlier discard will satisfy has_discard.
    std::vector<std::string> discards;

    void SetUp() override {
        h.set_ui([this](gui_core::Ui& ui) { draw(ui); });
        h.on_frame([this](const gui_core::HeadlessFrame& f, const testkit::LateProbe&) {
            discards.insert(discards.end(), f.output.discard_reasons.begin(), f.output.discard_reasons.end());
        });
        // Titles are looked up in the records of a drawn frame, so the bar has to be drawn before
        // a test can find one.
        h.frames(2);
    }

    // Counts a click under the row's label and then closes every popup. The "Recent" row does not
    // pass through here, because activating it has to leave its parent menu open.
    void row(gui_core::Ui& menu, MenuItem item) {
        if (item.show(menu).clicked()) {
            ++clicked[item.label()];
            menu.ctx().close_all_popups();  // as the window does for every row
        }
    }

    void draw(gui_core::Ui& ui) {
        behavior_bar::show_bar(ui, Id::make("bar"), {}, [&](gui_core::Ui& bar) {
            behavior_bar::menu_title(bar, Id::make("rig"), "Rig", [&](gui_core::Ui& m) {
                row(m, MenuItem(long_label).icon(icons::save));
                row(m, MenuItem("Delete this rig").enabled(false).danger(true));
                behavior_menu::submenu_row(m, MenuItem("Recent"), [&](gui_core::Ui& s) {
                    row(s, MenuItem("Clean Arp"));
                    row(s, MenuItem("Lead Solo"));
                });
                row(m, MenuItem("Quit").danger(true));
            });
            behavior_bar::menu_title(bar, Id::make("edit"), "Edit", [&](gui_core::Ui& m) {
                row(m, MenuItem("Undo").enabled(false));
                row(m, MenuItem("Redo"));
                row(m, MenuItem("Bypass").checked(true));
                // One row far longer than the others, so that opening Edit needs its widths
                // aligned in a repeated pass.
                if (wide_edit) row(m, MenuItem("Copy the active slot over the other one, controls and all"));
            });
            bar.add_enabled_ui(view_enabled, [&](gui_core::Ui& v) {
                behavior_bar::menu_title(v, Id::make("view"), "View",
                                         [&](gui_core::Ui& m) { row(m, MenuItem("Modules")); });
            });
            behavior_bar::menu_title(bar, Id::make("help"), "Help",
                                     [&](gui_core::Ui& m) { row(m, MenuItem("About Kestova")); });
        });
    }

    // A missing name fails the test but still returns an empty id, so the checks that follow can
    // run and report too.
    Id id_of(std::string_view name) const {
        const auto n = h.find(name);
        EXPECT_TRUE(n) << name;
        return n ? n->id : Id{};
    }
    bool open(std::string_view title) { return h.ctx().is_popup_open(gui_core::menu_popup_id(id_of(title))); }
    // Gives an empty string when nothing has the focus and "?" when the focused id has no named
    // record in the last frame, so the two cases read differently in a failed check.
    std::string focused() {
        const auto f = h.ctx().focused();
        if (!f) return "";
        for (const auto& n : h.records())
            if (n.id == *f && n.name) return *n.name;
        return "?";
    }
    // Counts only the menus of the four titles. An open submenu is not included, so 1 can also
    // mean Rig with Recent open.
    int open_count() {
        int n = 0;
        for (const char* t : {"Rig", "Edit", "View", "Help"}) n += open(t) ? 1 : 0;
        return n;
    }
    bool has_discard(std::string_view reason) const {
        return std::find(discards.begin(), discards.end(), reason) != discards.end();
    }
};

TEST_F(MenuBar, HoverOpensNothingWhileClosedAndSwitchesWithFocusWhileOpen) {
    // Hovering must not open the first menu. Only once one is open, by a click or key, does the
    // pointer switch between them.
    ASSERT_TRUE(h.hover(AccessRole::Button, "Edit"));
    h.frames(2);
    EXPECT_EQ(open_count(), 0);

    ASSERT_TRUE(h.click(AccessRole::Button, "Rig"));
    h.frame();
    EXPECT_TRUE(open("Rig"));
    EXPECT_EQ(focused(), "Rig") << "a pointer click focuses no row";

    discards.clear();
    // No extra frame runs after this hover: the new menu is measured in a discarded pass and shown
    // by the repeated one, so the checks below see the result of a single frame.
    ASSERT_TRUE(h.hover(AccessRole::Button, "Help"));
    EXPECT_TRUE(open("Help"));
    EXPECT_EQ(open_count(), 1);
    EXPECT_EQ(focused(), "Help");
    EXPECT_TRUE(has_discard("measure the newly hovered menu"));
    EXPECT_TRUE(h.find(AccessRole::Button, "About Kestova")) << "the switched-to menu is drawn in the same frame";

    // A disabled title is passed over.
    ASSERT_TRUE(h.hover(AccessRole::Button, "Edit"));
    // The disabled title is drawn once before the pointer reaches it, so the hover finds it
    // already disabled and Edit keeps both the open menu and the focus.
    view_enabled = false;
    h.frame();
    ASSERT_TRUE(h.hover(AccessRole::Button, "View"));
    EXPECT_TRUE(open("Edit"));
    EXPECT_EQ(focused(), "Edit");
}

TEST_F(MenuBar, HoverTargetDisabledInTheSamePassKeepsTheOldMenu) {
    ASSERT_TRUE(h.click(AccessRole::Button, "Rig"));
    h.frame();
    // Its place is noted while View is still enabled. The pointer can then arrive in the same
    // frame that disables it, where the switch has begun on the old state and must be undone.
    const auto view = h.find(AccessRole::Button, "View");
    ASSERT_TRUE(view);
    discards.clear();
    view_enabled = false;  // changes in the very frame the pointer reaches it
    h.move_to(gui_core::center(view->bounds));
    EXPECT_TRUE(open("Rig"));
    EXPECT_EQ(open_count(), 1);
    EXPECT_EQ(focused(), "Rig");
    EXPECT_TRUE(has_discard("menu hover target became disabled this pass"));
    EXPECT_TRUE(h.find(AccessRole::Button, "Quit")) << "the kept menu is presented in that frame";
}

TEST_F(MenuBar, ArrowKeysWalkTheTitlesWrappingAndSkippingDisabledOnes) {
    view_enabled = false;
    h.frame();
    h.focus_id(id_of("Rig"));
    std::vector<std::string> walk{focused()};
    // Four steps among three enabled titles pass the end once: Edit, Help, Rig, Edit. Two steps
    // left from Edit then go over Rig to Help, which wraps the other way.
    for (int i = 0; i < 4; ++i) {
        h.key(Key::ArrowRight);
        walk.push_back(focused());
    }
    EXPECT_EQ(walk, (std::vector<std::string>{"Rig", "Edit", "Help", "Rig", "Edit"}));
    h.key(Key::ArrowLeft);
    h.key(Key::ArrowLeft);
    EXPECT_EQ(focused(), "Help");
    EXPECT_EQ(open_count(), 0) << "closed menus stay closed";
    // late() shows input that is still there after the bar has been drawn, so false means that the
    // arrow was consumed.
    EXPECT_FALSE(h.late().any());
}

TEST_F(MenuBar, ArrowRightInAnOpenMenuOpensTheNextWithItsFirstEnabledRowAndWraps) {
    ASSERT_TRUE(h.click(AccessRole::Button, "Rig"));
    h.key(Key::ArrowDown);
    EXPECT_EQ(focused(), long_label) << "ArrowDown from the title focuses the first row";
    h.key(Key::ArrowRight);
    // The next menu has to be opened and measured before one of its rows can take the focus, which
    // needs these extra frames.
    h.frames(2);
    EXPECT_TRUE(open("Edit"));
    EXPECT_EQ(open_count(), 1);
    EXPECT_EQ(focused(), "Redo") << "Undo is disabled";

    h.key(Key::ArrowLeft);
    h.frames(2);
    EXPECT_TRUE(open("Rig"));
    EXPECT_EQ(focused(), long_label);
    // Rig's first row has the focus and no submenu is open, so ArrowLeft moves between titles and
    // wraps to Help.
    h.key(Key::ArrowLeft);  // from the first menu to the last
    h.frames(2);
    EXPECT_TRUE(open("Help"));
    EXPECT_EQ(focused(), "About Kestova");
    h.key(Key::ArrowRight);  // and on round to the first
    h.frames(2);
    EXPECT_TRUE(open("Rig"));
    EXPECT_EQ(focused(), long_label);
}

// Opening the next menu repeats the frame's pass to align its rows; the repeated pass sees the
// same ArrowRight and must not step again.
TEST_F(MenuBar, ArrowRightIntoAMenuMeasuredInARepeatedPassStepsOnce) {
    wide_edit = true;
    ASSERT_TRUE(h.click(AccessRole::Button, "Rig"));
    h.key(Key::ArrowDown);
    discards.clear();
    h.key(Key::ArrowRight);
    // Makes sure that a pass really was repeated, without which the test would prove nothing. A
    // second step in that pass would go past Edit and open View, where the focus would be on
    // "Modules".
    EXPECT_TRUE(has_discard("align menu row widths"));
    h.frames(2);
    EXPECT_TRUE(open("Edit"));
    EXPECT_EQ(open_count(), 1);
    EXPECT_EQ(focused(), "Redo");
}

TEST_F(MenuBar, RowsStepOverDisabledOnesAndWrap) {
    ASSERT_TRUE(h.click(AccessRole::Button, "Rig"));
    h.frame();
    std::vector<std::string> walk;
    // The first ArrowDown goes from the title to the first row. The next skips the disabled
    // "Delete this rig" to "Recent", then come "Quit" and the wrap to the top. ArrowUp wraps back
    // to "Quit", where End changes nothing.
    for (Key k : {Key::ArrowDown, Key::ArrowDown, Key::ArrowDown, Key::ArrowDown, Key::ArrowUp, Key::End, Key::Home}) {
        h.key(k);
        walk.push_back(focused());
    }
    EXPECT_EQ(walk, (std::vector<std::string>{long_label, "Recent", "Quit", long_label, "Quit", "Quit", long_label}));
    EXPECT_EQ(open_count(), 1);

    h.click(AccessRole::Button, "Delete this rig");
    // row() would have counted the click and closed the menu, so a count of 0 with Rig still open
    // shows that neither happened.
    EXPECT_EQ(clicked["Delete this rig"], 0);
    EXPECT_TRUE(open("Rig")) << "a disabled row takes no click";
}

TEST_F(MenuBar, PendingLastSurvivesTheSizingPass) {
    h.focus_id(id_of("Edit"));
    // ArrowUp on a closed title opens its menu and asks for the last row. The request has to be
    // kept until the rows have been measured, so focus stays on the title for this frame and
    // reaches "Bypass" in the next.
    h.key(Key::ArrowUp);
    EXPECT_TRUE(open("Edit"));
    EXPECT_EQ(focused(), "Edit") << "the rows are still being measured";
    h.frame();
    EXPECT_EQ(focused(), "Bypass");
    EXPECT_FALSE(h.late().any());
}

TEST_F(MenuBar, EscapeClosesTheMenuAndGivesFocusBackToItsTitle) {
    ASSERT_TRUE(h.click(AccessRole::Button, "Edit"));
    h.key(Key::ArrowDown);
    ASSERT_EQ(focused(), "Redo");
    // Closing removes the focused row, so the focus has to be handed to the title or the keyboard
    // would lose its place in the bar.
    h.key(Key::Escape);
    EXPECT_EQ(open_count(), 0);
    EXPECT_EQ(focused(), "Edit");
    EXPECT_FALSE(h.late().any()) << h.late().text();
}

TEST_F(MenuBar, SubmenuOpensWithArrowRightAndArrowLeftClosesOnlyIt) {
    ASSERT_TRUE(h.click(AccessRole::Button, "Rig"));
    h.key(Key::ArrowDown);
    h.key(Key::ArrowDown);
    ASSERT_EQ(focused(), "Recent");
    // On a row with a submenu ArrowRight opens that submenu and does not move to the next title.
    h.key(Key::ArrowRight);
    h.frame();
    EXPECT_EQ(focused(), "Clean Arp");
    h.key(Key::ArrowDown);
    EXPECT_EQ(focused(), "Lead Solo");
    // Inside the submenu ArrowLeft goes back one level only. Treated as a step between titles, it
    // would wrap from Rig to Help.
    h.key(Key::ArrowLeft);
    EXPECT_EQ(focused(), "Recent");
    // The focus is back on "Recent" at once, but the submenu's rows are gone from the records only
    // after another frame.
    h.frame();
    EXPECT_TRUE(open("Rig"));
    EXPECT_FALSE(h.find(AccessRole::Button, "Clean Arp"));

    // ArrowRight inside a submenu goes on to the next title's menu.
    h.key(Key::ArrowRight);
    h.frame();
    ASSERT_EQ(focused(), "Clean Arp");
    // The submenu's row has nothing further to open, so the same key now leaves both levels and
    // opens Edit with its first enabled row.
    h.key(Key::ArrowRight);
    h.frames(2);
    EXPECT_TRUE(open("Edit"));
    EXPECT_EQ(focused(), "Redo");
}

TEST_F(MenuBar, SpaceOnATitleAndOnARowActsOnceAndIsUsedUp) {
    h.focus_id(id_of("Edit"));
    h.key(Key::Space);
    EXPECT_TRUE(open("Edit"));
    // The Space that opened the menu must not remain in the frame, where a row could take it as
    // its own activation.
    EXPECT_FALSE(h.late().any()) << "opening: " << h.late().text();
    h.frame();
    EXPECT_EQ(focused(), "Redo") << "a keyboard activation focuses the first row";
    // Moves from "Redo" to "Bypass", whose click is counted once before row() closes all menus.
    h.key(Key::ArrowDown);
    h.key(Key::Space);
    EXPECT_EQ(clicked["Bypass"], 1);
    EXPECT_EQ(open_count(), 0);
    EXPECT_FALSE(h.late().any()) << "row: " << h.late().text();

    h.focus_id(id_of("Edit"));
    h.key(Key::Space);
    ASSERT_TRUE(open("Edit"));
    // The focus is put back on the title while the menu is open, so Space toggles it closed. The
    // count for "Bypass" stays at 1, as no row received the key.
    h.focus_id(id_of("Edit"));
    h.key(Key::Space);
    EXPECT_EQ(open_count(), 0) << "toggled closed";
    EXPECT_FALSE(h.late().any()) << "closing: " << h.late().text();
    EXPECT_EQ(clicked["Bypass"], 1);
}

// The rows of one menu, their widths through a few changes of the longest label.
class MenuWidth : public MenuBar {
protected:
    std::vector<float> row_widths() {
        std::vector<float> w;
        // A row that is not found gives -1, which no real width equals, so the comparison fails
        // instead of skipping it. The row with the changing label is added only if found, which
        // the check for four widths covers.
        for (const char* n : {"Quit", "Delete this rig", "Recent"}) {
            const auto r = h.find(AccessRole::Button, n);
            w.push_back(r ? gui_core::width(r->bounds) : -1.0f);
        }
        if (const auto r = h.find(AccessRole::Button, long_label)) w.push_back(gui_core::width(r->bounds));
        return w;
    }
    // The width kept between frames for the Rig menu, under its popup id, to be compared with the
    // widths actually drawn.
    float stored() { return behavior_menu::stored_row_width(h.ctx(), gui_core::menu_popup_id(id_of("Rig"))); }
};

TEST_F(MenuWidth, AWiderRowRealignsAllRowsThroughTheDiscard) {
    long_label = "Save the current rig under a new name, with every module\u2026";
    ASSERT_TRUE(h.click(AccessRole::Button, "Rig"));
    EXPECT_TRUE(has_discard("align menu row widths"));
    const std::vector<float> w = row_widths();
    ASSERT_EQ(w.size(), 4u);
    // Above the minimum, so the shared width comes from the long label. At the minimum, all rows
    // would be equal without any aligning.
    EXPECT_GT(w[0], kMinMenuWidth);
    for (float x : w) EXPECT_FLOAT_EQ(x, w[0]) << "every row as wide as the widest";
    const float wide = stored();
    EXPECT_FLOAT_EQ(wide, w[0]);

    // A change of half a point or less keeps the width; more than that re-aligns.
    const Id menu_id = gui_core::menu_popup_id(id_of("Rig"));
    // Both offsets are added to the same width as first measured. With 0.5 the stored value stays
    // half a point too wide, and with 0.6 it returns to the measured width through a discarded
    // pass.
    for (const auto& [delta, kept] : {std::pair{0.5f, true}, std::pair{0.6f, false}}) {
        // The menu has to be closed and a frame drawn without it, so that the click opens it anew
        // and compares the stored width with the measured one.
        h.ctx().close_all_popups();
        h.frame();
        // Only the width is altered and the other navigation state is written back as it was. The
        // entry exists because the menu has been opened before; value() would throw without it.
        MenuNavigation nav = menu::load_navigation(h.ctx(), menu_id).value();
        nav.layout_width = wide + delta;
        widget_state::insert_menu_navigation(h.ctx(), menu::navigation_key(menu_id), nav);
        discards.clear();
        ASSERT_TRUE(h.click(AccessRole::Button, "Rig"));
        EXPECT_EQ(has_discard("align menu row widths"), !kept) << delta;
        EXPECT_FLOAT_EQ(stored(), kept ? wide + delta : wide) << delta;
    }

    // A label that grows while the menu is open widens every row from the next frame, without a
    // discarded pass (nothing was hidden to measure).
    discards.clear();
    long_label += " and its name";
    // The first frame still draws with the old width while it measures the longer label, and the
    // second draws every row with the new one.
    h.frame();
    h.frame();
    const std::vector<float> grown = row_widths();
    EXPECT_GT(grown[0], wide);
    for (float x : grown) EXPECT_FLOAT_EQ(x, grown[0]);
    EXPECT_FALSE(has_discard("align menu row widths"));
}

TEST(MenuRow, DesiredWidthAndAllDisabledRows) {
    // The first content is too narrow and is raised to 200. The second is wide enough to count:
    // 150 + 30 for the two parts and 64 around them make 244.
    EXPECT_FLOAT_EQ(MenuItem::desired_width(40, 0), 200.0f);
    EXPECT_FLOAT_EQ(MenuItem::desired_width(150, 30), 244.0f);

    // A menu whose rows are all disabled ignores the arrows; Escape still closes it.
    Harness h{{.reduced_motion = true}};
    h.set_ui([&](gui_core::Ui& ui) {
        behavior_bar::menu_title(ui, Id::make("lone"), "Lone", [&](gui_core::Ui& m) {
            MenuItem("First").enabled(false).show(m);
            MenuItem("Second").enabled(false).show(m);
        });
    });
    h.frame();
    ASSERT_TRUE(h.click(AccessRole::Button, "Lone"));
    h.frame();
    h.key(Key::ArrowDown);
    // With no row to go to, ArrowDown leaves the focus on the title, from where Escape can still
    // close the menu.
    EXPECT_EQ(h.ctx().focused(), h.find(AccessRole::Button, "Lone")->id);
    h.key(Key::Escape);
    EXPECT_FALSE(h.ctx().any_popup_open());
    EXPECT_FALSE(h.late().any());
}

}  // namespace
}  // namespace ecomp
