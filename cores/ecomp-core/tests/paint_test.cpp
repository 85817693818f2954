// Colour arithmetic, readable text, button colours, and the shapes and text the helpers paint.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ecomp/fonts.hpp"
#include "ecomp/paint.hpp"
#include "gui_core/headless.hpp"

namespace paint = ecomp::paint;
using ecomp::Accent;
using ecomp::Appearance;
using ecomp::Theme;
using gui_core::Color32;
using paint::ButtonVariant;

namespace {

// Takes 0xRRGGBB and returns it opaque. The narrowing casts drop the bits above each byte, so no
// masks are needed: 0x4F5DF0 becomes 79, 93, 240 with alpha 255.
Color32 hex(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), 255};
}

TEST(ColourBytes, NanRoundsToZeroHalvesAwayFromZeroAndClamps) {
    struct Case {
        float v;
        int expected;
    };
    // 2.5 going to 3 is what separates this rounding from round-half-to-even, which would give 2.
    // -0.5 would round to -1, so the clamp brings it back to 0. The infinities and 1e9 must be
    // caught before any conversion to an integer, where they would not fit.
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {0.49f, 0},
        {0.5f, 1},
        {1.5f, 2},
        {2.5f, 3},
        {127.5f, 128},
        {254.5f, 255},
        {255.4f, 255},
        {1e9f, 255},
        {std::numeric_limits<float>::infinity(), 255},
        {-0.4f, 0},
        {-0.5f, 0},
        {-300.0f, 0},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(paint::channel(c.v), c.expected) << c.v;
}

TEST(ColourMix, MixesStoredBytesAndStoresTheResult) {
    // Opaque with fully transparent at one half: alpha 128, channels scaled by 128/255.
    EXPECT_EQ(paint::mix(hex(0xFFFFFF), gui_core::kTransparent, 0.5f), (Color32{64, 64, 64, 128}));
    // Two scalings happen here. Halfway to transparent takes red 79 to about 40, and storing that
    // with alpha 128 scales it again: 40 × 128/255 is 20, or 0x14. The white case above runs 255,
    // 128, 64 in the same way.
    EXPECT_EQ(paint::mix(hex(0x4F5DF0), gui_core::kTransparent, 0.5f), (Color32{0x14, 0x18, 0x3C, 128}));
    // t is clamped; NaN arithmetic never leaks out as garbage.
    EXPECT_EQ(paint::mix(hex(0x102030), hex(0xFFFFFF), -1.0f), hex(0x102030));
    // At t = 2 an unclamped mix would run past white and rely on the byte clamp for the right
    // answer; together with t = -1 above, this pins both ends of the range.
    EXPECT_EQ(paint::mix(hex(0x102030), hex(0xFFFFFF), 2.0f), hex(0xFFFFFF));
    // The interpolation works on the byte values, with no gamma conversion: a quarter of 255 is
    // 63.75, stored as 64 (0x40), and a quarter of 128 is 32 (0x20).
    EXPECT_EQ(paint::mix_linear(hex(0x000000), hex(0xFF8000), 0.25f), hex(0x402000));
    // The flag picks the target: true goes toward black, false toward white. Here 79, 93, 240
    // times 0.9 give 71, 84, 216.
    EXPECT_EQ(paint::tint_toward(hex(0x4F5DF0), true, 0.1f), hex(0x4754D8));
    // Ten percent of the way from 0 to 255 is 25.5, which rounds up to 26, or 0x1A.
    EXPECT_EQ(paint::tint_toward(hex(0x000000), false, 0.1f), hex(0x1A1A1A));
    // The tint keeps alpha and stores the result with it.
    EXPECT_EQ(paint::tint_toward(Color32{200, 100, 0, 128}, true, 0.5f), (Color32{50, 25, 0, 128}));
}

