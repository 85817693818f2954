// The kit's menus: the menu bar over the GUI library's menu titles, keyboard navigation inside an
// open menu, one width for all rows of a menu, and the menu row widget.
//
// A bar's titles are drawn by the caller inside `behavior_bar::show_bar` with
// `behavior_bar::menu_title`; a title's popup runs its rows through `behavior_menu::menu_popup_body`
// and `behavior_keyboard::menu_contents`. Rows register themselves with the enclosing menu in
// every pass, so the arrow keys reach every enabled row and all rows share the widest one's width.
// Which menu is open is the GUI library's popup state (title id + "popup").
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecomp/icon_ids.hpp"
#include "ecomp/menu_navigation.hpp"
#include "ecomp/theme.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

class MenuItem;

// What a menu's contents know of the menu they are drawn in. Ids are widget ids; 0 is none.
struct MenuContext {
    std::uint64_t opener = 0;  // the bar title, or for a submenu the row in the parent menu
    std::uint64_t menu = 0;    // the menu's own id (its popup)
    std::uint64_t parent = 0;  // the parent menu of a submenu
    std::uint64_t bar = 0;     // the bar the menu belongs to
    friend bool operator==(const MenuContext&, const MenuContext&) = default;
};

// The tag on a menu's contents area.
inline constexpr const char* kMenuContextTag = "ecomp-menu-context";
// The tag on a menu bar's area: the bar's id.
inline constexpr const char* kMenuBarTag = "ecomp-menu-bar";

enum class FocusMode : std::uint8_t { First, Last, Step };

// The narrowest a menu's rows are laid out.
inline constexpr float kMinMenuWidth = 232.0f;

namespace behavior_state {

gui_core::Id menu_navigation_id(gui_core::Id menu_id);
gui_core::Id menu_bar_navigation_id(gui_core::Id bar_id);
// The menu the area lies in, if any.
std::optional<MenuContext> enclosing_menu(const gui_core::Ui& area);

// Adds the row to the enclosing menu's record of this pass (an id already listed keeps its place
// and takes the new enabled flag); nothing outside a menu.
void register_row(const gui_core::Ui& area, const gui_core::Response& row);
// Widens the enclosing menu's measured width of this pass; a width that is not finite is ignored.
void register_menu_width(const gui_core::Ui& area, float desired_width);
void set_pending_focus(gui_core::Context& ctx, gui_core::Id menu_id, PendingFocus target);
// Takes this frame's presses of the key made without Ctrl or Command; true when there was one.
bool key_pressed(gui_core::Context& ctx, gui_core::Key key);

// The enabled row to focus: First and Last give the first and last enabled row; Step moves one
// enabled row on from the focused one (back when `backward`), wrapping, and starts at the first
// (last going back) when the focused id is not an enabled row. None without an enabled row.
template <class Row>
std::optional<std::uint64_t> next_focus_target(std::span<const Row> rows, std::optional<std::uint64_t> focused,
                                               FocusMode mode, bool backward) {
    std::vector<std::uint64_t> ids;
    for (const Row& r : rows)
        if (r.enabled) ids.push_back(r.id);
    if (ids.empty()) return std::nullopt;
    if (mode == FocusMode::First) return ids.front();
    if (mode == FocusMode::Last) return ids.back();
    for (std::size_t k = 0; k < ids.size(); ++k) {
        if (!focused || ids[k] != *focused) continue;
        const std::size_t n = ids.size();
        return ids[backward ? (k + n - 1) % n : (k + 1) % n];
    }
    return backward ? ids.back() : ids.front();
}

// Keyboard focus to the id, and a repaint to show it.
void request_row_focus(gui_core::Context& ctx, gui_core::Id id);

}  // namespace behavior_state

namespace behavior_menu {
// The width the menu's rows are laid out with: its record's, at least 232; 232 with no record.
float stored_row_width(const gui_core::Context& ctx, gui_core::Id menu_id);
// A submenu goes from its parent's record, a bar menu's popup closes; focus returns to the opener.
void close_menu(gui_core::Ui& area, const MenuContext& menu);

// Runs inside a bar title's popup: brings the menu to the front while its title is pressed or
// clicked, asks for a repeated pass to measure a menu a hover switch has just opened, and runs the
// contents in the theme with keyboard navigation.
void menu_popup_body(gui_core::Ui& menu_area, const gui_core::Response& title, const MenuContext& menu,
                     const Theme& theme, gui_core::FunctionRef<void(gui_core::Ui&)> contents);

// A row that opens a submenu beside it: on hover, on a click, or with ArrowRight (which focuses
// the submenu's first row). Returns the row's response.
gui_core::Response submenu_row(gui_core::Ui& area, const MenuItem& item,
                               gui_core::FunctionRef<void(gui_core::Ui&)> contents);
}  // namespace behavior_menu

