// The library's style: spacing, interaction settings and visuals per widget state.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "gui_core/shapes.hpp"
#include "gui_core/text.hpp"

namespace gui_core {

// Holds the look and measures of widgets as plain values: margins, spacing, interaction settings,
// colours per widget state and text styles, nested into one Style. Defaults sit in member
// initialisers and in static factories, so a default Style can be used as a starting point and
// single fields changed. Empty optionals mean "not set", and small accessors then fall back to
// another field. Equality is defaulted from the innermost struct outwards, so whole styles compare
// by value. The factories that brace-initialise by position, as Margin's do, depend on the order
// in which the fields are declared.
struct Margin {
    float left = 0, right = 0, top = 0, bottom = 0;
    friend bool operator==(const Margin&, const Margin&) = default;
    static constexpr Margin same(float m) { return {m, m, m, m}; }
    static constexpr Margin symmetric(float x, float y) { return {x, x, y, y}; }
    // Total size the margins add around a content: same(6) gives {12, 12}, symmetric(4, 1) gives
    // {8, 2}.
    Vec2 sum() const { return {left + right, top + bottom}; }
    Vec2 left_top() const { return {left, top}; }
};
// Does not clamp: when the margins exceed the size, min passes max. A rectangle from x = 0 to 10
// with 6 on both sides becomes 6 to 4, so callers must expect a negative size.
inline Rect shrink_margin(const Rect& r, const Margin& m) {
    return {{r.min.x + m.left, r.min.y + m.top}, {r.max.x - m.right, r.max.y - m.bottom}};
}
inline Rect expand_margin(const Rect& r, const Margin& m) {
    return {{r.min.x - m.left, r.min.y - m.top}, {r.max.x + m.right, r.max.y + m.bottom}};
}

// Scroll bar look; thin() is the floating style.
struct ScrollStyle {
    bool floating = true;
    float bar_width = 6.0f;
    float handle_min_length = 12.0f;
    float bar_inner_margin = 4.0f;
    float bar_outer_margin = 0.0f;
    float floating_width = 2.0f;            // collapsed width while dormant
    float floating_allocated_width = 0.0f;  // space kept free for the bar
    bool foreground_color = true;
    float dormant_background_opacity = 0.0f;
    float active_background_opacity = 0.4f;
    float interact_background_opacity = 0.7f;
    float dormant_handle_opacity = 0.0f;
    float active_handle_opacity = 0.6f;
    float interact_handle_opacity = 1.0f;
    friend bool operator==(const ScrollStyle&, const ScrollStyle&) = default;
    static ScrollStyle solid();
    static ScrollStyle thin();
    static ScrollStyle floating_style();
    // A floating bar reserves only floating_allocated_width, 0 by default, so it takes no room
    // from the contents. Otherwise both margins count too: with the defaults above, 4 + 6 + 0 = 10
    // points.
    float allocated_width() const {
        return floating ? floating_allocated_width : bar_inner_margin + bar_width + bar_outer_margin;
    }
};

struct Spacing {
    Vec2 item_spacing{8.0f, 3.0f};
    Margin window_margin = Margin::same(6);
    Vec2 button_padding{4.0f, 1.0f};
    Margin menu_margin = Margin::same(6);
    float indent = 18.0f;
    Vec2 interact_size{40.0f, 18.0f};  // minimum size of interactive widgets
    float slider_width = 100.0f;
    float slider_rail_height = 8.0f;
    float combo_width = 100.0f;
    float text_edit_width = 280.0f;
    float icon_width = 14.0f;
    float icon_width_inner = 8.0f;
    float icon_spacing = 4.0f;
    float default_area_size_x = 600.0f;
    float tooltip_width = 500.0f;
    float menu_width = 400.0f;
    float menu_spacing = 2.0f;
    float combo_height = 200.0f;
    // Starts from solid(), not from ScrollStyle's own member defaults, so a default Spacing can
    // differ from a plain ScrollStyle{}.
    ScrollStyle scroll = ScrollStyle::solid();
    friend bool operator==(const Spacing&, const Spacing&) = default;
};

struct Interaction {
    float interact_radius = 5.0f;
    float resize_grab_radius_side = 5.0f;
    float resize_grab_radius_corner = 10.0f;
    bool show_tooltips_only_when_still = true;
    float tooltip_delay = 0.5f;  // seconds the pointer rests before a tooltip shows
    float tooltip_grace_time = 0.2f;
    float tooltip_gap = 4.0f;  // distance between a widget and its tooltip
    bool selectable_labels = false;
    friend bool operator==(const Interaction&, const Interaction&) = default;
};

struct WidgetVisuals {
    Color32 bg_fill;
    Color32 weak_bg_fill;
    Stroke bg_stroke;
    CornerRadius corner_radius;
    Stroke fg_stroke;
    float expansion = 0.0f;
    friend bool operator==(const WidgetVisuals&, const WidgetVisuals&) = default;
    // Text shares its colour with the foreground stroke; the stroke's width plays no part, so a
    // zero-width stroke still colours text. Visuals::override_text_color is not consulted here.
    Color32 text_color() const { return fg_stroke.color; }
};

struct Widgets {
    // noninteractive also supplies Visuals::text_color() and fade_out_to_color(), so changing it
    // reaches beyond widgets in that state.
    WidgetVisuals noninteractive, inactive, hovered, active, open;
    friend bool operator==(const Widgets&, const Widgets&) = default;
    static Widgets dark();
    static Widgets light();
};

struct Selection {
    Color32 bg_fill;
    Stroke stroke;
    friend bool operator==(const Selection&, const Selection&) = default;
};

struct TextCursorStyle {
    Stroke stroke{2.0f, {192, 222, 255, 255}};
    bool preview = false;
    bool blink = false;
    friend bool operator==(const TextCursorStyle&, const TextCursorStyle&) = default;
};

// Text-rendering settings kept apart from the rest of the visuals.
struct TextRendering {
    // Fonts::begin_pass takes a mode of this type and rebuilds the glyph atlas when it changes,
    // which costs far more than changing a colour.
    AlphaFromCoverage alpha_from_coverage = AlphaFromCoverage::Linear;
    friend bool operator==(const TextRendering&, const TextRendering&) = default;
};

struct Visuals {
    bool dark_mode = true;
    TextRendering text_rendering;
    std::optional<Color32> override_text_color;
    std::optional<Color32> weak_text_color;
    float weak_text_alpha = 0.6f;
    Widgets widgets = Widgets::dark();
    // Without a factory or caller to fill it, the selection has a fully transparent fill and an
    // empty stroke.
    Selection selection;
    // The two strokes a text selection is outlined with: where the edit has focus, and the weaker one.
    Stroke text_selection_stroke;
    Stroke text_selection_weak_stroke;
    Color32 hyperlink_color{90, 170, 255, 255};
    // With premultiplied colours, alpha 0 and non-zero channels add light without covering what
    // lies beneath: over the default panel_fill of 27 this gives 32 per channel.
    Color32 faint_bg_color{5, 5, 5, 0};
    Color32 extreme_bg_color{10, 10, 10, 255};
    std::optional<Color32> text_edit_bg_color;
    Color32 code_bg_color{64, 64, 64, 255};
    Color32 warn_fg_color{255, 143, 0, 255};
    Color32 error_fg_color{255, 0, 0, 255};
    CornerRadius window_corner_radius = CornerRadius::same(6);
    // In field order: offset 10 right and 20 down, blur 15, spread 0, then black at alpha 96,
    // about 38 % cover.
    Shadow window_shadow{10, 20, 15, 0, {0, 0, 0, 96}};
    Color32 window_fill{27, 27, 27, 255};
    Stroke window_stroke{1.0f, {60, 60, 60, 255}};
    bool window_highlight_topmost = true;
    CornerRadius menu_corner_radius = CornerRadius::same(6);
    Color32 panel_fill{27, 27, 27, 255};
    Shadow popup_shadow{6, 10, 8, 0, {0, 0, 0, 96}};
    TextCursorStyle text_cursor;
    float clip_rect_margin = 3.0f;
    bool striped = false;
    float disabled_alpha = 0.5f;
    friend bool operator==(const Visuals&, const Visuals&) = default;

