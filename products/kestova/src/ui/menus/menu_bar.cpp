/*
 * Builds the Rig, Edit, View and Help menus as plain row records, draws them as a bar and turns a
 * click into a queued action or a change of the rail tab. The rows are made anew from the view on
 * each draw of an open menu, so their enabled and checked states follow the current data and
 * nothing is kept between frames. Row building is separate from drawing: menu_rows decides what a
 * menu holds, menu_button shows it, and activate alone carries out a row.
 */
#include "ui/menus/menu_bar.hpp"

#include "ecomp/i18n.hpp"
#include "ecomp/menu.hpp"
#include "ecomp/style.hpp"
#include "ui/dialogs/shells.hpp"
#include "ui/theme/product.hpp"

namespace kestova::ui::menus {
namespace {

using app::core::Action;
using gui_core::Key;
using gui_core::KeyboardShortcut;
using gui_core::Modifiers;

// Leaves the other fields at their defaults; callers add a shortcut, check mark or danger colour
// to the returned row.
MenuRow row(std::string_view label, ecomp::icons::IconId icon, Action action) {
    MenuRow r;
    r.label = label;
    r.icon = icon;
    r.action = std::move(action);
    return r;
}

// Disabled as well as marked, so activate refuses it on either ground.
MenuRow separator() {
    MenuRow r;
    r.separator = true;
    r.enabled = false;
    return r;
}

std::string_view pick(bool zh, std::string_view en, std::string_view cn) { return zh ? cn : en; }

void rig_rows(std::vector<MenuRow>& rows, const MenuBarView& v, bool zh) {
    rows.push_back(row(pick(zh, "Save rig\u2026", "保存音色…"), ecomp::icons::save, Action::OpenSaveRigDialog{}));
    rows.push_back(row(pick(zh, "Import preset\u2026", "导入预设…"), ecomp::icons::file_import, Action::ImportRig{}));
    rows.push_back(row(pick(zh, "Export preset\u2026", "导出预设…"), ecomp::icons::file_export, Action::ExportRig{}));
    // Without a user rig the action carries an empty name, but the row is then disabled and
    // activate never queues it.
    MenuRow del = row(pick(zh, "Delete this rig", "删除当前音色"), ecomp::icons::kNoIcon,
                      Action::RequestDeleteRig{v.user_rig_name.value_or(std::string_view{})});
    del.enabled = v.user_rig_name.has_value();
    del.danger = true;
    rows.push_back(std::move(del));
    rows.push_back(separator());
    rows.push_back(row(pick(zh, "Load Cabinet IR (.wav)\u2026", "加载箱体 IR (.wav)…"), ecomp::icons::folder_open,
                       Action::LoadCabinetIr{}));
    rows.push_back(
        row(pick(zh, "Open preset folder", "打开预设目录"), ecomp::icons::folder_open, Action::OpenPresetsFolder{}));
    // The line is added only if rigs follow, so an empty list doesn't leave two separators in a
    // row ahead of Quit or one at the menu's end.
    if (!v.rigs.empty()) rows.push_back(separator());
    // The bank goes along with the name, so a user rig and a factory rig of the same name stay
    // distinct.
    for (const app::core::RigEntry& e : v.rigs)
        rows.push_back(row(e.name, ecomp::icons::kNoIcon, Action::LoadRig{e.name, e.bank}));
    if (v.host.quit_in_rig_menu) {
        rows.push_back(separator());
        MenuRow quit = row(pick(zh, "Quit", "退出"), ecomp::icons::log_out, Action::RequestQuit{});
        quit.danger = true;
        rows.push_back(std::move(quit));
    }
}

// The short form drops Undo and Redo with their separator, and keeps Bypass but without its Space
// shortcut. The remaining rows are the same in both forms.
void edit_rows(std::vector<MenuRow>& rows, const MenuBarView& v, bool zh, bool short_menu) {
    if (!short_menu) {
        MenuRow undo = row(pick(zh, "Undo", "撤销"), ecomp::icons::undo, Action::Undo{});
        undo.shortcut = KeyboardShortcut{Modifiers::command_mod(), Key::Z};
        undo.enabled = v.can_undo;
        rows.push_back(std::move(undo));
        MenuRow redo = row(pick(zh, "Redo", "重做"), ecomp::icons::redo, Action::Redo{});
        redo.shortcut = KeyboardShortcut{Modifiers::command_mod().plus(Modifiers::shift_mod()), Key::Z};
        redo.enabled = v.can_redo;
        rows.push_back(std::move(redo));
        rows.push_back(separator());
    }
    rows.push_back(
        row(pick(zh, "Toggle A/B Compare", "切换 A/B 对比"), ecomp::icons::refresh, Action::ToggleCompareAB{}));
    rows.push_back(
        row(pick(zh, "Copy Active to Other Slot", "复制到另一槽位"), ecomp::icons::clone, Action::CopyToOtherSlot{}));
    rows.push_back(row(pick(zh, "Reset Guitar Rig", "重置吉他音色链"), ecomp::icons::undo, Action::ResetChain{}));
    rows.push_back(separator());
    MenuRow bypass = row(pick(zh, "Bypass", "旁通"), ecomp::icons::power, Action::ToggleBypass{});
    if (!short_menu) bypass.shortcut = KeyboardShortcut{Modifiers::none(), Key::Space};
    bypass.checked = v.bypass;
    rows.push_back(std::move(bypass));
}

// Rigs and Modules carry a tab index in place of an action, so choosing one writes the flag
// directly; Settings goes through the queue.
void view_rows(std::vector<MenuRow>& rows, const MenuBarView& v, bool zh) {
    MenuRow rigs;
    rigs.label = pick(zh, "Rigs", "音色");
    rigs.icon = ecomp::icons::bookmark;
    rigs.checked = v.left_rail_tab == 0;
    rigs.rail_tab = 0;
    rows.push_back(std::move(rigs));
    MenuRow modules;
    modules.label = pick(zh, "Modules", "模块");
    modules.icon = ecomp::icons::sliders_vertical;
    modules.checked = v.left_rail_tab == 1;
    modules.rail_tab = 1;
    rows.push_back(std::move(modules));
    MenuRow settings = row(pick(zh, "Settings\u2026", "设置…"), ecomp::icons::settings,
                           Action::SetAudioSettingsOpen{!v.settings_open});
    settings.shortcut = KeyboardShortcut{Modifiers::command_mod(), Key::Comma};
    settings.checked = v.settings_open;
    rows.push_back(std::move(settings));
}

// The id doesn't depend on the language, so a menu keeps its identity when its title is
// translated. Both Edit forms share one id for the same reason, as only one of them is in the bar.
gui_core::Id menu_id(Menu menu) {
    switch (menu) {
        case Menu::Rig: return gui_core::Id::make("rig");
        case Menu::Edit:
        case Menu::EditShort: return gui_core::Id::make("edit");
        case Menu::View: return gui_core::Id::make("view");
        case Menu::Help: return gui_core::Id::make("help");
    }
    // Reached only by a value outside the enumeration; menu_title falls back to the Rig menu too.
    return gui_core::Id::make("rig");
}

ecomp::MenuItem menu_item(const MenuRow& r) {
    ecomp::MenuItem item(r.label);
    item.enabled(r.enabled).checked(r.checked).danger(r.danger).warning(r.warning).icon(r.icon);
    if (r.shortcut) item.shortcut(*r.shortcut);
    return item;
}

// The rows are built only while the menu is open; a row acted on closes the menu, so the Space
// or Enter that chose it (which the row consumes) acts once.
void menu_button(gui_core::Ui& bar, Menu menu, const MenuBarView& view, bool zh, app::core::UiFlags& flags,
                 app::core::ActionQueue& queue) {
    ecomp::behavior_bar::menu_title(
        bar, menu_id(menu), menu_title(menu, zh),
        [&](gui_core::Ui& m) {
            // Applied to the open menu's own style before any row is drawn, so the rows pick it
            // up.
            theme::palette::menu_overrides(ecomp::theme::current(m), m.style_mut());
            for (const MenuRow& r : menu_rows(menu, view, zh)) {
                if (r.separator) {
                    m.separator();
                    continue;
                }
                // The item is shown first in the condition, so a disabled row is still drawn and
                // only its click is dropped.
                if (!menu_item(r).show(m).clicked() || !r.enabled) continue;
                activate(r, flags, queue);
                m.ctx().close_all_popups();
            }
        },
        theme::palette::menu_style(ecomp::theme::current(bar)));
}

}  // namespace

// The order is fixed: menu_title picks by index, so both languages must list Rig, Edit, View, Help
// in the same places.
std::array<std::string_view, 4> menu_titles(bool zh) {
    if (zh) return {"音色", "编辑", "视图", "帮助"};
    return {"Rig", "Edit", "View", "Help"};
}

std::string_view menu_title(Menu menu, bool zh) {
    const auto titles = menu_titles(zh);
    switch (menu) {
        case Menu::Rig: return titles[0];
        case Menu::Edit:
        case Menu::EditShort: return titles[1];
        case Menu::View: return titles[2];
        case Menu::Help: return titles[3];
    }
    return titles[0];
}

// The host decides which Edit form appears, never both, so the bar has four menus either way.
std::array<Menu, 4> bar_menus(const app::core::UiHostPolicy& host) {
    return {Menu::Rig, host.full_edit_menu ? Menu::Edit : Menu::EditShort, Menu::View, Menu::Help};
}

// Needs no drawing context, so a menu's contents can be examined without a window.
std::vector<MenuRow> menu_rows(Menu menu, const MenuBarView& view, bool zh) {
    std::vector<MenuRow> rows;
    switch (menu) {
        case Menu::Rig: rig_rows(rows, view, zh); break;
        case Menu::Edit: edit_rows(rows, view, zh, false); break;
        case Menu::EditShort: edit_rows(rows, view, zh, true); break;
        case Menu::View: view_rows(rows, view, zh); break;
        case Menu::Help:
            rows.push_back(
                row(pick(zh, "About Kestova", "关于 Kestova"), ecomp::icons::info, Action::SetAboutOpen{true}));
    }
    return rows;
}

// Checks separator and enabled itself, so callers other than the drawing code get the same
// refusal.
void activate(const MenuRow& row, app::core::UiFlags& flags, app::core::ActionQueue& queue) {
    if (row.separator || !row.enabled) return;
    // Tests whether a tab is present, not its value, so tab 0 counts. Returning here means that a
    // row with a tab never queues an action as well.
    if (row.rail_tab) {
        flags.rail_tab = *row.rail_tab;
        return;
    }
    if (row.action) queue.push(*row.action);
}

void menu_bar(gui_core::Ui& area, const MenuBarView& view, app::core::UiFlags& flags, app::core::ActionQueue& queue) {
    // Read once per call and handed to each menu, so titles and rows of one frame are in the same
    // language.
    const bool zh = ecomp::i18n::chinese_active(area.ctx());
    const ecomp::Theme theme = ecomp::theme::current(area);
    ecomp::behavior_bar::show_bar(area, gui_core::Id::make("kestova-menu-bar"), theme::palette::bar_style(theme),
                                  [&](gui_core::Ui& bar) {
                                      for (const Menu m : bar_menus(view.host))
                                          menu_button(bar, m, view, zh, flags, queue);
                                  });
}

}  // namespace kestova::ui::menus
