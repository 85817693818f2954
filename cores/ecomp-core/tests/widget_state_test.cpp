// Per-widget records in GUI memory: typed records, the confirm dialog's decision across passes,
// and the menu and menu-bar navigation records.
#include <gtest/gtest.h>

#include "ecomp/menu_navigation.hpp"
#include "ecomp/state.hpp"
#include "gui_core/headless.hpp"

using namespace ecomp;
using gui_core::Context;
using gui_core::HeadlessContext;
using gui_core::Id;

namespace {

// Each record is addressed by a widget id combined with a salt, so the footer height and the armed
// flag of one dialog never share a slot. The loads return an optional, which keeps "nothing
// stored" apart from a stored zero or false.
TEST(TypedRecords, OneValuePerTypeAndAnotherTypeReadsAsAbsent) {
    HeadlessContext h;
    Context& c = h.ctx();
    const Id dialog = Id::make("dialog");
    const Id height = dialog.with(salt::kFooterHeight);
    const Id armed = dialog.with(salt::kScrimArmed);

    EXPECT_EQ(widget_state::load_f32(c, height), std::nullopt);
    widget_state::insert_f32(c, height, 72.0f);
    EXPECT_EQ(widget_state::load_f32(c, height), 72.0f);
    EXPECT_EQ(widget_state::load_flag(c, height), std::nullopt);  // a float is not a flag
    widget_state::remove_f32(c, height);
    EXPECT_EQ(widget_state::load_f32(c, height), std::nullopt);

    // load_flag tells absent from stored false, while load_flag_or_false folds both into false. A
    // caller that must know whether the flag was ever written needs the optional form.
    EXPECT_EQ(widget_state::load_flag(c, armed), std::nullopt);
    EXPECT_FALSE(widget_state::load_flag_or_false(c, armed));
    widget_state::insert_flag(c, armed, true);
    EXPECT_EQ(widget_state::load_flag(c, armed), true);
    widget_state::insert_flag(c, armed, false);
    EXPECT_EQ(widget_state::load_flag(c, armed), false);

    const Id drag = Id::make("chain").with(salt::kChainDrag);
    // The drag slot holds a 64-bit integer, so a double under the same key must read as no drag at
    // all rather than be converted to the integer 3.
    widget_state::insert_f64(c, drag, 3.0);  // another record under the same key
    EXPECT_EQ(signal_chain::load_drag_state(c, drag), std::nullopt);
    // The value has bit 63 set and a low part of 3. A double near 2^63 can only step in units of
    // 1024 or more, so a trip through floating point would lose the 3; the exact match below shows
    // that all 64 bits survive.
    widget_state::insert_drag(c, drag, 0x8000000000000003ull);  // a key, not a position
    EXPECT_EQ(signal_chain::load_drag_state(c, drag), 0x8000000000000003ull);
    signal_chain::clear_drag_state(c, drag);
    EXPECT_EQ(signal_chain::load_drag_state(c, drag), std::nullopt);
}

// A persisted float is written to bytes in one context and loaded into a second one, where nothing
// has yet read it as a typed value. load_f32 must answer absent for such an entry, not 80.
TEST(TypedRecords, AnEntryStillInStoredFormReadsAsAbsent) {
    HeadlessContext saved;
    const Id key = Id::make("panel").with(salt::kFooterHeight);
    saved.ctx().data_mut([&](gui_core::IdTypeMap& m) { m.insert_persisted<float>(key, 80.0f); });
    const std::string bytes = saved.ctx().data([](const gui_core::IdTypeMap& m) { return m.save(); });

    HeadlessContext h;
    // The load itself has to be asserted: if it failed, the map would be empty and the absent
    // result below would hold for the wrong reason.
    ASSERT_TRUE(h.ctx().data_mut([&](gui_core::IdTypeMap& m) { return m.load(bytes); }));
    EXPECT_EQ(widget_state::load_f32(h.ctx(), key), std::nullopt);
}

// The first call stores the current time as the start, and later calls return it while it is not
// ahead of the clock. Here 4 is stored and still returned at 9, but at time 1 it would lie in the
// future, so 1 replaces it and is what time 2 gets back. After clear_start the next call begins
// anew at 7.
TEST(CycleStart, KeepsAPastStartAndReplacesAFutureOne) {
    HeadlessContext h;
    const Id key = Id::make("ecomp-cycle").with(std::uint64_t{5});
    EXPECT_EQ(cycle::start_time(h.ctx(), key, 4.0), 4.0);
    EXPECT_EQ(cycle::start_time(h.ctx(), key, 9.0), 4.0);
    EXPECT_EQ(cycle::start_time(h.ctx(), key, 1.0), 1.0);
    EXPECT_EQ(cycle::start_time(h.ctx(), key, 2.0), 1.0);
    cycle::clear_start(h.ctx(), key);
    EXPECT_EQ(cycle::start_time(h.ctx(), key, 7.0), 7.0);
}

// A confirm dialog whose answer arrives in a pass that the library throws away.
class ConfirmPasses : public ::testing::Test {
protected:
    // Runs one frame; `decide` gives each pass's own decision by pass index.
    void frame(int discards, const std::function<ConfirmDecision(int pass)>& decide) {
        // One simulated discard makes the closure run twice in the same frame: pass 0 is thrown
        // away and pass 1 is presented.
        h.simulate_discards(discards);
        h.run_ctx([&](Context& c) {
            // The raw decision of the pass goes in together with the frame number and whether the
            // pass will be discarded. A discarded pass gets None back while its decision is held
            // in memory under the key; the presented pass of the same frame receives it.
            const ConfirmDecision d =
                confirm_dialog::settle_decision(c, key, c.frame_nr(), decide(c.current_pass_index()), c.will_discard());
            // These counters live outside GUI memory and are not rolled back with a discarded
            // pass, so an answer acted on in both passes would show up as two.
            if (d == ConfirmDecision::Confirm) ++confirmed;
            if (d != ConfirmDecision::None) acted_in_pass.push_back(c.current_pass_index());
        });
    }
    // The context is kept across calls to frame, so a decision left behind by one frame would be
    // visible to the next.
    HeadlessContext h;
    Id key = Id::make("kestova-confirm").with(salt::kConfirmDecision);
    int confirmed = 0;
    std::vector<int> acted_in_pass;
};

TEST_F(ConfirmPasses, ClickInADiscardedPassActsOnceInThePresentedPass) {
    frame(1, [](int pass) { return pass == 0 ? ConfirmDecision::Confirm : ConfirmDecision::None; });
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(acted_in_pass, std::vector<int>{1});
    // Two quiet frames follow, the second with a discarded pass of its own, to show that the
    // delivered Confirm is not replayed.
    frame(0, [](int) { return ConfirmDecision::None; });
    frame(1, [](int) { return ConfirmDecision::None; });
    EXPECT_EQ(confirmed, 1);
}

// Pass 0 has its Confirm held and pass 1 reports Confirm again. The two merge into one answer
// instead of queueing, and the action runs in pass 1.
TEST_F(ConfirmPasses, ClickSeenInBothPassesStillActsOnce) {
    frame(1, [](int) { return ConfirmDecision::Confirm; });
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(acted_in_pass, std::vector<int>{1});
}

// The held Confirm is only a fallback for a presented pass that decides nothing. Pass 1 says
// Cancel, so Cancel is the single answer acted on and the Confirm is dropped.
TEST_F(ConfirmPasses, PresentedPassDecisionWinsOverTheHeldOne) {
    frame(1, [](int pass) { return pass == 0 ? ConfirmDecision::Confirm : ConfirmDecision::Cancel; });
    EXPECT_EQ(confirmed, 0);
    EXPECT_EQ(acted_in_pass.size(), 1u);
}

TEST(ConfirmDecisionMemory, HeldDecisionIsIgnoredInALaterFrame) {
    HeadlessContext h;
    Context& c = h.ctx();
    const Id key = Id::make("d").with(salt::kConfirmDecision);
    // The held decision is tagged with frame 7. When frame 8 asks, the numbers differ, so an
    // answer whose frame never got a presented pass cannot fire later.
    EXPECT_EQ(confirm_dialog::settle_decision(c, key, 7, ConfirmDecision::Alternative, true), ConfirmDecision::None);
    EXPECT_EQ(confirm_dialog::settle_decision(c, key, 8, ConfirmDecision::None, false), ConfirmDecision::None);
    // Two discarded passes in one frame: the second keeps the first one's decision.
    EXPECT_EQ(confirm_dialog::settle_decision(c, key, 9, ConfirmDecision::Cancel, true), ConfirmDecision::None);
    // A None from a later discarded pass must not overwrite what is held, or the Cancel would be
    // lost before the presented pass of frame 9 asks for it.
    EXPECT_EQ(confirm_dialog::settle_decision(c, key, 9, ConfirmDecision::None, true), ConfirmDecision::None);
    EXPECT_EQ(confirm_dialog::settle_decision(c, key, 9, ConfirmDecision::None, false), ConfirmDecision::Cancel);
}

TEST(ConfirmDecisionMemory, ThePresentedPassClearsTheMemory) {
    HeadlessContext h;
    Context& c = h.ctx();
    const Id key = Id::make("d").with(salt::kConfirmDecision);
    confirm_dialog::settle_decision(c, key, 3, ConfirmDecision::Confirm, true);
    EXPECT_EQ(confirm_dialog::settle_decision(c, key, 3, ConfirmDecision::None, false), ConfirmDecision::Confirm);
    // The frame number still matches here, so the tag alone would return Confirm a second time.
    // Handing out the decision has to erase it as well.
    EXPECT_EQ(confirm_dialog::settle_decision(c, key, 3, ConfirmDecision::None, false), ConfirmDecision::None);
}

class MenuRecords : public ::testing::Test {
protected:
    // Puts the record in the state of a menu beginning a pass: rows and width are emptied and the
    // pass number is stamped, while the other fields, such as the pending focus and the closed
    // flag, carry over from the previous record.
    void start_pass(std::uint64_t pass) {
        MenuNavigation nav = menu::load_navigation(h.ctx(), menu_id).value_or(MenuNavigation{});
        nav.rows.clear();
        nav.pass = pass;
        nav.measured_width = 0.0f;
        widget_state::insert_menu_navigation(h.ctx(), key, nav);
    }
    HeadlessContext h;
    Id menu_id = Id::make("file-menu");
    // Built from menu_id, which must therefore stay declared above it, since members are
    // initialised in declaration order.
    Id key = menu::navigation_key(menu_id);
};

// Rows and widths count only when their pass number equals the record's 5. Row 13 from pass 4 is
// dropped, and so is the width 400 from pass 6, so newer numbers are refused as well as older
// ones. Row 11 is updated in place and keeps its position before 12, and the width is the largest
// reported, 180 over 150.
TEST_F(MenuRecords, RowsAndWidthsOfAStalePassAreIgnored) {
    start_pass(5);
    menu::register_row(h.ctx(), key, 5, 11, true);
    menu::register_row(h.ctx(), key, 5, 12, false);
    menu::register_row(h.ctx(), key, 4, 13, true);   // a discarded pass's row
    menu::register_row(h.ctx(), key, 5, 11, false);  // the same row again updates it
    menu::record_row_width(h.ctx(), key, 5, 180.0f);
    menu::record_row_width(h.ctx(), key, 5, 150.0f);
    menu::record_row_width(h.ctx(), key, 6, 400.0f);
    const auto nav = menu::load_navigation(h.ctx(), menu_id);
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav->rows, (std::vector<MenuRow>{{11, false}, {12, false}}));
    EXPECT_EQ(nav->measured_width, 180.0f);
}

