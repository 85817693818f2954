// Tessellation checked through the CPU renderer: coverage against analytic areas, stroke
// placement, shadow falloff, and a golden image of a small scripted frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "raster_core/renderer.hpp"
#include "test_support.hpp"
#include "testkit/golden.hpp"

using namespace gui_core;

namespace {

constexpr std::uint64_t kW = 240, kH = 160;

struct Image {
    std::vector<std::uint32_t> px;  // R, G, B, A bytes, premultiplied
    float alpha(int x, int y) const { return static_cast<float>(px[y * kW + x] >> 24) / 255.0f; }
    double coverage(const Rect& r) const {  // sum of alpha over pixels whose centre lies in r
        double s = 0;
        for (std::uint64_t y = 0; y < kH; ++y)
            for (std::uint64_t x = 0; x < kW; ++x)
                if (contains(r, {x + 0.5f, y + 0.5f})) s += (px[y * kW + x] >> 24) / 255.0;
        return s;
    }
};

Image render(const std::vector<Shape>& shapes) {
    std::vector<ClippedShape> cs;
    for (const auto& s : shapes) cs.push_back({{{0, 0}, {static_cast<float>(kW), static_cast<float>(kH)}}, s});
    Fonts fonts;
    fonts.begin_pass(1.0f, AlphaFromCoverage::Linear);
    TexturesDelta delta;
    delta.set.push_back({kFontTexture, *fonts.take_delta()});
    Tessellator t(1.0f, {}, fonts.atlas_size());
    auto prims = t.tessellate_shapes(cs);
    raster_core::Renderer r(false);
    r.render_tiled(kW, kH, prims, delta, 1.0f);
    return {r.frame()};
}

TEST(Tessellation, FilledRoundedRectangleCoversItsArea) {
    struct Case {
        Rect rect;
        CornerRadius radius;
    };
    const Case cases[] = {
        {{{20, 20}, {120, 80}}, CornerRadius::same(12)},
        {{{20.3f, 30.6f}, {200.7f, 61.2f}}, CornerRadius{0, 15, 4, 30}},
        {{{50, 50}, {90, 90}}, CornerRadius::same(20)},              // a circle
        {{{10.5f, 10.5f}, {11.5f, 150.5f}}, CornerRadius::same(0)},  // one pixel wide
    };
    for (const auto& c : cases) {
        const Image img = render({RectShape{c.rect, c.radius, kWhite, {}, StrokeKind::Inside, 0}});
        const float maxr = std::min(width(c.rect), height(c.rect)) / 2;
        double corners = 0;
        for (auto r : {c.radius.nw, c.radius.ne, c.radius.sw, c.radius.se}) {
            const double rr = std::min<float>(r, maxr);
            corners += (1 - std::numbers::pi / 4) * rr * rr;
        }
        const double analytic = area(c.rect) - corners;
        const double perimeter = 2 * (width(c.rect) + height(c.rect));
        const double cov = img.coverage({{0, 0}, {kW, kH}});
        EXPECT_NEAR(cov, analytic, 0.05 * perimeter + 1.0) << width(c.rect) << "x" << height(c.rect);
        // Nothing beyond the feather.
        EXPECT_NEAR(cov, img.coverage(expand(c.rect, 1.0f)), 1e-6);
    }
}

TEST(Tessellation, StrokeInsideAndOutsideKeepToTheirSide) {
    const Rect r{{40, 40}, {140, 100}};
    const float w = 4.0f;
    const Image inside = render({RectShape{r, {}, kTransparent, {w, kWhite}, StrokeKind::Inside, 0}});
    const Image outside = render({RectShape{r, {}, kTransparent, {w, kWhite}, StrokeKind::Outside, 0}});
    const Image middle = render({RectShape{r, {}, kTransparent, {w, kWhite}, StrokeKind::Middle, 0}});
    const double in_area = area(r) - area(shrink(r, w));
    const double out_area = area(expand(r, w)) - area(r);
    EXPECT_NEAR(inside.coverage({{0, 0}, {kW, kH}}), in_area, 0.03 * in_area);
    EXPECT_NEAR(inside.coverage(r), inside.coverage({{0, 0}, {kW, kH}}), 0.02 * in_area);  // nothing beyond the edge
    EXPECT_NEAR(outside.coverage({{0, 0}, {kW, kH}}), out_area, 0.03 * out_area);
    EXPECT_LT(outside.coverage(shrink(r, 0.6f)), 0.02 * out_area);  // nothing inside the edge
    EXPECT_NEAR(middle.coverage({{0, 0}, {kW, kH}}), area(expand(r, w / 2)) - area(shrink(r, w / 2)), 0.03 * in_area);
    // Full strength along the middle of the band.
    EXPECT_GT(inside.alpha(90, 42), 0.99f);
    EXPECT_GT(outside.alpha(90, 37), 0.99f);
    // A hairline thinner than a pixel keeps its total ink.
    const Image thin = render({LineSegmentShape{{20, 20.5f}, {220, 20.5f}, {0.5f, kWhite}}});
    EXPECT_NEAR(thin.coverage({{0, 0}, {kW, kH}}), 200 * 0.5, 200 * 0.5 * 0.1);
}

TEST(Tessellation, ShadowFalloffIsMonotonic) {
    const Shadow s{0, 0, 24, 0, kBlack};
    const Image img = render({shadow_shape(s, {{80, 50}, {160, 110}}, CornerRadius::same(6))});
    float prev = 2.0f;
    for (int x = 120; x < 200; ++x) {
        const float a = img.alpha(x, 80);
        EXPECT_LE(a, prev + 1.0f / 255) << x;
        prev = a;
    }
    EXPECT_GT(img.alpha(120, 80), 0.99f);
    EXPECT_NEAR(img.alpha(160, 80), 0.5f, 0.1f);  // half way at the edge
    EXPECT_LT(img.alpha(174, 80), 0.01f);
    EXPECT_GT(img.alpha(150, 80), img.alpha(165, 80));
}

// A blur wider than the rectangle itself: the fringe must not fold over (no spikes beyond the
// blurred edge, and the fade still falls off monotonically on every side).
TEST(Tessellation, ABlurWiderThanTheRectStaysWithinItsFringe) {
    const Shadow s{0, 0, 40, 0, kBlack};
    const Rect r{{100, 60}, {140, 90}};  // 40 x 30, radius 8
    const Image img = render({shadow_shape(s, r, CornerRadius::same(8))});
    EXPECT_NEAR(img.coverage(expand(r, 20.5f)), img.coverage({{0, 0}, {kW, kH}}), 1e-6);
    float prev = 2.0f;
    for (int y = 75; y < static_cast<int>(kH); ++y) {
        const float a = img.alpha(120, y);
        EXPECT_LE(a, prev + 1.0f / 255) << y;
        prev = a;
    }
    for (int x = 60; x < 120; ++x) EXPECT_LE(img.alpha(x, 75), img.alpha(x + 1, 75) + 1.0f / 255) << x;
    EXPECT_GT(img.alpha(120, 75), 0.5f);
    EXPECT_EQ(img.alpha(120, 115), 0.0f);
}

TEST(Tessellation, MeshesKeepVertexColoursAndCircles) {
    Mesh m;
    m.vertices = {{{10, 10}, {0, 0}, {255, 0, 0, 255}},
                  {{110, 10}, {0, 0}, {0, 255, 0, 255}},
                  {{10, 110}, {0, 0}, {0, 0, 255, 255}}};
    m.indices = {0, 1, 2};
    const Image img = render({MeshShape{std::make_shared<const Mesh>(m)}});
    const std::uint32_t near_red = img.px[12 * kW + 12];
    EXPECT_GT(near_red & 0xff, 200u);
    const Image c = render({CircleShape{{120, 80}, 30, kWhite, {}}});
    EXPECT_NEAR(c.coverage({{0, 0}, {kW, kH}}), std::numbers::pi * 900, 0.01 * std::numbers::pi * 900);
}

// A mesh's indices are offset by the vertices before it in the primitive; one past its own
// vertices is left out.
TEST(Tessellation, MeshIndicesAreOffsetAndThosePastTheVerticesLeftOut) {
    Mesh a;
    a.vertices = {{{10, 10}, {0, 0}, kWhite}, {{50, 10}, {0, 0}, kWhite}, {{10, 50}, {0, 0}, kWhite}};
    a.indices = {0, 1, 2};
    Mesh b = a;
    b.indices = {2, 1, 0, 7};
    const Rect screen{{0, 0}, {100, 100}};
    const auto prims = Tessellator(1.0f, {}, {1, 1})
                           .tessellate_shapes({{screen, MeshShape{std::make_shared<const Mesh>(a)}},
                                               {screen, MeshShape{std::make_shared<const Mesh>(b)}}});
    ASSERT_EQ(prims.size(), 1u);
    const auto& m = std::get<Mesh>(prims[0].primitive);
    EXPECT_EQ(m.vertices.size(), 6u);
    EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 5, 4, 3}));
}

