/*
 * Turns stored setting names into a theme choice, lays the product's colours over the kit's theme
 * and installs the result. The menu bar's look comes from two callables that hold their own copy
 * of a theme and edit the style they are given: MenuStyle rebuilds that style first, while
 * BarStyle adjusts what is already there.
 */
#include "ui/theme/product.hpp"

#include "ecomp/style.hpp"
#include "ui/theme/palette.hpp"

namespace kestova::ui::theme::palette {
namespace {

// Each cast keeps the low eight bits of the shifted value, so 0x0F865C gives 0x0F, 0x86, 0x5C;
// bits above the lowest 24 are dropped.
constexpr gui_core::Color32 rgb(std::uint32_t hex) {
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex),
            0xff};
}

constexpr gui_core::Color32 kTransparent{0, 0, 0, 0};

void no_outlines(gui_core::Widgets& w) {
    for (gui_core::WidgetVisuals* v : {&w.inactive, &w.hovered, &w.active, &w.open}) v->bg_stroke = {};
}

}  // namespace

ecomp::ThemeChoice theme_choice_from_stored(std::optional<std::string_view> appearance,
                                            std::optional<std::string_view> accent) {
    ecomp::ThemeChoice c{.comfortable = 1, .reduced_motion = 0, .appearance = 2, .accent = 1};
    // An empty optional compares unequal to every name, so a missing setting keeps the default set
    // above, just as an unknown name does.
    if (appearance == "system") c.appearance = 0;
    else if (appearance == "light") c.appearance = 1;
    if (accent == "blue") c.accent = 0;
    else if (accent == "teal") c.accent = 1;
    else if (accent == "amber") c.accent = 2;
    else if (accent == "graphite") c.accent = 3;
    return c;
}

ecomp::Theme with_product_palette(ecomp::Theme t, ecomp::ThemeChoice choice) {
    // Tests the theme's flag rather than the choice, because a "system" choice does not itself say
    // dark or light. The light branch leaves subtle as the kit set it.
    if (t.dark) {
        t.background = rgb(0x0B0D13);
        t.surface = rgb(0x12141C);
        t.raised = rgb(0x1A1D28);
        t.border = rgb(0x2A2F3E);
        t.subtle = rgb(0x232735);
    } else {
        t.background = rgb(0xF6F8FB);
        t.surface = rgb(0xEEF1F7);
        t.raised = rgb(0xFFFFFF);
        t.border = rgb(0xD8DDE8);
    }
    // Other accents keep the kit's accent colours, so only teal needs values for both dark and
    // light.
    if (choice.accent_value() == ecomp::Accent::Teal) {
        t.accent = t.dark ? rgb(0x0F865C) : rgb(0x0C764E);
        t.accent_strong = t.dark ? rgb(0x6AE698) : rgb(0x0A6644);
        t.on_accent = rgb(0xFFFFFF);
        t.accent_surface = t.dark ? rgb(0x162824) : rgb(0xE0F2EA);
    }
    return t;
}

void menu_overrides(const ecomp::Theme& theme, gui_core::Style& s) {
    gui_core::Widgets& w = s.visuals.widgets;
    no_outlines(w);
    // Entries at rest show no fill of their own, and the accent surface marks the hovered or open
    // one. The active state loses its outline but keeps the fills it already had.
    w.inactive.bg_fill = kTransparent;
    w.inactive.weak_bg_fill = kTransparent;
    w.hovered.bg_fill = theme.accent_surface;
    w.hovered.weak_bg_fill = theme.accent_surface;
    w.hovered.corner_radius = gui_core::CornerRadius::same(6);
    w.open.bg_fill = theme.accent_surface;
    w.open.weak_bg_fill = theme.accent_surface;
    s.spacing.item_spacing.y = 2.0f;
    s.spacing.button_padding = {8.0f, 4.0f};
    s.spacing.interact_size.y = 28.0f;
    s.spacing.menu_margin = gui_core::Margin::same(6);
    s.spacing.menu_width = 232.0f;
    s.visuals.menu_corner_radius = gui_core::CornerRadius::same(10);
    s.visuals.window_fill = theme.raised;
    s.visuals.window_stroke = {1.0f, theme.border};
    // The black shadow has alpha 145 on a dark theme and 38 on a light one.
    s.visuals.popup_shadow =
        theme.dark ? gui_core::Shadow{0, 14, 34, 0, {0, 0, 0, 145}} : gui_core::Shadow{0, 10, 28, 0, {0, 0, 0, 38}};
}

void MenuStyle::operator()(gui_core::Style& s) const {
    // Must run before the overrides: it writes the kit's whole style, which would replace them if
    // it came second.
    theme.build_style(s);
    menu_overrides(theme, s);
}

MenuStyle menu_style(const ecomp::Theme& theme) { return {theme}; }

void BarStyle::operator()(gui_core::Style& s) const {
    gui_core::Widgets& w = s.visuals.widgets;
    no_outlines(w);
    w.inactive.bg_fill = kTransparent;
    w.inactive.weak_bg_fill = kTransparent;
    w.hovered.bg_fill = theme.subtle;
    w.hovered.weak_bg_fill = theme.subtle;
    w.open.bg_fill = theme.accent_surface;
    w.open.weak_bg_fill = theme.accent_surface;
    // Gives all four states the same radius, so the shape stays put as an entry goes from rest to
    // hovered, pressed or open.
    for (gui_core::WidgetVisuals* v : {&w.inactive, &w.hovered, &w.active, &w.open})
        v->corner_radius = gui_core::CornerRadius::same(5);
    s.spacing.item_spacing.x = 1.0f;
    s.spacing.button_padding = {7.0f, 3.0f};
    s.spacing.interact_size.y = 26.0f;
}

BarStyle bar_style(const ecomp::Theme& theme) { return {theme}; }

void install_product_theme(gui_core::Context& ctx, ecomp::ThemeChoice choice) {
    // The choice is used twice: from_choice builds the kit's theme from it, then the palette reads
    // its accent. The colours must be laid over before install, which receives the finished theme.
    ecomp::theme::install(with_product_palette(ecomp::Theme::from_choice(choice, ctx), choice), ctx);
}

void install_product_theme(gui_core::Context& ctx, app::core::ThemeChoice choice) {
    install_product_theme(ctx, kit_choice(choice));
}

}  // namespace kestova::ui::theme::palette
