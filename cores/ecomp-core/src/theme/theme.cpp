// Theme derivation from a choice, from a foreign style, and reconciliation with style edits.
#include "ecomp/theme.hpp"

#include <cmath>

#include "ecomp/paint.hpp"

namespace ecomp {

namespace {

// An opaque colour written RRGGBB.
constexpr Color32 hex(std::uint32_t rgb) {
    // The casts keep the low eight bits of each shift: 0x4353FF gives 0x43, 0x53 and 0xFF.
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb),
            255};
}
using paint::channel;

// The colours that do not depend on the accent. The tables below fill it by position, so
// reordering the fields silently swaps colours.
struct Palette {
    Color32 background, surface, raised, text, muted, border, subtle, danger, success, warning;
};
constexpr Palette kLight{hex(0xF8F9FC), hex(0xF0F2F7), hex(0xFFFFFF), hex(0x17191F), hex(0x5C616E),
                         hex(0xDFE3EC), hex(0xE8EBF3), hex(0xC41A38), hex(0x0A7248), hex(0xA44800)};
constexpr Palette kDark{hex(0x0E0F14), hex(0x15171E), hex(0x1D202A), hex(0xF4F5FA), hex(0x9CA2B2),
                        hex(0x2D313F), hex(0x262A36), hex(0xFB7185), hex(0x34D399), hex(0xFBBF24)};

struct AccentPair {
    Color32 accent, strong;
};
// Rows Blue, Teal, Amber, Graphite; columns light, dark.
constexpr AccentPair kAccents[4][2] = {
    {{hex(0x4353FF), hex(0x3442D4)}, {hex(0x4F5DF0), hex(0x94A3FF)}},
    {{hex(0x0B7872), hex(0x085C58)}, {hex(0x0F847C), hex(0x5EEAD4)}},
    {{hex(0xC6480E), hex(0x9C3608)}, {hex(0xCC4E12), hex(0xFDBA74)}},
    {{hex(0x2C2F38), hex(0x282B34)}, {hex(0x4C505E), hex(0xD6DAE4)}},
};

// The accent tinted into the surface: 14 % in the dark palette, 8 % in the light one.
Color32 accent_surface_of(Color32 surface, Color32 accent, bool dark) {
    // A dark surface channel of 20 under an accent channel of 200 gives 28 + 17.2 = 45.2.
    const float m = dark ? 0.14f : 0.08f;
    auto c = [m](std::uint8_t a, std::uint8_t s) { return channel(a * m + s * (1.0f - m)); };
    return {c(accent.r, surface.r), c(accent.g, surface.g), c(accent.b, surface.b), 255};
}

// Premultiplied "over": the base under the overlay, saturating.
Color32 over(Color32 base, Color32 overlay) {
    // An opaque overlay leaves nothing of the base, and one with alpha 0 keeps it all. With alpha
    // 128 keep is 127, so a base of 200 and an overlay of 50 give 100 + 50 = 150.
    const float keep = 255.0f - overlay.a;
    auto c = [keep](std::uint8_t b, std::uint8_t o) { return channel(std::round(b * keep / 255.0f) + o); };
    return {c(base.r, overlay.r), c(base.g, overlay.g), c(base.b, overlay.b), c(base.a, overlay.a)};
}

// Alpha is scaled with the colours, as premultiplied values require.
Color32 scaled(Color32 c, float f) { return {channel(c.r * f), channel(c.g * f), channel(c.b * f), channel(c.a * f)}; }

Color32 surface_of(const gui_core::Style& s) { return over(s.visuals.panel_fill, s.visuals.faint_bg_color); }
Color32 muted_of(const gui_core::Style& s) {
    const auto& v = s.visuals;
    // An explicit weak colour wins; otherwise the text colour is faded by the style's weak alpha.
    return v.weak_text_color ? *v.weak_text_color : scaled(v.text_color(), v.weak_text_alpha);
}
Color32 accent_surface_from_style(Color32 surface, Color32 accent, bool dark) {
    // Fades the accent and lays it over the surface, so a translucent accent tints less than an
    // opaque one. accent_surface_of ignores the accent's alpha.
    return over(surface, scaled(accent, dark ? 0.14f : 0.08f));
}
// A NaN time compares false and so counts as normal motion.
bool reduced_motion_of(const gui_core::Style& s) { return s.animation_time <= 0.0f; }

bool is_dark(ThemeChoice choice, const gui_core::Context* ctx) {
    switch (choice.appearance_value()) {
        case Appearance::Dark: return true;
        case Appearance::Light: return false;
        case Appearance::System: break;
    }
    // System resolves to light unless a context is given and reports dark.
    return ctx && ctx->system_theme() == gui_core::Theme::Dark;
}

