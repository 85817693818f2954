// Where a menu's rows register, and the small steps the menu behaviours share.
#include <algorithm>
#include <any>
#include <cmath>

#include "ecomp/menu.hpp"

namespace ecomp::behavior_state {

using gui_core::Id;

Id menu_navigation_id(Id menu_id) { return menu::navigation_key(menu_id); }
Id menu_bar_navigation_id(Id bar_id) { return menu_bar::navigation_key(bar_id); }

std::optional<MenuContext> enclosing_menu(const gui_core::Ui& area) {
    // menu_contents sets the tag around its rows, so a widget drawn outside a menu finds none and
    // the register functions do nothing.
    const std::any* tag = area.find_tag(kMenuContextTag);
    if (!tag) return std::nullopt;
    if (const auto* m = std::any_cast<MenuContext>(tag)) return *m;
    return std::nullopt;
}

void register_row(const gui_core::Ui& area, const gui_core::Response& row) {
    const auto m = enclosing_menu(area);
    if (!m) return;
    gui_core::Context ctx = area.ctx();
    // The pass number lets the record refuse a row when menu_contents has not renewed it in this
    // pass.
    menu::register_row(ctx, menu_navigation_id(Id::from_value(m->menu)), ctx.cumulative_pass_nr(), row.id.value(),
                       row.enabled);
}

void register_menu_width(const gui_core::Ui& area, float desired_width) {
    const auto m = enclosing_menu(area);
    // The record keeps the largest width, so an infinite one could never be replaced within the
    // pass.
    if (!m || !std::isfinite(desired_width)) return;
    gui_core::Context ctx = area.ctx();
    menu::record_row_width(ctx, menu_navigation_id(Id::from_value(m->menu)), ctx.cumulative_pass_nr(), desired_width);
}

void set_pending_focus(gui_core::Context& ctx, Id menu_id, PendingFocus target) {
    menu::store_pending_focus(ctx, menu_navigation_id(menu_id), target);
}

// Takes the press out of the input, so later callers no longer see it. Two presses of the same key
// in one frame are both removed and count as one. With Ctrl or Command held the event stays and
// does not count; Shift and Alt make no difference.
bool key_pressed(gui_core::Context& ctx, gui_core::Key key) {
    return ctx.input_mut([key](gui_core::InputState& in) {
        const auto before = in.events.size();
        std::erase_if(in.events, [key](const gui_core::Event& e) {
            const auto* k = std::get_if<gui_core::event::KeyEvent>(&e);
            return k && k->pressed && k->key == key && !k->modifiers.ctrl && !k->modifiers.command &&
                   !k->modifiers.mac_cmd;
        });
        return in.events.size() != before;
    });
}

void request_row_focus(gui_core::Context& ctx, Id id) {
    ctx.request_focus(id);
    ctx.request_repaint();
}

}  // namespace ecomp::behavior_state