TEST(Tessellation, OpacityFadeAndPixelsPerPoint) {
    HeadlessContext h({120, 80}, 2.0f);
    auto f = h.run([](Ui& ui) {
        Painter p = ui.painter();
        p.set_opacity(0.5f);
        p.rect_filled({{10, 10}, {60, 40}}, {}, kWhite);
        Painter faded = ui.painter();
        faded.set_fade_to_color(kBlack);
        faded.rect_filled({{70, 10}, {110, 40}}, {}, kWhite);
    });
    raster_core::Renderer r(false);
    r.render_tiled(240, 160, f.frame.primitives, f.frame.textures_delta, 2.0f);
    const auto& px = r.frame();
    double cov = 0;
    for (std::size_t y = 0; y < 160; ++y)
        for (std::size_t x = 0; x < 120; ++x) cov += (px[y * 240 + x] >> 24) / 255.0;
    EXPECT_NEAR(cov, 0.5 * (50 * 30) * 4, 0.02 * 6000);  // points become 2x2 pixels
    const std::uint32_t inner = px[50 * 240 + 70];
    EXPECT_NEAR(static_cast<int>(inner >> 24), 128, 1);
    EXPECT_NEAR(static_cast<int>(inner & 0xff), 128, 1);  // premultiplied white at half opacity
    const std::uint32_t fade = px[50 * 240 + 180];
    EXPECT_EQ(fade >> 24, 255u);
    EXPECT_NEAR(static_cast<int>(fade & 0xff), 128, 2);  // half way to the fade colour
}

