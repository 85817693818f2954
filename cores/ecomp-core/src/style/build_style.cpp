// A kit theme written into the GUI library's style.
#include "ecomp/paint.hpp"
#include "ecomp/theme.hpp"

namespace ecomp {

namespace {
// Red, green and blue mixed; opaque.
Color32 mix_rgb(Color32 a, Color32 b, float t) {
    // Each channel moves from a towards b by t: 100 and 200 at 0.35 give 135. Input alpha is
    // ignored.
    auto c = [t](std::uint8_t x, std::uint8_t y) { return paint::channel(x * (1.0f - t) + y * t); };
    return {c(a.r, b.r), c(a.g, b.g), c(a.b, b.b), 255};
}
}  // namespace

// Replaces the visuals as a whole but changes just the listed spacing and interaction fields, so
// other settings in the style survive. Theme::from_style and Theme::reconcile read many of these
// fields back as theme colours and flags; if a colour moves to another field here, those two must
// follow.
void Theme::build_style(gui_core::Style& style) const {
    using gui_core::CornerRadius;
    using gui_core::Stroke;
    // Text rendering belongs to the host rather than the theme, so it is saved before the visuals
    // are overwritten and put back afterwards.
    const gui_core::TextRendering text_rendering = style.visuals.text_rendering;
    style.visuals = dark ? gui_core::Visuals::dark() : gui_core::Visuals::light();
    auto& v = style.visuals;
    v.text_rendering = text_rendering;

    // Read back as the theme's text colour through text_color(), while the weak colour below
    // returns as muted.
    v.override_text_color = text;
    v.weak_text_color = muted;
    v.text_edit_bg_color = raised;
    v.panel_fill = background;
    v.window_fill = raised;
    v.extreme_bg_color = raised;
    // Stored opaque when surface is opaque, in which case from_style recovers surface unchanged
    // whatever the panel fill is.
    v.faint_bg_color = surface;
    v.selection.bg_fill = accent;
    // The selection stroke carries the colour for text on the accent, and from_style takes
    // on_accent from it.
    v.selection.stroke = Stroke{1.0f, on_accent};
    v.hyperlink_color = accent_strong;
    v.error_fg_color = danger;
    v.warn_fg_color = warning;
    v.window_stroke = Stroke{1.0f, border};
    v.window_corner_radius = CornerRadius::same(10);
    v.menu_corner_radius = CornerRadius::same(10);
    // Black at a higher alpha in dark themes, where a faint shadow would be lost against the
    // background.
    const Color32 shadow = gui_core::from_black_alpha(dark ? 150 : 38);
    const std::uint8_t blur = dark ? 36 : 30;
    v.window_shadow = gui_core::Shadow{0, 10, blur, 0, shadow};
    v.popup_shadow = gui_core::Shadow{0, static_cast<std::int8_t>(dark ? 14 : 10), blur, 0, shadow};
    v.text_cursor.stroke = Stroke{1.5f, accent_strong};
    v.text_selection_stroke = Stroke{1.5f, accent_strong};
    v.text_selection_weak_stroke = Stroke{1.0f, muted};

    auto& w = v.widgets;
    w.noninteractive.bg_stroke = Stroke{1.0f, border};
    w.noninteractive.fg_stroke = Stroke{1.0f, text};

    w.inactive.bg_fill = surface;
    w.inactive.weak_bg_fill = mix_rgb(surface, subtle, 0.35f);
    w.inactive.bg_stroke = Stroke{1.0f, mix_rgb(surface, border, 0.55f)};
    w.inactive.fg_stroke = Stroke{1.25f, text};
    w.inactive.corner_radius = CornerRadius::same(6);

    w.hovered.bg_fill = mix_rgb(surface, accent, dark ? 0.14f : 0.06f);
    // This blend is what from_style reads as subtle, and reconcile compares it to notice an edit.
    w.hovered.weak_bg_fill = mix_rgb(raised, accent, dark ? 0.14f : 0.07f);
    w.hovered.bg_stroke = Stroke{1.0f, mix_rgb(border, accent, 0.55f)};
    w.hovered.fg_stroke = Stroke{1.5f, accent_strong};
    w.hovered.corner_radius = CornerRadius::same(6);
    // Zero expansion keeps a widget's painted frame the same size when the pointer enters it.
    w.hovered.expansion = 0.0f;

    // Pressed widgets and open menus share one look, so a button does not change when its menu
    // opens.
    for (gui_core::WidgetVisuals* s : {&w.active, &w.open}) {
        s->bg_fill = accent_surface;
        s->weak_bg_fill = accent_surface;
        s->bg_stroke = Stroke{1.0f, accent};
        s->fg_stroke = Stroke{1.5f, accent_strong};
        s->corner_radius = CornerRadius::same(6);
        s->expansion = 0.0f;
    }

    auto& sp = style.spacing;
    sp.item_spacing = comfortable ? gui_core::Vec2{8, 8} : gui_core::Vec2{6, 4};
    sp.button_padding = comfortable ? gui_core::Vec2{10, 5} : gui_core::Vec2{8, 3};
    // The height also encodes density: from_style treats 28 and above as comfortable, so 24 reads
    // back as compact.
    sp.interact_size.y = comfortable ? 28.0f : 24.0f;
    sp.icon_width = comfortable ? 16.0f : 14.0f;
    sp.icon_width_inner = comfortable ? 10.0f : 8.0f;
    sp.icon_spacing = comfortable ? 8.0f : 6.0f;
    sp.menu_margin = gui_core::Margin::same(5);
    sp.slider_rail_height = 3.0f;
    sp.scroll = gui_core::ScrollStyle::thin();
    sp.scroll.bar_width = 10.0f;
    sp.scroll.handle_min_length = 12.0f;
    sp.scroll.bar_inner_margin = 4.0f;
    sp.scroll.bar_outer_margin = 0.0f;
    sp.scroll.floating_width = 2.0f;
    sp.scroll.floating_allocated_width = 6.0f;

    style.interaction.tooltip_delay = 0.45f;
    // Zero doubles as the reduced-motion mark that from_style looks for, so the normal time has to
    // stay above zero.
    style.animation_time = reduced_motion ? 0.0f : 0.14f;
    style.scroll_animation =
        reduced_motion ? gui_core::ScrollAnimation::none() : gui_core::ScrollAnimation{1000.0f, 0.1f, 0.3f};
}

}  // namespace ecomp
