// Menu and menu-bar navigation records, and the GUI library's menu record.
#include "ecomp/menu_navigation.hpp"

#include <cmath>

namespace ecomp {

using gui_core::Context;
using gui_core::Id;
using gui_core::IdTypeMap;

namespace {
// The root heading has a type of its own: a bare 64-bit number under the same key would be another record.
struct RootHeading {
    // 0 stands for no heading, which is also what load_root_heading returns when there is no
    // record.
    std::uint64_t id = 0;
};
}  // namespace

namespace widget_state {
// Replaces the whole record, row list included. To change single fields of a live record, use the
// functions that edit it in place.
void insert_menu_navigation(Context& ctx, Id key, MenuNavigation nav) {
    ctx.data_mut([&](IdTypeMap& m) { m.insert_temp<MenuNavigation>(key, std::move(nav)); });
}
}  // namespace widget_state

namespace menu {

Id navigation_key(Id menu_id) { return menu_id.with(salt::kMenuNavigation); }

std::optional<MenuNavigation> load_navigation(const Context& ctx, Id menu_id) {
    const Id key = navigation_key(menu_id);
    // The caller gets a copy, row list included, so changes to it do not reach the store.
    return ctx.data([&](const IdTypeMap& m) { return m.get_temp<MenuNavigation>(key); });
}

void register_row(Context& ctx, Id navigation_key, std::uint64_t pass, std::uint64_t row_id, bool enabled) {
    ctx.data_mut([&](IdTypeMap& m) {
        MenuNavigation* nav = m.get_temp_ptr<MenuNavigation>(navigation_key);
        // A record left from an earlier pass must not collect rows: its list would mix rows of two
        // layouts.
        if (!nav || nav->pass != pass) return;
        // A row that registers twice in one pass keeps its first position and takes the newer
        // enabled state, so keyboard steps do not meet it twice.
        for (MenuRow& r : nav->rows) {
            if (r.id == row_id) {
                r.enabled = enabled;
                return;
            }
        }
        // The list follows the order in which rows register, and keyboard navigation is given it
        // in that order.
        nav->rows.push_back({row_id, enabled});
    });
}

void record_row_width(Context& ctx, Id navigation_key, std::uint64_t pass, float width) {
    ctx.data_mut([&](IdTypeMap& m) {
        MenuNavigation* nav = m.get_temp_ptr<MenuNavigation>(navigation_key);
        if (!nav || nav->pass != pass) return;
        // Keeps the maximum: widths 120, 90 and 140 leave 140. NaN needs its own test because
        // every comparison with it is false, so it would otherwise never be replaced.
        if (std::isnan(nav->measured_width) || width > nav->measured_width) nav->measured_width = width;
    });
}

void mark_closed_by_keyboard(Context& ctx, Id menu_id) {
    const Id key = navigation_key(menu_id);
    // A menu that has no record yet gets a default one, so the mark is kept in either case.
    ctx.data_mut([&](IdTypeMap& m) {
        // Changed in place, so that its row list is kept.
        MenuNavigation& nav = m.get_temp_mut_or_default<MenuNavigation>(key);
        nav.keyboard_navigation = false;
        nav.closed_from_keyboard = true;
    });
}

void store_pending_focus(Context& ctx, Id navigation_key, PendingFocus target) {
    ctx.data_mut([&](IdTypeMap& m) {
        // Changed in place, so that its row list is kept.
        MenuNavigation& nav = m.get_temp_mut_or_default<MenuNavigation>(navigation_key);
        // Asking for focus counts as keyboard use and cancels an earlier keyboard close, so the
        // three fields change together.
        nav.keyboard_navigation = true;
        nav.closed_from_keyboard = false;
        nav.pending_focus = target;
    });
}

// Returns 0 for a menu that has stored no root yet; menu_contents then falls back to the menu's
// own opener.
std::uint64_t load_root_heading(const Context& ctx, Id menu_id) {
    const Id key = navigation_key(menu_id).with(salt::kRootHeading);
    return ctx.data([&](const IdTypeMap& m) {
        auto r = m.get_temp<RootHeading>(key);
        return r ? r->id : std::uint64_t{0};
    });
}

std::optional<std::vector<MenuHeading>> load_complete_headings(const Context& ctx, Id bar_navigation_key) {
    const Id key = bar_navigation_key.with(salt::kCompleteHeadings);
    return ctx.data([&](const IdTypeMap& m) -> std::optional<std::vector<MenuHeading>> {
        // The move empties only the local copy; the stored headings stay for the next reader.
        if (auto c = m.get_temp<CompleteHeadings>(key)) return std::move(c->headings);
        return std::nullopt;
    });
}

// Tells which submenu is open, and forgets one that is no longer being shown. It writes as well as
// reads, hence the mutable context.
std::optional<Id> load_menu_state(Context& ctx, Id menu_id, std::uint64_t pass) {
    const Id key = menu_id.with(salt::kMenuState);
    // Seen in the previous pass or this one.
    const auto recent = [pass](const gui_core::MenuState& s) { return s.last_visible_pass + 1 >= pass; };
    // With pass 10, a state last visible in pass 9 is recent and one from pass 8 is not. Adding 1
    // on the left avoids the wrap-around that pass - 1 would give at pass 0.
    return ctx.data_mut([&](IdTypeMap& m) {
        // A menu without a record starts as visible in this pass, with no submenu open.
        gui_core::MenuState state =
            m.get_temp<gui_core::MenuState>(key).value_or(gui_core::MenuState{std::nullopt, pass});
        std::optional<Id> open;
        if (recent(state) && state.open_submenu) {
            // The submenu must have a recent state of its own; one that has stopped being drawn
            // counts as closed even if its parent still names it.
            auto sub = m.get_temp<gui_core::MenuState>(state.open_submenu->with(salt::kMenuState));
            if (sub && recent(*sub)) open = state.open_submenu;
        }
        state.open_submenu = open;
        // Written back so that a stale submenu does not count as open again later. The last
        // visible pass of an existing state is left as found.
        m.insert_temp<gui_core::MenuState>(key, state);
        return open;
    });
}

namespace {
// A menu holds one open submenu at most: storing another replaces it, and an empty value closes
// it.
void store_open_submenu(Context& ctx, Id menu_id, std::uint64_t pass, std::optional<Id> submenu) {
    const Id key = menu_id.with(salt::kMenuState);
    ctx.data_mut([&](IdTypeMap& m) {
        gui_core::MenuState state =
            m.get_temp<gui_core::MenuState>(key).value_or(gui_core::MenuState{std::nullopt, pass});
        state.open_submenu = submenu;
        m.insert_temp<gui_core::MenuState>(key, state);
    });
}
}  // namespace

void close_submenu(Context& ctx, Id menu_id, std::uint64_t pass) {
    store_open_submenu(ctx, menu_id, pass, std::nullopt);
}
void open_submenu(Context& ctx, Id menu_id, std::uint64_t pass, Id submenu_id) {
    store_open_submenu(ctx, menu_id, pass, submenu_id);
}

}  // namespace menu

namespace menu_bar {

Id navigation_key(Id bar_id) { return bar_id.with(salt::kMenuBarNavigation); }

std::optional<MenuBarNavigation> load_navigation(const Context& ctx, Id bar_navigation_key) {
    return ctx.data([&](const IdTypeMap& m) { return m.get_temp<MenuBarNavigation>(bar_navigation_key); });
}

// Hands the record over without copying its heading list. The record itself stays in the store, so
// load_pending_heading still finds it while the caller works on the result.
std::optional<MenuBarNavigation> take_navigation(Context& ctx, Id bar_navigation_key) {
    return ctx.data_mut([&](IdTypeMap& m) -> std::optional<MenuBarNavigation> {
        MenuBarNavigation* nav = m.get_temp_ptr<MenuBarNavigation>(bar_navigation_key);
        if (!nav) return std::nullopt;
        std::optional<MenuBarNavigation> out(std::move(*nav));
        // A moved-from vector has no promised contents, so it is cleared to be surely empty.
        nav->headings.clear();
        return out;
    });
}

void store_navigation(Context& ctx, Id bar_navigation_key, MenuBarNavigation nav) {
    ctx.data_mut([&](IdTypeMap& m) { m.insert_temp<MenuBarNavigation>(bar_navigation_key, std::move(nav)); });
}

std::optional<std::uint64_t> load_pending_heading(const Context& ctx, Id bar_navigation_key) {
    return ctx.data([&](const IdTypeMap& m) -> std::optional<std::uint64_t> {
        // Read through the pointer, so the heading list is not copied just to get one number.
        if (const MenuBarNavigation* nav = m.get_temp_ptr<MenuBarNavigation>(bar_navigation_key))
            return nav->pending_heading;
        return std::nullopt;
    });
}

std::vector<MenuHeading> store_complete_headings(Context& ctx, Id bar_navigation_key,
                                                 std::vector<MenuHeading> headings) {
    const Id key = bar_navigation_key.with(salt::kCompleteHeadings);
    // After the swap the local vector holds the previous list. It is returned emptied but usually
    // with its memory, so the caller can fill it again without allocating.
    ctx.data_mut([&](IdTypeMap& m) { m.get_temp_mut_or_default<CompleteHeadings>(key).headings.swap(headings); });
    headings.clear();
    return headings;
}

void store_root_heading(Context& ctx, Id menu_id, std::uint64_t heading_id) {
    // Must be built the same way as in load_root_heading, or the root would never be found.
    const Id key = menu::navigation_key(menu_id).with(salt::kRootHeading);
    ctx.data_mut([&](IdTypeMap& m) { m.insert_temp<RootHeading>(key, RootHeading{heading_id}); });
}

void store_pending_heading(Context& ctx, Id bar_navigation_key, std::uint64_t heading_id) {
    ctx.data_mut([&](IdTypeMap& m) {
        // Changed in place, so that its heading list is kept.
        m.get_temp_mut_or_default<MenuBarNavigation>(bar_navigation_key).pending_heading = heading_id;
    });
}

namespace {
// The focus records are plain ids; a struct of their own keeps them apart from other u64 values.
struct FocusHolder {
    // 0 means that nothing held the focus; close_menu then gives up the opener's focus instead of
    // requesting one.
    std::uint64_t id = 0;
};
// This record is kept for each bar, while the one below is kept for each menu.
Id focus_outside_key(Id bar_navigation_key) { return bar_navigation_key.with("focus-outside"); }
Id focus_on_escape_key(Id menu_id) { return menu_id.with("focus-on-escape"); }
}  // namespace

void store_focus_outside(Context& ctx, Id bar_navigation_key, std::uint64_t holder) {
    ctx.data_mut([&](IdTypeMap& m) { m.insert_temp<FocusHolder>(focus_outside_key(bar_navigation_key), {holder}); });
}

std::uint64_t load_focus_outside(const Context& ctx, Id bar_navigation_key) {
    return ctx.data([&](const IdTypeMap& m) {
        // A missing record and a stored 0 read the same here, unlike in load_focus_on_escape.
        return m.get_temp<FocusHolder>(focus_outside_key(bar_navigation_key)).value_or(FocusHolder{}).id;
    });
}

// Storing 0 and storing nothing differ: after 0, close_menu leaves no focus on the opener, while
// with the record removed it sends the focus to the opener.
void store_focus_on_escape(Context& ctx, Id menu_id, std::optional<std::uint64_t> holder) {
    ctx.data_mut([&](IdTypeMap& m) {
        if (holder) m.insert_temp<FocusHolder>(focus_on_escape_key(menu_id), {*holder});
        else m.remove<FocusHolder>(focus_on_escape_key(menu_id));
    });
}

std::optional<std::uint64_t> load_focus_on_escape(const Context& ctx, Id menu_id) {
    return ctx.data([&](const IdTypeMap& m) -> std::optional<std::uint64_t> {
        const auto h = m.get_temp<FocusHolder>(focus_on_escape_key(menu_id));
        if (!h) return std::nullopt;
        return h->id;
    });
}

}  // namespace menu_bar
}  // namespace ecomp