TEST(ReadableText, StepsTowardBlackOrWhiteUntilItReads) {
    struct Case {
        std::uint32_t preferred, background, expected;
    };
    // The expected values fit steps of 15 percent of the remaining distance, rounded to bytes
    // after every step. White on the warning colour runs 255, 217, 184, 156, 133, 113, 96, 82, and
    // 82 is 0x52. Rounding once at the end could give different bytes, so a change to the loop
    // shows up here.
    const Case cases[] = {
        {0x9CA2B2, 0x4C505E, 0xC3C6D0},  // dark muted on the dark graphite accent: three steps to white
        {0xFFFFFF, 0xFBBF24, 0x525252},  // white on the dark warning: seven steps to black
        {0xFFFFFF, 0x0E0F14, 0xFFFFFF},  // already readable
        {0x000000, 0xFFFFFF, 0x000000},  // the target itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(paint::readable_text_color(hex(c.preferred), hex(c.background)), hex(c.expected))
            << std::hex << c.preferred;
    // A preferred colour equal to the target stops at once even where it cannot reach 4.5:1
    // (white on mid grey, whose luminance is just under 0.4).
    const Color32 grey = hex(0xA9A9A9);
    // Guards the next check. A luminance of at most 0.4 selects white as the target; if this grey
    // were any lighter the target would be black, and white text would be stepped darker instead
    // of being returned at once.
    ASSERT_LE(paint::luminance(grey), 0.4f);
    EXPECT_EQ(paint::readable_text_color(gui_core::kWhite, grey), gui_core::kWhite);
}

TEST(ReadableText, ALuminanceOfExactlyPointFourTargetsWhite) {
    // Find a grey whose luminance is 0.4 or just below and one just above.
    Color32 below{}, above{};
    // Grey luminance rises with v, so the loop overwrites the darker grey until it meets the first
    // one above 0.4 and stops there. The two results are neighbouring byte values, which puts the
    // threshold between them.
    for (int v = 0; v < 256; ++v) {
        const Color32 g{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), 255};
        if (paint::luminance(g) <= 0.4f) below = g;
        else {
            above = g;
            break;
        }
    }
    // From a mid colour that reads on neither, the first step shows the direction.
    const Color32 start = hex(0x808080);
    // A rise in red means a step toward white, a fall a step toward black. Both comparisons are
    // strict, so a start colour returned unchanged would fail as well.
    EXPECT_GT(paint::readable_text_color(start, below).r, start.r);
    EXPECT_LT(paint::readable_text_color(start, above).r, start.r);
}

TEST(ButtonColours, EveryVariantInBothPalettes) {
    gui_core::Context ctx;
    const Theme dark = Theme::from_choice({1, 0, 2, 0}, ctx);   // dark, blue
    const Theme light = Theme::from_choice({1, 0, 1, 1}, ctx);  // light, teal
    const Color32 none = gui_core::kTransparent;
    struct Case {
        const Theme* theme;
        ButtonVariant variant;
        bool active;
        Color32 fill, hover, text;
    };
    // Hover colours come from different amounts of tint. The dark primary goes 10 percent toward
    // black (79 to 71), while the light primary and both Danger fills go 8 percent (215 to 198).
    // Active leaves the dark Primary as it was, but gives Secondary and Ghost an accent fill that
    // does not change on hover.
    const Case cases[] = {
        {&dark, ButtonVariant::Primary, false, hex(0x4F5DF0), hex(0x4754D8), hex(0xFFFFFF)},
        {&dark, ButtonVariant::Primary, true, hex(0x4F5DF0), hex(0x4754D8), hex(0xFFFFFF)},
        {&dark, ButtonVariant::Secondary, false, hex(0x232733), hex(0x323642), hex(0xF4F5FA)},
        {&dark, ButtonVariant::Secondary, true, hex(0x1D213B), hex(0x1D213B), hex(0x94A3FF)},
        {&dark, ButtonVariant::Ghost, false, none, hex(0x262A36), hex(0xF4F5FA)},
        {&dark, ButtonVariant::Ghost, true, hex(0x1D213B), hex(0x1D213B), hex(0x94A3FF)},
        {&dark, ButtonVariant::DangerSubtle, false, hex(0x3C2B37), hex(0x4E323E), hex(0xFB7185)},
        {&dark, ButtonVariant::Danger, true, hex(0xD72A49), hex(0xC62743), hex(0xFFFFFF)},
        {&light, ButtonVariant::Primary, false, hex(0x0B7872), hex(0x0A6E69), hex(0xFFFFFF)},
        {&light, ButtonVariant::Secondary, false, hex(0xEDF0F6), hex(0xE8EBF3), hex(0x17191F)},
        {&light, ButtonVariant::Secondary, true, hex(0xDEE8EC), hex(0xDEE8EC), hex(0x085C58)},
        {&light, ButtonVariant::Ghost, false, none, hex(0xE8EBF3), hex(0x17191F)},
        {&light, ButtonVariant::DangerSubtle, true, hex(0xFAEDEF), hex(0xF7DFE3), hex(0xC41A38)},
        {&light, ButtonVariant::Danger, false, hex(0xC41A38), hex(0xB41834), hex(0xFFFFFF)},
    };
    for (const Case& c : cases) {
        const paint::ButtonColors b = paint::button_colors(*c.theme, c.variant, c.active);
        // The whole struct is compared, so its first member must also be unset in all of these
        // cases, not just the three colours in the table.
        EXPECT_EQ(b, (paint::ButtonColors{std::nullopt, c.fill, c.hover, c.text}))
            << (c.theme->dark ? "dark " : "light ") << int(c.variant) << (c.active ? " active" : "");
    }
}