TEST_F(MenuRecords, NothingIsRegisteredWithoutARecord) {
    // Pass 0 is also the number a new record carries, so a function that created a default record
    // first would find a match and store the row. Both calls must leave the slot empty instead.
    menu::register_row(h.ctx(), key, 0, 1, true);
    menu::record_row_width(h.ctx(), key, 0, 10.0f);
    EXPECT_EQ(menu::load_navigation(h.ctx(), menu_id), std::nullopt);
}

TEST_F(MenuRecords, StoredNaNWidthIsReplaced) {
    start_pass(2);
    MenuNavigation nav = *menu::load_navigation(h.ctx(), menu_id);
    // Every ordered comparison with NaN is false, so a plain "is the new width larger" test would
    // keep the NaN and ignore the 90.
    nav.measured_width = std::nanf("");
    widget_state::insert_menu_navigation(h.ctx(), key, nav);
    menu::record_row_width(h.ctx(), key, 2, 90.0f);
    EXPECT_EQ(menu::load_navigation(h.ctx(), menu_id)->measured_width, 90.0f);
}

TEST_F(MenuRecords, KeyboardCloseAndPendingFocus) {
    // No record exists yet, so this call has to create one; the fields checked below are the
    // defaults apart from the closed flag.
    menu::mark_closed_by_keyboard(h.ctx(), menu_id);
    auto nav = menu::load_navigation(h.ctx(), menu_id);
    ASSERT_TRUE(nav);
    EXPECT_TRUE(nav->closed_from_keyboard);
    EXPECT_FALSE(nav->keyboard_navigation);
    EXPECT_EQ(nav->pending_focus, PendingFocus::None);
    EXPECT_EQ(nav->pass, 0u);

    // start_pass carries the closed flag over as true, so the false checked further down comes
    // from the calls made after it. Storing a pending focus also turns keyboard navigation on.
    start_pass(3);
    menu::register_row(h.ctx(), key, 3, 1, true);
    menu::store_pending_focus(h.ctx(), key, PendingFocus::LastEnabled);
    nav = menu::load_navigation(h.ctx(), menu_id);
    EXPECT_TRUE(nav->keyboard_navigation);
    EXPECT_FALSE(nav->closed_from_keyboard);
    EXPECT_EQ(nav->pending_focus, PendingFocus::LastEnabled);
    EXPECT_EQ(nav->rows.size(), 1u);  // the rest of the record is kept
}

