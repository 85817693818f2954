// The menu bar driven as a user meets it: titles open their menus, rows act through the frame
// cycle and close the menu, disabled rows do nothing, Space on a row never reaches the bypass.
#include <gtest/gtest.h>

#include "ui/menus/menu_bar.hpp"
#include "ui/testkit/frame_cycle.hpp"

namespace kestova::ui::menus {
namespace menu_bar_test {

using gui_core::AccessRole;
using gui_core::Key;

// One rig of each bank, so a pushed LoadRig shows which bank its row belongs to. It lives at file
// scope because MenuBarView holds only a span over it.
const std::vector<app::core::RigEntry> kRigs{{"Glass Tone", domain::RigBank::Factory},
                                             {"My Lead", domain::RigBank::User}};

// The bar in a window-sized area, drawn every pass with the window's Space shortcut after it;
// the view's rail tab follows the flags as the title bar's record does.
struct BarRig {
    // Declared before the cycle, which takes it by reference: members are initialised in this
    // order.
    ecomp::testkit::Harness h{{.reduced_motion = true}, {900, 700}};
    testkit::FrameCycle cycle{h};
    MenuBarView view{.rigs = kRigs};

    BarRig() {
        // The callback captures this, so a BarRig must stay where it was built; in a copy it would
        // still read the first object's view.
        cycle.set_show([this](gui_core::Ui& ui, app::core::UiFlags& flags) {
            // A new queue for each pass, so the returned list holds that pass's actions alone.
            app::core::ActionQueue q;
            MenuBarView v = view;
            v.left_rail_tab = flags.rail_tab;
            menu_bar(ui, v, flags, q);
            return q.take();
        });
        cycle.set_window_shortcuts(true);
        h.frames(2);
    }
    // The popup's id is derived from the title button's id, so the title has to be found first. A
    // title that isn't there reads as closed, so a false result alone does not prove that the
    // title exists.
    bool open(std::string_view title) {
        const auto n = h.find(AccessRole::Button, title);
        return n && h.ctx().is_popup_open(gui_core::menu_popup_id(n->id));
    }
    // Joins the actions of all frames in the history. Comparing the whole text catches a row that
    // acts twice, or an action nobody asked for, as well as a missing one.
    std::string all() const {
        std::string out;
        for (const auto& frame : cycle.history()) out += testkit::actions_text(frame);
        return out;
    }
};

TEST(MenuBar, RigTitleOpensItsRowsWithTheirStates) {
    BarRig r;
    for (const char* title : {"Rig", "Edit", "View", "Help"}) EXPECT_TRUE(r.h.find(AccessRole::Button, title)) << title;
    // A closed menu must contribute no widgets, so its rows can't be found before the click.
    EXPECT_FALSE(r.h.find(AccessRole::Button, "Save rig\u2026"));

    ASSERT_TRUE(r.h.click(AccessRole::Button, "Rig"));
    r.h.frame();
    EXPECT_TRUE(r.open("Rig"));
    for (const char* row : {"Save rig\u2026", "Import preset\u2026", "Export preset\u2026", "Delete this rig",
                            "Load Cabinet IR (.wav)\u2026", "Open preset folder", "Glass Tone", "My Lead", "Quit"})
        EXPECT_TRUE(r.h.find(AccessRole::Button, row)) << row;
    // The default view has no user_rig_name. The row is still listed, but disabled.
    const auto del = r.h.find(AccessRole::Button, "Delete this rig");
    ASSERT_TRUE(del);
    EXPECT_TRUE(del->disabled) << "no user rig is loaded";
    EXPECT_EQ(r.all(), "") << "opening a menu acts on nothing";
}

TEST(MenuBar, ClickedRowsActOnceAndCloseTheMenu) {
    struct Case {
        const char* title;
        const char* row;
        const char* actions;
        int rail_tab;
    };
    // The Modules row expects no action text because it writes the rail tab instead. The other
    // rows expect tab 0, which shows that they leave the rail alone.
    const Case cases[] = {
        {"Help", "About Kestova", "SetAboutOpen true\n", 0},
        {"Rig", "My Lead", "LoadRig \"My Lead\" user\n", 0},
        {"Edit", "Toggle A/B Compare", "ToggleCompareAB\n", 0},
        {"View", "Modules", "", 1},
    };
    for (const Case& c : cases) {
        // A new rig for each case, so the history starts empty and the rail tab is back at its
        // default.
        BarRig r;
        ASSERT_TRUE(r.h.click(AccessRole::Button, c.title)) << c.title;
        r.h.frame();
        ASSERT_TRUE(r.h.click(AccessRole::Button, c.row)) << c.row;
        r.h.frame();
        EXPECT_EQ(r.all(), c.actions) << c.row;
        EXPECT_EQ(r.cycle.committed().rail_tab, c.rail_tab) << c.row;
        // The popup's state and the row widget are checked separately: the menu must be marked
        // closed and must also have stopped drawing its rows.
        EXPECT_FALSE(r.open(c.title)) << c.row;
        EXPECT_FALSE(r.h.find(AccessRole::Button, c.row)) << c.row;
    }
}

TEST(MenuBar, DisabledRowsPushNothingAndKeepTheMenuOpen) {
    BarRig r;
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Edit"));
    r.h.frame();
    ASSERT_TRUE(r.h.find(AccessRole::Button, "Undo"));
    EXPECT_TRUE(r.h.find(AccessRole::Button, "Undo")->disabled);
    // can_undo and can_redo default to false, so both rows are disabled. The result of the clicks
    // is not checked; what counts is that no action appears and the menu stays open.
    r.h.click(AccessRole::Button, "Undo");
    r.h.click(AccessRole::Button, "Redo");
    r.h.frame();
    EXPECT_EQ(r.all(), "");
    EXPECT_TRUE(r.open("Edit"));
}

TEST(MenuBar, CheckedRowsFollowTheView) {
    BarRig r;
    // The callback copies the view on every pass, so a change made here shows in the next frame
    // without rebuilding the rig.
    r.view.bypass = true;
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Edit"));
    r.h.frame();
    const auto bypass = r.h.find(AccessRole::Button, "Bypass");
    ASSERT_TRUE(bypass);
    EXPECT_EQ(bypass->toggled, gui_core::Toggled::True);
    const auto reset = r.h.find(AccessRole::Button, "Reset Guitar Rig");
    ASSERT_TRUE(reset);
    // Anything but True passes, since a row that cannot be checked need not report False.
    EXPECT_NE(reset->toggled, gui_core::Toggled::True);
}

// Space on a focused row acts once; the window's bypass, which runs after the bar, never sees it.
TEST(MenuBar, SpaceOnAFocusedRowActsOnceWithoutBypassing) {
    struct Case {
        const char* title;
        const char* row;
        const char* actions;
    };
    // If Space also reached the window's shortcut, another ToggleBypass would follow. The Bypass
    // row would then show two lines where one is expected.
    const Case cases[] = {
        {"Help", "About Kestova", "SetAboutOpen true\n"},
        {"Rig", "Save rig\u2026", "OpenSaveRigDialog\n"},
        {"Edit", "Bypass", "ToggleBypass\n"},
    };
    for (const Case& c : cases) {
        BarRig r;
        ASSERT_TRUE(r.h.click(AccessRole::Button, c.title)) << c.title;
        r.h.frame();
        ASSERT_TRUE(r.h.focus(AccessRole::Button, c.row)) << c.row;
        r.h.key(Key::Space);
        r.h.frames(2);
        EXPECT_EQ(r.all(), c.actions) << c.row;
        EXPECT_FALSE(r.open(c.title)) << c.row;
    }
}

TEST(MenuBar, ThePopupFrameTakesTheProductMenuStyle) {
    // The product's popup: 10-point corners, its own shadow per appearance, a 6-point margin.
    struct Case {
        bool dark;
        float blur;
        std::uint8_t shadow_alpha;
    };
    for (const Case c : {Case{true, 34.0f, 145}, Case{false, 28.0f, 38}}) {
        // Builds its own harness because BarRig fixes its options and has no way to ask for the
        // dark theme.
        ecomp::testkit::Harness h{{.dark = c.dark, .reduced_motion = true}, {900, 700}};
        testkit::FrameCycle cycle{h};
        cycle.set_show([](gui_core::Ui& ui, app::core::UiFlags& flags) {
            app::core::ActionQueue q;
            menu_bar(ui, MenuBarView{.rigs = kRigs}, flags, q);
            return q.take();
        });
        h.frames(2);
        ASSERT_TRUE(h.click(AccessRole::Button, "Help"));
        h.frames(3);
        const auto row = h.find(AccessRole::Button, "About Kestova");
        ASSERT_TRUE(row);
        // Both point into the shapes of the last output, so no other frame may be drawn before the
        // checks below have read them.
        const gui_core::RectShape* frame = nullptr;
        const gui_core::RectShape* shadow = nullptr;
        // A shape may hold a list of shapes, so the visitor calls itself; a std::function gives
        // the lambda a name to call.
        const std::function<void(const gui_core::Shape&)> visit = [&](const gui_core::Shape& shape) {
            if (const auto* many = std::get_if<std::vector<gui_core::Shape>>(&shape.v)) {
                for (const auto& inner : *many) visit(inner);
                return;
            }
            const auto* r = std::get_if<gui_core::RectShape>(&shape.v);
            // Keeps only rectangles that surround the row's centre and start no further right than
            // the row, which leaves out the small ones drawn inside it.
            if (!r || !gui_core::contains(r->rect, gui_core::center(row->bounds)) || r->rect.min.x > row->bounds.min.x)
                return;
            // Blur marks the shadow and a visible stroke marks the frame; a plain fill is neither.
            // A later match replaces an earlier one, so the last one painted wins.
            if (r->blur_width > 0) shadow = r;
            else if (!r->stroke.is_empty()) frame = r;
        };
        for (const auto& cs : h.last().output.shapes) visit(cs.shape);
        ASSERT_TRUE(frame) << (c.dark ? "dark" : "light");
        ASSERT_TRUE(shadow) << (c.dark ? "dark" : "light");
        EXPECT_EQ(frame->corner_radius, gui_core::CornerRadius::same(10));
        EXPECT_FLOAT_EQ(row->bounds.min.x - frame->rect.min.x, 6.0f);
        EXPECT_FLOAT_EQ(shadow->blur_width, c.blur);
        EXPECT_EQ(shadow->fill.a, c.shadow_alpha);
    }
}

// The factory rigs and a few user rigs make the Rig menu taller than the window: it keeps to the
// window and scrolls, and its last row is brought into view from the keyboard and clicked.
TEST(MenuBar, ARigMenuTallerThanTheWindowKeepsToItAndReachesQuit) {
    BarRig r;
    std::vector<app::core::RigEntry> rigs;
    // With the three user rigs below this makes 39 rig rows. The seven fixed rows bring it to 46,
    // which would fit in 700 points only at about 15 points a row.
    for (int i = 1; i <= 36; ++i) rigs.push_back({"Factory " + std::to_string(i), domain::RigBank::Factory});
    for (int i = 1; i <= 3; ++i) rigs.push_back({"Mine " + std::to_string(i), domain::RigBank::User});
    // Assigned once the vector is full: the view keeps a span, and a later push_back could move
    // the entries away from under it.
    r.view.rigs = rigs;
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Rig"));
    r.h.frames(2);
    const gui_core::Rect window{{0, 0}, {900, 700}};
    const auto first = r.h.find(AccessRole::Button, "Save rig\u2026");
    ASSERT_TRUE(first);
    const gui_core::RectShape* frame = nullptr;
    const std::function<void(const gui_core::Shape&)> visit = [&](const gui_core::Shape& shape) {
        if (const auto* many = std::get_if<std::vector<gui_core::Shape>>(&shape.v)) {
            for (const auto& inner : *many) visit(inner);
            return;
        }
        const auto* rs = std::get_if<gui_core::RectShape>(&shape.v);
        // The shadow surrounds the first row too, so zero blur is required here to pick out the
        // frame.
        if (rs && rs->blur_width == 0 && !rs->stroke.is_empty() &&
            gui_core::contains(rs->rect, gui_core::center(first->bounds)))
            frame = rs;
    };
    for (const auto& cs : r.h.last().output.shapes) visit(cs.shape);
    ASSERT_TRUE(frame);
    // With both opposite corners inside the window, the whole frame is inside it.
    EXPECT_TRUE(gui_core::contains(window, frame->rect.min) && gui_core::contains(window, frame->rect.max))
        << "menu " << frame->rect.min.y << ".." << frame->rect.max.y;
    EXPECT_GT(gui_core::height(frame->rect), 600.0f) << "as tall as the window allows";
    const auto quit = r.h.find(AccessRole::Button, "Quit");
    ASSERT_TRUE(quit);
    // The row can be found although it lies below the window's bottom edge at 700, so finding a
    // row does not prove that it is visible.
    EXPECT_GT(quit->bounds.min.y, 700.0f) << "out of view until scrolled";

    ASSERT_TRUE(r.h.focus(AccessRole::Button, "Save rig\u2026"));
    r.h.key(Key::End);
    r.h.frames(30);  // the scroll eases in
    // Looked up again because the bounds in the earlier result date from before the scroll.
    const auto shown = r.h.find(AccessRole::Button, "Quit");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(gui_core::contains(window, shown->bounds.min) && gui_core::contains(window, shown->bounds.max))
        << "Quit " << shown->bounds.min.y << ".." << shown->bounds.max.y;
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Quit"));
    r.h.frame();
    EXPECT_EQ(r.all(), "RequestQuit\n");
}

}  // namespace menu_bar_test
}  // namespace kestova::ui::menus
