// The stored names as a theme choice, the product palette over the kit's theme and the menu
// bar's two style overrides.
#include "ui/theme/product.hpp"

#include <gtest/gtest.h>

#include "gui_core/context.hpp"

namespace kestova::ui::theme::palette {
namespace {

// The casts keep the low byte of each shift, so 0x0B0D13 splits into 0x0B, 0x0D and 0x13. Alpha is
// fixed at 0xff, so a comparison with this result also fails when a palette colour is not fully
// opaque.
constexpr gui_core::Color32 rgb(std::uint32_t hex) {
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex),
            0xff};
}

TEST(ProductPalette, StoredNamesTable) {
    struct Case {
        std::optional<std::string_view> appearance, accent;
        std::uint8_t want_appearance, want_accent;
    };
    // The first three rows pin the numbers for system, light and dark (0, 1, 2) and blue, teal and
    // amber (0, 1, 2); graphite is 3. The rest show the fallback to dark and teal, taken for each
    // field by itself: a missing appearance with "graphite" gives 2 and 3. Matching is case
    // sensitive, since "LIGHT" yields 2 and not 1, and an empty name counts as unknown.
    const Case cases[] = {
        {"system", "blue", 0, 0},
        {"light", "teal", 1, 1},
        {"dark", "amber", 2, 2},
        {std::nullopt, "graphite", 2, 3},
        {"Dark", std::nullopt, 2, 1},
        {"LIGHT", "Blue", 2, 1},
        {"", "", 2, 1},
    };
    for (const Case& c : cases) {
        const ecomp::ThemeChoice choice = theme_choice_from_stored(c.appearance, c.accent);
        EXPECT_EQ(choice.appearance, c.want_appearance) << c.appearance.value_or("(none)");
        EXPECT_EQ(choice.accent, c.want_accent) << c.accent.value_or("(none)");
        // These two fields have no stored name here, so they must come out the same for every row,
        // known names or not.
        EXPECT_EQ(choice.comfortable, 1);
        EXPECT_EQ(choice.reduced_motion, 0);
    }
}

TEST(ProductPalette, DarkAndLightColumnsWithTealAccent) {
    gui_core::Context ctx;
    const auto teal_dark = theme_choice_from_stored("dark", "teal");
    // The kit's own theme is kept beside the product's so that fields the palette leaves alone can
    // be compared with it and not with copied numbers. Both calls take the same choice; with
    // different ones the base and the overrides would belong to different columns.
    const ecomp::Theme kit_dark = ecomp::Theme::from_choice(teal_dark, ctx);
    const ecomp::Theme dark = with_product_palette(kit_dark, teal_dark);
    EXPECT_EQ(dark.background, rgb(0x0B0D13));
    EXPECT_EQ(dark.surface, rgb(0x12141C));
    EXPECT_EQ(dark.raised, rgb(0x1A1D28));
    EXPECT_EQ(dark.border, rgb(0x2A2F3E));
    EXPECT_EQ(dark.subtle, rgb(0x232735));
    EXPECT_EQ(dark.accent, rgb(0x0F865C));
    EXPECT_EQ(dark.accent_strong, rgb(0x6AE698));
    EXPECT_EQ(dark.on_accent, rgb(0xFFFFFF));
    EXPECT_EQ(dark.accent_surface, rgb(0x162824));
    // Text and danger colours pass through from the kit, so a change there shows up in the product
    // without touching this test.
    EXPECT_EQ(dark.text, kit_dark.text);
    EXPECT_EQ(dark.danger, kit_dark.danger);

    const auto teal_light = theme_choice_from_stored("light", "teal");
    const ecomp::Theme kit_light = ecomp::Theme::from_choice(teal_light, ctx);
    const ecomp::Theme light = with_product_palette(kit_light, teal_light);
    EXPECT_EQ(light.background, rgb(0xF6F8FB));
    EXPECT_EQ(light.surface, rgb(0xEEF1F7));
    EXPECT_EQ(light.raised, rgb(0xFFFFFF));
    EXPECT_EQ(light.border, rgb(0xD8DDE8));
    EXPECT_EQ(light.subtle, kit_light.subtle);  // the light column keeps the kit's
    // The light column has its own teal, darker than the dark column's 0x0F865C, so the accent
    // depends on appearance as well as on the accent name.
    EXPECT_EQ(light.accent, rgb(0x0C764E));
    EXPECT_EQ(light.accent_strong, rgb(0x0A6644));
    EXPECT_EQ(light.accent_surface, rgb(0xE0F2EA));
    EXPECT_EQ(light.muted, kit_light.muted);
}