TEST_F(MenuRecords, RootHeadingAndCompleteHeadings) {
    // An absent root heading reads as plain 0, whereas an absent heading list reads as nullopt,
    // which keeps it distinct from a stored empty list.
    EXPECT_EQ(menu::load_root_heading(h.ctx(), menu_id), 0u);
    menu_bar::store_root_heading(h.ctx(), menu_id, 77);
    EXPECT_EQ(menu::load_root_heading(h.ctx(), menu_id), 77u);

    const Id bar = menu_bar::navigation_key(Id::make("bar"));
    EXPECT_EQ(menu::load_complete_headings(h.ctx(), bar), std::nullopt);
    menu_bar::store_complete_headings(h.ctx(), bar, {{1, true}, {2, false}});
    EXPECT_EQ(menu::load_complete_headings(h.ctx(), bar), (std::vector<MenuHeading>{{1, true}, {2, false}}));

    menu_bar::store_pending_heading(h.ctx(), bar, 2);  // no record yet: an empty one
    auto nav = menu_bar::load_navigation(h.ctx(), bar);
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav->pending_heading, 2u);
    EXPECT_EQ(nav->hover_state, 2u);
    // Stamping a pass number into the record lets the next store prove that it edits the existing
    // record: the 9 would be lost if a fresh one were written.
    nav->pass = 9;
    menu_bar::store_navigation(h.ctx(), bar, *nav);
    menu_bar::store_pending_heading(h.ctx(), bar, 1);
    nav = menu_bar::load_navigation(h.ctx(), bar);
    EXPECT_EQ(nav->pending_heading, 1u);
    EXPECT_EQ(nav->pass, 9u);
}