// A small scripted frame: panel fill, rounded shapes, a stroke, text in two scripts, a focused edit.
// Every frame goes through the renderer, so that it receives each atlas patch in order.
void scripted_frame(HeadlessContext& h, raster_core::Renderer& r) {
    auto draw = [&](HeadlessFrame f) { r.render_tiled(kW, kH, f.frame.primitives, f.frame.textures_delta, 1.0f); };
    std::string name = "Crunch";
    auto ui = [&](Ui& ui) {
        Painter& p = ui.painter();
        p.rect_filled(ui.max_rect(), {}, rgb(0x0d, 0x0e, 0x12));
        p.shadow({{12, 12}, {228, 70}}, CornerRadius::same(10), Shadow{0, 6, 16, 0, from_black_alpha(150)});
        p.rect({{12, 12}, {228, 70}}, CornerRadius::same(10), rgb(0x1c, 0x1e, 0x26), {1.0f, rgb(0x33, 0x36, 0x44)});
        p.circle_filled({32, 41}, 6.5f, rgb(0xff, 0x5f, 0x57));
        p.circle_stroke({32, 41}, 6.5f, {0.75f, from_black_alpha(36)});
        p.text({48, 41}, Align2::LeftCenter, "Kestova 吉他", FontId::proportional(16), rgb(0xe6, 0xe8, 0xee));
        p.line({{20, 130}, {60, 100}, {100, 140}, {140, 110}}, {2.0f, rgb(0x3b, 0x82, 0xf6)});
        p.closed_path({{170, 100}, {220, 110}, {200, 145}}, from_rgba_unmultiplied(0x22, 0xc5, 0x5e, 160), {});
        UiBuilder b;
        b.with_max_rect({{12, 78}, {228, 98}});
        ui.scope_builder(
            b, [&](Ui& row) { TextEdit::singleline(name).id(Id::make("name")).desired_width(216).show(row); });
    };
    draw(h.run([](Ui&) {}));
    draw(h.run(ui));
    h.ctx().request_focus(Id::make("name"));
    draw(h.run(ui));
}

