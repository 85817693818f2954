// Menu titles and their popups, submenus and their records, and the sizing pass of a newly
// shown area.
#include <gtest/gtest.h>

#include "test_support.hpp"

using namespace gui_core;

namespace {

// Clicks through a small menu bar and follows the popups it opens, then does the same with single
// areas, popups and one tall menu. Each frame rebuilds the bar and stores where titles and rows
// ended up, and the next click is aimed with those rectangles, so a frame has to run before the
// first click. Whether a menu is open is asked of the context by the popup id made from its
// title's id; whether its contents ran is told by flags set inside them. The later tests also
// depend on which frame it is, because an area is measured in one frame and placed by that in the
// next.
class MenuTest : public ::testing::Test {
protected:
    HeadlessContext h{{400, 300}};
    void SetUp() override { gui_test::install_test_fonts(h.ctx()); }

    // Two titles in a row; the menus' contents report which ran, and a row in the first one.
    Id rig = Id::make("rig"), edit = Id::make("edit");
    // Written by each run of the bar. row_rect keeps its old value while the first menu is closed.
    Rect rig_rect{}, edit_rect{}, row_rect{};
    bool rig_shown = false, edit_shown = false, use_escape = false, edit_enabled = true;
    void bar(Ui& ui) {
        // Cleared in each pass, so a flag is true only if that menu's contents ran in the latest
        // one.
        rig_shown = edit_shown = false;
        ui.horizontal([&](Ui& row) {
            const auto out = MenuButton(rig, "Rig").show(row, {}, [&](Ui& menu) {
                rig_shown = true;
                row_rect = menu.allocate_response({120, 20}, Sense::click_sense()).rect;
                // The contents run before the menu looks for Escape, so taking the key here keeps
                // the menu open.
                if (use_escape) menu.input_mut([](InputState& in) { in.consume_key({}, Key::Escape); });
            });
            rig_rect = out.response.rect;
            row.add_enabled_ui(edit_enabled, [&](Ui& e) {
                edit_rect = MenuButton(edit, "Edit").show(e, {}, [&](Ui&) { edit_shown = true; }).response.rect;
            });
        });
    }
    void frame() {
        h.run([&](Ui& ui) { bar(ui); });
    }
    void click(Pos2 p) {
        h.click_at(p, [&](Ui& ui) { bar(ui); });
    }
};

TEST_F(MenuTest, TitleTogglesItsPopupAndABarHasOneOpen) {
    frame();
    click(center(rig_rect));
    EXPECT_TRUE(h.ctx().is_popup_open(menu_popup_id(rig)));
    // Another frame, so that the contents have run and row_rect holds a real place.
    frame();
    EXPECT_TRUE(rig_shown);
    EXPECT_GT(row_rect.min.y, rig_rect.max.y) << "the menu hangs below its title";

    // One click does both: it closes the first menu and opens the second.
    click(center(edit_rect));
    EXPECT_FALSE(h.ctx().is_popup_open(menu_popup_id(rig)));
    EXPECT_TRUE(h.ctx().is_popup_open(menu_popup_id(edit)));
    click(center(edit_rect));
    EXPECT_FALSE(h.ctx().any_popup_open()) << "a second click closes it";
}

TEST_F(MenuTest, AClickInAFrameRunTwiceTogglesOnce) {
    frame();
    h.move_pointer(center(rig_rect));
    frame();
    h.press();
    frame();
    h.release();
    // The frame with the release runs twice and both passes see the click. Toggling in each would
    // open the menu and close it again, so the toggle must count once.
    h.simulate_discards(1);
    const FullOutput out = h.run([&](Ui& ui) { bar(ui); }).output;
    EXPECT_EQ(out.passes, 2);
    EXPECT_TRUE(h.ctx().is_popup_open(menu_popup_id(rig)));
    EXPECT_TRUE(rig_shown);
}

TEST_F(MenuTest, ClosesOnAClickOutsideButNotOnItsOwnRows) {
    frame();
    click(center(rig_rect));
    frame();
    // The row does nothing with the click itself; what matters is that a click inside does not
    // close the menu.
    click(center(row_rect));
    EXPECT_TRUE(h.ctx().is_popup_open(menu_popup_id(rig))) << "a click inside the menu";
    // Near the bottom right corner, away from both the titles and the menu.
    click({390, 290});
    EXPECT_FALSE(h.ctx().any_popup_open());
}

TEST_F(MenuTest, EscapeClosesUnlessTheContentsUsedItUp) {
    frame();
    click(center(rig_rect));
    use_escape = true;
    h.key(Key::Escape);
    frame();
    EXPECT_TRUE(h.ctx().is_popup_open(menu_popup_id(rig)));

    use_escape = false;
    // Starts as true, and is read after the bar has run, so false shows that closing the menu took
    // the key.
    bool escape_left = true;
    h.key(Key::Escape);
    h.run([&](Ui& ui) {
        bar(ui);
        escape_left = ui.input().key_pressed(Key::Escape);
    });
    EXPECT_FALSE(h.ctx().any_popup_open());
    EXPECT_FALSE(escape_left) << "the Escape that closed the menu is used up";
}

TEST_F(MenuTest, DisabledTitleNeverOpens) {
    edit_enabled = false;
    frame();
    // Opened by code and not by a click, which a disabled title would not take. The bar must close
    // it again without running its contents.
    h.ctx().open_popup(menu_popup_id(edit));
    frame();
    EXPECT_FALSE(edit_shown);
    EXPECT_FALSE(h.ctx().any_popup_open());
    click(center(edit_rect));
    EXPECT_FALSE(h.ctx().any_popup_open());
}

TEST_F(MenuTest, TitleHookRunsAfterTheToggleAndMayOpenThePopup) {
    bool seen_open = false, was_open = true;
    auto ui = [&](Ui& u) {
        MenuButton(rig, "Rig")
            .show(
                u,
                [&](const Response& title, bool before) {
                    // before is the popup's state ahead of this title's toggle. was_open starts as
                    // true, so the hook must really have run for it to be false.
                    was_open = before;
                    seen_open = u.ctx().is_popup_open(menu_popup_id(title.id));
                    // The hook comes before the popup is shown, so opening it here still takes
                    // effect in this pass.
                    u.ctx().open_popup(menu_popup_id(title.id));  // as a key would
                },
                [&](Ui&) { rig_shown = true; });
    };
    h.run(ui);
    EXPECT_FALSE(was_open);
    EXPECT_FALSE(seen_open);
    EXPECT_TRUE(rig_shown) << "opened by the hook, shown in the same pass";
}

TEST_F(MenuTest, SubmenuIsRecordedInItsMenusStateAndClosesWhenThePointerMovesOn) {
    Rect sub_row{}, other_row{};
    Id sub_id;
    bool hover_sub = false, sub_shown = false;
    std::optional<MenuTag> sub_tag;
    auto ui = [&](Ui& u) {
        sub_shown = false;
        MenuButton(rig, "Rig").show(u, {}, [&](Ui& menu) {
            other_row = menu.allocate_response({120, 20}, Sense::click_sense()).rect;
            const Response row = menu.allocate_response({120, 20}, Sense::click_sense());
            sub_row = row.rect;
            sub_id = row.id;
            // The row asks for its submenu only while it is hovered and hover_sub allows it, which
            // keeps the submenu shut in the first frame.
            submenu(menu, row, hover_sub && row.hovered(), false, [&](Ui& s) {
                sub_shown = true;
                // The tag is looked up from inside the submenu and must name the submenu, not the
                // menu around it. It holds a pointer to a std::any and is copied out for the
                // checks after the frame.
                if (const auto* t = s.find_tag(kMenuTag)) sub_tag = std::any_cast<MenuTag>(*t);
                s.label("inside");
            });
        });
    };
    // Opens the menu without a click; this first frame only finds out where the rows are.
    h.ctx().open_popup(menu_popup_id(rig));
    h.run(ui);
    hover_sub = true;
    h.move_pointer(center(sub_row));
    h.run(ui);
    EXPECT_TRUE(sub_shown);
    ASSERT_TRUE(sub_tag);
    EXPECT_EQ(sub_tag->menu, menu_popup_id(sub_id));
    // The parent menu keeps the record of its open submenu in temporary memory, under an id
    // derived from its own popup id.
    const auto state =
        h.ctx().data([&](const IdTypeMap& m) { return m.get_temp<MenuState>(menu_state_id(menu_popup_id(rig))); });
    ASSERT_TRUE(state);
    EXPECT_EQ(state->open_submenu, std::optional<Id>(sub_tag->menu));

    // Staying open while the pointer is away from the menu (say, in the submenu) ...
    h.move_pointer({390, 290});
    h.run(ui);
    EXPECT_TRUE(sub_shown);
    // ... and closing once it moves onto another row of the menu.
    h.move_pointer(center(other_row));
    h.run(ui);
    // The closing is checked after a second frame; the frame in which the pointer arrives may
    // still show the submenu.
    h.run(ui);
    EXPECT_FALSE(sub_shown);
}

TEST(AreaSizingPass, FirstPassShownIsInvisibleOnlyWhenAskedFor) {
    HeadlessContext h{{400, 300}};
    gui_test::install_test_fonts(h.ctx());
    for (bool opt_in : {false, true}) {
        // Each round has its own id, since both share one context and an area already known would
        // not count as new.
        const Id id = Id::make(opt_in ? "measured" : "plain");
        bool sizing = false, visible = false;
        auto ui = [&](Context& ctx) {
            // Fading in is off so that it has no part in what the first frame paints.
            Area(id).fixed_pos({10, 10}).fade_in(false).sizing_pass_when_shown(opt_in).show(ctx, [&](Ui& a) {
                sizing = a.is_sizing_pass();
                visible = a.is_visible();
                a.painter().rect_filled({{10, 10}, {50, 50}}, {}, Color32{255, 0, 0, 255});
            });
        };
        const FullOutput first = h.run_ctx(ui).output;
        EXPECT_EQ(sizing, opt_in);
        EXPECT_EQ(visible, !opt_in);
        // The contents paint a rectangle in either case, but in the measuring pass it does not
        // reach the output.
        EXPECT_EQ(first.shapes.empty(), opt_in);
        if (opt_in) {
            EXPECT_EQ(first.repaint_delay, 0.0) << "the measured contents follow at once";
        }
        h.run_ctx(ui);
        EXPECT_FALSE(sizing);
        EXPECT_TRUE(visible);
        // Hidden for a pass, then shown again: measured again.
        h.run_ctx([](Context&) {});
        h.run_ctx(ui);
        EXPECT_EQ(sizing, opt_in);
    }
}

TEST(AreaSizingPass, ARepeatedPassOfTheSameFrameIsNoLongerNew) {
    HeadlessContext h{{400, 300}};
    gui_test::install_test_fonts(h.ctx());
    std::vector<bool> sizing;
    const FullOutput out =
        h.run_ctx([&](Context& ctx) {
             Area(Id::make("menu")).fixed_pos({0, 0}).sizing_pass_when_shown(true).show(ctx, [&](Ui& a) {
                 sizing.push_back(a.is_sizing_pass());
                 // Repeats the frame as soon as the area has been measured. If the second pass
                 // were still a sizing pass, it would ask again and the frame would repeat up to
                 // the cap.
                 if (a.is_sizing_pass()) ctx.request_discard("measure");
             });
         }).output;
    EXPECT_EQ(sizing, (std::vector<bool>{true, false}));
    EXPECT_EQ(out.passes, 2);
}

// A popup opened near the bottom edge is kept on the screen whether it holds plain rows or a
// scroll area that only learns its contents' height once they have run.
TEST(PopupOnScreen, APopupNearTheBottomEdgeIsShiftedOntoTheScreen) {
    for (bool scrolled : {false, true}) {
        HeadlessContext h{{400, 300}};
        gui_test::install_test_fonts(h.ctx());
        const Id id = Id::make("list");
        // Only 30 points are left under the anchor, while six rows of 20 need 120, so the popup
        // cannot simply hang below it.
        const Rect anchor{{20, 250}, {140, 270}};
        std::optional<Rect> popup;
        auto rows = [](Ui& ui) {
            for (int i = 0; i < 30; ++i) ui.allocate_response({100, 20}, Sense::click_sense());
        };
        auto ui = [&](Ui& u) {
            const auto out =
                popup_below_rect(u.ctx(), id, anchor, PopupCloseBehavior::CloseOnClickOutside, 120, [&](Ui& p) {
                    if (scrolled) ScrollArea::vertical().max_height(160).show(p, rows);
                    else
                        for (int i = 0; i < 6; ++i) p.allocate_response({100, 20}, Sense::click_sense());
                });
            // Empty when the popup was not shown, which the check in the loop catches before the
            // rectangle is used.
            popup = out ? std::optional<Rect>(out->response.rect) : std::nullopt;
        };
        h.ctx().open_popup(id);
        for (int f = 0; f < 4; ++f) {
            h.run(ui);
            ASSERT_TRUE(popup);
            // The popup learns its size from its first frame and is placed for it from the next;
            // a scroll area first shows a short view and grows to its rows in its second frame.
            if (f < (scrolled ? 2 : 1)) continue;
            EXPECT_LE(popup->max.y, 300.0f) << (scrolled ? "scroll area" : "plain rows") << ", frame " << f;
            EXPECT_GE(popup->min.y, 0.0f);
        }
        // Being on the screen is not enough, as a squeezed popup would be too. Six rows make at
        // least 120, and the scroll area may grow to 160.
        EXPECT_GT(height(*popup), scrolled ? 150.0f : 110.0f) << "the list keeps its height";
    }
}

// A menu taller than the screen keeps to the screen's height and scrolls its rows; its last row
// is reached with the wheel and takes the click.
TEST(TallMenu, KeepsToTheScreenAndItsLastRowIsReachedByScrolling) {
    HeadlessContext h{{400, 300}};
    gui_test::install_test_fonts(h.ctx());
    const Id title = Id::make("rig");
    Rect title_rect{}, last_rect{}, view{};
    bool last_clicked = false;
    auto bar = [&](Ui& ui) {
        title_rect = MenuButton(title, "Rig")
                         .sizing_pass(true)
                         .show(ui, {},
                               [&](Ui& menu) {
                                   Response last;
                                   for (int i = 0; i < 40; ++i)
                                       last = menu.allocate_response({120, 20}, Sense::click_sense());
                                   // After the loop, last is the fortieth row. Forty rows of 20
                                   // make 800 and more, well over the 300 of the screen.
                                   last_rect = last.rect;
                                   // Collected with |= because a click lasts for one frame, and a
                                   // plain assignment would lose it if another pass followed.
                                   last_clicked |= last.clicked();
                                   // The clip rectangle is the part of the rows that can be seen,
                                   // not their full length.
                                   view = menu.clip_rect();
                               })
                         .response.rect;
    };
    h.run(bar);
    h.click_at(center(title_rect), bar);
    h.run(bar);  // the frame after the invisible measuring one
    const Rect screen{{0, 0}, {400, 300}};
    EXPECT_TRUE(contains(screen, view.min) && contains(screen, view.max)) << "the rows' view lies on the screen";
    EXPECT_GT(height(view), 250.0f) << "as tall as the screen allows";
    // Close to the bottom edge the topmost layer is still the menu's, so the menu itself reaches
    // that far and not just its view.
    EXPECT_EQ(h.ctx().layer_id_at({center(view).x, 290}),
              std::optional<LayerId>(LayerId{Order::Foreground, menu_popup_id(title)}));
    EXPECT_GT(last_rect.min.y, 300.0f) << "the last row starts out of view";

    h.move_pointer(center(view));
    // Wheels until the last row is in view. The limit of ten steps ends the loop if the menu does
    // not scroll, and the check after it then fails.
    for (int i = 0; i < 10 && last_rect.max.y > 300.0f; ++i) {
        h.wheel({0, -200});
        h.run(bar);
    }
    ASSERT_LE(last_rect.max.y, 300.0f) << "scrolled into view";
    // The rectangle comes from the latest frame, so the click lands where the row is after
    // scrolling.
    h.click_at(center(last_rect), bar);
    EXPECT_TRUE(last_clicked);
}

}  // namespace
