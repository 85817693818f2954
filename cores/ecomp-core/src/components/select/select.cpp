// The dropdown button and its popup.
#include <algorithm>
#include <cmath>

#include "../kit/support.hpp"
#include "ecomp/a11y.hpp"
#include "ecomp/icons.hpp"
#include "ecomp/search_field.hpp"
#include "ecomp/select.hpp"
#include "ecomp/style.hpp"
#include "ecomp/texts.hpp"
#include "ecomp/input.hpp"
#include "ecomp/tooltip.hpp"
#include "gui_core/containers.hpp"

namespace ecomp {

using gui_core::Color32;
using gui_core::Id;
using gui_core::Rect;
using gui_core::Ui;

// Shows a button with the current choice and, while open, a popup with an optional search field
// and a scrolling list of options. The button is handled first and may toggle the popup; the popup
// body then filters the options, applies arrow keys and draws the rows, and the button is painted
// last so its chevron shows the popup's state after all that. The selection passes by reference
// through every step, and each reports whether it changed it. Filtered matches keep the option's
// original index, so the selection always refers to the full list.
gui_core::Response Select::show(Ui& ui, std::size_t& selected, std::span<const SelectOption> options) const {
    std::optional<std::size_t> sel;
    // An index past the end is pulled back to the last option: 7 with three options becomes 2.
    if (!options.empty()) sel = std::min(selected, options.size() - 1);
    gui_core::Response r = this->ui(ui, sel, options);
    // The corrected index is written back and reported like a pick by the user. With no options
    // sel is empty, and the caller's index stays as it was.
    if (sel && *sel != selected) {
        selected = *sel;
        r.mark_changed();
    }
    return r;
}

gui_core::Response Select::ui(Ui& ui, std::optional<std::size_t>& selection,
                              std::span<const SelectOption> options) const {
    const Theme theme = theme::current(ui);
    gui_core::Context& ctx = ui.ctx();
    const Id wid = ui.id().with(id_);
    const Id popup_id = wid.with("popup");
    const bool enabled = ui.is_enabled();
    // Runs in every disabled frame, so a popup that was open does not come back when the control
    // is enabled again.
    if (!enabled) ctx.close_popup(popup_id);

    const SizeClass size = resolve_size(size_, theme);
    const float height = size == SizeClass::Compact ? 24.0f : size == SizeClass::Large ? 34.0f : 28.0f;
    const float font_size = size == SizeClass::Compact ? 12.0f : size == SizeClass::Large ? 13.5f : 13.0f;
    const float radius = size == SizeClass::Large ? 6.0f : 5.0f;
    const float w = width_.value_or(180.0f);
    // A NaN width means all the available width. The unfloored result is kept for the popup's
    // width, while the button itself never gets narrower than 72.
    const float b = std::isnan(w) ? ui.available_width() : std::min(w, ui.available_width());
    auto [rect, response] = ui.allocate_exact_size({std::max(b, 72.0f), height}, gui_core::Sense::click_sense());

    const Translator tr = Translator::for_context(ctx);
    // The label and icon are settled before the popup runs, so a pick made in the popup shows on
    // the button in the next frame. An index out of range counts as no choice and shows the
    // placeholder or the translated prompt.
    const bool chosen = selection && *selection < options.size();
    const std::string_view shown = chosen         ? options[*selection].label
                                   : placeholder_ ? *placeholder_
                                                  : tr.text("select.prompt");
    icons::IconId icon = default_icon_;
    if (chosen && options[*selection].icon != icons::kNoIcon) icon = options[*selection].icon;
    // Exactly one of the two is given: the chosen label as the value, or the prompt text when
    // nothing is chosen.
    select::accessibility_node(response, chosen ? std::optional<std::string_view>(shown) : std::nullopt,
                               chosen ? std::nullopt : std::optional<std::string_view>(shown));

    const bool was_open = ctx.is_popup_open(popup_id);
    bool opening = false;
    if (enabled && response.clicked()) {
        // True only in the frame of the opening click. The popup body uses it to focus the search
        // field once instead of pulling the focus back in every frame.
        opening = !was_open;
        // Each opening starts with an empty query and so with the full list.
        if (opening && query_) query_->clear();
        ctx.toggle_popup(popup_id);
    }
    // Space or Enter that opened or closed the popup is used up: the window's Space shortcut
    // would otherwise act on the same press once the popup is gone.
    paint::consume_activation_keys(ui, response);

    // Leaves 24 of the screen's width free, but never goes below 140.
    const float limit = std::max(gui_core::width(ctx.screen_rect()) - 24.0f, 140.0f);
    // At least 220 by default, even under a narrow button: a button of 150 gets a popup of 220,
    // and on a screen 200 wide the limit cuts that to 176. A NaN popup width takes the whole
    // limit.
    const float pw = popup_width_.value_or(std::max(b, 220.0f));
    const float final_w = std::isnan(pw) ? limit : std::min(pw, limit);
    bool changed = false;
    if (enabled) {
        gui_core::popup_below_rect(ctx, popup_id, rect, gui_core::PopupCloseBehavior::CloseOnClickOutside, final_w,
                                   [&](Ui& p) {
                                       // The body looks its theme up from the ui it is given, so
                                       // the button's theme is attached to the popup's ui first.
                                       theme::with_theme_tag(p, theme, [&](Ui& tagged) {
                                           changed = popup_body(tagged, wid, final_w, opening, selection, options);
                                       });
                                   });
    }

    if (ui.is_rect_visible(rect)) {
        // Asked again rather than reusing was_open, since the click above or a pick in the popup
        // may have changed it in this frame.
        const bool open = ctx.is_popup_open(popup_id);
        const bool focused = response.has_focus();
        const float t = detail::eased(ctx, wid.with("hover"), enabled && (open || response.hovered()),
                                      detail::kHoverSeconds, theme);
        gui_core::Painter p = ui.painter_at(rect);
        if (!enabled) p.multiply_opacity(0.45f);
        const Color32 base = theme.dark ? paint::mix(theme.raised, theme.subtle, 0.72f) : theme.raised;
        const Color32 fill = paint::mix(base, theme.subtle, 0.7f * t);
        const bool emph = focused || open;
        if (enabled) {
            gui_core::Shadow s;
            s.offset_y = 1;
            s.blur = theme.dark ? 4 : 3;
            s.color = Color32{0, 0, 0, static_cast<std::uint8_t>(theme.dark ? 64 : 13)};
            // The shadow, and the halo below, go through the ui's own painter because p is clipped
            // to the button and would cut off what lies outside it.
            paint::drop_shadow(ui.painter(), detail::radius(radius), s, rect);
        }
        if (enabled && emph) {
            const Color32 halo = paint::premultiply({theme.accent.r, theme.accent.g, theme.accent.b, 44});
            ui.painter().rect_stroke(gui_core::expand(rect, 1.5f), detail::radius(radius + 2.0f),
                                     gui_core::stroke(3.0f, halo), gui_core::StrokeKind::Outside);
        }
        p.rect(rect, detail::radius(radius), fill,
               emph ? gui_core::stroke(1.5f, theme.accent)
                    : gui_core::stroke(1.0f, paint::mix(base, theme.border, theme.dark ? 0.36f : 0.48f)));
        float x = rect.min.x + 10.0f;
        const float cy = gui_core::center(rect).y;
        if (icon != icons::kNoIcon) {
            icons::paint_icon(icon, p, gui_core::rect_from_center_size({x + 7.0f, cy}, {15, 15}),
                              chosen ? theme.text : theme.muted);
            x += 21.0f;
        }
        // A text wider than the room before the chevron ends in "…", so it never stops mid-letter.
        const float text_right = std::max(x, rect.max.x - 24.0f);
        const paint::TextLayout lay =
            paint::fit_text(p, shown, gui_core::FontId::proportional(font_size), text_right - x);
        gui_core::Painter tp = p.with_clip_rect({{x, rect.min.y}, {text_right, rect.max.y}});
        paint::draw_text_layout(tp, {x, cy - gui_core::height(lay->rect) / 2.0f}, lay,
                                chosen ? theme.text : theme.muted);
        icons::paint_icon(open ? icons::chevron_up : icons::chevron_down, p,
                          gui_core::rect_from_center_size({rect.max.x - 13.0f, cy}, {14, 14}), theme.muted);
    }
    if (changed) response.mark_changed();
    return response;
}

// Returns true when an arrow key or a click on a row changed the selection. Typing in the search
// field alone does not count as a change.
bool Select::popup_body(Ui& ui, Id wid, float popup_width, bool opening, std::optional<std::size_t>& selection,
                        std::span<const SelectOption> options) const {
    const Theme theme = theme::current(ui);
    const Translator tr = Translator::for_context(ui.ctx());
    const float w = std::max(popup_width - 14.0f, 80.0f);
    // Equal minimum and maximum hold the popup's width still while the search shortens or
    // lengthens the list.
    ui.set_min_width(w);
    ui.set_max_width(w);
    std::string key;
    if (query_) {
        ui.add_space(2.0f);
        ui.horizontal([&](Ui& row) {
            row.add_space(2.0f);
            const Id field = wid.with("search");
            // The focus goes to the id of the inner input, not to the field's own id, which the
            // text edit does not answer to.
            if (opening) row.ctx().request_focus(search_field::input_id(field));
            SearchField(field, *query_)
                .width(std::max(row.available_width() - 4.0f, 72.0f))
                .hint(search_hint_)
                .clear_label(clear_label_ ? *clear_label_ : tr.text("search.clear"))
                .size(SizeClass::Compact)
                .show(row);
        });
        // Taken after the field has run, so a character typed in this frame already filters the
        // list below. Without a search field the key stays empty and every option matches.
        key = select::match_key(*query_);
        ui.add_space(3.0f);
        ui.separator();
        ui.add_space(2.0f);
    }
    const std::vector<select::Match> matches = select::filter_options(options, key);
    // Arrow keys act on the filtered list and before the rows are drawn, so the highlight moves in
    // the same frame.
    bool changed = select::step_selection(ui.ctx(), matches, selection);
    if (!matches.empty()) {
        // The |= does not short-circuit, so the rows are drawn even when an arrow key has already
        // changed the selection.
        changed |= select::options_scroll(ui, wid, wid.with("popup"), matches, selection, theme);
    } else {
        ui.add_space(8.0f);
        ui.vertical_centered([&](Ui& c) {
            c.label_with(std::string(empty_text_ ? *empty_text_ : tr.text("select.empty")),
                         gui_core::FontId::proportional(12.0f), theme.muted, true);
        });
        ui.add_space(8.0f);
    }
    return changed;
}

namespace select {

namespace {
// Lower case for ASCII and the Latin-1, Greek and Cyrillic capitals.
char32_t lower(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    // In these blocks the small letter lies 32 above its capital, as in 0xC4 to 0xE4. The two
    // exceptions are not capitals: 0xD7 is the multiplication sign and 0x3A2 is unassigned.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 32;
    // The Cyrillic capitals of this row have their small letters 80 further on: 0x401 becomes
    // 0x451.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}
// Lowers text for matching without changing its length in bytes. Sequences of three and four bytes
// are copied as they are, so letters there match only in the same case.
std::string lower_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b0 = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the sequence. A byte that cannot start one counts as a
        // single byte, so the loop always moves forward.
        std::size_t n = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the text is taken one byte at a time, which keeps the
        // reads below inside the string.
        if (i + n > s.size()) n = 1;
        if (n == 2) {
            // The code point is rebuilt and encoded again because lowering can change both bytes:
            // D0 A0 is 0x420, becomes 0x440 and is written as D1 80. No result reaches 0x800, so
            // two bytes are always enough.
            char32_t c = ((b0 & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
            c = lower(c);
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (n == 1) {
            out.push_back(static_cast<char>(lower(b0)));
        } else {
            out.append(s.substr(i, n));
        }
        i += n;
    }
    return out;
}
// A fixed ASCII set that does not depend on the locale. Unlike std::isspace it also takes negative
// char values, which the bytes of UTF-8 text can have.
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

// Trims the ends and lowers the rest, keeping inner spaces: "  Blue Sky " becomes "blue sky". A
// query of nothing but spaces gives an empty key, which matches every option.
std::string match_key(std::string_view q) {
    while (!q.empty() && space(q.front())) q.remove_prefix(1);
    while (!q.empty() && space(q.back())) q.remove_suffix(1);
    return lower_utf8(q);
}

// The key must already come from match_key: only the option's texts are lowered here, so an ASCII
// capital in the key would never be found. Label and secondary text are searched separately, so a
// key cannot match across the two.
bool option_matches(const SelectOption& o, std::string_view key) {
    if (key.empty()) return true;
    if (lower_utf8(o.label).find(key) != std::string::npos) return true;
    return o.secondary && lower_utf8(*o.secondary).find(key) != std::string::npos;
}

// Keeps the options' order and includes disabled ones. The matches point into the caller's
// options, so they must not outlive them.
std::vector<Match> filter_options(std::span<const SelectOption> options, std::string_view key) {
    std::vector<Match> out;
    for (std::size_t i = 0; i < options.size(); ++i)
        if (option_matches(options[i], key)) out.push_back({i, &options[i]});
    return out;
}

// Finds the option an arrow step leads to, skipping disabled ones and wrapping at both ends. It
// returns an original option index, or nothing when no match is enabled.
std::optional<std::size_t> step_target(std::span<const Match> matches, std::optional<std::size_t> sel, int step) {
    std::vector<std::size_t> c;
    for (const Match& m : matches)
        if (m.option->enabled) c.push_back(m.index);
    if (c.empty()) return std::nullopt;
    const auto it = sel ? std::find(c.begin(), c.end(), *sel) : c.end();
    // With no selection, or one that is filtered out or disabled, a step down starts at the first
    // candidate and a step up at the last.
    if (it == c.end()) return step > 0 ? c.front() : c.back();
    const std::size_t i = static_cast<std::size_t>(it - c.begin());
    // Stepping up adds size - 1, so the unsigned sum cannot go below zero. With candidates 0, 2
    // and 5, down from 5 is (2 + 3 + 1) % 3 = 0, giving 0; up from 0 is (0 + 3 + 2) % 3 = 2,
    // giving 5.
    return c[(i + c.size() + (step > 0 ? 1 : c.size() - 1)) % c.size()];
}

bool step_selection(gui_core::Context& ctx, std::span<const Match> matches, std::optional<std::size_t>& sel) {
    if (!step_target(matches, sel, 1)) return false;  // nothing enabled: the keys stay for others
    const ArrowStep s = read_arrow_step(ctx);
    if (!s.moved) return false;
    const std::optional<std::size_t> next = step_target(matches, sel, s.step);
    // With a single enabled match that is already selected the step leads back to it, and no
    // change is reported.
    if (!next || sel == next) return false;
    sel = next;
    return true;
}

// The taller row makes room for the second line of text, which is drawn 22 below the row's top.
float row_height(const SelectOption& o) { return o.secondary ? 40.0f : 28.0f; }

// Draws the matches as rows and applies clicks to the selection. It returns true only when a click
// picked a different option; clicking the current one just closes the popup.
bool options_scroll(Ui& ui, Id select_id, Id popup_id, std::span<const Match> matches, std::optional<std::size_t>& sel,
                    const Theme& theme) {
    bool changed = false;
    gui_core::ScrollArea::vertical()
        .id_salt(select_id.with("options-scroll"))
        .max_height(256.0f)
        .min_scrolled_height(64.0f)
        .show(ui, [&](Ui& list) {
            list.spacing_mut().item_spacing.y = 2.0f;
            for (const Match& m : matches) {
                const SelectOption& o = *m.option;
                const float h = row_height(o);
                // Taken before this row's click is handled, so the row is painted and described
                // with the selection as it stood when its turn came.
                const bool is_sel = sel == m.index;
                gui_core::Response row;
                list.add_enabled_ui(o.enabled, [&](Ui& cell) {
                    row = cell.allocate_exact_size({cell.available_width(), h}, gui_core::Sense::click_sense()).second;
                });
                select::option_accessibility_node(row, o.label, o.enabled, is_sel);
                const Rect r = row.rect;
                const float text_x0 = r.min.x + 8.0f + (o.icon != icons::kNoIcon ? 22.0f : 0.0f);
                // The 24 on the right is kept for the check mark in every row, so texts end at the
                // same place whether selected or not. A row 200 wide with an icon starts its text
                // at 30 and has 146 left.
                const float room = std::max(r.max.x - 24.0f - text_x0, 8.0f);
                // Only painting depends on visibility; the tooltip and click handling below run
                // for each row.
                if (list.is_rect_visible(r)) {
                    gui_core::Painter p = list.painter_at(r);
                    if (!o.enabled) p.multiply_opacity(0.45f);
                    const bool hot = o.enabled && (row.hovered() || row.has_focus());
                    // Hover or focus takes the full fill and replaces the look of the selected
                    // row, including its bar at the left; the check mark and the text colour still
                    // show the selection.
                    if (hot) {
                        p.rect_filled(r, detail::radius(6.0f), theme.accent_surface);
                    } else if (is_sel) {
                        const Color32 a = theme.accent_surface;
                        p.rect_filled(r, detail::radius(6.0f),
                                      {paint::channel(a.r * 0.55f), paint::channel(a.g * 0.55f),
                                       paint::channel(a.b * 0.55f), paint::channel(a.a * 0.55f)});
                        // The bar is 10 shorter than the row: 18 in a plain row, 30 in one with a
                        // second line.
                        const float bh = std::max(h - 10.0f, 8.0f);
                        p.rect_filled({{r.min.x + 1.25f, gui_core::center(r).y - bh / 2},
                                       {r.min.x + 3.75f, gui_core::center(r).y + bh / 2}},
                                      detail::radius(2.0f), theme.accent);
                    }
                    if (o.enabled && row.has_focus())
                        p.rect_stroke(gui_core::shrink(r, 0.5f), detail::radius(5.0f),
                                      gui_core::stroke(1.0f, theme.accent));
                    const Color32 tc = is_sel ? theme.accent_strong : theme.text;
                    const float cy = gui_core::center(r).y;
                    if (o.icon != icons::kNoIcon)
                        icons::paint_icon(o.icon, p, {{r.min.x + 8.0f, cy - 7.5f}, {r.min.x + 23.0f, cy + 7.5f}}, tc);
                    // Texts longer than the row end in an ellipsis (the tooltip below has them
                    // whole) rather than being cut off at the row's edge.
                    gui_core::Painter tp = p.with_clip_rect({{text_x0, r.min.y}, {r.max.x - 24.0f, r.max.y}});
                    const auto label = paint::fit_text(p, o.label, gui_core::FontId::proportional(13.0f), room);
                    if (o.secondary) {
                        paint::draw_text_layout(tp, {text_x0, r.min.y + 5.0f}, label, tc);
                        const auto sec = paint::fit_text(p, *o.secondary, gui_core::FontId::proportional(11.0f), room);
                        paint::draw_text_layout(tp, {text_x0, r.min.y + 22.0f}, sec, theme.muted);
                    } else {
                        paint::draw_text_layout(tp, {text_x0, cy - gui_core::height(label->rect) / 2.0f}, label, tc);
                    }
                    if (is_sel)
                        icons::paint_icon(icons::check, p,
                                          gui_core::rect_from_center_size({r.max.x - 13.0f, cy}, {14.5f, 14.5f}),
                                          theme.accent_strong);
                }
                const float lw = paint::text_width(list.painter(), o.label, gui_core::FontId::proportional(13.0f));
                const float sw =
                    o.secondary ? paint::text_width(list.painter(), *o.secondary, gui_core::FontId::proportional(11.0f))
                                : 0.0f;
                // Measures the full texts against the same room that fit_text gets, so the tooltip
                // appears when a line does not fit. It then holds both lines, even if only one was
                // too long.
                if (lw > room || sw > room) {
                    std::string tip(o.label);
                    if (o.secondary) {
                        tip.push_back('\n');
                        tip.append(o.secondary->data(), o.secondary->size());
                    }
                    tooltip::show_on_hover(row, std::move(tip));
                }
                if (o.enabled && row.clicked()) {
                    // Compared before the selection is overwritten. An empty selection differs
                    // from any index, so a first pick counts as a change.
                    if (sel != m.index) changed = true;
                    sel = m.index;
                    list.ctx().close_popup(popup_id);
                }
                // The row closed the popup: Space must not reach the window's shortcut too.
                paint::consume_activation_keys(list, row);
            }
        });
    return changed;
}

}  // namespace select
}  // namespace ecomp