// Primitives compared value for value.
void expect_same_primitives(const std::vector<ClippedPrimitive>& got, const std::vector<ClippedPrimitive>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].clip_rect, want[i].clip_rect);
        const auto* a = std::get_if<Mesh>(&got[i].primitive);
        const auto* b = std::get_if<Mesh>(&want[i].primitive);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->texture_id, b->texture_id);
        EXPECT_EQ(a->indices, b->indices) << "primitive " << i;
        ASSERT_EQ(a->vertices.size(), b->vertices.size()) << "primitive " << i;
        for (std::size_t k = 0; k < a->vertices.size(); ++k) {
            EXPECT_EQ(a->vertices[k].pos, b->vertices[k].pos) << "primitive " << i << " vertex " << k;
            EXPECT_EQ(a->vertices[k].uv, b->vertices[k].uv) << "primitive " << i << " vertex " << k;
            EXPECT_EQ(a->vertices[k].color, b->vertices[k].color) << "primitive " << i << " vertex " << k;
        }
    }
}

// Passes through the cache give a fresh tessellation's triangles: unchanged shapes are served
// from it, moved ones and a new scale are tessellated again, and it keeps only the last pass's.
// The same shapes in another order are still served, each its own triangles.
TEST(Tessellation, CachedShapesGiveTheTrianglesOfAFreshTessellation) {
    Fonts fonts{gui_test::test_fonts()};
    fonts.begin_pass(1.0f, AlphaFromCoverage::Linear);
    const auto label = fonts.layout_no_wrap("Gain 7.5", FontId::proportional(14), kWhite);
    const Rect screen{{0, 0}, {240, 160}};
    const Color32 grey{40, 40, 40, 255}, red{200, 0, 0, 255};
    auto shapes = [&](float dx) {
        std::vector<ClippedShape> s;
        s.push_back(
            {screen,
             RectShape{
                 {{10, 10}, {120, 60}}, CornerRadius::same(8), grey, stroke(1.5f, kWhite), StrokeKind::Inside, 0}});
        s.push_back(
            {screen, RectShape{{{130, 10}, {200, 60}}, CornerRadius{0, 4, 12, 0}, grey, {}, StrokeKind::Inside, 6.0f}});
        s.push_back({screen, CircleShape{{60 + dx, 90}, 12, red, stroke(2, kWhite)}});
        // The same text under another clip is the same triangles, culled apart.
        s.push_back({{{0, 0}, {100, 160}}, TextShape{{20, 120}, label, kWhite, std::nullopt, 1.0f}});
        s.push_back({screen, TextShape{{20 + dx, 140}, label, kWhite, red, 0.5f}});
        s.push_back({screen, LineSegmentShape{{0, 0}, {200 + dx, 100}, stroke(1, kWhite)}});
        // Paths are known by their points: a closed one that stays, an open one whose end moves.
        s.push_back({screen, PathShape{{{150, 80}, {190, 80}, {170, 110}}, true, red, stroke(1, kWhite)}});
        s.push_back({screen, PathShape{{{10, 150}, {60, 130}, {110 + dx, 150}}, false, kTransparent, stroke(2, red)}});
        return s;
    };
    struct Pass {
        float ppp, dx;
        std::size_t hits;
        bool reversed = false;
    };
    const Pass passes[] = {{1, 0, 0}, {1, 0, 8},       {1, 3, 4}, {1, 3, 8, true},
                           {1, 3, 8}, {1, 0, 4, true}, {2, 3, 0}, {2, 3, 8}};
    const TessellationOptions opts;
    TessellationCache cache;
    for (const Pass& p : passes) {
        auto s = shapes(p.dx);
        if (p.reversed) std::reverse(s.begin(), s.end());
        cache.begin_pass(p.ppp, opts, fonts.atlas_size());
        Tessellator cached(p.ppp, opts, fonts.atlas_size());
        cached.set_cache(&cache);
        const auto got = cached.tessellate_shapes(s);
        cache.end_pass();
        expect_same_primitives(got, Tessellator(p.ppp, opts, fonts.atlas_size()).tessellate_shapes(s));
        EXPECT_EQ(cache.hits(), p.hits) << "ppp " << p.ppp << " dx " << p.dx;
        EXPECT_EQ(cache.size(), 8u) << "ppp " << p.ppp << " dx " << p.dx;
    }
}

