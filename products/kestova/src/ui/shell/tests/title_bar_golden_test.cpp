// The title bar in both appearances and its Rig menu open, drawn with the product palette as the
// window draws them. Compared only here; scripts/update-goldens writes them again.
#include "ui/shell/title_bar.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ecomp/style.hpp"
#include "ecomp_testkit/golden_image.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/testkit/frame_cycle.hpp"
#include "ui/testkit/view_fixture.hpp"
#include "ui/theme/product.hpp"

namespace kestova::ui::shell {
namespace {

// The window's title bar over a strip of the given height, an edited user rig current, with a
// short rig list so an open Rig menu fits the image.
struct Bar {
    ecomp::testkit::Harness h;
    testkit::FrameCycle cycle{h};
    testkit::ViewFixture fx;

    Bar(bool dark, float height)
        : h({.dark = dark, .reduced_motion = true, .accent = ecomp::Accent::Teal}, {1180, height}) {
        fx.rig_name = "My Lead";
        fx.rig_source = app::core::RigSource::User;
        fx.rig_list = {{"Glass Tone", domain::RigBank::Factory},
                       {"Classic Plexi Crunch", domain::RigBank::Factory},
                       {"My Lead", domain::RigBank::User}};
        const ecomp::ThemeChoice choice =
            ecomp::testkit::ThemeSetup{.dark = dark, .accent = ecomp::Accent::Teal}.choice();
        cycle.set_show([this, choice](gui_core::Ui& root, app::core::UiFlags& flags) {
            gui_core::Context& ctx = root.ctx();
            theme::palette::install_product_theme(ctx, choice);
            root.set_style(ctx.style());
            app::core::FrameView view = fx.view();
            view.unsaved = true;
            app::core::ActionQueue queue;
            ecomp::window_chrome::title_bar_fill(root.painter(), ctx.screen_rect(), ecomp::theme::current(root).dark);
            TitleBarInputs in;
            in.colors = ecomp::window_chrome::colors(ctx);
            in.menu_width = ecomp::window_chrome::title_width(root, menus::menu_titles(false));
            title_bar(root, in, view, flags, queue);
            return queue.take();
        });
        h.frames(3);
    }
};

void expect_golden(const ecomp::testkit::Image& image, const std::string& name) {
    ecomp::testkit::expect_matches_golden(image, KESTOVA_TEST_DATA_DIR, name, KESTOVA_BUILD_DIR);
}

TEST(TitleBarGolden, DarkAndLight) {
    for (const bool dark : {true, false}) {
        Bar b(dark, kTitleBarHeight);
        expect_golden(b.h.render(), dark ? "title_bar_dark" : "title_bar_light");
    }
}

TEST(TitleBarGolden, RigMenuOpen) {
    Bar b(true, 420);
    ASSERT_TRUE(b.h.click(gui_core::AccessRole::Button, "Rig"));
    b.h.frames(20);
    ASSERT_TRUE(b.h.find(gui_core::AccessRole::Button, "Quit")) << "the menu is open";
    expect_golden(b.h.render(), "rig_menu_open");
}

}  // namespace
}  // namespace kestova::ui::shell
