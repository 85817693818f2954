// Closing a menu, a bar menu's popup body, and a row's submenu.
#include <algorithm>
#include <cmath>

#include "ecomp/icons.hpp"
#include "ecomp/menu.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/style.hpp"
#include "gui_core/containers.hpp"

namespace ecomp::behavior_menu {

using gui_core::Id;
using gui_core::Ui;

float stored_row_width(const gui_core::Context& ctx, Id menu_id) {
    const auto nav = menu::load_navigation(ctx, menu_id);
    if (!nav || !std::isfinite(nav->layout_width)) return kMinMenuWidth;
    return std::max(nav->layout_width, kMinMenuWidth);
}

void close_menu(Ui& area, const MenuContext& m) {
    gui_core::Context ctx = area.ctx();
    const Id menu_id = Id::from_value(m.menu);
    if (m.parent != 0) menu::close_submenu(ctx, Id::from_value(m.parent), ctx.cumulative_pass_nr());
    else ctx.close_popup(menu_id);
    menu::mark_closed_by_keyboard(ctx, menu_id);
    // A menu of the bar that the pointer opened gives focus back to where it was before, as
    // desktop menus do: left on the title, the next Space would only open the menu again.
    const std::optional<std::uint64_t> back =
        m.parent == 0 ? menu_bar::load_focus_on_escape(ctx, menu_id) : std::nullopt;
    if (back) {
        menu_bar::store_focus_on_escape(ctx, menu_id, std::nullopt);
        if (*back != 0) behavior_state::request_row_focus(ctx, Id::from_value(*back));
        else if (m.opener != 0) ctx.surrender_focus(Id::from_value(m.opener));
        return;
    }
    if (m.opener != 0) behavior_state::request_row_focus(ctx, Id::from_value(m.opener));
}

namespace {
// Whether a hover switch of the menu's bar opened this menu in this pass.
bool opened_by_hover_switch(const gui_core::Context& ctx, const MenuContext& m) {
    if (m.bar == 0) return false;
    const auto nav = menu_bar::load_navigation(ctx, behavior_state::menu_bar_navigation_id(Id::from_value(m.bar)));
    return nav && nav->pass == ctx.cumulative_pass_nr() && nav->hover_state == 0 && nav->hover_to == m.opener;
}
}  // namespace

void menu_popup_body(Ui& menu_area, const gui_core::Response& title, const MenuContext& m, const Theme& theme,
                     gui_core::FunctionRef<void(Ui&)> contents) {
    gui_core::Context ctx = menu_area.ctx();
    if (title.clicked() || title.is_pointer_button_down_on()) ctx.move_to_top(menu_area.layer_id());
    if (opened_by_hover_switch(ctx, m) && menu_area.is_sizing_pass())
        ctx.request_discard("measure the newly hovered menu");
    theme::with_scoped_theme(menu_area, theme,
                             [&](Ui& themed) { behavior_keyboard::menu_contents(themed, m, contents); });
}

gui_core::Response submenu_row(Ui& area, const MenuItem& item, gui_core::FunctionRef<void(Ui&)> contents) {
    const gui_core::Response row = item.show(area);
    const auto parent = behavior_state::enclosing_menu(area);
    if (area.is_rect_visible(row.rect)) {
        const Theme theme = theme::current(area);
        const gui_core::Color32 c = row.enabled ? theme.muted : theme.border;
        icons::paint_icon(
            icons::chevron_right, area.painter(),
            gui_core::rect_from_center_size({row.rect.max.x - 17.0f, gui_core::center(row.rect).y}, {14, 14}), c);
    }
    if (!parent) return row;
    gui_core::Context ctx = area.ctx();
    const Id sub = gui_core::menu_popup_id(row.id);
    bool open = false;
    behavior_bar::open_by_keyboard(area, row, true, open);
    if (open) behavior_state::set_pending_focus(ctx, sub, PendingFocus::FirstEnabled);
    behavior_bar::open_menu_popup(area, row, true, sub, open);
    // Space or Enter on the row opens the submenu and is used up.
    paint::consume_activation_keys(area, row);
    const bool request = open || (row.enabled && (row.hovered() || row.clicked()));
    const MenuContext child{row.id.value(), sub.value(), parent->menu, parent->bar};
    const Theme theme = theme::current(area);
    gui_core::submenu(area, row, request, true, [&](Ui& s) {
        theme::with_scoped_theme(s, theme,
                                 [&](Ui& themed) { behavior_keyboard::menu_contents(themed, child, contents); });
    });
    return row;
}

}  // namespace ecomp::behavior_menu
