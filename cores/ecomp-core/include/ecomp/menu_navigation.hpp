// Keyboard-navigation records of menus and menu bars, and the GUI library's own menu record.
//
// Rows and widths are accepted only in the pass the record was started in, so a discarded pass
// never leaves rows or widths that the presented pass would count twice.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "gui_core/context.hpp"
#include "gui_core/id.hpp"
#include "gui_core/math.hpp"

namespace ecomp {

namespace salt {
inline constexpr std::string_view kMenuNavigation = "ecomp-menu-navigation";
inline constexpr std::string_view kRootHeading = "root-heading";
inline constexpr std::string_view kMenuBarNavigation = "ecomp-menu-bar-navigation";
inline constexpr std::string_view kCompleteHeadings = "complete";
inline constexpr std::string_view kMenuState = "menu_state";
}  // namespace salt

struct MenuRow {
    std::uint64_t id = 0;
    bool enabled = true;
    friend bool operator==(const MenuRow&, const MenuRow&) = default;
};

enum class PendingFocus : std::uint8_t { FirstEnabled = 0, LastEnabled = 1, None = 2 };

// One open menu's navigation state.
struct MenuNavigation {
    std::vector<MenuRow> rows;  // in drawing order of the pass
    std::uint64_t pass = 0;     // the pass the record was started in
    std::uint64_t owner = 0;    // an id the menu records with the pass
    float measured_width = 0.0f;
    float layout_width = 0.0f;
    bool keyboard_navigation = false;
    bool closed_from_keyboard = false;
    PendingFocus pending_focus = PendingFocus::None;
};

struct MenuHeading {
    std::uint64_t id = 0;
    bool enabled = true;
    friend bool operator==(const MenuHeading&, const MenuHeading&) = default;
};

// One menu bar's navigation state.
struct MenuBarNavigation {
    std::vector<MenuHeading> headings;  // registered in the current pass
    std::uint64_t hover_heading = 0;
    std::uint8_t hover_state = 2;  // 2: unset
    std::uint64_t pass = 0;
    std::uint64_t pending_heading = 0;  // 0: none
    std::uint64_t hover_from = 0;
    std::uint64_t hover_to = 0;
    std::optional<gui_core::Pos2> last_pointer;
};

// The complete heading list of a bar, in bar order.
struct CompleteHeadings {
    std::vector<MenuHeading> headings;
};

namespace widget_state {
void insert_menu_navigation(gui_core::Context& ctx, gui_core::Id key, MenuNavigation nav);
}  // namespace widget_state

namespace menu {

// menu id + "ecomp-menu-navigation".
gui_core::Id navigation_key(gui_core::Id menu_id);

std::optional<MenuNavigation> load_navigation(const gui_core::Context& ctx, gui_core::Id menu_id);
// Adds the row, or updates its enabled flag, when the record was started in `pass`.
void register_row(gui_core::Context& ctx, gui_core::Id navigation_key, std::uint64_t pass, std::uint64_t row_id,
                  bool enabled);
// Widens the measured width, when the record was started in `pass`.
void record_row_width(gui_core::Context& ctx, gui_core::Id navigation_key, std::uint64_t pass, float width);
void mark_closed_by_keyboard(gui_core::Context& ctx, gui_core::Id menu_id);
void store_pending_focus(gui_core::Context& ctx, gui_core::Id navigation_key, PendingFocus target);

// The menu-bar heading that opened this menu chain, 0 when absent.
std::uint64_t load_root_heading(const gui_core::Context& ctx, gui_core::Id menu_id);
std::optional<std::vector<MenuHeading>> load_complete_headings(const gui_core::Context& ctx,
                                                               gui_core::Id bar_navigation_key);

// The open submenu, reported only while both menus were visible in the previous pass or this one.
std::optional<gui_core::Id> load_menu_state(gui_core::Context& ctx, gui_core::Id menu_id, std::uint64_t pass);
void close_submenu(gui_core::Context& ctx, gui_core::Id menu_id, std::uint64_t pass);
void open_submenu(gui_core::Context& ctx, gui_core::Id menu_id, std::uint64_t pass, gui_core::Id submenu_id);

}  // namespace menu

namespace menu_bar {
// bar id + "ecomp-menu-bar-navigation".
gui_core::Id navigation_key(gui_core::Id bar_id);
std::optional<MenuBarNavigation> load_navigation(const gui_core::Context& ctx, gui_core::Id bar_navigation_key);
// The record moved out of the map (left behind with no headings), so that its heading list's storage
// goes on being reused rather than copied; the caller stores the record back.
std::optional<MenuBarNavigation> take_navigation(gui_core::Context& ctx, gui_core::Id bar_navigation_key);
void store_navigation(gui_core::Context& ctx, gui_core::Id bar_navigation_key, MenuBarNavigation nav);
// The pending heading alone (none without a record), read without copying the record.
std::optional<std::uint64_t> load_pending_heading(const gui_core::Context& ctx, gui_core::Id bar_navigation_key);
// Returns the storage of the list it replaces, emptied, for the next pass's list to reuse.
std::vector<MenuHeading> store_complete_headings(gui_core::Context& ctx, gui_core::Id bar_navigation_key,
                                                 std::vector<MenuHeading> headings);
// Records the heading a menu opened from this bar belongs to.
void store_root_heading(gui_core::Context& ctx, gui_core::Id menu_id, std::uint64_t heading_id);
void store_pending_heading(gui_core::Context& ctx, gui_core::Id bar_navigation_key, std::uint64_t heading_id);

// Where keyboard focus was while none of the bar's menus was open (0: nowhere), kept by the bar
// for the menus the pointer opens.
void store_focus_outside(gui_core::Context& ctx, gui_core::Id bar_navigation_key, std::uint64_t holder);
std::uint64_t load_focus_outside(const gui_core::Context& ctx, gui_core::Id bar_navigation_key);
// Where Escape gives keyboard focus back to (0: nowhere) for a menu the pointer opened; absent
// for a menu opened from the keyboard, whose Escape returns focus to its title.
void store_focus_on_escape(gui_core::Context& ctx, gui_core::Id menu_id, std::optional<std::uint64_t> holder);
std::optional<std::uint64_t> load_focus_on_escape(const gui_core::Context& ctx, gui_core::Id menu_id);
}  // namespace menu_bar

}  // namespace ecomp