// A pass into the last pass's output hands a primitive built from the same shapes in the same
// places out again as the same mesh, under its name; any other is built anew under a new name.
// Whatever is kept, every pass gives a fresh tessellation's triangles.
TEST(Tessellation, APrimitiveOfTheSameShapesIsHandedOutAgainUnderItsName) {
    Fonts fonts{gui_test::test_fonts()};
    fonts.begin_pass(1.0f, AlphaFromCoverage::Linear);
    const auto label = fonts.layout_no_wrap("Mix 40", FontId::proportional(12), kWhite);
    const Rect a{{0, 0}, {120, 160}}, b{{120, 0}, {240, 80}}, c{{120, 80}, {240, 160}};
    const Color32 grey{40, 40, 40, 255}, red{200, 0, 0, 255};
    auto triangle = std::make_shared<Mesh>();
    triangle->vertices = {{{130, 90}, {0, 0}, red}, {{200, 90}, {0, 0}, red}, {{160, 150}, {0, 0}, red}};
    triangle->indices = {0, 1, 2};
    struct Scene {
        float knob = 60, tail = 100;     // a circle in a, a segment's end in b
        bool extra = false;              // one more shape at the end of a
        bool without_last_of_b = false;  // b's last shape left out
        bool path_end = false;           // the last point of c's path moved
        bool mesh_moved = false;         // c's mesh shape (a shape the cache does not hold) moved
    };
    auto shapes = [&](const Scene& sc) {
        std::vector<ClippedShape> s;
        s.push_back({a, RectShape{{{10, 10}, {110, 60}}, CornerRadius::same(6), grey, {}, StrokeKind::Inside, 0}});
        s.push_back({a, CircleShape{{sc.knob, 100}, 10, red, stroke(1, kWhite)}});
        if (sc.extra) s.push_back({a, CircleShape{{30, 140}, 6, kWhite, {}}});
        s.push_back({b, TextShape{{130, 20}, label, kWhite, std::nullopt, 1.0f}});
        s.push_back({b, LineSegmentShape{{125, 60}, {sc.tail + 100, 70}, stroke(1, kWhite)}});
        if (!sc.without_last_of_b) s.push_back({b, CircleShape{{220, 20}, 4, red, {}}});
        s.push_back({c, PathShape{{{130, 90}, {230, 95}, {180, sc.path_end ? 140.f : 150.f}}, true, grey, {}}});
        s.push_back({c, CallbackShape{c, PaintCallback{}}});
        auto moved = std::make_shared<Mesh>(*triangle);
        if (sc.mesh_moved) moved->vertices[2].pos.y = 140;
        s.push_back({c, MeshShape{moved}});
        return s;
    };
    // Kept: whether each of the five primitives (a, b, c's path, the callback, c's mesh shape) is
    // the last pass's mesh again, under its name.
    struct Pass {
        const char* what;
        Scene scene;
        std::array<bool, 5> kept;
    };
    const Pass passes[] = {
        {"first", {}, {false, false, false, false, false}},
        {"the same", {}, {true, true, true, false, false}},
        {"a's circle moved", {.knob = 64}, {false, true, true, false, false}},
        {"b's segment moved", {.knob = 64, .tail = 90}, {true, false, true, false, false}},
        // The shapes after it are in other places, so their primitives are built again.
        {"a shape more in a", {.knob = 64, .tail = 90, .extra = true}, {false, false, false, false, false}},
        {"the same again", {.knob = 64, .tail = 90, .extra = true}, {true, true, true, false, false}},
        {"b's last shape left out",
         {.knob = 64, .tail = 90, .extra = true, .without_last_of_b = true},
         {true, false, false, false, false}},
        {"c's path changed",
         {.knob = 64, .tail = 90, .extra = true, .without_last_of_b = true, .path_end = true},
         {true, true, false, false, false}},
        {"c's mesh moved",
         {.knob = 64, .tail = 90, .extra = true, .without_last_of_b = true, .path_end = true, .mesh_moved = true},
         {true, true, true, false, false}},
    };
    const TessellationOptions opts;
    TessellationCache cache;
    Tessellator t(1.0f, opts, fonts.atlas_size());
    t.set_cache(&cache);
    std::vector<ClippedPrimitive> out;
    std::vector<std::uint64_t> names;
    for (const Pass& p : passes) {
        SCOPED_TRACE(p.what);
        const auto s = shapes(p.scene);
        cache.begin_pass(1.0f, opts, fonts.atlas_size());
        t.tessellate_shapes(s, out);
        cache.end_pass();
        const auto fresh = Tessellator(1.0f, opts, fonts.atlas_size()).tessellate_shapes(s);
        ASSERT_EQ(out.size(), 5u);
        ASSERT_EQ(fresh.size(), 5u);
        std::vector<ClippedPrimitive> meshes, fresh_meshes;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].clip_rect, fresh[i].clip_rect) << i;
            if (std::holds_alternative<Mesh>(out[i].primitive)) {
                meshes.push_back(out[i]);
                fresh_meshes.push_back(fresh[i]);
                EXPECT_NE(out[i].content, 0u) << i;
            } else {
                EXPECT_EQ(out[i].content, 0u) << "a callback has no mesh to name";
            }
        }
        expect_same_primitives(meshes, fresh_meshes);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const bool kept = !names.empty() && out[i].content != 0 && out[i].content == names[i];
            EXPECT_EQ(kept, p.kept[i]) << "primitive " << i;
            // A name never comes back for another mesh.
            for (std::size_t k = 0; k < names.size(); ++k) {
                if (k != i && out[i].content != 0) {
                    EXPECT_NE(out[i].content, names[k]) << i << " " << k;
                }
            }
        }
        names.clear();
        for (const auto& pr : out) names.push_back(pr.content);
    }
    // Output the caller did not keep from the last pass has nothing to hand out again.
    std::vector<ClippedPrimitive> other;
    cache.begin_pass(1.0f, opts, fonts.atlas_size());
    t.tessellate_shapes(shapes(passes[std::size(passes) - 1].scene), other);
    cache.end_pass();
    for (std::size_t i = 0; i < other.size(); ++i) {
        if (other[i].content != 0) {
            EXPECT_NE(other[i].content, names[i]) << i;
        }
    }
}

