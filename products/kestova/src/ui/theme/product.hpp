// The product's look over the kit's theme: the stored appearance and accent names as a theme
// choice, the product palette laid over the kit's colours, and the two style overrides of the
// menu bar (its own strip, and the popups it opens). Pure functions.
#pragma once

#include <optional>
#include <string_view>

#include "app/core/theme_choice.hpp"
#include "ecomp/theme.hpp"
#include "gui_core/context.hpp"
#include "gui_core/style.hpp"

namespace kestova::ui::theme::palette {

// "system" 0, "light" 1, anything else or none dark; "blue" 0, "teal" 1, "amber" 2, "graphite" 3,
// anything else or none teal. Names compare byte for byte. Comfortable, motion on.
ecomp::ThemeChoice theme_choice_from_stored(std::optional<std::string_view> appearance,
                                            std::optional<std::string_view> accent);

// The kit's theme with the product's background, surface, raised, border (and, dark, subtle)
// colours; with the teal accent its accent colours too. The theme's dark flag picks the column.
ecomp::Theme with_product_palette(ecomp::Theme theme, ecomp::ThemeChoice choice);

// The kit's theme for the choice with the product's palette over it, installed in the context:
// what both hosts draw with.
void install_product_theme(gui_core::Context& ctx, ecomp::ThemeChoice choice);
void install_product_theme(gui_core::Context& ctx, app::core::ThemeChoice choice);

// The application's theme choice as the kit's, and back: the same four bytes.
constexpr ecomp::ThemeChoice kit_choice(app::core::ThemeChoice choice) {
    return ecomp::ThemeChoice::from_bits(choice.bits());
}
constexpr app::core::ThemeChoice app_choice(ecomp::ThemeChoice choice) {
    return app::core::ThemeChoice::from_bits(choice.bits());
}

// For every popup the menu bar opens: the kit's whole style for the theme, then the menu's
// overrides (menu_overrides). A plain value, so a bar drawn every frame makes no callable on the heap.
struct MenuStyle {
    ecomp::Theme theme;
    void operator()(gui_core::Style& style) const;
};
MenuStyle menu_style(const ecomp::Theme& theme);
// The menu's overrides alone, which the menu contents apply again to their own area.
void menu_overrides(const ecomp::Theme& theme, gui_core::Style& style);
// For the bar's own strip: changes the current style only.
struct BarStyle {
    ecomp::Theme theme;
    void operator()(gui_core::Style& style) const;
};
BarStyle bar_style(const ecomp::Theme& theme);

}  // namespace kestova::ui::theme::palette
