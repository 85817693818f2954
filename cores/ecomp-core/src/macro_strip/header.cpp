// The macro strip's setters and header row.
#include <algorithm>
#include <cmath>

#include "../panel/row_layout.hpp"
#include "ecomp/a11y.hpp"
#include "ecomp/icons.hpp"
#include "ecomp/linear_light.hpp"
#include "ecomp/macro_strip.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/tooltip.hpp"

namespace ecomp {

using gui_core::Align;
using gui_core::CornerRadius;
using gui_core::FontFamily;
using gui_core::FontId;
using gui_core::Layout;
using gui_core::Sense;
using gui_core::Stroke;
using gui_core::Ui;

MacroStrip& MacroStrip::knob_size(float size) {
    // A NaN or infinite size is ignored and the earlier size stays. Finite sizes are clamped, so
    // 60 becomes 48.
    if (std::isfinite(size)) knob_size_ = std::clamp(size, 28.0f, 48.0f);
    return *this;
}

MacroStrip& MacroStrip::cell_size(float width, float height) {
    // Both sizes must be finite or neither is taken, so a NaN height also discards a valid width.
    if (std::isfinite(width) && std::isfinite(height))
        cell_size_ = {std::clamp(width, 120.0f, 320.0f), std::clamp(height, 48.0f, 110.0f)};
    return *this;
}

MacroStrip& MacroStrip::intensity(float value) {
    if (std::isfinite(value)) intensity_ = std::clamp(value, 0.0f, 1.0f);
    return *this;
}

// NaN needs its own test because std::clamp would pass it through. It becomes 0, while the
// infinities clamp to 0 or 1.
MacroStripItem::MacroStripItem(std::string label, float value)
    : label_(std::move(label)), value_(std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f)) {}

MacroStripItem& MacroStripItem::reference(float value) {
    // NaN leaves the reference as it was, unlike the value in the constructor, which falls back to
    // 0.
    if (!std::isnan(value)) reference_ = std::clamp(value, 0.0f, 1.0f);
    return *this;
}