// Of the product's accent colours this covers the amber case: the kit's three accent fields
// survive, while the dark backdrop is still replaced.
TEST(ProductPalette, OtherAccentsKeepTheKitsAccentColours) {
    gui_core::Context ctx;
    const auto amber = theme_choice_from_stored("dark", "amber");
    const ecomp::Theme kit = ecomp::Theme::from_choice(amber, ctx);
    const ecomp::Theme t = with_product_palette(kit, amber);
    EXPECT_EQ(t.accent, kit.accent);
    EXPECT_EQ(t.accent_strong, kit.accent_strong);
    EXPECT_EQ(t.accent_surface, kit.accent_surface);
    // Without this check the three above would also pass if the palette step returned the kit's
    // theme untouched.
    EXPECT_EQ(t.background, rgb(0x0B0D13));
}

TEST(ProductPalette, MenuAndBarStyles) {
    gui_core::Context ctx;
    const auto choice = theme_choice_from_stored("dark", "teal");
    const ecomp::Theme theme = with_product_palette(ecomp::Theme::from_choice(choice, ctx), choice);

    gui_core::Style menu;
    // The style function returns a callable that edits a Style in place, so the theme is bound
    // first and the style is handed over second.
    menu_style(theme)(menu);
    EXPECT_TRUE(menu.visuals.widgets.hovered.bg_stroke.is_empty());
    // Just the alpha is compared: an idle item must paint no fill, and its other channels are left
    // open.
    EXPECT_EQ(menu.visuals.widgets.inactive.bg_fill.a, 0);
    EXPECT_EQ(menu.visuals.widgets.hovered.bg_fill, theme.accent_surface);
    EXPECT_EQ(menu.visuals.widgets.hovered.corner_radius, gui_core::CornerRadius::same(6));
    EXPECT_EQ(menu.visuals.widgets.open.bg_fill, theme.accent_surface);
    EXPECT_EQ(menu.spacing.item_spacing.y, 2.0f);
    EXPECT_EQ(menu.spacing.interact_size.y, 28.0f);
    EXPECT_EQ(menu.spacing.menu_width, 232.0f);
    EXPECT_EQ(menu.visuals.menu_corner_radius, gui_core::CornerRadius::same(10));
    EXPECT_EQ(menu.visuals.window_fill, theme.raised);
    EXPECT_EQ(menu.visuals.window_stroke, (gui_core::Stroke{1.0f, theme.border}));
    EXPECT_EQ(menu.visuals.popup_shadow, (gui_core::Shadow{0, 14, 34, 0, {0, 0, 0, 145}}));

    gui_core::Style bar;
    // The copy has to be taken before the override runs, because the last two checks compare
    // against it.
    const gui_core::Style before = bar;
    bar_style(theme)(bar);
    // The bar marks hover with the subtle colour where the menu uses the accent surface, but both
    // use the accent surface for an open item.
    EXPECT_EQ(bar.visuals.widgets.hovered.bg_fill, theme.subtle);
    EXPECT_EQ(bar.visuals.widgets.open.bg_fill, theme.accent_surface);
    EXPECT_EQ(bar.visuals.widgets.active.corner_radius, gui_core::CornerRadius::same(5));
    EXPECT_EQ(bar.spacing.item_spacing.x, 1.0f);
    EXPECT_EQ(bar.spacing.button_padding, (gui_core::Vec2{7.0f, 3.0f}));
    EXPECT_EQ(bar.spacing.interact_size.y, 26.0f);
    // The bar changes the current style only: the rest of it is left as it was.
    EXPECT_EQ(bar.visuals.window_fill, before.visuals.window_fill);
    // The override sets the horizontal item spacing to 1, so this guards against replacing the
    // whole vector and losing the vertical part.
    EXPECT_EQ(bar.spacing.item_spacing.y, before.spacing.item_spacing.y);
}

}  // namespace
}  // namespace kestova::ui::theme::palette