TEST_F(MenuRecords, OpenSubmenuNeedsBothMenusSeenRecently) {
    const Id sub = Id::make("recent-menu");
    // Marks a menu as drawn in the given pass by editing its state in place, so a stored open
    // submenu is left untouched.
    const auto visible = [&](Id menu, std::uint64_t pass) {
        h.ctx().data_mut([&](gui_core::IdTypeMap& m) {
            auto& s = m.get_temp_mut_or_default<gui_core::MenuState>(menu.with(salt::kMenuState));
            s.last_visible_pass = pass;
        });
    };
    visible(menu_id, 10);
    visible(sub, 10);
    menu::open_submenu(h.ctx(), menu_id, 10, sub);
    // Both menus were seen in pass 10, and asking in pass 11 is a gap of one, which still counts
    // as open. A gap of two does not, as pass 12 shows for the submenu.
    EXPECT_EQ(menu::load_menu_state(h.ctx(), menu_id, 11), sub);
    // The submenu was last seen two passes ago: not open any more, and that is stored.
    visible(menu_id, 12);
    EXPECT_EQ(menu::load_menu_state(h.ctx(), menu_id, 12), std::nullopt);
    // Showing the submenu again does not reopen it, because the previous load already erased the
    // link. Loading the state can therefore change it.
    visible(sub, 12);
    EXPECT_EQ(menu::load_menu_state(h.ctx(), menu_id, 12), std::nullopt);

    menu::open_submenu(h.ctx(), menu_id, 12, sub);
    EXPECT_EQ(menu::load_menu_state(h.ctx(), menu_id, 13), sub);
    EXPECT_EQ(menu::load_menu_state(h.ctx(), menu_id, 14), std::nullopt);  // the menu itself is stale

    menu::open_submenu(h.ctx(), menu_id, 14, sub);
    menu::close_submenu(h.ctx(), menu_id, 14);
    // Asked at pass 13 because the submenu was last marked in pass 12. At 14 the gap of two would
    // give nullopt anyway and hide whether close_submenu did its work.
    EXPECT_EQ(menu::load_menu_state(h.ctx(), menu_id, 13), std::nullopt);
}

TEST_F(MenuRecords, AbsentMenuRecordCountsAsVisibleNowWithoutSubmenu) {
    const Id fresh = Id::make("fresh");
    // Loading a menu that has no record also writes one, stamped with the asking pass 20, so the
    // first look is not mistaken for a menu that went stale.
    EXPECT_EQ(menu::load_menu_state(h.ctx(), fresh, 20), std::nullopt);
    const auto stored = h.ctx().data(
        [&](const gui_core::IdTypeMap& m) { return m.get_temp<gui_core::MenuState>(fresh.with(salt::kMenuState)); });
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->last_visible_pass, 20u);
}

}  // namespace
