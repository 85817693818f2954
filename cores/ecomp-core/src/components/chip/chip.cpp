// The chip: a pill with label, optional icon or dot, selected tint and a remove button.
#include <cmath>

#include "../kit/support.hpp"
#include "ecomp/a11y.hpp"
#include "ecomp/chip.hpp"
#include "ecomp/icons.hpp"
#include "ecomp/style.hpp"
#include "ecomp/tooltip.hpp"

namespace ecomp {

using gui_core::Color32;

// The body and the remove button are separate hit areas with separate responses. The remove button
// is handled before painting so that its hover state can hold back the body's highlight.
ChipResponse Chip::show(gui_core::Ui& ui) const {
    const Theme theme = ecomp::theme::current(ui);
    const float h = size_height(size_, theme);
    const float r = std::round(h / 2.0f);
    const bool enabled = ui.is_enabled();
    const Color32 text_color = selected_ ? theme.accent_strong : theme.text;
    const paint::TextLayout label = paint::layout_text(ui.painter(), label_, gui_core::FontId::proportional(12));
    const bool has_icon = icon_ != icons::kNoIcon;
    // An icon takes precedence over a dot. The painting below branches in the same order and
    // advances x by the same amounts.
    const float lead = has_icon ? 18.0f : dot_ ? 12.0f : 0.0f;
    // A 40 wide label with icon and remove button gives 40 + 18 + 18 + 20 = 96, where the 20 is 10
    // units of padding at each end.
    const float width = label->width() + lead + (removable_ ? 18.0f : 0.0f) + 20.0f;

    // A passive chip senses hovering only, but its remove button can still be clicked.
    auto [rect, response] =
        ui.allocate_exact_size({width, h}, passive_ ? gui_core::Sense::hover() : gui_core::Sense::click_sense());
    chip::accessibility_node(response, label_, passive_, selected_);
    const float cy = gui_core::center(rect).y;

    ChipResponse out;
    std::optional<gui_core::Response> remove;
    if (removable_) {
        // The 18 unit square reaches from 21 to 3 units short of the right edge. The glyph painted
        // in it is smaller than the area that takes the click.
        const gui_core::Rect rr = gui_core::rect_from_center_size({rect.max.x - 12.0f, cy}, {18, 18});
        remove = ui.interact(rr, response.id.with("remove"), gui_core::Sense::click_sense());
        inline_button::accessibility_node(*remove, remove_tooltip_);
        // Keys are used up here only when they removed the chip, so one press does not act again
        // elsewhere.
        if (enabled && remove->clicked()) {
            out.removed = true;
            paint::consume_activation_keys(ui, *remove);
        }
        tooltip::widget_tooltip(*remove, remove_tooltip_);
    }

    if (ui.is_rect_visible(rect)) {
        // Pointing at the remove button lets the body fade back, which shows that a click would
        // remove the chip and not toggle it.
        const bool on_remove = remove && remove->hovered();
        const float t = passive_
                            ? 0.0f
                            : detail::eased(ui.ctx(), response.id.with("hover"),
                                            enabled && response.hovered() && !on_remove, detail::kHoverSeconds, theme);
        gui_core::Painter p = ui.painter_at(rect);
        // Both states blend between a resting and a hover colour by t. Selected chips use accent
        // tints, so they stay distinct from hovered unselected ones.
        const Color32 fill = selected_
                                 ? paint::mix(paint::mix(theme.raised, theme.accent, theme.dark ? 0.16f : 0.09f),
                                              paint::mix(theme.raised, theme.accent, theme.dark ? 0.24f : 0.14f), t)
                                 : paint::mix(paint::mix(theme.surface, theme.subtle, 0.3f), theme.subtle, t);
        p.rect_filled(rect, detail::radius(r), fill);
        float x = rect.min.x + 10.0f;
        if (has_icon) {
            icons::paint_icon(icon_, p, gui_core::rect_from_center_size({x + 6.5f, cy}, gui_core::splat(13.5f)),
                              text_color);
            x += 18.0f;
        } else if (dot_) {
            p.circle_filled({x + 3.5f, cy}, 3.2f, *dot_);
            x += 12.0f;
        }
        paint::draw_text_layout(p, {x, cy - label->size().y / 2}, label, text_color);
        if (remove) {
            const gui_core::Pos2 c = gui_core::center(remove->rect);
            // Keyboard focus gets the same disc as hovering, plus an accent ring.
            if (remove->hovered() || remove->has_focus()) p.circle_filled(c, 7.5f, theme.subtle);
            if (remove->has_focus()) p.circle_stroke(c, 7.5f, gui_core::stroke(1.25f, theme.accent));
            icons::paint_icon(icons::close, p, gui_core::rect_from_center_size(c, gui_core::splat(10.5f)),
                              remove->hovered() ? theme.text : theme.muted);
        }
        if (!passive_ && response.has_focus()) detail::focus_ring(p, rect, r, theme.accent);
    }
    // The chip body's own keyboard activation is used up like every other control's.
    if (!passive_) paint::consume_activation_keys(ui, response);
    // Clears the body's click in the frame of a removal, so the caller does not get a removal and
    // a click from one action. It has to happen before the response is copied into out.
    if (out.removed) {
        response.clicked_ = {};
        response.fake_primary_click_ = false;
    }
    out.response = response;
    return out;
}

}  // namespace ecomp
