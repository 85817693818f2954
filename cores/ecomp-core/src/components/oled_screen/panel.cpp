// The OLED-style panel: background, glare spots, border, glass highlight, grid, and the canvas
// handed to the caller's drawing.
#include <algorithm>
#include <cmath>

#include "ecomp/linear_light.hpp"
#include "ecomp/oled_screen.hpp"
#include "ecomp/style.hpp"

namespace ecomp {

using gui_core::Color32;
using gui_core::Rect;

namespace {

// Paints a panel in layers from back to front: fill, two optional glare spots, border, top
// highlight, grid, and last the caller's drawing. The sizing step reserves the space, stops early
// when that space is not visible, and passes on a painter clipped to the panel. The painting step
// then works only from the rectangle it is given and the panel's settings. The caller's callback
// gets a canvas clipped to the padded area, with dimmer colours when the panel is unlit, and it is
// not called when that area is too small.
Color32 hex(std::uint32_t rgb) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb),
            255};
}

gui_core::CornerRadius whole_radius(float r) {
    // std::clamp lets NaN through and converting NaN to an integer is undefined, so non-finite
    // radii leave early with the default radius.
    if (!std::isfinite(r)) return {};
    return gui_core::CornerRadius::same(static_cast<std::uint8_t>(std::clamp(std::round(r), 0.0f, 255.0f)));
}

}  // namespace

OledScreen OledScreen::brightness(float x) const {
    OledScreen copy = *this;
    // A NaN or infinite level leaves the copy with the brightness it already had; 2.5 becomes 1.
    if (std::isfinite(x)) copy.brightness_ = std::clamp(x, 0.0f, 1.0f);
    return copy;
}

gui_core::Response OledScreen::show(gui_core::Ui& ui, const DrawFn& draw) const {
    const float w = width ? *width : std::max(ui.available_width(), 120.0f);
    auto [rect, response] = ui.allocate_exact_size({w, height}, gui_core::Sense::hover());
    if (!ui.is_rect_visible(rect)) return response;
    const bool dark = ecomp::theme::current(ui).dark;
    gui_core::Painter painter = ui.painter().with_clip_rect(rect);
    paint_at(painter, rect, dark, draw);
    return response;
}

void OledScreen::paint_at(gui_core::Painter& painter, Rect P, bool dark, const DrawFn& draw) const {
    const gui_core::CornerRadius r = whole_radius(corner_radius);
    const Color32 glow_color = glow.value_or(accent);
    painter.rect_filled(P, r, dark ? hex(0x090a0e) : hex(0x101219));

    if (lit && glare) {
        gui_core::Painter glare_painter = painter.with_clip_rect(gui_core::shrink(P, 1.0f));
        // The brightness follows a signal's level, which moves every frame. In steps of a
        // sixteenth the glare looks the same (a step moves its brightest pixels by a level or
        // two), and it is drawn again only when the level crosses one.
        constexpr float kGlareSteps = 16.0f;
        // With brightness in 0 to 1 this runs from 0.24 to 0.52. For example 0.50 and 0.52 both
        // round to step 8 of 16, so both give 0.38.
        const float g = 0.24f + 0.28f * (std::round(brightness_ * kGlareSteps) / kGlareSteps);
        const float pw = gui_core::width(P), ph = gui_core::height(P);
        gui_core::Mesh near = oled_screen::new_glow_spot_mesh(glare_painter),
                       far = oled_screen::new_glow_spot_mesh(glare_painter);
        oled_screen::glow_spot_mesh_into(near, {P.min.x + 0.24f * pw, P.max.y}, 0.95f * ph, accent, g);
        oled_screen::glow_spot_mesh_into(far, {P.max.x - 0.22f * pw, P.min.y}, 0.78f * ph, glow_color, 0.65f * g);
        oled_screen::add_mesh(glare_painter, std::move(near));
        oled_screen::add_mesh(glare_painter, std::move(far));
    }

    const Color32 border =
        lit ? paint::scale_linear(accent, dark ? 0.44f : 0.5f) : (dark ? hex(0x262934) : hex(0x383c48));
    painter.rect_stroke(P, r, gui_core::stroke(1.0f, border), gui_core::StrokeKind::Inside);

    if (highlight) {
        if (lit) oled_screen::top_highlight(painter, P, accent, 0.45f);
        else oled_screen::top_highlight(painter, P, gui_core::kWhite, 0.08f);
    }

    const Rect D = gui_core::expand2(P, gui_core::Vec2{-padding.x, -padding.y});
    // The comparisons are negated so that a NaN size returns here too, as does padding wider than
    // the panel. The caller's drawing is skipped along with the grid.
    if (!(gui_core::width(D) > 2.0f) || !(gui_core::height(D) > 2.0f)) return;

    if (grid) {
        const std::uint8_t a = lit ? 9 : 5;
        const gui_core::Stroke s = gui_core::stroke(0.75f, Color32{a, a, a, a});
        // Only inner lines are drawn: 4 rows over a height of 80 give lines at 20, 40 and 60. With
        // 0 or 1 rows the loop does not run, so there is no division by zero.
        for (int i = 1; i < grid_rows; ++i) {
            const float y = D.min.y + static_cast<float>(i) / grid_rows * gui_core::height(D);
            painter.line_segment({D.min.x, y}, {D.max.x, y}, s);
        }
        for (int i = 1; i < grid_columns; ++i) {
            const float x = D.min.x + static_cast<float>(i) / grid_columns * gui_core::width(D);
            painter.line_segment({x, D.min.y}, {x, D.max.y}, s);
        }
    }

    OledCanvas canvas{painter.with_clip_rect(D), D, lit ? accent : hex(0x6c7280), lit ? glow_color : hex(0x5a606e),
                      lit};
    if (draw) draw(canvas);
}

}  // namespace ecomp
