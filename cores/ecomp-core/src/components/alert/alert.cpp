// The callout banner, the empty-state block and the badge.
#include "ecomp/alert.hpp"

#include <algorithm>
#include <string>

#include "../kit/support.hpp"
#include "ecomp/a11y.hpp"
#include "ecomp/button.hpp"
#include "ecomp/fonts.hpp"
#include "ecomp/icons.hpp"
#include "ecomp/style.hpp"
#include "ecomp/tooltip.hpp"
#include "gui_core/containers.hpp"

namespace ecomp {

using gui_core::Color32;
using gui_core::Rect;
using gui_core::Ui;

namespace {

constexpr float kGap = 10.0f;
constexpr float kIconSize = 20.0f;

// A straight colour of the tone's hue at a given alpha, stored premultiplied.
Color32 tinted(Color32 c, std::uint8_t alpha) { return paint::premultiply({c.r, c.g, c.b, alpha}); }

gui_core::FontId strong(float size) { return {size, gui_core::FontFamily::named(fonts::kEmphasisFamily)}; }

// Alert and Badge both take their tone colour from here. A tone without its own case ends up
// muted.
Color32 status_color(const Theme& theme, Tone tone) {
    switch (tone) {
        case Tone::Accent: return theme.accent_strong;
        case Tone::Success: return theme.success;
        case Tone::Warning: return theme.warning;
        case Tone::Danger: return theme.danger;
        default: return theme.muted;
    }
}

// Must list the same tones as the cases of status_color. A tone added there but not here would get
// its own icon colour while the banner around it kept the neutral fill and stroke.
bool neutral(Tone tone) {
    return tone != Tone::Accent && tone != Tone::Success && tone != Tone::Warning && tone != Tone::Danger;
}

// Measures the label in the style's button font at size 12, the size action_button gets through
// SizeClass::Compact. If the two drift apart, metrics decides the layout from a wrong button
// width.
float action_label_width(const Ui& ui, std::string_view label) {
    gui_core::FontId font = ui.style()->font_of(gui_core::TextStyle::button());
    font.size = 12.0f;
    return paint::text_width(ui.painter(), label, font);
}

}  // namespace

// Decides the banner's layout from widths alone, before anything is drawn. With avail 400, a
// dismiss button and a 50 wide label, action_width is 76 and d is 340; 340 - 86 = 254 reaches 170,
// so the action stays inline. With avail 280, d is 220 and 134 is left, so the action moves to a
// row below while the text keeps the inline form.
AlertMetrics Alert::metrics(float avail, bool dismissible, std::optional<float> action_label_width) {
    AlertMetrics m;
    m.avail = std::max(avail, 1.0f);
    m.reserve = dismissible ? 30.0f : 0.0f;
    // Zero stands for no action, and inline_form tests for it. A real action is at least 76 wide:
    // a 50 wide label gives 72 and is raised.
    m.action_width = action_label_width ? std::max(*action_label_width + 22.0f, 76.0f) : 0.0f;
    m.d = m.avail - 30.0f - m.reserve;
    // True without an action as well, so this flag alone does not mean there is a button to draw.
    // Callers also check action_.
    m.action_inline = !action_label_width || m.d - (m.action_width + kGap) >= 170.0f;
    // Below 88 the action can't be inline either, since its width and gap take at least 86 and 170
    // must remain. The stacked form can therefore leave the action to the row that show adds.
    m.inline_form = m.d >= 88.0f;
    return m;
}

// Neutral tones sit on the plain surface colour. The others tint the raised colour with a small
// share of the tone, slightly more in a dark theme.
Alert::Colors Alert::colors(const Theme& theme, Tone tone) {
    Colors c;
    c.tone = status_color(theme, tone);
    if (neutral(tone)) {
        c.fill = theme.surface;
        c.stroke = paint::mix(theme.surface, theme.border, 0.35f);
    } else {
        c.fill = paint::mix(theme.raised, c.tone, theme.dark ? 0.09f : 0.055f);
        // Mixes from c.fill, so the fill has to be set first.
        c.stroke = paint::mix(c.fill, c.tone, theme.dark ? 0.18f : 0.14f);
    }
    c.message = paint::mix(theme.text, theme.muted, 0.62f);
    return c;
}

// Accent and the neutral tones share the info icon.
icons::IconId Alert::default_icon(Tone tone) {
    switch (tone) {
        case Tone::Success: return icons::check;
        case Tone::Warning: return icons::warning;
        case Tone::Danger: return icons::alert;
        default: return icons::info;
    }
}

// Resolves colours and icon, then lays out the content inside a framed scope. The nested callbacks
// write clicks straight into out, which is complete once the scope returns.
AlertOutcome Alert::show(Ui& ui) const {
    const Theme theme = theme::current(ui);
    const Colors c = colors(theme, tone_);
    // kNoIcon means "use the tone's icon", so it can't be used to get a banner without one.
    const icons::IconId icon = icon_ == icons::kNoIcon ? default_icon(tone_) : icon_;
    AlertOutcome out;
    const auto scope =
        ui.scope_builder(gui_core::UiBuilder{}.with_id_salt(gui_core::Id::from_value(id_salt_)), [&](Ui& region) {
            gui_core::Frame::none()
                .with_fill(c.fill)
                .with_stroke(gui_core::stroke(1.0f, c.stroke))
                .with_corner_radius(detail::radius(8.0f))
                .with_inner_margin(gui_core::Margin{13, 13, 10, 10})
                .show(region, [&](Ui& inner) {
                    const std::optional<float> label_w =
                        action_ ? std::optional<float>(action_label_width(inner, *action_)) : std::nullopt;
                    // Measured inside the frame, so the 13 unit side margins are already gone from
                    // the width, and before any content has used up space.
                    const AlertMetrics m = metrics(inner.available_width(), dismissible_, label_w);
                    if (m.inline_form) inline_form(inner, theme, m, c, icon, out);
                    else stacked_form(inner, c, theme, icon, out);
                    // Draws the action under the text when it did not fit beside it. In the inline
                    // case inline_form has already drawn it, so the two conditions must stay
                    // opposites or the button would show twice or not at all.
                    if (!m.action_inline && action_) {
                        inner.add_space(8.0f);
                        inner.allocate_ui_with_layout(
                            {inner.available_width(), 0.0f}, gui_core::Layout::right_to_left(gui_core::Align::Center),
                            [&](Ui& row) {
                                // Narrows the requested minimum to the room in the row. A 76 wide
                                // minimum in a 60 wide row becomes 60, and the floor of 1 keeps it
                                // positive when no room is left.
                                if (action_button(row, std::min(m.action_width, std::max(row.available_width(), 1.0f))))
                                    out.action_clicked = true;
                            });
                    }
                });
        });
    out.response = scope.response;
    // Attached to the response of the whole scope, so the hint belongs to the banner and not to
    // one of its parts.
    if (hover_text_) tooltip::widget_tooltip(out.response, *hover_text_);
    return out;
}

// Lays out the icon cell, the text column and the buttons from left to right. The text column gets
// a computed width so that wrapped text leaves room for the buttons.
void Alert::inline_form(Ui& ui, const Theme& theme, const AlertMetrics& m, const Colors& c, icons::IconId icon,
                        AlertOutcome& out) const {
    ui.allocate_ui_with_layout(
        {ui.available_width(), 0.0f}, gui_core::Layout::left_to_right(gui_core::Align::Min), [&](Ui& row) {
            row.spacing_mut().item_spacing.x = kGap;
            const Rect cell = row.allocate_space({24.0f, 22.0f});
            if (row.is_rect_visible(cell)) {
                gui_core::Painter& p = row.painter();
                // Neutral tones show the bare icon without a disc behind it.
                if (!neutral(tone_))
                    p.circle_filled(gui_core::center(cell), 11.0f, tinted(c.tone, theme.dark ? 28 : 22));
                icons::paint_icon(icon, p, gui_core::rect_from_center_size(gui_core::center(cell), {15.5f, 15.5f}),
                                  c.tone);
            }
            const bool action_here = m.action_inline && action_;
            // Room kept free to the right of the text. The action_width test leaves out the gap
            // when there is no action, because action_inline is true in that case too.
            const float beside = m.reserve + (m.action_inline && m.action_width > 0.0f ? m.action_width + kGap : 0.0f);
            // With avail 400, reserve 30 and a 76 wide action, beside is 116 and the column is 400
            // - 20 - 4 - 10 - 116 = 250. The 20 and the 4 together match the 24 wide icon cell
            // above. Very narrow banners stop at 1 instead of going negative.
            const float column = std::max(m.avail - kIconSize - 4.0f - kGap - beside, 1.0f);
            row.allocate_ui_with_layout({column, 0.0f}, gui_core::Layout::top_down(gui_core::Align::Min), [&](Ui& col) {
                col.set_width(column);
                col.spacing_mut().item_spacing.y = 3.0f;
                col.label_with(title_, strong(13.0f), theme.text, true);
                if (!message_.empty()) col.label_with(message_, gui_core::FontId::proportional(12.0f), c.message, true);
            });
            if (dismissible_ || action_here) {
                // Filled from the right edge inwards, so the dismiss button added first stays
                // outermost and the action sits to its left.
                row.with_layout(gui_core::Layout::right_to_left(gui_core::Align::Min), [&](Ui& right) {
                    right.spacing_mut().item_spacing.x = 6.0f;
                    if (dismissible_ && dismiss_button(right)) out.dismissed = true;
                    if (action_here && action_button(right, m.action_width)) out.action_clicked = true;
                });
            }
        });
}

// The form for narrow banners: icon and dismiss button share the top row, and title and message
// below get the full width. It does not draw the action; show adds that afterwards.
void Alert::stacked_form(Ui& ui, const Colors& c, const Theme& theme, icons::IconId icon, AlertOutcome& out) const {
    ui.horizontal([&](Ui& row) {
        const Rect r = row.allocate_space({18.0f, 18.0f});
        if (row.is_rect_visible(r)) icons::paint_icon(icon, row.painter(), r, c.tone);
        if (dismissible_) {
            row.with_layout(gui_core::Layout::right_to_left(gui_core::Align::Center), [&](Ui& right) {
                if (dismiss_button(right)) out.dismissed = true;
            });
        }
    });
    ui.add_space(4.0f);
    ui.label_with(title_, strong(13.0f), theme.text, true);
    if (!message_.empty()) {
        ui.add_space(2.0f);
        ui.label_with(message_, gui_core::FontId::proportional(12.0f), c.message, true);
    }
}

bool Alert::dismiss_button(Ui& ui) const {
    return IconButton(icons::close, dismiss_tooltip_).kind(ButtonKind::Ghost).size(1).show(ui).clicked();
}

// Dereferences action_, so it may only be called once action_ is known to be set, as both callers
// check.
bool Alert::action_button(Ui& ui, float min_width) const {
    return Button(*action_)
        .kind(tone_ == Tone::Danger ? ButtonKind::DangerSubtle : ButtonKind::Secondary)
        .size(SizeClass::Compact)
        .min_width(min_width)
        .show(ui)
        .clicked();
}

EmptyStateMetrics EmptyState::metrics(bool small) {
    // The values are positional and have to follow the member order of EmptyStateMetrics. The
    // regular size takes that type's default values.
    if (small) return {36.0f, 17.0f, 44.0f, 13.0f, 10.0f, 14.0f, 16.0f};
    return {};
}

gui_core::Response EmptyState::show(Ui& ui) const {
    const Theme theme = theme::current(ui);
    const EmptyStateMetrics m = metrics(small_);
    const bool horizontal = ui.layout().is_horizontal();
    const gui_core::Style& style = *ui.style();
    gui_core::FontFamily family = style.font_of(gui_core::TextStyle::body()).family;
    // An override font wins, then the heading style, then body. The lookup is guarded by count, so
    // a style without a heading entry keeps the body family.
    if (style.override_font_id) family = style.override_font_id->family;
    else if (style.text_styles.count(gui_core::TextStyle::heading()))
        family = style.font_of(gui_core::TextStyle::heading()).family;

    const auto shown =
        gui_core::Frame::none()
            .with_inner_margin(gui_core::Margin{18, 18, m.margin_y, m.margin_y})
            .show(ui, [&](Ui& f) {
                // In a row the block keeps its natural width: its widest part.
                const gui_core::FontId title_font{m.title_size, family};
                float width = f.available_width();
                if (horizontal) {
                    // With a 150 wide title, a 44 wide halo and 500 units available, the width is
                    // 150 without a body and 360 with one. Outside a row the block takes the full
                    // available width instead.
                    width = std::max(m.halo, paint::text_width(f.painter(), title_, title_font));
                    if (!body_.empty()) width = std::max(width, std::clamp(f.available_width(), 80.0f, 360.0f));
                }
                f.allocate_ui_with_layout(
                    {width, 0.0f}, gui_core::Layout::top_down(gui_core::Align::Center), [&](Ui& col) {
                        col.set_width(width);
                        col.spacing_mut().item_spacing.y = 7.0f;
                        const Rect halo = col.allocate_space({m.halo, m.halo});
                        if (col.is_rect_visible(halo)) {
                            gui_core::Painter& p = col.painter();
                            const gui_core::Pos2 mid = gui_core::center(halo);
                            // Painted from back to front around one centre: the tinted halo, the
                            // box, then the glyph.
                            p.rect_filled(halo, detail::radius(m.halo_radius),
                                          tinted(theme.accent, theme.dark ? 18 : 12));
                            p.rect_filled(gui_core::rect_from_center_size(mid, {m.box, m.box}),
                                          detail::radius(m.box_radius),
                                          paint::mix(theme.surface, theme.accent, theme.dark ? 0.16f : 0.10f));
                            icons::paint_icon(icon_, p, gui_core::rect_from_center_size(mid, {m.glyph, m.glyph}),
                                              theme.accent_strong);
                        }
                        col.add_space(4.0f);
                        col.label_with(title_, title_font, theme.text, true);
                        if (!body_.empty()) {
                            // Keeps body lines readable: at most 360 wide in a broad area, and
                            // never asked to wrap below 80.
                            const float w = std::clamp(col.available_width(), 80.0f, 360.0f);
                            col.allocate_ui_with_layout(
                                {w, 0.0f}, gui_core::Layout::top_down(gui_core::Align::Center), [&](Ui& b) {
                                    b.set_width(w);
                                    b.label_with(body_, gui_core::FontId::proportional(12.0f), theme.muted, true);
                                });
                        }
                        col.add_space(6.0f);
                        col.horizontal([](Ui&) {});
                    });
            });
    return shown.response;
}

gui_core::Response Badge::show(Ui& ui) const {
    const Theme theme = theme::current(ui);
    const Color32 tone = status_color(theme, tone_);
    // Laid out before the space is allocated, because the badge takes its size from the text: 7
    // units on each side and 3 above and below. The same layout is painted later, so measured and
    // drawn text agree.
    const paint::TextLayout lay = paint::layout_text(ui.painter(), label_, gui_core::FontId::proportional(11.0f));
    const gui_core::Vec2 s = lay->size();
    auto [rect, response] = ui.allocate_exact_size({s.x + 14.0f, s.y + 6.0f}, gui_core::Sense::hover());
    if (ui.is_rect_visible(rect)) {
        gui_core::Painter& p = ui.painter();
        p.rect_filled(rect, detail::radius(6.0f), tinted(tone, 20));
        if (!label_.empty())
            paint::draw_text_layout(p, {gui_core::center(rect).x - s.x / 2.0f, gui_core::center(rect).y - s.y / 2.0f},
                                    lay, tone);
    }
    // Runs outside the visibility test, so a badge scrolled out of view is still described.
    badge::accessibility_node(response, label_);
    return response;
}

}  // namespace ecomp
