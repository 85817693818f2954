// The framed section: its look follows the theme in effect, the content runs once inside it.
#include "ui/widgets/section_frame.hpp"

#include <gtest/gtest.h>

#include "ecomp_testkit/harness.hpp"

namespace kestova::ui::widgets {
namespace {

std::optional<gui_core::RectShape> find_frame(const gui_core::Shape& s) {
    if (const auto* r = std::get_if<gui_core::RectShape>(&s.v))
        if (r->stroke.width == 1.0f && r->corner_radius == gui_core::CornerRadius::same(10)) return *r;
    if (const auto* list = std::get_if<std::vector<gui_core::Shape>>(&s.v))
        for (const gui_core::Shape& inner : *list)
            if (auto r = find_frame(inner)) return r;
    return std::nullopt;
}

// The section's painted rectangle: the one with a 1 px outline and radius 10.
std::optional<gui_core::RectShape> painted_frame(const gui_core::HeadlessFrame& f) {
    for (const gui_core::ClippedShape& s : f.output.shapes)
        if (auto r = find_frame(s.shape)) return r;
    return std::nullopt;
}

TEST(SectionFrame, LookFollowsTheThemeAndGeometryStays) {
    int runs = 0;
    gui_core::Rect content_rect{};
    for (const bool dark : {true, false}) {
        ecomp::testkit::Harness h({.dark = dark}, {400, 300});
        h.set_ui([&](gui_core::Ui& ui) {
            auto r = section_frame(ui, [&](gui_core::Ui& inner) {
                ++runs;
                return inner.allocate_exact_size({120, 40}, gui_core::Sense::hover()).first;
            });
            content_rect = r.inner;
        });
        runs = 0;
        const gui_core::HeadlessFrame& f = h.frame();
        EXPECT_EQ(runs, 1);
        const auto frame = painted_frame(f);
        ASSERT_TRUE(frame) << (dark ? "dark" : "light");
        // An opaque border faded to 0.8 (dark) or 0.92 (light) in linear light.
        EXPECT_EQ(frame->stroke.color.a, dark ? 204 : 235);
        EXPECT_EQ(frame->rect.min.x + 14.0f, content_rect.min.x);
        EXPECT_EQ(frame->rect.min.y + 11.0f, content_rect.min.y);
        EXPECT_GE(frame->rect.max.y, content_rect.max.y + 11.0f);
    }
}

TEST(SectionFrame, DarkFillMixesSurfaceTowardBackground) {
    ecomp::Theme t = ecomp::Theme::default_theme();
    t.surface = {100, 100, 100, 255};
    t.background = {0, 0, 0, 255};
    EXPECT_EQ(section_frame_style(t).fill, (gui_core::Color32{72, 72, 72, 255}));
    t.dark = false;
    EXPECT_EQ(section_frame_style(t).fill, t.surface);
}

}  // namespace
}  // namespace kestova::ui::widgets
