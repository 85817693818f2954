// Theme derivation from a choice, reading a foreign style back, and reconciliation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ecomp/theme.hpp"
#include "gui_core/headless.hpp"

using ecomp::Accent;
using ecomp::Appearance;
using ecomp::Theme;
using ecomp::ThemeChoice;
using gui_core::Color32;

namespace theme_test {

// Follows a theme through its whole life: unpacked from a four-byte choice, written into a GUI
// style, read back from a style, and reconciled with a style that was edited after installation.
// The expected colours are literal values, so a changed palette entry or blend shows up here.
// Reconciling needs three things together, the installed theme, the style built from it and the
// style as it is now, and takes over just the differences between the two styles. The small
// converter reads 0xRRGGBB, keeps the low eight bits of each shift and makes the colour opaque.
Color32 hex(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), 255};
}
// The arguments start with what the tests vary most, but the braces follow the order of the
// fields: comfortable, reduced motion, appearance, accent.
ThemeChoice choice(Appearance a, Accent c, std::uint8_t comfortable = 1, std::uint8_t reduced = 0) {
    return {comfortable, reduced, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(c)};
}

TEST(ThemeChoice, PacksFourBytesLowestFirst) {
    const ThemeChoice c{1, 0, 2, 3};
    // The first field is the lowest byte: 1 + (0 << 8) + (2 << 16) + (3 << 24) = 0x03020001.
    EXPECT_EQ(c.bits(), 0x03020001u);
    EXPECT_EQ(ThemeChoice::from_bits(0x03020001u), c);
    EXPECT_TRUE(c.is_comfortable());
    EXPECT_FALSE(c.reduces_motion());
}

TEST(ThemeDerivation, EveryPaletteAndAccent) {
    struct Case {
        Appearance appearance;
        Accent accent;
        std::uint32_t accent_c, strong, surface_tint;
    };
    // The tints match the accent laid over the surface at 8 % in light and 14 % in dark. Light
    // blue in red: 240 * 0.92 + 67 * 0.08 = 226.2, which is 0xE2. Dark blue in red: 21 * 0.86 + 79
    // * 0.14 = 29.1, which is 0x1D. A change to a surface or an accent therefore changes this
    // column too.
    const Case cases[] = {
        {Appearance::Light, Accent::Blue, 0x4353FF, 0x3442D4, 0xE2E5F8},
        {Appearance::Light, Accent::Teal, 0x0B7872, 0x085C58, 0xDEE8EC},
        {Appearance::Light, Accent::Amber, 0xC6480E, 0x9C3608, 0xEDE4E4},
        {Appearance::Light, Accent::Graphite, 0x2C2F38, 0x282B34, 0xE0E2E8},
        {Appearance::Dark, Accent::Blue, 0x4F5DF0, 0x94A3FF, 0x1D213B},
        {Appearance::Dark, Accent::Teal, 0x0F847C, 0x5EEAD4, 0x14262B},
        {Appearance::Dark, Accent::Amber, 0xCC4E12, 0xFDBA74, 0x2F1F1C},
        {Appearance::Dark, Accent::Graphite, 0x4C505E, 0xD6DAE4, 0x1D1F27},
    };
    gui_core::Context ctx;
    for (const Case& c : cases) {
        const Theme t = Theme::from_choice(choice(c.appearance, c.accent), ctx);
        // Apart from the three accent columns, the colours below depend on the appearance alone
        // and are the same for all four accents.
        const bool dark = c.appearance == Appearance::Dark;
        // Failures inside the loop are labelled with the palette and the accent's number.
        SCOPED_TRACE(std::string(dark ? "dark " : "light ") + std::to_string(static_cast<int>(c.accent)));
        EXPECT_EQ(t.accent, hex(c.accent_c));
        EXPECT_EQ(t.accent_strong, hex(c.strong));
        EXPECT_EQ(t.accent_surface, hex(c.surface_tint));
        EXPECT_EQ(t.on_accent, hex(0xFFFFFF));
        EXPECT_EQ(t.dark, dark);
        EXPECT_EQ(t.background, hex(dark ? 0x0E0F14 : 0xF8F9FC));
        EXPECT_EQ(t.surface, hex(dark ? 0x15171E : 0xF0F2F7));
        EXPECT_EQ(t.raised, hex(dark ? 0x1D202A : 0xFFFFFF));
        EXPECT_EQ(t.text, hex(dark ? 0xF4F5FA : 0x17191F));
        EXPECT_EQ(t.muted, hex(dark ? 0x9CA2B2 : 0x5C616E));
        EXPECT_EQ(t.border, hex(dark ? 0x2D313F : 0xDFE3EC));
        EXPECT_EQ(t.subtle, hex(dark ? 0x262A36 : 0xE8EBF3));
        EXPECT_EQ(t.danger, hex(dark ? 0xFB7185 : 0xC41A38));
        EXPECT_EQ(t.success, hex(dark ? 0x34D399 : 0x0A7248));
        EXPECT_EQ(t.warning, hex(dark ? 0xFBBF24 : 0xA44800));
    }
}

