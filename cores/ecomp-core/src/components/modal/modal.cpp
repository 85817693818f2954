// The dialog container: a scrim over the window, a centred panel with header, scrolling body and
// optional footer, in a floating area that blocks pointer input to everything beneath it.
#include <algorithm>
#include <cmath>

#include "../kit/support.hpp"
#include "ecomp/button.hpp"
#include "ecomp/fonts.hpp"
#include "ecomp/icons.hpp"
#include "ecomp/modal.hpp"
#include "ecomp/style.hpp"
#include "gui_core/containers.hpp"

namespace ecomp {

using gui_core::Color32;
using gui_core::Id;
using gui_core::Margin;
using gui_core::Rect;
using gui_core::Ui;
using gui_core::Vec2;

namespace {

// The footer's fill repeats this radius as plain numbers for its bottom corners in panel. Change
// both together, or the fill will not follow the panel's outline.
constexpr float kRadius = 12.0f;
// Counts the footer's separator (1) and its vertical margins (24), which leaves 39 for the row. It
// is also the height assumed until a footer has been measured.
constexpr float kMinFooter = 64.0f;
constexpr float kTile = 32.0f;

gui_core::FontId title_font() { return {15.5f, gui_core::FontFamily::named(fonts::kEmphasisFamily)}; }

// The default also takes Tone::None, but panel draws no tile for that tone.
Color32 tile_tone(const Theme& theme, Tone tone) {
    switch (tone) {
        case Tone::Success: return theme.success;
        case Tone::Warning: return theme.warning;
        case Tone::Danger: return theme.danger;
        default: return theme.accent_strong;
    }
}

// A 1-point row the full width of the area with a rule through its middle.
void separator(Ui& ui, float width, Color32 color) {
    const Rect r = ui.allocate_space({width, 1.0f});
    ui.painter().hline(r.min.x, r.min.x + width, r.min.y + 0.5f, gui_core::stroke(1.0f, color));
}

}  // namespace

// Each margin is a tenth of the extent up to a limit: a 1000 by 600 screen gives 12 and 8, so an
// area of 976 by 584. The result is at least 32 each way, even where that passes the edge of a
// tiny screen: 20 wide gives a margin of 2 and a right edge at 34.
Rect Modal::content_area_of(Rect s) {
    // A size that is not a number gives no margin (clamp would pass the NaN on).
    const auto margin = [](float extent, float most) { return extent > 0.0f ? std::min(0.1f * extent, most) : 0.0f; };
    const float mx = margin(s.max.x - s.min.x, 12.0f);
    const float my = margin(s.max.y - s.min.y, 8.0f);
    Rect r{{s.min.x + mx, s.min.y + my},
           {std::max(s.max.x - mx, s.min.x + mx + 32.0f), std::max(s.max.y - my, s.min.y + my + 32.0f)}};
    // std::max returns its first argument when that is NaN, so a NaN far edge gets through the
    // minimum above and has to be replaced here.
    if (std::isnan(r.max.x)) r.max.x = r.min.x + 32.0f;
    if (std::isnan(r.max.y)) r.max.y = r.min.y + 32.0f;
    return r;
}

Rect Modal::content_area(const gui_core::Context& ctx) { return content_area_of(ctx.screen_rect()); }

gui_core::Shadow Modal::shadow(bool dark) {
    gui_core::Shadow s;
    s.offset_x = 0;
    s.offset_y = dark ? 18 : 14;
    s.blur = dark ? 44 : 36;
    s.spread = 0;
    s.color = Color32{0, 0, 0, static_cast<std::uint8_t>(dark ? 168 : 36)};
    return s;
}

// Turns the requested size into one that fits the area. With 976 available, a width of 560 is kept
// and 100 is raised to 180; with only 150 available, 100 becomes 150. The minimum is itself
// limited by the area, so the result never exceeds it. NaN takes the whole extent, and so does a
// height that is not set.
ModalSize Modal::fit(Rect area) const {
    const float aw = gui_core::width(area);
    const float ah = gui_core::height(area);
    ModalSize s;
    s.width = std::isnan(width_) ? aw : std::max(std::min(width_, aw), std::min(aw, 180.0f));
    if (height_) s.height = std::isnan(*height_) ? ah : std::max(std::min(*height_, ah), std::min(ah, 120.0f));
    else s.height = ah;
    // The 36 is the body's left and right margins of 18 each. The footer row uses this width too,
    // so both line up.
    s.body_width = std::max(s.width - 36.0f, 40.0f);
    return s;
}

// Lays out header, body and footer from top to bottom inside a box of the given size. The footer
// height comes in from an earlier frame, because the body's limit is needed before the footer is
// drawn; a new measurement is stored for the next frame. closed is only ever set to true here, so
// the caller must start it at false.
void Modal::panel(Ui& ui, const ModalSize& size, float footer_height, const Contents& body, const Contents& footer,
                  bool& closed) const {
    const Theme theme = theme::current(ui);
    const float width = size.width;
    ui.set_width(width);
    // Kept before the vertical spacing is zeroed. Spacing between the sections would add to the
    // panel's height and break the sum behind body_max; body and footer get the saved value back
    // for their own contents.
    const Vec2 spacing = ui.spacing().item_spacing;
    ui.spacing_mut().item_spacing.y = 0.0f;

    // Header: tile, title block, close button.
    const bool tile = tone_ != Tone::None;
    const auto header = gui_core::Frame::none().with_inner_margin(Margin{18, 14, 14, 12}).show(ui, [&](Ui& h) {
        // The 32 is the header's left margin of 18 and right margin of 14, the same amount the
        // title column subtracts below.
        h.set_max_width(std::max(width - 32.0f, 40.0f));
        // The row is at least as tall as the tile: centred in a shorter row, the tile would hang
        // above the header and lift the whole panel off the top of the content area.
        const float row_h = std::max(h.spacing().interact_size.y, tile ? kTile : 0.0f);
        h.allocate_ui_with_layout(
            {h.available_width(), row_h}, gui_core::Layout::left_to_right(gui_core::Align::Center), [&](Ui& row) {
                if (tile) {
                    const Rect r = row.allocate_space({kTile, kTile});
                    const Color32 tc = tile_tone(theme, tone_);
                    gui_core::Painter p = row.painter();
                    p.rect_filled(r, detail::radius(8.0f), paint::mix(theme.surface, tc, theme.dark ? 0.16f : 0.11f));
                    icons::paint_icon(icon_, p, gui_core::rect_from_center_size(gui_core::center(r), {17, 17}), tc);
                    row.add_space(6.0f);
                }
                const float gap = row.spacing().item_spacing.x;
                const float close_reserve = show_close_ ? 36.0f + gap : 0.0f;
                // Tile (32), the space added after it (6) and two item gaps. With a width of 560,
                // a gap of 8, a tile and a close button, the title column gets 560 - 32 - 44 - 54
                // = 430.
                const float tile_reserve = tile ? 38.0f + 2.0f * gap : 0.0f;
                const float column = std::max(width - 32.0f - close_reserve - tile_reserve, 32.0f);
                // The row runs from left to right and the titles come before the close button, so
                // their column has a fixed width that leaves the button its room however long the
                // title is.
                row.allocate_ui_with_layout(
                    {column, 0.0f}, gui_core::Layout::top_down(gui_core::Align::Min), [&](Ui& col) {
                        col.set_width(column);
                        col.spacing_mut().item_spacing.y = 2.0f;
                        col.label_with(title_, title_font(), theme.text, true);
                        if (subtitle_)
                            col.label_with(std::string(*subtitle_), gui_core::FontId::proportional(12.0f), theme.muted,
                                           true);
                    });
                if (show_close_) {
                    // Laying out from the right puts the button against the header's right edge,
                    // whatever is left over after the title column.
                    row.with_layout(gui_core::Layout::right_to_left(gui_core::Align::Min), [&](Ui& right) {
                        const auto r =
                            IconButton(icons::close, close_tooltip_).kind(ButtonKind::Ghost).size(4).show(right);
                        if (r.clicked()) closed = true;
                    });
                }
            });
    });
    separator(ui, width, theme.border);

    // The header was drawn just above, so this is its real height in this frame, including a title
    // that needed more than one line.
    const float header_h = gui_core::height(header.response.rect);
    // What is left of the box for the body's scroll area: the header, its separator (1), the
    // body's margins and the footer (its separator included) fill the rest exactly.
    const float body_max = std::max(0.0f, size.height - header_h - 1.0f - (footer ? 28.0f : 32.0f) - footer_height);
    gui_core::Frame::none().with_inner_margin(Margin{18, 18, 14, footer ? 14.0f : 18.0f}).show(ui, [&](Ui& b) {
        b.spacing_mut().item_spacing = spacing;
        b.set_width(size.body_width);
        // The salt comes from the dialog's id, so each dialog has its own scroll position. With a
        // minimum of 0 the viewport can shrink as far as body_max asks, and does not push the
        // footer out of the box.
        gui_core::ScrollArea::vertical()
            .id_salt(id_.with("modal-body"))
            .max_height(body_max)
            .min_scrolled_height(0.0f)
            .show(b, [&](Ui& inner) {
                inner.set_width(size.body_width);
                body(inner);
            });
    });

    if (footer) {
        separator(ui, width, theme.border);
        const auto fr = gui_core::Frame::none()
                            .with_inner_margin(Margin{18, 18, 12, 12})
                            .with_fill(theme.surface)
                            .with_corner_radius(gui_core::CornerRadius{0, 0, 12, 12})
                            .show(ui, [&](Ui& f) {
                                f.spacing_mut().item_spacing = spacing;
                                const float row_h = std::max(f.spacing().interact_size.y, 24.0f);
                                // The footer keeps its minimum height with the row centred in it,
                                // so the body's limit, made with that height, fills the box.
                                const float inner_min = kMinFooter - 1.0f - 24.0f;
                                f.add_space(std::max(0.0f, (inner_min - row_h) * 0.5f));
                                f.allocate_ui_with_layout({size.body_width, row_h},
                                                          gui_core::Layout::left_to_right(gui_core::Align::Center),
                                                          [&](Ui& row) { footer(row); });
                                f.set_min_height(inner_min);
                            });
        // Built from the same parts as kMinFooter: the frame with its margins, plus the separator.
        // A row of 50 measures 50 + 24 + 1 = 75, and the next frame's body is shortened to match.
        const float measured = std::max(gui_core::height(fr.response.rect) + 1.0f, kMinFooter);
        // The tolerance of half a point keeps rounding differences from storing a new height and
        // asking for a repaint on each frame.
        if (std::fabs(measured - footer_height) > 0.5f) {
            widget_state::insert_f32(ui.ctx(), id_.with(salt::kFooterHeight), measured);
            ui.ctx().request_repaint();
        }
    }
}

// Draws the dialog for one frame and reports whether it was asked to close. The close button,
// Escape and the scrim all set out.closed; nothing here hides the dialog, so acting on the result
// is up to the caller.
ModalOutcome Modal::show(gui_core::Context& ctx, const Contents& body, const Contents& footer) const {
    const Theme theme = theme::context_theme(ctx);
    const ModalSize size = fit(content_area(ctx));
    const std::uint8_t scrim_alpha = theme.dark ? 156 : 88;
    // Read before the contents run. A popup that closes during this frame still counts as open, so
    // the Escape meant for it does not close the dialog as well.
    const bool popup_open_before = ctx.any_popup_open();
    // Until a footer has been measured the minimum stands in for it. Without a footer the height
    // must be 0, as panel subtracts it in either case.
    const float footer_height =
        footer ? widget_state::load_f32(ctx, id_.with(salt::kFooterHeight)).value_or(kMinFooter) : 0.0f;
    const Id area_id = id_.with("dialog");
    // Taken before the area is shown, so that it holds the earlier size to compare with the new
    // one further down.
    const std::optional<gui_core::AreaState> stored = ctx.area_state(area_id);
    const Rect screen = ctx.screen_rect();

    gui_core::Area area(area_id);
    area.order(gui_core::Order::Foreground)
        .anchor(gui_core::Align2::CenterCenter, {0, 0})
        .constrain_to(screen)
        .fade_in(!measure_first_)
        .modal(true);
    const gui_core::LayerId layer = area.layer();

    ModalOutcome out;
    gui_core::Response scrim_response;
    const auto shown = area.show(ctx, [&](Ui& ui) {
        // The scrim takes input over the whole screen before the panel region is created. That
        // region senses clicks and drags itself, so a press on an empty part of the panel has a
        // target of its own.
        scrim_response = ui.interact(screen, id_.with("scrim"), gui_core::Sense::click_and_drag());
        // The area's first pass lays out invisibly; a dialog up from the very first frame asks for
        // that pass to be thrown away, so the first presented frame already has its final size.
        if (measure_first_ && (ui.is_sizing_pass() || !stored || !stored->has_size))
            ctx.request_discard("measure startup dialog before presenting the workspace");
        // The clip is set to the whole screen so that the scrim is not cut off at the bounds of
        // the dialog's own area.
        ui.painter().with_clip_rect(screen).rect_filled(screen, gui_core::CornerRadius{},
                                                        Color32{0, 0, 0, scrim_alpha});
        ui.scope_builder(gui_core::UiBuilder{}.with_sense(gui_core::Sense::click_and_drag()), [&](Ui& region) {
            // Keeps the panel at its full height when the body is short; body_max only sets an
            // upper limit.
            region.set_min_height(size.height);
            const auto frame =
                gui_core::Frame::none()
                    .with_fill(theme.raised)
                    .with_stroke(gui_core::stroke(1.0f, theme.border))
                    .with_corner_radius(detail::radius(kRadius))
                    .with_shadow(shadow(theme.dark))
                    .show(region, [&](Ui& p) { panel(p, size, footer_height, body, footer, out.closed); });
            out.panel_rect = frame.response.rect;
        });
    });

    // The key is consumed only after these checks pass. A dialog below another modal, or one with
    // a popup open, leaves Escape in the input for others.
    if (!popup_open_before && ctx.is_top_modal_layer(layer) && dismiss_on_escape_) {
        const int n =
            ctx.input_mut([](gui_core::InputState& in) { return in.count_and_consume_key({}, gui_core::Key::Escape); });
        if (n > 0) out.closed = true;
    }
    // Compares the size just laid out with the one held before this frame and asks for another
    // frame if they differ by more than half a point, so a resized dialog does not wait for the
    // next input to settle.
    if (stored && stored->has_size) {
        const Vec2 now = gui_core::size(shown.response.rect);
        if (std::fabs(now.x - stored->size.x) > 0.5f || std::fabs(now.y - stored->size.y) > 0.5f) ctx.request_repaint();
    }
    // Runs after the area is shown because it needs this frame's panel rectangle and scrim
    // response. With dismissal by scrim turned off the call is skipped, and no press is recorded.
    if (dismiss_on_scrim_ && modal::scrim(ctx, id_, scrim_response, out.panel_rect, layer)) out.closed = true;
    return out;
}

namespace modal {

std::optional<bool> load_scrim_state(const gui_core::Context& ctx, Id key) { return widget_state::load_flag(ctx, key); }

// Tells whether the user dismissed the dialog by pressing outside it. There are two routes: a
// click reported by the scrim itself, or a press and a release that both fall outside the panel,
// linked by a stored flag. A drag that starts in the panel and ends on the scrim does not arm the
// flag.
bool scrim(gui_core::Context& ctx, Id dialog_id, const gui_core::Response& scrim_response, Rect panel_rect,
           gui_core::LayerId dialog_layer) {
    const auto& pointer = ctx.input().pointer;
    const bool pressed = pointer.primary_pressed();
    const bool released = pointer.primary_released();
    const std::optional<gui_core::Pos2> pos = pointer.latest_pos();
    const Id key = dialog_id.with(salt::kScrimArmed);
    const Rect screen = ctx.screen_rect();
    // Without a pointer position this is false, so a release at an unknown place cannot dismiss
    // the dialog.
    const bool outside = pos && gui_core::contains(screen, *pos) && !gui_core::contains(panel_rect, *pos);
    bool on_scrim = true;
    if (pos) {
        const std::optional<gui_core::LayerId> top = ctx.layer_id_at(*pos);
        // Background and Middle layers lie beneath the dialog, so a hit there still counts as the
        // scrim. Another layer of a higher order, such as something floating above the dialog,
        // does not.
        on_scrim = !top || *top == dialog_layer || top->order == gui_core::Order::Background ||
                   top->order == gui_core::Order::Middle;
    }
    // Written on each press, true or false, so a press inside the panel also clears what an
    // earlier press left. It comes before the release check, so a press and release within one
    // frame still work.
    if (pressed) widget_state::insert_flag(ctx, key, on_scrim && outside);
    if (scrim_response.clicked_by(gui_core::PointerButton::Primary) &&
        (!pos || !gui_core::contains(panel_rect, *pos))) {
        // The click already counts as the dismissal. Clearing the flag keeps a later release from
        // dismissing a second time.
        widget_state::insert_flag(ctx, key, false);
        return true;
    }
    if (released) {
        const bool armed = load_scrim_state(ctx, key).value_or(false);
        // Cleared whether or not the release dismisses, so that each press serves one release at
        // most.
        widget_state::insert_flag(ctx, key, false);
        return outside && armed;
    }
    return false;
}

}  // namespace modal
}  // namespace ecomp
