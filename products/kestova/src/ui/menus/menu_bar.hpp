// The title bar's menu bar: the record it is built from every frame, the four titles, the rows
// of each menu as data and what activating a row does. Menus never change the rig themselves: a
// row queues an action, except View's two tab rows, which switch the left rail at once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/action.hpp"
#include "app/core/rig.hpp"
#include "app/core/ui_flags.hpp"
#include "app/core/ui_host_policy.hpp"
#include "ecomp/icon_ids.hpp"
#include "gui_core/input.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::menus {

// Built by the title bar every frame; borrows from the frame's view.
struct MenuBarView {
    std::optional<std::string_view> user_rig_name = {};  // the current rig's name when it is a user rig
    std::span<const app::core::RigEntry> rigs = {};
    bool can_undo = false;
    bool can_redo = false;
    bool bypass = false;
    app::core::UiHostPolicy host = app::core::kStandaloneUiPolicy;
    bool settings_open = false;
    std::uint8_t left_rail_tab = 0;  // 0 rigs, 1 modules
};

enum class Menu : std::uint8_t { Rig, Edit, EditShort, View, Help };

// One row of a menu, or a separator.
struct MenuRow {
    bool separator = false;
    std::string label;
    std::optional<gui_core::KeyboardShortcut> shortcut;  // a hint only; the window's shortcuts act
    bool enabled = true;
    bool checked = false;
    bool danger = false;
    bool warning = false;
    ecomp::icons::IconId icon = ecomp::icons::kNoIcon;
    // What activation does: queue the action, or switch the left rail to the tab.
    std::optional<app::core::Action> action;
    std::optional<std::uint8_t> rail_tab;
};

// "Rig", "Edit", "View", "Help" (Chinese when asked), in the bar's order.
std::array<std::string_view, 4> menu_titles(bool chinese);
std::string_view menu_title(Menu menu, bool chinese);
// The menus of the bar, in order: Edit is the short one where the host has no full one.
std::array<Menu, 4> bar_menus(const app::core::UiHostPolicy& host);
std::vector<MenuRow> menu_rows(Menu menu, const MenuBarView& view, bool chinese);

// What activating the row does: nothing for a disabled row or a separator; the tab rows write
// the flags (choosing the tab already shown changes nothing); the other rows queue their action.
void activate(const MenuRow& row, app::core::UiFlags& flags, app::core::ActionQueue& queue);

// Draws the whole bar into the title bar's menu slot.
void menu_bar(gui_core::Ui& area, const MenuBarView& view, app::core::UiFlags& flags, app::core::ActionQueue& queue);

}  // namespace kestova::ui::menus