namespace macro_strip {

namespace {
// White reads on the dark theme's accent fills; on a light theme the accent itself, darkened
// until it reads on the raised colour.
Color32 emphasis_text(Color32 accent, bool dark, const Theme& theme) {
    return dark ? gui_core::kWhite : paint::readable_text_color(accent, theme.raised);
}
}  // namespace

// Draws one chip and reports whether it was clicked. The label is laid out before space is
// allocated because its width sets the size: text 40 wide makes a chip of 54 by 19.
bool chip(Ui& area, const MacroStripChip& c, Color32 accent, bool dark, const Theme& theme) {
    const FontId font{9.8f, FontFamily::proportional()};
    gui_core::Painter& p = area.painter();
    const paint::TextLayout text = paint::layout_text(p, c.label, font);
    auto [rect, r] = area.allocate_exact_size({text->width() + 14.0f, 19.0f}, Sense::click_sense());
    // The accessibility node is set outside the visibility test, so a chip scrolled out of view is
    // still described.
    macro_strip::header_accessibility_node(r, c.label, c.selected);
    if (area.is_rect_visible(rect)) {
        // Selection wins over hover, so a selected chip keeps its accent fill under the pointer.
        const Color32 fill = c.selected    ? paint::scale_linear(accent, dark ? 0.28f : 0.18f)
                             : r.hovered() ? theme.subtle
                                           : theme.background;
        const Color32 outline = c.selected ? accent : paint::scale_linear(theme.border, 0.8f);
        p.rect_filled(rect, CornerRadius::same(10), fill);
        p.rect_stroke(rect, CornerRadius::same(10), Stroke{1.0f, outline}, gui_core::StrokeKind::Inside);
        const Color32 ink = c.selected ? emphasis_text(accent, dark, theme) : theme.muted;
        paint::draw_text_layout(
            p, gui_core::anchor_rect(gui_core::Align2::CenterCenter, gui_core::center(rect), text->size()).min, text,
            ink);
    }
    if (r.hovered()) area.ctx().set_cursor_icon(gui_core::CursorIcon::PointingHand);
    if (!c.tooltip.empty()) tooltip::widget_tooltip(r, c.tooltip);
    const bool clicked = r.clicked();
    // Runs on a click alone, so a chip that was not activated leaves Space and Enter to others.
    if (clicked) paint::consume_activation_keys(area, r);
    return clicked;
}

// Lays out icon, title, badge and subtitle from the left and the chips from the right. The result
// is the clicked chip's index in strip.chips(), or empty when no chip was clicked.
std::optional<std::size_t> header(const MacroStrip& strip, Ui& area, const Theme& theme) {
    // Read before the row places its items, so the subtitle test below judges the whole header
    // width and not what the title and badge leave over.
    const float available = area.available_width();
    std::optional<std::size_t> clicked;
    detail::horizontal_row(area, [&](Ui& line) {
        line.spacing_mut().item_spacing.x = 6.0f;
        gui_core::Painter& p = line.painter();
        const Color32 on_raised =
            theme.dark ? strip.accent() : paint::readable_text_color(strip.accent(), theme.raised);
        if (strip.icon() != icons::kNoIcon) {
            const auto [square, resp] = line.allocate_exact_size({15.0f, 15.0f}, Sense::hover());
            if (line.is_rect_visible(square))
                icons::paint_icon(strip.icon(), p,
                                  gui_core::rect_from_center_size(gui_core::center(square), {13.5f, 13.5f}), on_raised);
        }
        line.label_with(strip.title(), FontId{12.2f, FontFamily::proportional()}, theme.text, false);
        if (strip.badge()) {
            const paint::TextLayout text =
                paint::layout_text(p, *strip.badge(), FontId{9.4f, FontFamily::proportional()});
            // The space is taken even when the badge is out of view, so the items after it do not
            // shift. Only the painting depends on visibility.
            const auto [box, resp] = line.allocate_exact_size({text->width() + 12.0f, 17.0f}, Sense::hover());
            if (line.is_rect_visible(box)) {
                p.rect_filled(box, CornerRadius::same(9),
                              paint::scale_linear(strip.accent(), theme.dark ? 0.22f : 0.14f));
                p.rect_stroke(box, CornerRadius::same(9), Stroke{1.0f, paint::scale_linear(strip.accent(), 0.55f)},
                              gui_core::StrokeKind::Inside);
                paint::draw_text_layout(
                    p, gui_core::anchor_rect(gui_core::Align2::CenterCenter, gui_core::center(box), text->size()).min,
                    text, emphasis_text(strip.accent(), theme.dark, theme));
            }
            badge::accessibility_node(resp, *strip.badge());
        }
        // Narrow strips leave the subtitle out rather than squeeze the chips.
        if (strip.subtitle() && available > 360.0f) {
            // The subtitle wraps at the full width less 260, which leaves room for the other
            // items: a header 400 wide gives it 140. The width is above 360 here, so the floor of
            // 40 would matter only if that threshold dropped below 300.
            auto text = p.layout(*strip.subtitle(), FontId{10.5f, FontFamily::proportional()}, theme.muted,
                                 std::max(available - 260.0f, 40.0f));
            const auto [r, resp] = line.allocate_exact_size(text->size(), Sense::hover());
            if (line.is_rect_visible(r)) p.galley(r.min, text, theme.muted);
            resp.widget_info(
                [&] { return gui_core::WidgetInfo::labeled(gui_core::WidgetType::Label, true, *strip.subtitle()); });
        }
        if (!strip.chips().empty()) {
            // This layout fills from the right edge inwards, so the loop places the last chip
            // first and the chips still read in list order from left to right.
            line.with_layout(Layout::right_to_left(Align::Center), [&](Ui& rl) {
                rl.spacing_mut().item_spacing.x = 4.0f;
                const auto& chips = strip.chips();
                // Testing before the decrement lets the unsigned index stop at zero: three chips
                // are visited as 2, 1, 0. The index stored on a click is the list position, not
                // the drawing order.
                for (std::size_t i = chips.size(); i-- > 0;)
                    if (chip(rl, chips[i], strip.accent(), theme.dark, theme)) clicked = i;
            });
        }
    });
    return clicked;
}

}  // namespace macro_strip
}  // namespace ecomp