TEST(ThemeDerivation, FlagsAndDensityComeFromTheChoice) {
    gui_core::Context ctx;
    // The same appearance and accent as in the table above but with both flags off: the colours
    // must not move with the flags.
    const Theme t = Theme::from_choice(choice(Appearance::Light, Accent::Teal, 0, 0), ctx);
    EXPECT_EQ(t.accent, hex(0x0B7872));
    EXPECT_EQ(t.accent_strong, hex(0x085C58));
    EXPECT_EQ(t.accent_surface, hex(0xDEE8EC));
    EXPECT_FALSE(t.comfortable);
    EXPECT_FALSE(t.reduced_motion);
    EXPECT_TRUE(Theme::from_choice(choice(Appearance::Light, Accent::Teal, 1, 1), ctx).reduced_motion);
    // Only bit 0 of the first two bytes counts.
    EXPECT_EQ(Theme::from_choice(choice(Appearance::Light, Accent::Teal, 0xFE, 0x02), ctx), t);
    // 0xFF and 0x03 have bit 0 set and read the same as a plain 1.
    EXPECT_EQ(Theme::from_choice(choice(Appearance::Light, Accent::Teal, 0xFF, 0x03), ctx),
              Theme::from_choice(choice(Appearance::Light, Accent::Teal, 1, 1), ctx));
}

TEST(ThemeDerivation, DefaultIsDarkBlueComfortable) {
    gui_core::Context ctx;
    const Theme d = Theme::default_theme();
    // The default takes no context, so it has to be held equal to the dark blue choice that is
    // built the usual way.
    EXPECT_EQ(d, Theme::from_choice(choice(Appearance::Dark, Accent::Blue, 1, 0), ctx));
    EXPECT_EQ(d.background, hex(0x0E0F14));
    EXPECT_EQ(d.accent, hex(0x4F5DF0));
    EXPECT_EQ(d.accent_surface, hex(0x1D213B));
    EXPECT_TRUE(d.comfortable);
    EXPECT_FALSE(d.reduced_motion);
}

TEST(ThemeDerivation, SystemFollowsTheShellsReportAndIsLightWithoutOne) {
    gui_core::HeadlessContext h;
    const ThemeChoice sys = choice(Appearance::System, Accent::Blue);
    // An empty frame before anything was reported: the system choice must settle on light.
    h.run_ctx([](gui_core::Context&) {});
    EXPECT_FALSE(Theme::from_choice(sys, h.ctx()).dark);
    h.system_theme() = gui_core::Theme::Dark;
    // The report is set on the headless shell, so a frame is run to carry it into the context
    // before the theme is derived.
    h.run_ctx([](gui_core::Context&) {});
    EXPECT_TRUE(Theme::from_choice(sys, h.ctx()).dark);
    // Going back to light shows that the report is read afresh and a dark answer is not kept.
    h.system_theme() = gui_core::Theme::Light;
    h.run_ctx([](gui_core::Context&) {});
    EXPECT_FALSE(Theme::from_choice(sys, h.ctx()).dark);
}

// The choice arrives as a raw 32-bit word: bytes past the tables fall back instead of indexing
// past them, an appearance to Dark and an accent to Blue.
TEST(ThemeDerivation, BytesPastTheTablesReadAsDarkAndBlue) {
    gui_core::Context ctx;
    const Theme dark_teal = Theme::from_choice(choice(Appearance::Dark, Accent::Teal), ctx);
    const Theme light_blue = Theme::from_choice(choice(Appearance::Light, Accent::Blue), ctx);
    // The first value past the last appearance, and the largest a byte can hold.
    for (std::uint8_t appearance : {3, 255}) {
        // The raw bytes are in field order, so the trailing 1 is the teal accent. It must be kept
        // even though the appearance beside it fell back.
        EXPECT_EQ(Theme::from_choice({1, 0, appearance, 1}, ctx), dark_teal) << int(appearance);
    }
    for (std::uint8_t accent : {4, 255}) {
        // The other way round: the valid light appearance is kept and only the accent falls back
        // to blue.
        EXPECT_EQ(Theme::from_choice({1, 0, 1, accent}, ctx), light_blue) << int(accent);
    }
    // With both bytes out of range the two fallbacks meet in dark blue, which is the default
    // theme.
    EXPECT_EQ(Theme::from_choice({1, 0, 255, 255}, ctx), Theme::default_theme());
}

