// The menu bar: titles, hover switching between open menus, and the arrow keys along the bar.
#include <algorithm>
#include <any>
#include <memory>

#include "ecomp/menu.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/style.hpp"
#include "gui_core/containers.hpp"
#include "key_frame.hpp"

namespace ecomp::behavior_bar {

using gui_core::Id;
using gui_core::Key;
using gui_core::Ui;

namespace {

// States of a hover switch. Immediate means the menus were already swapped and may be swapped back
// after the titles run, deferred means the swap waits for the titles, and none means there is
// nothing to settle.
constexpr std::uint8_t kSwitchImmediate = 0;
constexpr std::uint8_t kSwitchDeferred = 1;
constexpr std::uint8_t kSwitchNone = 2;

// Derives the popup id from the title id in the same way as menu_title. The two must agree,
// because the bar opens and closes menus knowing just the ids of their titles.
Id popup_of(std::uint64_t title) { return gui_core::menu_popup_id(Id::from_value(title)); }

// Zero stands for no title and is never open.
bool popup_open(const gui_core::Context& ctx, std::uint64_t title) {
    return title != 0 && ctx.is_popup_open(popup_of(title));
}

std::optional<Id> enclosing_bar(const Ui& area) {
    const std::any* tag = area.find_tag(kMenuBarTag);
    if (!tag) return std::nullopt;
    // The pointer form of any_cast gives null on a type mismatch, so a tag holding something else
    // reads as no bar.
    if (const auto* id = std::any_cast<Id>(tag)) return *id;
    return std::nullopt;
}

// A title missing from the list gives false too, so one that was not shown in this pass counts as
// disabled.
bool listed_enabled(const std::vector<MenuHeading>& headings, std::uint64_t id) {
    return std::any_of(headings.begin(), headings.end(),
                       [id](const MenuHeading& h) { return h.id == id && h.enabled; });
}

// Every event of the frame moves the pointer (or says it left the window).
bool only_pointer_motion(const gui_core::InputState& in) {
    // A frame without events passes as well, so show_bar also checks that the pointer position has
    // changed.
    return std::all_of(in.events.begin(), in.events.end(), [](const gui_core::Event& e) {
        return std::holds_alternative<gui_core::event::PointerMoved>(e) ||
               std::holds_alternative<gui_core::event::PointerGone>(e);
    });
}

// The menu record of the menu a hover switch closed, to give back if the switch is undone.
Id saved_menu_state_key(Id bar_key) { return bar_key.with("hover-menu-state"); }

void register_title(gui_core::Context& ctx, Id bar_key, const gui_core::Response& title) {
    const std::uint64_t pass = ctx.cumulative_pass_nr();
    ctx.data_mut([&](gui_core::IdTypeMap& m) {
        MenuBarNavigation* nav = m.get_temp_ptr<MenuBarNavigation>(bar_key);
        // Titles are accepted only into a record stamped with the current pass, which show_bar
        // stores before it runs them.
        if (!nav || nav->pass != pass) return;
        for (MenuHeading& h : nav->headings) {
            // A title registered twice in one pass updates its enabled state instead of adding a
            // second stop for the arrow keys.
            if (h.id == title.id.value()) {
                h.enabled = title.enabled;
                return;
            }
        }
        nav->headings.push_back({title.id.value(), title.enabled});
    });
}

// A hover switch keeps where Escape gives focus back to: the menus were entered the same way.
void carry_focus_on_escape(gui_core::Context& ctx, std::uint64_t from_title, std::uint64_t to_title) {
    menu_bar::store_focus_on_escape(ctx, popup_of(to_title), menu_bar::load_focus_on_escape(ctx, popup_of(from_title)));
}

}  // namespace

// The result tells whether focus should start on the last entry, not whether the menu opened,
// which is reported through open. ArrowUp opens at the end and ArrowDown at the start. A submenu
// answers to ArrowRight alone.
bool open_by_keyboard(Ui& area, const gui_core::Response& title, bool is_submenu, bool& open) {
    if (!title.enabled || !title.has_focus()) return false;
    gui_core::Context ctx = area.ctx();
    if (is_submenu) {
        if (behavior_state::key_pressed(ctx, Key::ArrowRight)) open = true;
        return false;
    }
    if (behavior_state::key_pressed(ctx, Key::ArrowUp)) {
        open = true;
        return true;
    }
    if (behavior_state::key_pressed(ctx, Key::ArrowDown)) open = true;
    return false;
}

void open_menu_popup(Ui& area, const gui_core::Response& title, bool is_submenu, Id menu_id, bool open) {
    if (!open) return;
    gui_core::Context ctx = area.ctx();
    behavior_state::request_row_focus(ctx, title.id);
    if (!is_submenu) {
        ctx.open_popup(menu_id);
        return;
    }
    // A submenu is opened through the menu that encloses it. If there is none, nothing opens,
    // though the title has already been given focus.
    if (const auto parent = behavior_state::enclosing_menu(area))
        menu::open_submenu(ctx, Id::from_value(parent->menu), ctx.cumulative_pass_nr(), menu_id);
}

void paint_title_focus(Ui& area, const Theme& theme, const gui_core::Response& title, bool was_open) {
    // menu_title calls this while the popup is closed, so a click with was_open set is the one
    // that closed the menu. Dropping focus then keeps the ring from appearing after a pointer
    // click.
    if (was_open && title.clicked_by(gui_core::PointerButton::Primary)) {
        title.surrender_focus();
        return;
    }
    if (!title.has_focus() || title.hovered() || !area.is_rect_visible(title.rect)) return;
    area.painter().rect_stroke(gui_core::shrink(title.rect, 0.75f), gui_core::CornerRadius::same(5),
                               gui_core::stroke(1.0f, theme.accent_strong), gui_core::StrokeKind::Inside);
}

// Steps from an open menu to its neighbour on the bar. It closes the current menu and leaves the
// target as the pending heading, which menu_title opens when that title next runs.
void move_to_adjacent_menu(Ui& area, const MenuContext& m, bool backward) {
    if (m.bar == 0) return;
    gui_core::Context ctx = area.ctx();
    // Inside a submenu the opener is a row of the parent menu, so the step has to start from the
    // heading at the root of the chain.
    const std::uint64_t from = m.parent != 0 ? menu::load_root_heading(ctx, Id::from_value(m.menu)) : m.opener;
    const Id bar_key = behavior_state::menu_bar_navigation_id(Id::from_value(m.bar));
    // Uses the stored complete list, because the current pass may still be registering its titles.
    // Without a list there is no target, and the menu stays open.
    const std::vector<MenuHeading> complete =
        menu::load_complete_headings(ctx, bar_key).value_or(std::vector<MenuHeading>{});
    const auto target = behavior_state::next_focus_target(std::span<const MenuHeading>(complete), std::optional(from),
                                                          FocusMode::Step, backward);
    if (!target) return;
    ctx.close_popup(popup_of(from));
    menu_bar::store_pending_heading(ctx, bar_key, *target);
    // Marks the arrow key as used in this frame, so show_bar does not take a second step when the
    // title has focus.
    menu_keys::mark_acted(ctx, bar_key);
    behavior_state::request_row_focus(ctx, Id::from_value(*target));
}

// Shows one title and its popup. The hook settles keyboard, pending and pointer openings, and it
// also fills title_response, which the popup body reads, so the button must call the hook before
// the body.
gui_core::Response menu_title(Ui& area, Id id, std::string_view title, gui_core::FunctionRef<void(Ui&)> contents,
                              gui_core::FunctionRef<void(gui_core::Style&)> popup_style) {
    gui_core::Context ctx = area.ctx();
    const Id title_id = area.id().with(id);
    const Id popup = gui_core::menu_popup_id(title_id);
    const Theme theme = theme::current(area);
    const std::optional<Id> bar = enclosing_bar(area);
    const std::optional<Id> bar_key = bar ? std::optional(behavior_state::menu_bar_navigation_id(*bar)) : std::nullopt;
    gui_core::Response title_response;
    const auto hook = [&](const gui_core::Response& r, bool was_open) {
        title_response = r;
        bool open = false, last = false;
        if (bar_key) {
            register_title(ctx, *bar_key, r);
            const auto pending = menu_bar::load_pending_heading(ctx, *bar_key);
            if (pending && *pending == r.id.value()) {
                // A pending heading stays set after it opens the menu, and show_bar clears it once
                // it sees the popup open. For a disabled title it is cleared here, or the menu
                // would spring open when the title is enabled later.
                if (r.enabled) open = true;
                else menu_bar::store_pending_heading(ctx, *bar_key, 0);
            }
        }
        if (!open) last = open_by_keyboard(area, r, false, open);
        // The popup test separates an activation that opened the menu from one that closed it,
        // which must not leave a pending focus behind.
        const bool key_activated = r.fake_primary_click_ && ctx.is_popup_open(popup);
        if (open || key_activated) {
            behavior_state::set_pending_focus(ctx, popup,
                                              last ? PendingFocus::LastEnabled : PendingFocus::FirstEnabled);
            // Replaces a focus target that an earlier pointer opening may have left. The pointer
            // branch below stores the focus that show_bar recorded outside the menus instead.
            menu_bar::store_focus_on_escape(ctx, popup, std::nullopt);
        } else if (bar_key && !was_open && r.clicked_by(gui_core::PointerButton::Primary) && ctx.is_popup_open(popup)) {
            menu_bar::store_focus_on_escape(ctx, popup, menu_bar::load_focus_outside(ctx, *bar_key));
        }
        open_menu_popup(area, r, false, popup, open);
        // The Space or Enter that toggled the menu must not reach the window's shortcuts.
        paint::consume_activation_keys(area, r);
        if (!ctx.is_popup_open(popup)) paint_title_focus(area, theme, r, was_open);
    };
    // The zero parent marks a menu opened straight from a title, and a zero bar marks a title
    // outside a bar, for which move_to_adjacent_menu does nothing.
    const MenuContext m{title_id.value(), popup.value(), 0, bar ? bar->value() : 0};
    gui_core::MenuButton button(title_id, std::string(title));
    button.sizing_pass(true);
    if (popup_style) button.popup_style(popup_style);
    button.show(area, hook,
                [&](Ui& menu_area) { behavior_menu::menu_popup_body(menu_area, title_response, m, theme, contents); });
    return title_response;
}

// Takes the record of the last pass and uses its headings to settle hover and arrow keys. It then
// stores an emptied record for the titles to fill, runs them, and checks a hover switch against
// what they registered. The order matters: the titles need the fresh record, and the final check
// needs their answers.
void show_bar(Ui& area, Id bar_id, gui_core::FunctionRef<void(gui_core::Style&)> style,
              gui_core::FunctionRef<void(Ui&)> titles) {
    gui_core::Context ctx = area.ctx();
    const std::uint64_t pass = ctx.cumulative_pass_nr();
    const Id key = behavior_state::menu_bar_navigation_id(bar_id);

    // One copy of the style, made once and shared by the bar's scope.
    auto bar_style = ctx.style_copy(*area.style());
    if (style) style(*bar_style);
    const gui_core::Rect rect = area.next_item_rect({area.available_width(), bar_style->spacing.interact_size.y});

    // A record older than the previous pass is forgotten, with any switch it was making.
    std::optional<MenuBarNavigation> loaded = menu_bar::take_navigation(ctx, key);
    // At pass 10 a record from pass 9 or 10 is kept and one from pass 8 is dropped. Adding to the
    // stored number avoids an unsigned subtraction.
    if (loaded && loaded->pass + 1 < pass) loaded.reset();
    MenuBarNavigation nav = loaded ? std::move(*loaded) : MenuBarNavigation{};
    // These are the titles as last registered. The new ones are not known until titles runs below,
    // so the decisions before it rest on this list.
    std::vector<MenuHeading> complete = std::move(nav.headings);
    nav.headings.clear();
    // The request is kept until its popup is really open. Focus is then asked for again and the
    // request ends.
    if (nav.pending_heading != 0 && popup_open(ctx, nav.pending_heading)) {
        behavior_state::request_row_focus(ctx, Id::from_value(nav.pending_heading));
        nav.pending_heading = 0;
    }

    // Where focus is while no menu of the bar is open, for the menus the pointer opens.
    {
        const bool any_open =
            std::any_of(complete.begin(), complete.end(), [&](const MenuHeading& h) { return popup_open(ctx, h.id); });
        const auto holder = ctx.focused();
        const bool on_title = holder && std::any_of(complete.begin(), complete.end(),
                                                    [&](const MenuHeading& h) { return h.id == holder->value(); });
        // Focus on a title is skipped, because it would replace the place outside the bar that a
        // pointer opening should return to. Zero records that nothing had focus.
        if (!any_open && !on_title) menu_bar::store_focus_outside(ctx, key, holder ? holder->value() : 0);
    }

    // With a menu open, the pointer moving onto another title opens that title's menu.
    nav.hover_state = kSwitchNone;
    const auto pointer = ctx.input().pointer.latest_pos();
    // Comparing with the last position keeps a further pass of the same frame from switching
    // again. A frame that also holds a click or a key is left to the handling in the titles.
    if (area.is_enabled() && pointer && pointer != nav.last_pointer && only_pointer_motion(ctx.input())) {
        const auto open_it =
            std::find_if(complete.begin(), complete.end(), [&](const MenuHeading& h) { return popup_open(ctx, h.id); });
        const auto under = ctx.click_target_under_pointer();
        const auto hovered_it = std::find_if(complete.begin(), complete.end(), [&](const MenuHeading& h) {
            return h.enabled && under && under->value() == h.id;
        });
        // A switch needs an open menu and a different enabled title under the pointer, so hovering
        // alone does not open the first menu.
        if (open_it != complete.end() && hovered_it != complete.end() && hovered_it->id != open_it->id) {
            nav.hover_from = open_it->id;
            nav.hover_to = hovered_it->id;
            // Swapping at once relies on the old list for the target being enabled. That is
            // acceptable while the pass can be discarded and laid out again. Otherwise the swap
            // waits until the titles have confirmed it.
            if (ctx.is_discard_allowed()) {
                const auto focus = ctx.focused();
                // Saved before the focus request below changes it, so that an undone switch can
                // give focus back.
                nav.hover_heading = focus ? focus->value() : 0;
                nav.hover_state = kSwitchImmediate;
                // The record is copied before the popup closes. If there is none, a default one is
                // stored, which also overwrites a copy left by an earlier switch.
                ctx.data_mut([&](gui_core::IdTypeMap& m) {
                    const auto s = m.get_temp<gui_core::MenuState>(gui_core::menu_state_id(popup_of(open_it->id)));
                    m.insert_temp<gui_core::MenuState>(saved_menu_state_key(key), s.value_or(gui_core::MenuState{}));
                });
                ctx.close_popup(popup_of(open_it->id));
                ctx.open_popup(popup_of(hovered_it->id));
                carry_focus_on_escape(ctx, open_it->id, hovered_it->id);
                behavior_state::request_row_focus(ctx, Id::from_value(hovered_it->id));
            } else {
                nav.hover_state = kSwitchDeferred;
            }
        }
    }
    nav.last_pointer = pointer;

    // ArrowLeft and ArrowRight on a focused title step along the bar, wrapping.
    const auto focus = ctx.focused();
    const bool title_focused = focus && std::any_of(complete.begin(), complete.end(),
                                                    [&](const MenuHeading& h) { return h.id == focus->value(); });
    if (title_focused) {
        const bool left = behavior_state::key_pressed(ctx, Key::ArrowLeft);
        // With both arrows pressed, left wins and right is not even queried.
        const bool right = !left && behavior_state::key_pressed(ctx, Key::ArrowRight);
        // A step taken in an earlier pass of this frame is not taken again.
        if ((left || right) && !menu_keys::acted_this_frame(ctx, key)) {
            menu_keys::mark_acted(ctx, key);
            const auto target = behavior_state::next_focus_target(std::span<const MenuHeading>(complete),
                                                                  std::optional(focus->value()), FocusMode::Step, left);
            if (target) {
                // With the menu open, the step carries the open state along: the old menu closes
                // and the target opens as its title runs below. With it closed, just the focus
                // moves.
                if (popup_open(ctx, focus->value())) {
                    ctx.close_popup(popup_of(focus->value()));
                    nav.pending_heading = *target;
                }
                behavior_state::request_row_focus(ctx, Id::from_value(*target));
            }
        }
    }

    // The titles register this pass's headings in the storage of the list replaced here.
    nav.headings = menu_bar::store_complete_headings(ctx, key, std::move(complete));
    // This stamp lets register_title accept the headings of this pass, so it has to be set before
    // the record is stored.
    nav.pass = pass;
    const MenuBarNavigation stored = nav;  // its heading list is empty: nothing to copy
    menu_bar::store_navigation(ctx, key, std::move(nav));

    gui_core::UiBuilder b;
    b.with_max_rect(rect)
        .with_layout(gui_core::Layout::left_to_right(gui_core::Align::Center))
        .with_style(std::move(bar_style))
        .with_tag(kMenuBarTag, bar_id)
        .with_id_salt(bar_id);
    area.scope_builder(b, [&](Ui& bar) { titles(bar); });
    area.advance_after(rect);

    // A switch the titles of this pass contradict, or one that had to wait (only this pass's
    // record starts one).
    if (stored.hover_state == kSwitchNone) return;
    // Loaded again because the titles have added their headings since the record was stored. The
    // local copy has an empty list, so as a fallback it makes the target count as disabled.
    MenuBarNavigation after = menu_bar::load_navigation(ctx, key).value_or(stored);
    if (after.hover_state == kSwitchDeferred) {
        // The deferred switch goes ahead only if the target registered as enabled in this pass and
        // the old menu is still open. Otherwise nothing has been changed and nothing needs
        // undoing.
        if (listed_enabled(after.headings, after.hover_to) && popup_open(ctx, after.hover_from)) {
            ctx.close_popup(popup_of(after.hover_from));
            ctx.open_popup(popup_of(after.hover_to));
            carry_focus_on_escape(ctx, after.hover_from, after.hover_to);
            behavior_state::request_row_focus(ctx, Id::from_value(after.hover_to));
        }
    } else if (after.hover_state == kSwitchImmediate && !listed_enabled(after.headings, after.hover_to)) {
        // The target turned out disabled or was not shown, so the early switch is taken back,
        // starting with its popup and focus.
        ctx.close_popup(popup_of(after.hover_to));
        ctx.surrender_focus(Id::from_value(after.hover_to));
        const bool any_open = std::any_of(after.headings.begin(), after.headings.end(),
                                          [&](const MenuHeading& h) { return popup_open(ctx, h.id); });
        // If another title's menu is open by now, it stays, and the old one is not reopened beside
        // it.
        if (!any_open) {
            ctx.open_popup(popup_of(after.hover_from));
            ctx.data_mut([&](gui_core::IdTypeMap& m) {
                gui_core::MenuState s =
                    m.get_temp<gui_core::MenuState>(saved_menu_state_key(key)).value_or(gui_core::MenuState{});
                // The saved copy still carries the pass in which the menu was last shown. Stamping
                // it with this pass keeps the restored record from looking out of date.
                s.last_visible_pass = pass;
                m.insert_temp<gui_core::MenuState>(gui_core::menu_state_id(popup_of(after.hover_from)), s);
            });
            if (after.hover_heading != 0) behavior_state::request_row_focus(ctx, Id::from_value(after.hover_heading));
            // The titles of this pass ran with the wrong menu open, so the pass is asked to be
            // laid out again with the old menu restored.
            ctx.request_discard("menu hover target became disabled this pass");
            ctx.request_repaint();
        }
    }
}

}  // namespace ecomp::behavior_bar