// The renderer takes a mesh under the name of the one it drew in its place as that one: frames
// drawn from named primitives are those drawn from the same primitives with their names taken off.
TEST(Tessellation, NamedPrimitivesRenderAsTheirMeshes) {
    const Rect left{{0, 0}, {120, 160}}, right{{120, 0}, {240, 160}};
    const Color32 grey{40, 40, 40, 255}, red{200, 0, 0, 255};
    auto shapes = [&](int pass) {
        std::vector<ClippedShape> s;
        s.push_back({left, RectShape{{{10, 10}, {110, 150}}, CornerRadius::same(6), grey, {}, StrokeKind::Inside, 0}});
        s.push_back({left, CircleShape{{30.0f + static_cast<float>(pass / 3 % 3) * 20.0f, 80}, 12, red, {}}});
        s.push_back(
            {right,
             RectShape{
                 {{130, 10}, {230, 150}}, CornerRadius::same(4), grey, stroke(1, kWhite), StrokeKind::Inside, 0}});
        if (pass % 4 == 2) s.push_back({right, CircleShape{{180, 40}, 8, kWhite, {}}});
        s.push_back({right, LineSegmentShape{{130, 140}, {230, 60.0f + static_cast<float>(pass / 2)}, stroke(2, red)}});
        return s;
    };
    const TessellationOptions opts;
    TessellationCache cache;
    Tessellator t(1.0f, opts, {});
    t.set_cache(&cache);
    std::vector<ClippedPrimitive> out;
    raster_core::Renderer named(false), unnamed(false);
    std::size_t kept = 0;
    std::vector<std::uint64_t> last;
    for (int pass = 0; pass < 12; ++pass) {
        cache.begin_pass(1.0f, opts, {});
        t.tessellate_shapes(shapes(pass), out);
        cache.end_pass();
        for (std::size_t i = 0; i < out.size() && i < last.size(); ++i) kept += out[i].content == last[i];
        last.clear();
        for (const auto& p : out) last.push_back(p.content);
        std::vector<ClippedPrimitive> bare = out;
        for (auto& p : bare) p.content = 0;
        named.render_tiled(kW, kH, out, {}, 1.0f);
        unnamed.render_tiled(kW, kH, bare, {}, 1.0f);
        ASSERT_EQ(named.frame(), unnamed.frame()) << "pass " << pass;
        EXPECT_EQ(named.stats().new_layers, unnamed.stats().new_layers) << "pass " << pass;
    }
    EXPECT_GT(kept, 0u);
}

