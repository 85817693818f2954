// The checkbox as a sliding switch: pill track, white knob, optional label.
#include "../kit/support.hpp"
#include "ecomp/a11y.hpp"
#include "ecomp/chip.hpp"
#include "ecomp/linear_light.hpp"
#include "ecomp/style.hpp"
#include "ecomp/tooltip.hpp"

namespace ecomp {

using gui_core::Color32;

// Allocates the row, applies a click, then draws the switch from two eased values: k for the
// checked state and t for the hover ring.
gui_core::Response Checkbox::show(gui_core::Ui& ui) const {
    const Theme theme = ecomp::theme::current(ui);
    const paint::TextLayout label = paint::layout_text(ui.painter(), label_, gui_core::FontId::proportional(13));
    const bool with_label = show_label_ && !label_.empty();
    const float h = theme.comfortable ? 28.0f : 24.0f;
    // 32 for the track and 8 for the gap, which is why the label is drawn at left + 40. A 50 wide
    // label gives 90.
    const float w = with_label ? 32.0f + 8.0f + label->width() : 32.0f;
    auto [rect, response] = ui.allocate_exact_size({w, h}, gui_core::Sense::click_sense());

    if (response.clicked()) {
        // Flipped before the accessibility node and the easing below, so both see the new state in
        // the same frame.
        value_ = !value_;
        response.mark_changed();
        paint::consume_activation_keys(ui, response);
    }
    checkbox::accessibility_node(response, label_, value_);

    if (ui.is_rect_visible(rect)) {
        // The two animations use different ids under the response, so they don't share stored
        // progress.
        const float k = detail::eased(ui.ctx(), response.id.with("checked"), value_, detail::kStateSeconds, theme);
        const float t =
            detail::eased(ui.ctx(), response.id.with("hover"), response.hovered(), detail::kHoverSeconds, theme);
        gui_core::Painter& p = ui.painter();
        const float left = rect.min.x;
        const float cy = gui_core::center(rect).y;
        const gui_core::Rect track{{left, cy - 9.0f}, {left + 32.0f, cy + 9.0f}};
        // The inner mix is the off colour, and k then carries it to the accent.
        p.rect_filled(track, detail::radius(9),
                      paint::mix(paint::mix(theme.surface, theme.border, theme.dark ? 0.72f : 0.85f), theme.accent, k));
        if (t > 0.0f)
            p.rect_stroke(gui_core::expand(track, 1.0f), detail::radius(10),
                          gui_core::stroke(1.0f, paint::scale_linear(theme.accent, 0.35f * t)),
                          gui_core::StrokeKind::Outside);
        // The knob centre runs from left + 9 to left + 23, passing left + 16 at k = 0.5. With
        // radius 7 it stays 2 units inside the track at both ends.
        const float kx = (1.0f - k) * (left + 9.0f) + k * (left + 23.0f);
        const float kr = response.is_pointer_button_down_on() ? 6.0f : 7.0f;
        // A faint shadow half a unit lower, painted first so the knob covers it.
        p.circle_filled({kx, cy + 0.5f}, kr, gui_core::from_black_alpha(30));
        p.circle_filled({kx, cy}, kr, gui_core::kWhite);
        if (with_label) paint::draw_text_layout(p, {left + 40.0f, cy - label->size().y / 2}, label, theme.text);
        // Sits further out than the hover ring, so both can be seen together.
        if (response.has_focus())
            p.rect_stroke(gui_core::expand(track, 3.0f), detail::radius(12), gui_core::stroke(1.5f, theme.accent),
                          gui_core::StrokeKind::Outside);
    }
    // With the text hidden, the tooltip is the visible way to learn what the switch is for.
    if (!show_label_) tooltip::widget_tooltip(response, label_);
    return response;
}

}  // namespace ecomp