    static Visuals dark();
    static Visuals light();
    // The override wins when set; otherwise the colour is the foreground stroke of the
    // noninteractive state.
    Color32 text_color() const { return override_text_color.value_or(widgets.noninteractive.text_color()); }
    Color32 weak_text_color_or_default() const;
    // Until text_edit_bg_color is set, text edits follow each change of extreme_bg_color.
    Color32 text_edit_bg_color_or_default() const { return text_edit_bg_color.value_or(extreme_bg_color); }
    Color32 fade_out_to_color() const { return widgets.noninteractive.weak_bg_fill; }
};

struct ScrollAnimation {
    float points_per_second = 1000.0f;
    float duration_min = 0.1f;
    float duration_max = 0.3f;
    friend bool operator==(const ScrollAnimation&, const ScrollAnimation&) = default;
    // A finite distance at infinite speed takes 0 seconds, and both duration limits are 0 as well,
    // so neither can stretch the animation.
    static ScrollAnimation none() { return {kInfinity, 0.0f, 0.0f}; }
};

struct Style {
    std::optional<TextStyle> override_text_style;
    std::optional<FontId> override_font_id;
    // Ordered by kind, then name, so named styles with different names keep separate fonts.
    std::map<TextStyle, FontId> text_styles = default_text_styles();
    Spacing spacing;
    Interaction interaction;
    Visuals visuals = Visuals::dark();
    float animation_time = 1.0f / 12.0f;
    ScrollAnimation scroll_animation;
    bool wrap = true;
    // Compares the nested fields exactly, floats included: the slightest change makes two styles
    // unequal, and a NaN in a float makes a style unequal even to its own copy.
    friend bool operator==(const Style&, const Style&) = default;

    static std::map<TextStyle, FontId> default_text_styles();
    // The font of a text style; Body when the style is missing from the table.
    FontId font_of(const TextStyle& ts) const;
    // Visuals of a widget in its interaction state.
    const WidgetVisuals& interact(bool enabled, bool active, bool hovered, bool has_focus, bool open = false) const;
};

}  // namespace gui_core
