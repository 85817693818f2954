// The icon-only button: fixed body sizes, a hover-brightened icon, an optional corner badge.
#include <algorithm>

#include "../kit/support.hpp"
#include "ecomp/a11y.hpp"
#include "ecomp/button.hpp"
#include "ecomp/icons.hpp"
#include "ecomp/style.hpp"
#include "ecomp/tooltip.hpp"

namespace ecomp {

using gui_core::Color32;

// Chooses a button's measures from a size code and shows the button with them. In show the space
// is allocated first, because the response drives the hover fade, the pressed fill and the focus
// ring. Painting is skipped when the rect is not visible, while the accessibility node, tooltip
// and key handling still run. Size 0 follows the theme's density, and codes above 3 share the
// 34-point body.
IconButtonMetrics icon_button_metrics(std::uint8_t size, const Theme& theme) {
    IconButtonMetrics m;
    switch (size) {
        case 0:
            m = theme.comfortable ? IconButtonMetrics{{28, 28}, 16, 0} : IconButtonMetrics{{24, 24}, 14.5f, 0};
            break;
        case 1: m = {{24, 24}, 14, 0}; break;
        case 2: m = {{28, 28}, 16, 0}; break;
        case 3: m = {{30, 26}, 15.5f, 0}; break;
        default: m = {{34, 34}, 16.5f, 0}; break;
    }
    m.radius = m.body.y < 32.0f ? 6.0f : 7.0f;
    return m;
}

gui_core::Response IconButton::show(gui_core::Ui& ui) const {
    const Theme theme = ecomp::theme::current(ui);
    const IconButtonMetrics m = icon_button_metrics(size_, theme);
    const bool enabled = ui.is_enabled();
    auto [rect, response] = ui.allocate_exact_size(m.body, gui_core::Sense::click_sense());
    button::icon_accessibility_node(response, tooltip_, selected_);

    if (ui.is_rect_visible(rect)) {
        // Keyboard focus brightens the button just as hovering does, and a disabled button eases
        // back to its resting look.
        const float t =
            detail::eased(ui.ctx(), response.id.with("hover"), enabled && (response.hovered() || response.has_focus()),
                          detail::kHoverSeconds, theme);
        const paint::ButtonColors pal = paint::button_colors(theme, kind_, selected_);
        const Color32 icon_color =
            kind_ == ButtonKind::Ghost && !selected_ ? paint::mix(theme.muted, theme.text, t) : pal.text;
        // The pressed fill replaces the eased one at once, so a short click is visible without
        // waiting for the fade.
        const Color32 fill = enabled && response.is_pointer_button_down_on()
                                 ? detail::pressed_fill(theme, pal.hover_fill)
                                 : paint::mix(pal.fill, pal.hover_fill, t);
        gui_core::Painter p = ui.painter_at(rect);
        if (fill.a != 0) p.rect_filled(rect, detail::radius(m.radius), fill);
        const gui_core::Rect icon_rect =
            gui_core::rect_from_center_size(gui_core::center(rect), gui_core::splat(m.icon_side));
        icons::paint_icon(icon_, p, icon_rect, icon_color);
        if (badge_ != Tone::None) {
            // The badge sits on the icon's upper right corner but stays 4 points inside the body,
            // so its radius-4 disc is not cut off. A 24-point body with a 14-point icon puts it at
            // x 19.5, y 5.5.
            const gui_core::Pos2 c{std::min(rect.max.x - 4.0f, icon_rect.max.x + 0.5f),
                                   std::max(rect.min.y + 4.0f, icon_rect.min.y + 0.5f)};
            // The larger disc in the surface colour leaves a 1.25-point rim that sets the dot
            // apart from the icon.
            p.circle_filled(c, 4.0f, theme.surface);
            p.circle_filled(c, 2.75f, tone_color(theme, badge_));
        }
        if (response.has_focus()) detail::focus_ring(p, rect, m.radius, detail::focus_color(theme, kind_));
    }
    if (!tooltip_.empty()) tooltip::widget_tooltip(response, tooltip_);
    // The key that activated the button is used up here too: Space left in the input would also
    // reach the window's Space shortcut (bypass) after acting on the button.
    paint::consume_activation_keys(ui, response);
    return response;
}

}  // namespace ecomp