TEST(ThemeFromStyle, ReadsTheStylesRoles) {
    gui_core::Style s;
    s.visuals = gui_core::Visuals::light();
    s.visuals.panel_fill = hex(0x102030);
    s.visuals.faint_bg_color = {10, 10, 10, 20};  // premultiplied overlay
    // With both optional text colours cleared, the theme has to derive its text from the widget
    // stroke and its muted colour by fading that text.
    s.visuals.weak_text_color.reset();
    s.visuals.override_text_color.reset();
    s.visuals.weak_text_alpha = 0.5f;
    // Just below the 28 from which a style counts as comfortable; the second half of the test sets
    // exactly 28.
    s.spacing.interact_size.y = 27.5f;
    s.animation_time = 0.0f;
    const Theme t = Theme::from_style(s);
    EXPECT_EQ(t.background, hex(0x102030));
    // Each channel: round(c * 235 / 255) + 10, e.g. 0x20 -> 29 + 10.
    EXPECT_EQ(t.surface, (Color32{25, 39, 54, 255}));
    EXPECT_EQ(t.text, s.visuals.widgets.noninteractive.fg_stroke.color);
    EXPECT_EQ(t.muted, (Color32{40, 40, 40, 128}));  // 80 * 0.5, alpha 255 * 0.5 -> 128
    EXPECT_EQ(t.accent, s.visuals.selection.bg_fill);
    EXPECT_EQ(t.accent_strong, s.visuals.hyperlink_color);
    EXPECT_EQ(t.on_accent, s.visuals.selection.stroke.color);
    // The style has no role for success, so the colour follows from its darkness: this is the
    // light palette's green, and the dark one appears once the flag is flipped below.
    EXPECT_EQ(t.success, hex(0x0A7248));
    EXPECT_FALSE(t.dark);
    EXPECT_FALSE(t.comfortable);
    // An animation time of 0 is read as reduced motion.
    EXPECT_TRUE(t.reduced_motion);
    s.visuals.override_text_color = hex(0x333333);
    s.visuals.weak_text_color = hex(0x777777);
    s.visuals.dark_mode = true;
    s.spacing.interact_size.y = 28.0f;
    const Theme t2 = Theme::from_style(s);
    EXPECT_EQ(t2.text, hex(0x333333));
    // An explicit weak colour is taken as it is; the alpha of 0.5 that is still set does not fade
    // it.
    EXPECT_EQ(t2.muted, hex(0x777777));
    EXPECT_EQ(t2.success, hex(0x34D399));
    EXPECT_TRUE(t2.comfortable);
}

TEST(ThemeReconcile, TakesOverOnlyWhatChanged) {
    gui_core::Context ctx;
    const Theme installed = Theme::from_choice(choice(Appearance::Dark, Accent::Amber), ctx);
    gui_core::Style s0;
    installed.build_style(s0);
    // A theme whose colours differ from what the style says: unchanged style, unchanged theme.
    Theme odd = installed;
    // These two edits make the theme disagree with its own style, so a result that was read from
    // the style can be told from one that was kept.
    odd.text = hex(0x123456);
    odd.success = hex(0x654321);
    gui_core::Style same = s0;
    // Two equal styles mean no edit took place, so even the fields that contradict the style
    // survive.
    EXPECT_EQ(Theme::reconcile(odd, s0, same), odd);
    // Shows that the check above means something: reading the style from scratch would lose both
    // odd colours.
    EXPECT_NE(Theme::reconcile(odd, s0, same), Theme::from_style(same));

    // Each row pairs one edit of the style with the single theme field it may change. The lambdas
    // capture nothing, so they convert to plain function pointers.
    struct Case {
        const char* what;
        void (*edit)(gui_core::Style&);
        Color32 Theme::*field;
        Color32 expected;
    };
    const Case cases[] = {
        {"panel fill", [](gui_core::Style& s) { s.visuals.panel_fill = hex(0x010203); }, &Theme::background,
         hex(0x010203)},
        {"window fill", [](gui_core::Style& s) { s.visuals.window_fill = hex(0x020304); }, &Theme::raised,
         hex(0x020304)},
        {"text", [](gui_core::Style& s) { s.visuals.override_text_color = hex(0x030405); }, &Theme::text,
         hex(0x030405)},
        {"weak text", [](gui_core::Style& s) { s.visuals.weak_text_color = hex(0x040506); }, &Theme::muted,
         hex(0x040506)},
        {"border", [](gui_core::Style& s) { s.visuals.widgets.noninteractive.bg_stroke.color = hex(0x050607); },
         &Theme::border, hex(0x050607)},
        {"hyperlink", [](gui_core::Style& s) { s.visuals.hyperlink_color = hex(0x060708); }, &Theme::accent_strong,
         hex(0x060708)},
        {"selection stroke", [](gui_core::Style& s) { s.visuals.selection.stroke.color = hex(0x070809); },
         &Theme::on_accent, hex(0x070809)},
        {"hover weak fill", [](gui_core::Style& s) { s.visuals.widgets.hovered.weak_bg_fill = hex(0x08090A); },
         &Theme::subtle, hex(0x08090A)},
        {"error", [](gui_core::Style& s) { s.visuals.error_fg_color = hex(0x090A0B); }, &Theme::danger, hex(0x090A0B)},
        {"warning", [](gui_core::Style& s) { s.visuals.warn_fg_color = hex(0x0A0B0C); }, &Theme::warning,
         hex(0x0A0B0C)},
    };
    for (const Case& c : cases) {
        gui_core::Style s1 = s0;
        c.edit(s1);
        // Starting from the odd theme also proves that every field other than the edited one is
        // kept and not read again.
        Theme expected = odd;
        expected.*c.field = c.expected;
        EXPECT_EQ(Theme::reconcile(odd, s0, s1), expected) << c.what;
    }
}