// Paints through one headless frame and returns the frame's shapes.
std::vector<gui_core::ClippedShape> painted(const std::function<void(gui_core::Painter&)>& fn) {
    // A fresh context for every call keeps shapes of earlier calls out of the result, so the tests
    // can rely on exact counts and on an empty list.
    gui_core::HeadlessContext h;
    return h.run([&](gui_core::Ui& ui) { fn(ui.painter()); }).output.shapes;
}

TEST(PaintShapes, DropShadowOnlyForVisibleRects) {
    // Read by the results below, the numbers are the offset (0, 10), a blur of 30 and a spread of
    // 4, followed by the colour.
    const gui_core::Shadow s{0, 10, 30, 4, gui_core::from_black_alpha(38)};
    // A side of 1 px counts as nothing to shade, whether it is the width or the height, even when
    // the other side is 50 px.
    EXPECT_TRUE(painted([&](auto& p) { paint::drop_shadow(p, {}, s, {{0, 0}, {1, 50}}); }).empty());
    EXPECT_TRUE(painted([&](auto& p) { paint::drop_shadow(p, {}, s, {{0, 0}, {50, 1}}); }).empty());
    EXPECT_TRUE(painted([&](auto& p) {
                    paint::drop_shadow(p, {}, {0, 10, 30, 4, gui_core::kTransparent}, {{0, 0}, {50, 50}});
                }).empty());
    auto shapes = painted([&](auto& p) {
        paint::drop_shadow(p, gui_core::CornerRadius{10, 253, 0, 6}, s, {{10, 10}, {110, 60}});
    });
    ASSERT_EQ(shapes.size(), 1u);
    const auto& r = std::get<gui_core::RectShape>(shapes[0].shape.v);
    // The spread grows the rectangle by 4 on every side, to (6, 6)-(114, 64), and the offset then
    // moves it down by 10.
    EXPECT_EQ(r.rect, (gui_core::Rect{{6, 16}, {114, 74}}));
    // Corner radii grow by the spread too, and they saturate: 253 + 4 stops at 255 instead of
    // wrapping round to 1. A square corner becomes 4.
    EXPECT_EQ(r.corner_radius, (gui_core::CornerRadius{14, 255, 4, 10}));
    EXPECT_EQ(r.blur_width, 30.0f);
    EXPECT_EQ(r.fill, s.color);
}

TEST(PaintShapes, GradientRectRowsFollowTheCorners) {
    const Color32 top = hex(0x202020), bottom = hex(0xE0E0E0);
    EXPECT_TRUE(painted([&](auto& p) { paint::gradient_rect(p, {{0, 0}, {0.5f, 40}}, {}, top, bottom); }).empty());
    // Equal colours: one plain rounded rectangle.
    auto plain = painted([&](auto& p) {
        paint::gradient_rect(p, {{0, 0}, {40, 40}}, gui_core::CornerRadius::same(4), top, top);
    });
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<gui_core::RectShape>(plain[0].shape.v));

    auto mesh_of = [](const std::vector<gui_core::ClippedShape>& shapes) -> const gui_core::Mesh& {
        // The returned reference points into the shape list's mesh, so the list must outlive it.
        // That is why the callers below keep their result in a local variable.
        return *std::get<gui_core::MeshShape>(shapes.at(0).shape.v).mesh;
    };
    auto g = painted([&](auto& p) {
        paint::gradient_rect(p, {{10, 10}, {110, 70}}, gui_core::CornerRadius::same(12), top, bottom);
    });
    const gui_core::Mesh& m = mesh_of(g);
    // The mesh holds two vertices per row, left then right, so a 60 px high rectangle must have at
    // least 40 rows for the gradient to look smooth.
    ASSERT_GE(m.vertices.size(), 2u * 40);
    // Neighbouring rows are joined by two triangles, which take six indices: 40 rows give 80
    // vertices and 39 × 6 = 234 indices.
    EXPECT_EQ(m.indices.size(), (m.vertices.size() / 2 - 1) * 6);
    EXPECT_EQ(m.vertices.front().color, top);
    EXPECT_EQ(m.vertices.back().color, bottom);
    EXPECT_FLOAT_EQ(m.vertices.front().pos.y, 10.0f);
    EXPECT_FLOAT_EQ(m.vertices.back().pos.y, 70.0f);
    // The top row is pinched to the corner arc; a middle row spans the full width.
    EXPECT_NEAR(m.vertices[0].pos.x, 10.0f + 12.0f, 1e-4);
    EXPECT_NEAR(m.vertices[1].pos.x, 110.0f - 12.0f, 1e-4);
    // Dividing by 4 first and then doubling gives an even index, which is a left vertex. With 82
    // vertices it is 40, the left end of row 20 out of 41.
    const std::size_t mid = (m.vertices.size() / 4) * 2;
    EXPECT_FLOAT_EQ(m.vertices[mid].pos.x, 10.0f);
    EXPECT_FLOAT_EQ(m.vertices[mid + 1].pos.x, 110.0f);
    for (std::size_t i = 2; i < m.vertices.size(); i += 2) {
        // Rows must stay a little apart. Two rows at the same height, for example where a corner's
        // rows meet the middle ones, would make triangles with no area.
        EXPECT_GT(m.vertices[i].pos.y, m.vertices[i - 2].pos.y + 0.05f);
        EXPECT_GE(m.vertices[i].color.r, m.vertices[i - 2].color.r);  // smoothstep is monotonic
    }
    // A 100 x 1 rect with radius 20: radii clamp to half a pixel and it still paints.
    auto thin = painted([&](auto& p) {
        paint::gradient_rect(p, {{0, 0}, {100, 1}}, gui_core::CornerRadius::same(20), top, bottom);
    });
    ASSERT_EQ(thin.size(), 1u);
    // Four vertices are two rows, the least that can cover any area.
    EXPECT_GE(mesh_of(thin).vertices.size(), 4u);
}

