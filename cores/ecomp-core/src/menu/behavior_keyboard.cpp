// A menu's contents with keyboard navigation and one width for all its rows.
#include <algorithm>
#include <cmath>

#include "ecomp/menu.hpp"
#include "key_frame.hpp"

namespace ecomp::behavior_keyboard {

using gui_core::Id;
using gui_core::Key;

namespace {

// The rows' shared width changed: the rows laid out in this pass are wrong. Inside the invisible
// sizing pass nothing was shown yet, so the pass is repeated; otherwise the next frame shows it.
void align_width(gui_core::Ui& area, Id key, float used_width) {
    gui_core::Context ctx = area.ctx();
    const auto nav = ctx.data([&](const gui_core::IdTypeMap& m) { return m.get_temp<MenuNavigation>(key); });
    if (!nav) return;
    // A width that is NaN or infinite counts as 0 here, so the minimum decides instead of a bad
    // value spreading to every row.
    const float measured = std::isfinite(nav->measured_width) ? nav->measured_width : 0.0f;
    const float wanted = std::max(measured, kMinMenuWidth);
    // The half-unit tolerance stops tiny rounding differences from asking for one more pass each
    // time: at 180 used, 180.4 wanted changes nothing, while 181 is stored.
    if (std::fabs(wanted - used_width) <= 0.5f) return;
    ctx.data_mut([&](gui_core::IdTypeMap& m) {
        // Only this field changes, in place: the rows registered during this pass stay in the
        // record, and menu_contents reads them right after this call.
        if (MenuNavigation* n = m.get_temp_ptr<MenuNavigation>(key)) n->layout_width = wanted;
    });
    if (area.is_sizing_pass()) ctx.request_discard("align menu row widths");
    else ctx.request_repaint();
}

bool is_row(const std::vector<MenuRow>& rows, std::uint64_t id) {
    return std::any_of(rows.begin(), rows.end(), [id](const MenuRow& r) { return r.id == id; });
}

}  // namespace

// The order matters: a fresh record is stored, the contents run and register their rows in it, the
// width is corrected, and only then are keys read, because the focus target is picked from this
// pass's rows.
void menu_contents(gui_core::Ui& area, const MenuContext& menu, gui_core::FunctionRef<void(gui_core::Ui&)> contents) {
    gui_core::Context ctx = area.ctx();
    const Id menu_id = Id::from_value(menu.menu);
    const Id key = behavior_state::menu_navigation_id(menu_id);
    const std::uint64_t pass = ctx.cumulative_pass_nr();

    // A fresh record for this pass; the focus request waits aside until the rows are known.
    MenuNavigation nav = menu::load_navigation(ctx, menu_id).value_or(MenuNavigation{});
    // The rows get the width settled by an earlier pass, since this pass's own measurement is
    // complete only after they are laid out.
    const float width = std::max(std::isfinite(nav.layout_width) ? nav.layout_width : 0.0f, kMinMenuWidth);
    const PendingFocus kept = nav.pending_focus;
    nav.rows.clear();
    // register_row and record_row_width ignore a record of another pass, so this must be set and
    // stored before the contents run.
    nav.pass = pass;
    nav.owner = menu.opener;
    nav.measured_width = 0.0f;
    nav.pending_focus = PendingFocus::None;
    nav.closed_from_keyboard = false;
    if (ctx.input().pointer.is_moving()) nav.keyboard_navigation = false;
    widget_state::insert_menu_navigation(ctx, key, nav);

    // The bar title that owns this chain of menus.
    std::uint64_t root = menu.opener;
    // A submenu takes over its parent's root, so any depth leads to the same title: title T opens
    // A, a row of A opens B, and B reads T from A. A parent without a root leaves the menu's own
    // opener.
    if (menu.parent != 0) {
        const std::uint64_t parent_root = menu::load_root_heading(ctx, Id::from_value(menu.parent));
        if (parent_root != 0) root = parent_root;
    }
    menu_bar::store_root_heading(ctx, menu_id, root);

    area.set_width(width);
    gui_core::UiBuilder b;
    // enclosing_menu finds this tag from inside the rows; without it they would register nowhere.
    b.with_tag(kMenuContextTag, menu);
    area.scope_builder(b, [&](gui_core::Ui& rows) {
        rows.set_width(width);
        contents(rows);
    });
    align_width(area, key, width);

    // Nothing is written back for None, because storing a request also turns keyboard_navigation
    // on.
    const auto store_back = [&] {
        if (kept != PendingFocus::None) behavior_state::set_pending_focus(ctx, menu_id, kept);
    };
    // Nobody sees this pass, so it takes no keys and keeps the focus request for a visible one.
    if (area.is_sizing_pass() || !area.is_visible()) {
        store_back();
        return;
    }
    // Looked at before the focus check, so Escape closes the menu wherever the focus is.
    if (behavior_state::key_pressed(ctx, Key::Escape)) {
        behavior_menu::close_menu(area, menu);
        return;
    }
    // The local nav still has its emptied row list; the rows went into the stored record, so that
    // is loaded again.
    const std::vector<MenuRow> registered = menu::load_navigation(ctx, menu_id).value_or(MenuNavigation{}).rows;
    const std::optional<Id> focus = ctx.focused();
    const std::optional<std::uint64_t> focused = focus ? std::optional(focus->value()) : std::nullopt;
    // Focus on something that is neither the opener nor a row, such as a text field inside the
    // menu, keeps the arrow keys for itself. No focus at all goes on.
    if (focused && *focused != menu.opener && !is_row(registered, *focused)) return;

    if (kept == PendingFocus::None && menu_keys::acted_this_frame(ctx, key)) {
        // Acted on in an earlier pass of this frame: the keys are used up, nothing moves again.
        for (Key k : {Key::Home, Key::End, Key::ArrowUp, Key::ArrowDown, Key::ArrowLeft, Key::ArrowRight})
            behavior_state::key_pressed(ctx, k);
        return;
    }
    const std::span<const MenuRow> rows(registered);
    // Tested before key_pressed, which removes the press: with no enabled row, Home, End, Up and
    // Down stay in the input for others.
    const bool any_enabled = std::any_of(rows.begin(), rows.end(), [](const MenuRow& r) { return r.enabled; });
    std::optional<std::uint64_t> target;
    if (kept != PendingFocus::None) {
        target = behavior_state::next_focus_target(
            rows, focused, kept == PendingFocus::LastEnabled ? FocusMode::Last : FocusMode::First, false);
        if (!target) store_back();  // the rows have not registered yet
    } else if (any_enabled && behavior_state::key_pressed(ctx, Key::Home)) {
        target = behavior_state::next_focus_target(rows, focused, FocusMode::First, false);
    } else if (any_enabled && behavior_state::key_pressed(ctx, Key::End)) {
        target = behavior_state::next_focus_target(rows, focused, FocusMode::Last, false);
    } else if (any_enabled && behavior_state::key_pressed(ctx, Key::ArrowUp)) {
        target = behavior_state::next_focus_target(rows, focused, FocusMode::Step, true);
    } else if (any_enabled && behavior_state::key_pressed(ctx, Key::ArrowDown)) {
        target = behavior_state::next_focus_target(rows, focused, FocusMode::Step, false);
    } else if (behavior_state::key_pressed(ctx, Key::ArrowLeft)) {
        // Marked here because this branch returns before the shared mark at the end.
        menu_keys::mark_acted(ctx, key);
        // In a submenu Left steps back one level; in a menu without a parent it moves along the
        // bar. Right makes no such distinction.
        if (menu.parent != 0) behavior_menu::close_menu(area, menu);
        else behavior_bar::move_to_adjacent_menu(area, menu, true);
        return;
    } else if (behavior_state::key_pressed(ctx, Key::ArrowRight)) {
        menu_keys::mark_acted(ctx, key);
        behavior_bar::move_to_adjacent_menu(area, menu, false);
        return;
    } else {
        return;
    }
    // A focus request used no key, so it must not block a key in a later pass of the same frame.
    if (kept == PendingFocus::None) menu_keys::mark_acted(ctx, key);
    if (target) behavior_state::request_row_focus(ctx, Id::from_value(*target));
}

}  // namespace ecomp::behavior_keyboard