TEST(ThemeReconcile, SurfaceAccentAndMotionRules) {
    gui_core::Context ctx;
    const Theme t = Theme::from_choice(choice(Appearance::Light, Accent::Blue), ctx);
    gui_core::Style s0;
    t.build_style(s0);
    // The faint background is opaque: a new panel fill leaves surface and accent surface alone.
    gui_core::Style s1 = s0;
    // With a see-through faint background the panel would show through and alter the surface, but
    // the built style's one hides it completely.
    s1.visuals.panel_fill = hex(0x000000);
    Theme r = Theme::reconcile(t, s0, s1);
    EXPECT_EQ(r.surface, t.surface);
    // The accent surface is blended over the surface, so it stays put as long as the surface and
    // the accent do.
    EXPECT_EQ(r.accent_surface, t.accent_surface);
    // A new faint background recomputes the surface and with it the accent surface.
    s1 = s0;
    s1.visuals.faint_bg_color = hex(0xFAFAFA);
    r = Theme::reconcile(t, s0, s1);
    EXPECT_EQ(r.surface, hex(0xFAFAFA));
    EXPECT_EQ(r.accent_surface, (Color32{235, 237, 250, 255}));  // 0x4353FF at 8 % over FAFAFA
    // A new selection fill is the accent.
    s1 = s0;
    s1.visuals.selection.bg_fill = hex(0xFF0000);
    r = Theme::reconcile(t, s0, s1);
    EXPECT_EQ(r.accent, hex(0xFF0000));
    // The new accent at 8 % over the unchanged surface F0F2F7: red is 240 * 0.92 + 255 * 0.08 =
    // 241.2, green 242 * 0.92 = 222.6, blue 247 * 0.92 = 227.2.
    EXPECT_EQ(r.accent_surface, (Color32{241, 223, 227, 255}));
    // Animation time: re-read only when changed; NaN always counts as changed.
    s1 = s0;
    s1.animation_time = 0.0f;
    // The time went from above 0 to 0, so it is read again and the theme turns to reduced motion.
    EXPECT_TRUE(Theme::reconcile(t, s0, s1).reduced_motion);
    gui_core::Style nan0 = s0, nan1 = s0;
    // NaN is unequal even to itself, so these two styles differ in this field although both were
    // given the same value.
    nan0.animation_time = nan1.animation_time = std::numeric_limits<float>::quiet_NaN();
    Theme reduced = t;
    // Starting from true makes the re-read visible: had the field been taken as unchanged, the
    // result would still be true.
    reduced.reduced_motion = true;
    EXPECT_FALSE(Theme::reconcile(reduced, nan0, nan1).reduced_motion);  // NaN is not <= 0
    // Success, dark and comfortable stay as installed.
    s1 = s0;
    // A height of 10 would read as not comfortable from scratch, but reconciling keeps the
    // installed density.
    s1.spacing.interact_size.y = 10;
    EXPECT_EQ(Theme::reconcile(t, s0, s1), t);
}