TEST(PaintShapes, GripDotsAroundTheCentre) {
    auto shapes = painted([](auto& p) { paint::grip_dots(p, {{0, 0}, {20, 30}}, hex(0x777777)); });
    ASSERT_EQ(shapes.size(), 6u);
    // The centre is (10, 15). The columns lie 2 px to either side and the rows 4 px apart, painted
    // row by row with the left dot first.
    const float expected[6][2] = {{8, 11}, {12, 11}, {8, 15}, {12, 15}, {8, 19}, {12, 19}};
    for (std::size_t i = 0; i < 6; ++i) {
        const auto& c = std::get<gui_core::CircleShape>(shapes[i].shape.v);
        EXPECT_EQ(c.center, (gui_core::Pos2{expected[i][0], expected[i][1]}));
        EXPECT_EQ(c.radius, 1.0f);
        EXPECT_EQ(c.fill, hex(0x777777));
    }
}

class PaintText : public ::testing::Test {
protected:
    gui_core::HeadlessContext h;
    gui_core::FontId font = gui_core::FontId::proportional(14);
    // The fonts are installed before the first frame runs, and the tests measure text after it, so
    // every width comes from the same set of fonts.
    void SetUp() override {
        ecomp::fonts::install(h.ctx());
        h.run_ctx([](gui_core::Context&) {});
    }
    // Outside a frame this painter serves for measuring and laying out text; the drawing test
    // paints through the frame's own painter.
    gui_core::Painter painter() { return h.ctx().layer_painter(gui_core::LayerId::background()); }
};

TEST_F(PaintText, FitTextKeepsTheLongestHeadThatFits) {
    const gui_core::Painter p = painter();
    const std::string text = "Vintage tube overdrive 吉他";
    const float full = paint::text_width(p, text, font);
    EXPECT_EQ(paint::fit_text(p, text, font, full + 0.1f)->text(), text);
    EXPECT_EQ(paint::fit_text(p, text, font, full - 0.4f)->text(), text);  // within half a point
    const float ellipsis = paint::text_width(p, "\u2026", font);
    // The ellipsis is the least that comes back, even when it is wider than the room or the room
    // is negative. Callers therefore get a layout that can overflow, not an empty one.
    EXPECT_EQ(paint::fit_text(p, text, font, ellipsis - 0.01f)->text(), "\u2026");
    EXPECT_EQ(paint::fit_text(p, text, font, -5.0f)->text(), "\u2026");
    for (float max : {full * 0.3f, full * 0.6f, full * 0.95f}) {
        auto fitted = paint::fit_text(p, text, font, max);
        const std::string shown = fitted->text();
        // The ellipsis takes three bytes in UTF-8. This must hold before the next line subtracts 3
        // from an unsigned size, which would wrap round on a shorter string.
        ASSERT_GE(shown.size(), 3u);
        ASSERT_EQ(shown.substr(shown.size() - 3), "\u2026");
        EXPECT_LE(fitted->width(), max + 0.5f);
        const std::string head = shown.substr(0, shown.size() - 3);
        ASSERT_EQ(text.compare(0, head.size(), head), 0) << shown;
        // One character more would not fit.
        const std::size_t n = gui_core::utf8_char_count(head);
        // Counts characters and converts back to a byte position, because the last two characters
        // take three bytes each and a cut by bytes could split one.
        const std::string longer = text.substr(0, gui_core::utf8_byte_of_char(text, n + 1)) + "\u2026";
        // Uses the same half-point tolerance as the fit itself. Without it, a head that is one
        // character short but within the tolerance would pass as the longest.
        EXPECT_GT(paint::text_width(p, longer, font), max + 0.5f) << shown;
    }
}

