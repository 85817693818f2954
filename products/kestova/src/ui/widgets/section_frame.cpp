/*
 * Derives a section's panel style from the theme alone, so the same theme gives the same frame.
 */
#include "ui/widgets/section_frame.hpp"

#include <algorithm>

#include "ecomp/linear_light.hpp"

namespace kestova::ui::widgets {

gui_core::Frame section_frame_style(const ecomp::Theme& theme) {
    gui_core::Color32 fill = theme.surface;
    if (theme.dark) {
        auto ch = [](std::uint8_t s, std::uint8_t b) {
            // Adding 0.5 makes the truncating cast round to nearest: a surface of 100 over a
            // background of 20 gives 72 + 5.6 + 0.5, stored as 78. Alpha is mixed the same way.
            return static_cast<std::uint8_t>(std::clamp(0.72f * s + 0.28f * b + 0.5f, 0.0f, 255.0f));
        };
        fill = {ch(theme.surface.r, theme.background.r), ch(theme.surface.g, theme.background.g),
                ch(theme.surface.b, theme.background.b), ch(theme.surface.a, theme.background.a)};
    }
    const gui_core::Color32 stroke = ecomp::paint::scale_linear(theme.border, theme.dark ? 0.8f : 0.92f);
    return gui_core::Frame::none()
        .with_fill(fill)
        .with_stroke({1.0f, stroke})
        .with_corner_radius(gui_core::CornerRadius::same(10))
        .with_inner_margin({14.0f, 14.0f, 11.0f, 11.0f});
}

}  // namespace kestova::ui::widgets