TEST(ThemeReconcile, ADarknessChangeIgnoresTheInstalledTheme) {
    gui_core::Context ctx;
    const Theme t = Theme::from_choice(choice(Appearance::Light, Accent::Teal), ctx);
    gui_core::Style s0, s1;
    t.build_style(s0);
    // The second style comes from a theme of the other darkness, as if someone had swapped the
    // whole style.
    Theme::from_choice(choice(Appearance::Dark, Accent::Amber), ctx).build_style(s1);
    // Merging single fields would mix a light theme with a dark style, so the style alone decides
    // and the result equals a fresh read.
    EXPECT_EQ(Theme::reconcile(t, s0, s1), Theme::from_style(s1));
}

TEST(ThemeBuildStyle, WritesTheThemeIntoTheStyle) {
    gui_core::Context ctx;
    struct Case {
        Appearance a;
        std::uint8_t comfortable;
        std::uint8_t reduced;
    };
    // The two cases differ in all three settings, so each conditional expectation below is tried
    // both ways.
    for (const Case c : {Case{Appearance::Dark, 1, 0}, Case{Appearance::Light, 0, 1}}) {
        const Theme t = Theme::from_choice(choice(c.a, Accent::Blue, c.comfortable, c.reduced), ctx);
        gui_core::Style s;
        // Set before building, because the builder must take this block over from the style it is
        // given while it replaces the other visuals.
        s.visuals.text_rendering.alpha_from_coverage = gui_core::AlphaFromCoverage::Gamma;
        t.build_style(s);
        const auto& v = s.visuals;
        EXPECT_EQ(v.dark_mode, t.dark);
        EXPECT_EQ(v.text_rendering.alpha_from_coverage, gui_core::AlphaFromCoverage::Gamma);  // carried over
        EXPECT_EQ(v.override_text_color, t.text);
        EXPECT_EQ(v.weak_text_color, t.muted);
        EXPECT_EQ(v.panel_fill, t.background);
        EXPECT_EQ(v.window_fill, t.raised);
        // The raised colour goes into two roles, but reading back relies on the window fill:
        // editing that alone changes the theme's raised colour.
        EXPECT_EQ(v.extreme_bg_color, t.raised);
        EXPECT_EQ(v.faint_bg_color, t.surface);
        EXPECT_EQ(v.selection.bg_fill, t.accent);
        EXPECT_EQ(v.selection.stroke, (gui_core::Stroke{1.0f, t.on_accent}));
        EXPECT_EQ(v.window_shadow, (gui_core::Shadow{0, 10, static_cast<std::uint8_t>(t.dark ? 36 : 30), 0,
                                                     gui_core::from_black_alpha(t.dark ? 150 : 38)}));
        EXPECT_EQ(v.popup_shadow.offset_y, t.dark ? 14 : 10);
        EXPECT_EQ(v.widgets.inactive.bg_fill, t.surface);
        EXPECT_EQ(v.widgets.active.bg_fill, t.accent_surface);
        EXPECT_EQ(v.widgets.open.bg_stroke, (gui_core::Stroke{1.0f, t.accent}));
        EXPECT_EQ(v.widgets.hovered.corner_radius, gui_core::CornerRadius::same(6));
        // The comfortable height is exactly the 28 at which a style reads as comfortable, and 24
        // falls below it. Lowering the larger value would break the round trip checked at the end.
        EXPECT_EQ(s.spacing.interact_size.y, c.comfortable ? 28.0f : 24.0f);
        EXPECT_EQ(s.spacing.item_spacing, c.comfortable ? (gui_core::Vec2{8, 8}) : (gui_core::Vec2{6, 4}));
        // Exactly 0 matters here, because reading the style back recognises reduced motion by a
        // time that is not above zero.
        EXPECT_EQ(s.animation_time, c.reduced ? 0.0f : 0.14f);
        // Scrolling has its own duration and has to be cut to 0 as well, or a scroll request would
        // still glide under reduced motion.
        EXPECT_EQ(s.scroll_animation.duration_max, c.reduced ? 0.0f : 0.3f);
        EXPECT_FLOAT_EQ(s.interaction.tooltip_delay, 0.45f);
        EXPECT_EQ(s.spacing.scroll.floating_allocated_width, 6.0f);
        // The kit reads its own style back as the same darkness, density and motion.
        const Theme back = Theme::from_style(s);
        EXPECT_EQ(back.dark, t.dark);
        EXPECT_EQ(back.comfortable, t.comfortable);
        EXPECT_EQ(back.reduced_motion, t.reduced_motion);
        // This comes back exactly because the surface was written as an opaque faint background,
        // so none of the panel fill is mixed in.
        EXPECT_EQ(back.surface, t.surface);
        EXPECT_EQ(back.text, t.text);
    }
}

}  // namespace theme_test