namespace behavior_keyboard {
// Runs a menu's contents at the menu's row width, aligns the widths, then handles Escape, Home,
// End and the arrow keys.
void menu_contents(gui_core::Ui& area, const MenuContext& menu, gui_core::FunctionRef<void(gui_core::Ui&)> contents);
}  // namespace behavior_keyboard

namespace behavior_bar {

// Lays out the bar across the available width, one interaction row tall, with the style callback
// applied, and draws the titles; hover switches between open menus, the arrow keys step along.
void show_bar(gui_core::Ui& area, gui_core::Id bar_id, gui_core::FunctionRef<void(gui_core::Style&)> style,
              gui_core::FunctionRef<void(gui_core::Ui&)> titles);

// One title of the bar drawn by `show_bar`'s titles callback (or a lone menu button outside a
// bar); the contents run while its menu is open. `popup_style`, when given, changes a copy of
// the context's style for the popup's frame and contents. Returns the title's response.
gui_core::Response menu_title(gui_core::Ui& area, gui_core::Id id, std::string_view title,
                              gui_core::FunctionRef<void(gui_core::Ui&)> contents,
                              gui_core::FunctionRef<void(gui_core::Style&)> popup_style = {});

// For an enabled title holding focus: a submenu row opens on ArrowRight; a bar title on ArrowUp
// (returns true: focus the last row) or ArrowDown.
bool open_by_keyboard(gui_core::Ui& area, const gui_core::Response& title, bool is_submenu, bool& open);
// When `open`: focus to the title, and the menu opened (a submenu as its parent's open submenu).
void open_menu_popup(gui_core::Ui& area, const gui_core::Response& title, bool is_submenu, gui_core::Id menu_id,
                     bool open);
// While the title's menu is closed: a pointer click that closed it takes focus from the title; a
// focused title not under the pointer shows a 1-point accent outline.
void paint_title_focus(gui_core::Ui& area, const Theme& theme, const gui_core::Response& title, bool was_open);
// ArrowLeft or ArrowRight in an open menu: the neighbouring enabled title of the bar, wrapping,
// opens in a following pass with its first row focused.
void move_to_adjacent_menu(gui_core::Ui& area, const MenuContext& menu, bool backward);

}  // namespace behavior_bar

// One row of a menu: icon or check mark, label, shortcut hint, hover and focus highlight, danger
// and warning tones. A disabled row keeps its place but takes no pointer or keys.
class MenuItem {
public:
    explicit MenuItem(std::string_view label) : label_(label) {}
    MenuItem& shortcut(gui_core::KeyboardShortcut s) {
        shortcut_ = s;
        return *this;
    }
    MenuItem& enabled(bool e) {
        enabled_ = e;
        return *this;
    }
    MenuItem& checked(bool c) {
        checked_ = c;
        return *this;
    }
    MenuItem& danger(bool d) {
        danger_ = d;
        return *this;
    }
    MenuItem& warning(bool w) {
        warning_ = w;
        return *this;
    }
    MenuItem& icon(icons::IconId i) {
        icon_ = i;
        return *this;
    }
    const std::string& label() const { return label_; }
    bool is_enabled() const { return enabled_; }

    // Row height and the narrowest row.
    static constexpr float kHeight = 28.0f;
    static constexpr float kMinWidth = 200.0f;
    // Label width + hint width + 64, at least 200.
    static float desired_width(float label_width, float hint_width);

    // A disabled item is drawn in a disabled child area; the caller acts on clicked().
    gui_core::Response show(gui_core::Ui& area) const;
    gui_core::Response ui(gui_core::Ui& area) const;

private:
    std::string label_;
    std::optional<gui_core::KeyboardShortcut> shortcut_;
    bool enabled_ = true;
    bool checked_ = false;
    bool danger_ = false;
    bool warning_ = false;
    icons::IconId icon_ = icons::kNoIcon;
};

}  // namespace ecomp