Theme derive(ThemeChoice choice, bool dark) {
    const Palette& p = dark ? kDark : kLight;
    // The accent's numeric value picks the row, so it has to stay within 0 to 3 and in the order
    // of the table.
    const AccentPair& a = kAccents[static_cast<int>(choice.accent_value())][dark ? 1 : 0];
    Theme t;
    t.background = p.background;
    t.surface = p.surface;
    t.raised = p.raised;
    t.text = p.text;
    t.muted = p.muted;
    t.border = p.border;
    t.accent = a.accent;
    t.accent_strong = a.strong;
    t.on_accent = gui_core::kWhite;
    // The tint uses the accent itself, not the strong variant, and is the one colour computed here
    // rather than looked up.
    t.accent_surface = accent_surface_of(p.surface, a.accent, dark);
    t.subtle = p.subtle;
    t.danger = p.danger;
    t.success = p.success;
    t.warning = p.warning;
    t.reduced_motion = choice.reduces_motion();
    t.dark = dark;
    t.comfortable = choice.is_comfortable();
    return t;
}

}  // namespace

Theme Theme::from_choice(ThemeChoice choice, const gui_core::Context& ctx) {
    return derive(choice, is_dark(choice, &ctx));
}

// Needs no context because the appearance is fixed to dark, leaving nothing to ask the system.
Theme Theme::default_theme() {
    return derive(
        ThemeChoice{1, 0, static_cast<std::uint8_t>(Appearance::Dark), static_cast<std::uint8_t>(Accent::Blue)}, true);
}

// Recovers a theme from any style, including one the kit did not build, by reading the fields that
// build_style writes. The result is approximate where a field holds a blend, as with subtle.
Theme Theme::from_style(const gui_core::Style& s) {
    const auto& v = s.visuals;
    Theme t;
    t.background = v.panel_fill;
    t.surface = surface_of(s);
    t.raised = v.window_fill;
    t.text = v.text_color();
    t.muted = muted_of(s);
    t.border = v.widgets.noninteractive.bg_stroke.color;
    t.accent = v.selection.bg_fill;
    t.accent_strong = v.hyperlink_color;
    t.on_accent = v.selection.stroke.color;
    t.accent_surface = accent_surface_from_style(t.surface, t.accent, v.dark_mode);
    t.subtle = v.widgets.hovered.weak_bg_fill;
    t.danger = v.error_fg_color;
    // The style has no field for success, so the value of the matching built-in palette is used.
    t.success = v.dark_mode ? hex(0x34D399) : hex(0x0A7248);
    t.warning = v.warn_fg_color;
    t.reduced_motion = reduced_motion_of(s);
    t.dark = v.dark_mode;
    // Written as a negation so that exactly 28, and also NaN, count as comfortable.
    t.comfortable = !(s.spacing.interact_size.y < 28.0f);
    return t;
}

// Applies the edits made between s0, the style recorded with the theme, and s1, the style in use.
// Fields whose source did not change keep the installed value, including those from_style could
// only approximate. If just the hyperlink colour differs, accent_strong alone is replaced.
Theme Theme::reconcile(const Theme& installed, const gui_core::Style& s0, const gui_core::Style& s1) {
    // The usual case: the style object is the recorded one, so there is nothing to compare.
    if (&s0 == &s1) return installed;
    const auto& v0 = s0.visuals;
    const auto& v1 = s1.visuals;
    // After a switch between dark and light nearly all colours differ, so the installed theme is
    // no use as a base.
    if (v0.dark_mode != v1.dark_mode) return from_style(s1);
    Theme t = installed;
    auto take = [](Color32& field, Color32 before, Color32 now) {
        if (before != now) field = now;
    };
    take(t.background, v0.panel_fill, v1.panel_fill);
    take(t.raised, v0.window_fill, v1.window_fill);
    take(t.text, v0.text_color(), v1.text_color());
    take(t.muted, muted_of(s0), muted_of(s1));
    take(t.border, v0.widgets.noninteractive.bg_stroke.color, v1.widgets.noninteractive.bg_stroke.color);
    take(t.accent_strong, v0.hyperlink_color, v1.hyperlink_color);
    take(t.on_accent, v0.selection.stroke.color, v1.selection.stroke.color);
    take(t.subtle, v0.widgets.hovered.weak_bg_fill, v1.widgets.hovered.weak_bg_fill);
    take(t.danger, v0.error_fg_color, v1.error_fg_color);
    take(t.warning, v0.warn_fg_color, v1.warn_fg_color);
    // Surface is the faint colour laid over the panel fill, so a new panel fill matters only when
    // the faint colour lets it through. At alpha 255 it is hidden.
    const bool surface_changed =
        v0.faint_bg_color != v1.faint_bg_color || (v0.panel_fill != v1.panel_fill && v1.faint_bg_color.a != 255);
    if (surface_changed) t.surface = surface_of(s1);
    // The tinted surface depends on both accent and surface, so a change in either recomputes it,
    // after t.surface has been updated.
    if (v0.selection.bg_fill != v1.selection.bg_fill || surface_changed) {
        t.accent = v1.selection.bg_fill;
        t.accent_surface = accent_surface_of(t.surface, t.accent, t.dark);
    }
    // A NaN animation time counts as changed, since NaN never equals itself.
    if (!(s0.animation_time == s1.animation_time)) t.reduced_motion = reduced_motion_of(s1);
    return t;
}

}  // namespace ecomp