TEST_F(PaintText, LayoutsAreWhiteAndPaintInTheGivenColour) {
    gui_core::Painter p = painter();
    // Made before the frame and painted inside it, so one layout can be kept and drawn later in
    // whatever colour is wanted.
    auto layout = paint::layout_text(p, "Gain", font);
    EXPECT_EQ(layout->rows.size(), 1u);
    EXPECT_EQ(layout->rows[0].glyphs[0].color, gui_core::kWhite);
    EXPECT_FLOAT_EQ(paint::text_width(p, "Gain", font), layout->width());
    auto frame = h.run([&](gui_core::Ui& ui) {
        ui.painter().set_opacity(0.5f);
        paint::draw_text_layout(ui.painter(), {5, 6}, layout, hex(0x336699));
    });
    ASSERT_EQ(frame.output.shapes.size(), 1u);
    const auto& t = std::get<gui_core::TextShape>(frame.output.shapes[0].shape.v);
    EXPECT_EQ(t.pos, (gui_core::Pos2{5, 6}));
    // The colour replaces the layout's white; the painter's opacity applies once, as the shape's factor.
    EXPECT_EQ(t.override_text_color, hex(0x336699));
    EXPECT_FLOAT_EQ(t.opacity_factor, 0.5f);
}

TEST(ActivationKeys, AKeyboardClickUsesUpPlainSpaceAndEnterOnly) {
    gui_core::HeadlessContext h;
    const gui_core::Id id = gui_core::Id::make("bypass-button");
    struct Seen {
        bool clicked = false, space = false, enter = false, shift_space = false;
    };
    auto frame = [&](Seen& seen) {
        h.run([&](gui_core::Ui& ui) {
            gui_core::Response r = ui.interact({{10, 10}, {90, 40}}, id, gui_core::Sense::click_sense());
            paint::consume_activation_keys(ui, r);
            // The events are read after the keys have been consumed, so the flags record what is
            // left over for the rest of the window.
            seen.clicked = r.clicked();
            for (const auto& e : ui.input().events)
                if (const auto* k = std::get_if<gui_core::event::KeyEvent>(&e); k && k->pressed) {
                    // Space is sorted by its modifiers, because the plain key activates a control
                    // while Shift+Space must pass through untouched.
                    if (k->key == gui_core::Key::Space && k->modifiers.is_none()) seen.space = true;
                    if (k->key == gui_core::Key::Space && k->modifiers.shift) seen.shift_space = true;
                    if (k->key == gui_core::Key::Enter) seen.enter = true;
                }
        });
    };
    Seen seen;
    frame(seen);
    // The control is shown once before it is given the focus, and one more frame runs before any
    // key arrives, so the focus is in place when Enter is handled.
    h.ctx().request_focus(id);
    frame(seen);
    // Focused and activated by Enter: Enter is used up, Shift+Space stays for the window.
    h.key(gui_core::Key::Enter);
    h.key(gui_core::Key::Space, gui_core::Modifiers::shift_mod());
    // The lambda sets the key flags but does not clear them, so they are reset before the frame
    // that is judged.
    seen = {};
    frame(seen);
    EXPECT_TRUE(seen.clicked);
    EXPECT_FALSE(seen.enter);
    EXPECT_TRUE(seen.shift_space);
    // Not focused: nothing is consumed.
    h.ctx().surrender_focus(id);
    frame(seen);
    h.key(gui_core::Key::Space);
    seen = {};
    frame(seen);
    EXPECT_FALSE(seen.clicked);
    // With the focus gone the plain Space survives, though the same call would use it up on a
    // focused control that it activates.
    EXPECT_TRUE(seen.space);
}

}  // namespace
