// Theme installation in headless frames with a fixed clock: when the style is rebuilt, what the
// context follows, and the theme in effect inside scoped areas.
#include <gtest/gtest.h>

#include "ecomp/style.hpp"
#include "gui_core/containers.hpp"
#include "gui_core/headless.hpp"

using ecomp::Accent;
using ecomp::Appearance;
using ecomp::Theme;
using ecomp::ThemeChoice;
namespace theme = ecomp::theme;

namespace style_test {

// Installs themes into headless contexts and checks which style object and which theme result.
// Styles are shared pointers, so comparing two of them tells a reused style from a rebuilt one
// even when their contents are equal. The tests go from installing on the context, through
// applying a choice inside a running area, to scopes and tags that change the answer only within
// their callback. The helper packs a choice in field order with the first byte fixed at 1. The
// last test steps the clock by hand to compare animated scrolling with reduced motion.
ThemeChoice choice(Appearance a, Accent c, std::uint8_t reduced = 0) {
    return {1, reduced, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(c)};
}

TEST(ThemeInstall, ASecondInstallOfTheSameThemeDoesNotRebuild) {
    gui_core::HeadlessContext h;
    const Theme t = Theme::from_choice(choice(Appearance::Light, Accent::Teal), h.ctx());
    std::shared_ptr<const gui_core::Style> first, second;
    h.run_ctx([&](gui_core::Context& ctx) {
        theme::install(t, ctx);
        first = ctx.style();
        theme::install(t, ctx);
        second = ctx.style();
    });
    // This compares pointers, so an equal style built a second time would fail.
    EXPECT_EQ(first, second);
    // The record is dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(theme::load_installed(h.ctx()));
    EXPECT_EQ(theme::load_installed(h.ctx())->style, first);
    EXPECT_EQ(theme::load_installed(h.ctx())->theme, t);
    EXPECT_EQ(first->visuals.panel_fill, t.background);
    // Next frame, same theme: still the same object.
    h.run_ctx([&](gui_core::Context& ctx) { theme::install(t, ctx); });
    EXPECT_EQ(h.ctx().style(), first);
    // Another theme rebuilds.
    const Theme amber = Theme::from_choice(choice(Appearance::Light, Accent::Amber), h.ctx());
    h.run_ctx([&](gui_core::Context& ctx) { theme::install(amber, ctx); });
    // Only the accent differs between the two themes, and that alone must be enough for a new
    // style.
    EXPECT_NE(h.ctx().style(), first);
    EXPECT_EQ(h.ctx().style()->visuals.selection.bg_fill, amber.accent);
}

TEST(ThemeInstall, AForeignEqualCopyOfTheStyleMakesTheNextInstallRebuild) {
    gui_core::HeadlessContext h;
    const Theme t = Theme::from_choice(choice(Appearance::Dark, Accent::Blue), h.ctx());
    h.run_ctx([&](gui_core::Context& ctx) { theme::install(t, ctx); });
    const auto installed = h.ctx().style();
    // Equal in content but a different object: the installer has to notice by identity that the
    // context no longer holds its own style.
    auto copy = std::make_shared<const gui_core::Style>(*installed);
    h.ctx().set_style(copy);
    h.run_ctx([&](gui_core::Context& ctx) { theme::install(t, ctx); });
    EXPECT_NE(h.ctx().style(), copy);
    // Neither earlier object is put back. A third one is built, equal in content to the first, and
    // the installed record has to point at it, or the next install would see a mismatch again.
    EXPECT_NE(h.ctx().style(), installed);
    EXPECT_EQ(*h.ctx().style(), *installed);
    EXPECT_EQ(theme::load_installed(h.ctx())->style, h.ctx().style());
}

TEST(ThemeInstall, TheContextFollowsTheThemesDarknessNotTheSystem) {
    gui_core::HeadlessContext h;
    h.system_theme() = gui_core::Theme::Dark;
    // The setup pulls the other way: the system reports dark and the preference follows the
    // system, while the theme to install is light.
    h.ctx().set_theme_preference(gui_core::ThemePreference::System);
    h.ctx().style_of(gui_core::Theme::Dark);
    const Theme light = Theme::from_choice(choice(Appearance::Light, Accent::Blue), h.ctx());
    h.run_ctx([&](gui_core::Context& ctx) { theme::install(light, ctx); });
    // Installing replaces the System preference with a fixed one, so a later change of the system
    // theme cannot switch the style away.
    EXPECT_EQ(h.ctx().theme_preference(), gui_core::ThemePreference::Light);
    // The active style must be the very object stored in the light slot.
    EXPECT_EQ(h.ctx().style(), h.ctx().style_of(gui_core::Theme::Light));
    EXPECT_FALSE(h.ctx().style()->visuals.dark_mode);
    // The text-rendering block of the style it was built from reaches both stored styles.
    const auto block = h.ctx().style()->visuals.text_rendering;
    EXPECT_EQ(h.ctx().style_of(gui_core::Theme::Dark)->visuals.text_rendering, block);
    // The preference changed behind the kit's back: same theme, but the darkness no longer
    // matches, so it is installed again.
    h.ctx().set_theme_preference(gui_core::ThemePreference::Dark);
    h.run_ctx([&](gui_core::Context& ctx) { theme::install(light, ctx); });
    EXPECT_EQ(h.ctx().theme_preference(), gui_core::ThemePreference::Light);
}

TEST(ThemeApplyChoice, InstallsAndRepaintsTheRootArea) {
    gui_core::HeadlessContext h;
    Theme applied, seen;
    std::shared_ptr<const gui_core::Style> area_style;
    h.run([&](gui_core::Ui& ui) {
        applied = theme::apply_choice(choice(Appearance::Light, Accent::Graphite), ui);
        // Read inside the same callback, after the call: the area was already running when the
        // context's style changed, so it must be handed the new style as well.
        area_style = ui.style();
        seen = theme::current(ui);
    });
    // Pointer equality again: the area shares the context's style and holds no copy.
    EXPECT_EQ(area_style, h.ctx().style());
    EXPECT_EQ(applied, Theme::from_choice(choice(Appearance::Light, Accent::Graphite), h.ctx()));
    EXPECT_EQ(seen, applied);
    EXPECT_EQ(theme::context_theme(h.ctx()), applied);
}

TEST(ThemeCurrent, NothingInstalledReadsTheAreasStyle) {
    gui_core::HeadlessContext h;
    Theme seen;
    h.run([&](gui_core::Ui& ui) { seen = theme::current(ui); });
    // With no installed record, both lookups derive the theme from the plain style.
    EXPECT_EQ(seen, Theme::from_style(*h.ctx().style()));
    EXPECT_EQ(theme::context_theme(h.ctx()), Theme::from_style(*h.ctx().style()));
}

TEST(ThemeCurrent, AnEditOfTheAreasStyleShowsThrough) {
    gui_core::HeadlessContext h;
    Theme seen;
    h.run([&](gui_core::Ui& ui) {
        const Theme t = theme::apply_choice(choice(Appearance::Dark, Accent::Teal), ui);
        // The edit is made in a child scope so that the parent can be checked for leaks
        // afterwards.
        ui.scope([&](gui_core::Ui& inner) {
            inner.visuals_mut().hyperlink_color = gui_core::rgb(1, 2, 3);
            seen = theme::current(inner);
        });
        // The parent area still answers with the applied theme, although the child's style was
        // edited.
        EXPECT_EQ(theme::current(ui), t);
    });
    // The hyperlink colour is the style's place for accent_strong, so the edit surfaces in that
    // field while the background keeps its installed value.
    EXPECT_EQ(seen.accent_strong, gui_core::rgb(1, 2, 3));
    EXPECT_EQ(seen.background, Theme::from_choice(choice(Appearance::Dark, Accent::Teal), h.ctx()).background);
}

TEST(ScopedTheme, NestedScopesAnswerWithTheInnermostTheme) {
    gui_core::HeadlessContext h;
    // The three themes in play all differ (dark blue below, light amber outside, dark graphite
    // inside), so an answer from the wrong level cannot match by chance.
    const Theme outer = Theme::from_choice(choice(Appearance::Light, Accent::Amber), h.ctx());
    const Theme inner = Theme::from_choice(choice(Appearance::Dark, Accent::Graphite), h.ctx());
    Theme in_outer, in_inner, after;
    std::shared_ptr<const gui_core::Style> inner_style;
    h.run([&](gui_core::Ui& ui) {
        theme::apply_choice(choice(Appearance::Dark, Accent::Blue), ui);
        theme::with_scoped_theme(ui, outer, [&](gui_core::Ui& a) {
            in_outer = theme::current(a);
            theme::with_scoped_theme(a, inner, [&](gui_core::Ui& b) {
                in_inner = theme::current(b);
                // Keeping the shared pointer lets the style be examined after the frame has ended.
                inner_style = b.style();
            });
        });
        // Once both scopes have closed, the root area must be back to the theme it was given.
        after = theme::current(ui);
    });
    EXPECT_EQ(in_outer, outer);
    EXPECT_EQ(in_inner, inner);
    EXPECT_EQ(after, Theme::from_choice(choice(Appearance::Dark, Accent::Blue), h.ctx()));
    ASSERT_TRUE(inner_style);
    EXPECT_EQ(inner_style->visuals.panel_fill, inner.background);
    EXPECT_TRUE(inner_style->visuals.dark_mode);
}

TEST(ScopedTheme, AThemeTagKeepsTheParentsStyle) {
    gui_core::HeadlessContext h;
    // Both themes are dark and differ only in accent, so the tag has to carry the theme itself;
    // the style alone could not give this answer.
    const Theme tagged = Theme::from_choice(choice(Appearance::Dark, Accent::Amber), h.ctx());
    Theme seen;
    bool same_style = false;
    h.run([&](gui_core::Ui& ui) {
        theme::apply_choice(choice(Appearance::Dark, Accent::Blue), ui);
        const auto parent_style = ui.style();
        auto r = theme::with_theme_tag(ui, tagged, [&](gui_core::Ui& child) {
            seen = theme::current(child);
            // A tag changes what the lookup answers but not how widgets are styled: the child
            // keeps the parent's style object, unlike a scoped theme, which brings its own.
            same_style = child.style() == parent_style;
            return 7;
        });
        // The callback's return value is passed out through the response.
        EXPECT_EQ(r.inner, 7);
    });
    EXPECT_EQ(seen, tagged);
    EXPECT_TRUE(same_style);
}

// With reduced motion an animated scroll-to lands in the frame that asks for it.
TEST(ReducedMotion, ScrollToJumpsInTheSameFrame) {
    for (std::uint8_t reduced : {0, 1}) {
        gui_core::HeadlessContext h({400, 300});
        bool ask = false;
        float offset = 0.0f;
        auto frame = [&](gui_core::Ui& ui) {
            theme::apply_choice(choice(Appearance::Dark, Accent::Blue, reduced), ui);
            auto out =
                gui_core::ScrollArea::vertical().id_salt("list").max_height(100).show(ui, [&](gui_core::Ui& list) {
                    for (int i = 0; i < 40; ++i) {
                        gui_core::Response r = list.label("Row " + std::to_string(i));
                        // Asked for only while the flag is set and only at row 30, whose rectangle
                        // is known once its label has been laid out.
                        if (ask && i == 30) list.scroll_to_rect(r.rect, gui_core::Align::Min);
                    }
                });
            offset = out.state.offset.y;
        };
        // A first frame without the request lays the list out at offset 0.
        h.run(frame);
        h.advance(1.0 / 60);
        ask = true;
        h.run(frame);
        // Cleared at once, so that the later frames only carry on the movement already begun and
        // do not restart it.
        ask = false;
        // The offset at the end of the asking frame, to be compared with where the list comes to
        // rest.
        const float first = offset;
        // Sixty steps of 1/60 s give the animation a whole second to finish.
        for (int i = 0; i < 60; ++i) {
            h.advance(1.0 / 60);
            h.run(frame);
        }
        // Without this a list that never scrolled would pass the reduced case, since 0 equals 0.
        // The cast prints the byte as a number, not as a character.
        EXPECT_GT(offset, 100.0f) << int(reduced);
        if (reduced) {
            EXPECT_FLOAT_EQ(first, offset);
        } else {
            // With normal motion the first frame has covered only part of the way.
            EXPECT_LT(first, offset);
        }
    }
}

}  // namespace style_test
