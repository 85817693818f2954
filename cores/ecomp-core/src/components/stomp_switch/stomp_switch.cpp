// The footswitch: body, top edge, LED with its halo and breathing, tooltip.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ecomp/a11y.hpp"
#include "ecomp/animation.hpp"
#include "ecomp/linear_light.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/stomp_switch.hpp"
#include "ecomp/style.hpp"
#include "ecomp/tooltip.hpp"

namespace ecomp {

using gui_core::Color32;
using gui_core::Rect;
using gui_core::Vec2;

namespace stomp_switch {

Vec2 led_size(Vec2 body, Vec2 led_max) {
    return {std::min(std::max(body.x - 8.0f, 4.0f), led_max.x), std::min(std::max(body.y - 6.0f, 2.0f), led_max.y)};
}

float breathing(float phase) { return 0.84f + 0.16f * std::sin(2.0f * std::numbers::pi_v<float> * phase); }

}  // namespace stomp_switch

namespace {

// Per-channel interpolation of the stored bytes, truncated.
Color32 lerp_bytes(Color32 a, Color32 b, float t) {
    if (std::isnan(t)) t = 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    auto ch = [t](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * t);
    };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

gui_core::CornerRadius radius(float r) { return gui_core::CornerRadius::from_float(r); }

}  // namespace

gui_core::Response StompSwitch::show(gui_core::Ui& ui) const {
    const Theme theme = ecomp::theme::current(ui);
    const Color32 a = color_.value_or(theme.accent);
    const Rect rect = ui.allocate_space({width_, height_});
    gui_core::Response response = ui.interact(rect, id_, gui_core::Sense::click_sense());
    // The click belongs to the switch alone: the window's Space shortcut must not act on it too.
    if (response.clicked()) paint::consume_activation_keys(ui, response);
    button::accessibility_node(response, label_, lit_);

    gui_core::Context& ctx = ui.ctx();
    // Out of sight (scrolled away, clipped) the light does not breathe: it would ask for frames
    // that change nothing on the screen.
    const bool breathe = !theme.reduced_motion && lit_ && pulse_ && pulse_allowed_ && ui.is_rect_visible(rect);
    // Called every frame so that the clock forgets its start as soon as breathing stops.
    const float phase = animation::cycle(ctx, id_.with("led").value(), pulse_period_, theme.reduced_motion, breathe);

    if (ui.is_rect_visible(rect)) {
        const float h = animation::transition(ctx, id_.with("hover").value(), response.hovered() ? 1.0f : 0.0f, 0.1f,
                                              Easing::EaseOutCubic, theme.reduced_motion, true)
                            .value;
        const float o = animation::transition(ctx, id_.with("lit").value(), lit_ ? 1.0f : 0.0f, 0.16f,
                                              Easing::EaseOutCubic, theme.reduced_motion, true)
                            .value;
        // The breath moves in hundredths: a step is a level or two of the light, and the switch
        // is drawn again only on a frame that takes one, not on every frame of the breath.
        constexpr float kBreathSteps = 100.0f;
        const float g = breathe ? std::round(stomp_switch::breathing(phase) * kBreathSteps) / kBreathSteps : 1.0f;

        // A breathing light changes every frame: the switch is then kept apart from the still
        // card around it, body and light together, so that the light's glow blends over the body
        // exactly as before (it saturates over a light body). The pressed body moves 0.8 points.
        gui_core::Painter p = breathe ? paint::live_part(ui.painter(), gui_core::expand(rect, 1.0f)) : ui.painter();
        const Rect body = response.is_pointer_button_down_on() ? gui_core::translate(rect, {0.0f, 0.8f}) : rect;
        const Color32 fill = lit_ ? lerp_bytes(theme.raised, a, theme.dark ? 0.18f : 0.11f) : theme.raised;
        const Color32 border = response.hovered() || response.has_focus() ? paint::scale_linear(a, 0.88f)
                               : lit_                                     ? paint::scale_linear(a, 0.52f)
                                                                          : theme.border;
        p.rect(body, gui_core::CornerRadius::same(corner_radius_), fill, gui_core::stroke(1.0f, border),
               gui_core::StrokeKind::Inside);

        const float c = std::max(static_cast<float>(corner_radius_), 5.0f);
        if (gui_core::width(body) > 2.0f * c) {
            const std::uint8_t e = theme.dark ? 24 : 125;
            p.line_segment({body.min.x + c, body.min.y + 1.0f}, {body.max.x - c, body.min.y + 1.0f},
                           gui_core::stroke(1.0f, Color32{e, e, e, e}));
        }

        const Vec2 led_dim = stomp_switch::led_size(gui_core::size(body), {led_width_, led_height_});
        const Rect led = gui_core::rect_from_center_size(gui_core::center(body), led_dim);
        if (o > 0.02f) {
            const float glow = std::clamp((pulse_ ? 0.58f : 0.26f) * o * g, 0.0f, 0.68f);
            p.rect_filled(gui_core::expand(led, 4.0f), radius(5), paint::scale_linear(a, 0.22f * glow));
            p.rect_filled(gui_core::expand(led, 1.8f), radius(3), paint::scale_linear(a, 0.52f * glow));
            p.rect_filled(led, radius(2), lerp_bytes(theme.border, a, o * g));
            const Vec2 shine{std::max(0.56f * led_dim.x, 3.0f), std::max(0.36f * led_dim.y, 1.2f)};
            p.rect_filled(gui_core::rect_from_center_size(gui_core::center(led), shine), radius(1),
                          paint::scale_linear(gui_core::kWhite, 0.72f * o * g));
        } else {
            p.rect_filled(led, radius(2), h > 0.0f ? lerp_bytes(theme.border, a, 0.42f * h) : theme.border);
        }
    }

    if (response.hovered()) response.on_hover_cursor(gui_core::CursorIcon::PointingHand);
    const std::string_view tip = tooltip_.value_or(label_);
    if (!tip.empty()) tooltip::widget_tooltip(response, tip);
    return response;
}

}  // namespace ecomp