// A text's entry names its galley by address, so it keeps the galley alive: another galley can
// take that address only once the entry is gone.
TEST(Tessellation, TheCacheHoldsItsTextsGalleysUntilTheirEntriesGo) {
    Fonts fonts{gui_test::test_fonts()};
    fonts.begin_pass(1.0f, AlphaFromCoverage::Linear);
    const Rect screen{{0, 0}, {240, 160}};
    TessellationCache cache;
    auto pass = [&](const std::vector<ClippedShape>& s) {
        cache.begin_pass(1.0f, {}, fonts.atlas_size());
        Tessellator t(1.0f, {}, fonts.atlas_size());
        t.set_cache(&cache);
        t.tessellate_shapes(s);
        cache.end_pass();
    };
    std::weak_ptr<const Galley> held;
    {
        // A copy of its own: the fonts' galley cache holds the one it laid out.
        auto galley = std::make_shared<const Galley>(*fonts.layout_no_wrap("Drive", FontId::proportional(14), kWhite));
        held = galley;
        pass({{screen, TextShape{{10, 10}, galley, kWhite, std::nullopt, 1.0f}}});
    }
    EXPECT_FALSE(held.expired());
    pass({{screen, CircleShape{{50, 50}, 10, kWhite, {}}}});
    EXPECT_TRUE(held.expired());
}

TEST(Golden, SmallScriptedFrame) {
    HeadlessContext h({static_cast<float>(kW), static_cast<float>(kH)});
    gui_test::install_test_fonts(h.ctx());
    raster_core::Renderer r(false);
    scripted_frame(h, r);
    const auto& px = r.frame();
    std::vector<std::uint8_t> rgba(kW * kH * 4);
    for (std::size_t i = 0; i < px.size(); ++i)
        for (int c = 0; c < 4; ++c) rgba[4 * i + c] = static_cast<std::uint8_t>(px[i] >> (8 * c));

    const std::string golden = std::string(KESTOVA_TEST_DATA_DIR) + "/golden_frame.png";
    if (testkit::golden_update_mode()) {
        ASSERT_TRUE(stbi_write_png(golden.c_str(), kW, kH, 4, rgba.data(), kW * 4));
        return testkit::golden_written(golden);
    }
    int gw = 0, gh = 0, gn = 0;
    std::uint8_t* g = stbi_load(golden.c_str(), &gw, &gh, &gn, 4);
    ASSERT_NE(g, nullptr) << golden;
    ASSERT_EQ(gw, static_cast<int>(kW));
    ASSERT_EQ(gh, static_cast<int>(kH));
    std::size_t differing = 0;
    int worst = 0;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        const int d = std::abs(static_cast<int>(rgba[i]) - g[i]);
        worst = std::max(worst, d);
        if (d > 2) ++differing;
    }
    stbi_image_free(g);
    if (differing > 0) {
        const std::string actual = std::string(KESTOVA_BUILD_DIR) + "/golden_frame.actual.png";
        stbi_write_png(actual.c_str(), kW, kH, 4, rgba.data(), kW * 4);
        ADD_FAILURE() << differing << " channel values differ (worst " << worst << "); actual image: " << actual;
    }
}

}  // namespace
