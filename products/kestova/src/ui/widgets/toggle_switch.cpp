#include "ui/widgets/toggle_switch.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "ecomp/animation.hpp"
#include "ecomp/linear_light.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/style.hpp"
#include "ecomp/tooltip.hpp"
#include "ui/a11y/labels.hpp"
#include "ui/theme/palette.hpp"

namespace kestova::ui::widgets {

using gui_core::Color32;
using gui_core::Pos2;
using gui_core::Rect;

void toggle_switch(gui_core::Ui& ui, domain::ModuleKind kind, std::size_t index, const domain::ControlDescriptor& d,
                   float value, bool interactive, app::core::ActionQueue& queue) {
    if (!d.is_choice()) return;
    const bool on = value >= 0.5f;
    const std::size_t state_index = on ? 1 : 0;
    const std::optional<std::string_view> option_label =
        d.choice_count() > state_index ? std::optional<std::string_view>(d.choices[state_index]) : std::nullopt;
    const std::string_view state_text = option_label.value_or(on ? "On" : "Off");

    const gui_core::Id id = ui.id().with("ks-toggle-switch").with(static_cast<std::uint64_t>(kind)).with(index);
    const ecomp::Theme theme = ecomp::theme::current(ui);
    auto [region, region_response] =
        ui.allocate_exact_size({std::max(ui.available_width(), 64.0f), 74.0f}, gui_core::Sense::hover());
    (void)region_response;
    const float cx = gui_core::center(region).x;
    const float top = region.min.y;
    const Rect track{{cx - 17.0f, top + 27.0f}, {cx + 17.0f, top + 45.0f}};
    gui_core::Response response = ui.interact(gui_core::expand(track, 6.0f), id,
                                              interactive ? gui_core::Sense::click_sense() : gui_core::Sense::hover());

    response.widget_info(a11y::toggle_switch_info(d.label, option_label, on, interactive));

    if (ui.is_rect_visible(region)) {
        using ecomp::animation::transition_toggle;
        const float s =
            transition_toggle(theme, ui.ctx(), id.with("slide").value(), on, 0.16f, ecomp::Easing::EaseOutCubic);
        const float h = transition_toggle(theme, ui.ctx(), id.with("hover").value(), response.hovered() && interactive,
                                          0.1f, ecomp::Easing::EaseOutCubic);
        const Color32 fill = interactive ? theme.accent : theme.muted;
        gui_core::Painter& p = ui.painter();
        const float max_w = region.max.x - region.min.x - 2.0f;

        const auto label = ecomp::paint::fit_text(p, d.label, gui_core::FontId::proportional(10.5f), max_w);
        const Color32 label_color = interactive ? ecomp::paint::mix(theme.muted, theme.text, 0.7f * h)
                                                : ecomp::paint::scale_linear(theme.muted, 0.6f);
        ecomp::paint::draw_text_layout(p, {cx - label->size().x / 2, top}, label, label_color);

        const float k = theme.dark ? 0.34f : 0.22f;
        p.rect_filled(track, gui_core::CornerRadius::same(9),
                      interactive ? ecomp::paint::mix(theme.background, fill, k * s) : theme.background);
        p.rect_stroke(track, gui_core::CornerRadius::same(9),
                      gui_core::stroke(1.0f, interactive ? ecomp::paint::mix(theme.border, fill,
                                                                             std::min(1.0f, 0.75f * s + 0.35f * h))
                                                         : ecomp::paint::scale_linear(theme.border, 0.7f)));
        const Pos2 thumb{cx - 7.5f + 15.0f * s, top + 36.0f};
        if (on && interactive) p.circle_filled(thumb, 9.2f, ecomp::paint::scale_linear(fill, 0.2f));
        p.circle_filled({thumb.x, thumb.y + 0.8f}, 6.2f, gui_core::from_black_alpha(60));
        p.circle_filled(thumb, 6.2f,
                        theme.dark ? ecomp::paint::mix(Color32{0xda, 0xe0, 0xea, 0xff}, gui_core::kWhite, 0.35f * s)
                                   : gui_core::kWhite);
        if (on && interactive) p.circle_filled(thumb, 2.2f, fill);

        const auto state = ecomp::paint::fit_text(p, state_text, gui_core::FontId::monospace(10.0f), max_w);
        const Color32 state_color = on && interactive ? theme::palette::readable_on(fill, theme.raised) : theme.muted;
        ecomp::paint::draw_text_layout(p, {cx - state->size().x / 2, region.max.y - 13.0f}, state, state_color);
    }

    if (interactive) {
        response.on_hover_cursor(gui_core::CursorIcon::PointingHand);
        if (response.clicked()) {
            queue.push(app::core::Action::SetParameter{kind, index, on ? 0.0f : 1.0f});
            // The Space or Enter that flipped the switch must not also reach the window's shortcuts.
            ecomp::paint::consume_activation_keys(ui, response);
        }
    }
    // The hover text is made only while it shows.
    if (response.should_show_hover_ui())
        ecomp::tooltip::text_tooltip(response,
                                     std::string(d.label) + ": " + std::string(state_text) + " (Click to toggle)");
}

}  // namespace kestova::ui::widgets
