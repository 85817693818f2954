// A layer drawn again only in its changed tiles, over the pixels it kept, must come out as a
// fresh rasterisation: the rasteriser's windowed draw is compared with its whole draw, and the
// renderer's redrawn layers with those of a renderer that draws everything anew.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "raster_core/mesh.hpp"
#include "raster_core/renderer.hpp"
#include "raster_core/triangle.hpp"
#include "scenes.hpp"

namespace {

using namespace raster_core;
using namespace raster_test;

const TextureId kImage{TextureId::Kind::User, 7};

// Appends a mesh's triangles to another of the same texture: the tessellator merges the shapes
// under one clip into one mesh so.
void append(Mesh& to, const Mesh& m) {
    const auto base = static_cast<std::uint32_t>(to.vertices.size());
    for (const auto& v : m.vertices) to.vertices.push_back(v);
    for (auto i : m.indices) to.indices.push_back(base + i);
}

Mesh gradient_rect(float x0, float y0, float x1, float y1, Color32 top, Color32 bottom) {
    Mesh m = rect_mesh(x0, y0, x1, y1, top);
    m.vertices[2].color = m.vertices[3].color = bottom;
    return m;
}

// Glyph-like quads of the atlas along a line starting at x.
Mesh text_line(float x, float y, int glyphs, std::uint32_t seed, Color32 c) {
    std::mt19937 rng(seed);
    Mesh text;
    for (int g = 0; g < glyphs; ++g) {
        const float gw = static_cast<float>(5 + rng() % 5), gh = 12;
        const float tx = static_cast<float>(1 + rng() % 200), ty = static_cast<float>(1 + rng() % 200);
        append(text, rect_mesh(x, y, x + gw, y + gh, c, tx / 256, ty / 256, (tx + gw) / 256, (ty + gh) / 256));
        x += gw + 1;
    }
    return text;
}

texture::TextureMap textures_of(const std::vector<gui_core::TexturesDelta>& deltas) {
    Renderer r(false);
    for (const auto& d : deltas) render_frame(r, 1, 1, {}, d);
    return r.textures();
}

TEST(Redraw, WindowedDrawEqualsTheWholeDrawInsideAndLeavesTheRestAlone) {
    const std::uint64_t w = 173, h = 131;
    const texture::TextureMap textures =
        textures_of({atlas_delta(256, 3), gradient_texture(kImage, 9, 7, options(1, 0))});
    std::vector<std::pair<const char*, std::vector<ClippedPrimitive>>> scenes = {
        {"random", random_scene(11, static_cast<float>(w), static_cast<float>(h), 40)},
        {"text", text_scene(static_cast<float>(w), static_cast<float>(h), 5)},
    };
    // Large triangles shaded from three colours: their colour steps pixel by pixel across windows.
    {
        std::mt19937 rng(4);
        std::uniform_real_distribution<float> px(-30.0f, 200.0f);
        std::vector<ClippedPrimitive> shaded;
        for (int i = 0; i < 24; ++i)
            shaded.push_back(prim(triangle_mesh({px(rng), px(rng)}, {px(rng), px(rng)}, {px(rng), px(rng)},
                                                random_colour(rng), random_colour(rng), random_colour(rng))));
        scenes.push_back({"shaded", std::move(shaded)});
    }
    // A stretched, shifted image (sampled, not copied) and one unrotated at texel scale.
    scenes.push_back(
        {"image",
         {prim(rect_mesh(3.3f, 4.6f, 150.1f, 120.7f, premul(255, 255, 255, 230), 0.05f, 0.1f, 0.9f, 0.95f, kImage)),
          prim(rect_mesh(20, 30, 29, 37, Color32{255, 255, 255, 255}, 0, 0, 1, 1, kImage))}});
    std::vector<mesh::Clip64> windows = {{37, 21, 101, 58}, {150, 3, 151, 130}, {5, 5, 5, 40}};
    for (std::int64_t y = 0; y < 131; y += 48)
        for (std::int64_t x = 0; x < 173; x += 48) windows.push_back({x, y, x + 48, y + 48});
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::Sse41, SimdLevel::Avx2}) {
        if (static_cast<int>(level) > static_cast<int>(detect_simd_level())) continue;
        for (const auto& [name, scene] : scenes) {
            for (const auto& p : scene) {
                const auto& m = std::get<Mesh>(p.primitive);
                gui_core::Pos2 mn{1e30f, 1e30f}, mx{-1e30f, -1e30f};
                const PreparedMesh pm = textures::prepare_mesh(false, 1.0f, m, mn, mx);
                const float clip[4] = {p.clip_rect.min.x, p.clip_rect.min.y, p.clip_rect.max.x, p.clip_rect.max.y};
                // Over a background, so that blending shows too.
                std::vector<std::uint32_t> full(w * h, 0x80402010u);
                mesh::render_mesh(level, textures, SurfaceBuffer(full.data(), full.size(), w, h), clip, pm, 0, 0, true,
                                  true, mesh::Precision::Fine);
                for (const mesh::Clip64& win : windows) {
                    std::vector<std::uint32_t> cut(w * h, 0x80402010u);
                    mesh::render_mesh(level, textures, SurfaceBuffer(cut.data(), cut.size(), w, h), clip, pm, 0, 0,
                                      true, true, mesh::Precision::Fine, win, nullptr);
                    for (std::uint64_t y = 0; y < h; ++y)
                        for (std::uint64_t x = 0; x < w; ++x) {
                            const bool inside =
                                static_cast<std::int64_t>(x) >= win.x0 && static_cast<std::int64_t>(x) < win.x1 &&
                                static_cast<std::int64_t>(y) >= win.y0 && static_cast<std::int64_t>(y) < win.y1;
                            ASSERT_EQ(cut[y * w + x], inside ? full[y * w + x] : 0x80402010u)
                                << name << " level " << static_cast<int>(level) << " window " << win.x0 << "," << win.y0
                                << " pixel " << x << "," << y;
                        }
                }
                // Tiles of a chequerboard in one pass: each as drawn alone.
                std::vector<mesh::Clip64> board;
                for (std::int64_t y = 0; y < 131; y += 32)
                    for (std::int64_t x = (y / 32) % 2 * 32; x < 173; x += 64) board.push_back({x, y, x + 32, y + 32});
                std::vector<std::uint32_t> cut(w * h, 0x80402010u);
                mesh::render_mesh(level, textures, SurfaceBuffer(cut.data(), cut.size(), w, h), clip, pm, 0, 0, true,
                                  true, mesh::Precision::Fine, board.data(), board.size(), nullptr);
                for (std::uint64_t y = 0; y < h; ++y)
                    for (std::uint64_t x = 0; x < w; ++x) {
                        const bool inside = (x / 32 + y / 32) % 2 == 0;
                        ASSERT_EQ(cut[y * w + x], inside ? full[y * w + x] : 0x80402010u)
                            << name << " level " << static_cast<int>(level) << " chequerboard pixel " << x << "," << y;
                    }
            }
        }
    }
}

// One merged mesh under a card's clip, as the GUI library sends an animated card: a gradient
// body, text, a shape moving across tile edges, a rectangle split by a tile edge that changes
// colour, a meter that grows; at some steps a shape reaches past the body and the layer grows.
std::vector<ClippedPrimitive> card(int step) {
    const float t = static_cast<float>(step);
    std::vector<ClippedPrimitive> p;
    p.push_back(prim(rect_mesh(0, 0, 300, 200, Color32{20, 20, 24, 255})));
    Mesh body = gradient_rect(10.25f, 12.5f, 250.5f, 180.75f, Color32{60, 64, 72, 255}, premul(30, 32, 40, 200));
    append(body, text_line(14.4f, 20.5f, 20, 1, Color32{235, 235, 235, 255}));
    // A lone triangle that comes and goes between the texts: what follows it moves in the mesh.
    if (step % 4 == 1)
        append(body, triangle_mesh({120, 40}, {131.5f, 47}, {118, 52.5f}, Color32{90, 0, 0, 255}, premul(0, 90, 0, 200),
                                   Color32{0, 0, 90, 255}));
    append(body, text_line(30, 150, 12, 2 + static_cast<std::uint32_t>(step % 3), premul(120, 200, 255, 220)));
    const float dot = 40 + t * 5.5f;  // crosses x = 64 and x = 128
    append(body, rect_mesh(dot, 60.5f, dot + 7, 67.5f, premul(255, 80, 40, 255)));
    append(body, triangle_mesh({dot, 90}, {dot + 12.3f, 96.7f}, {dot - 3, 104.1f}, Color32{200, 0, 0, 255},
                               premul(0, 200, 0, 180), Color32{0, 0, 200, 255}));
    const auto shade = static_cast<std::uint8_t>(step % 2 ? 90 : 200);
    append(body, rect_mesh(100, 120, 160, 140, Color32{shade, shade, 40, 255}));  // split by x = 128
    append(body, rect_mesh(200, 30, 210, 30 + 4.0f * static_cast<float>(step % 7), Color32{40, 220, 90, 255}));
    if (step % 5 == 3) append(body, rect_mesh(240, 170, 262.5f, 190, premul(255, 255, 0, 128)));  // grows
    if (step % 5 == 4) body.vertices[0].pos = {12, 14};                                           // shrinks
    p.push_back(prim(std::move(body), Rect{{5, 5}, {270, 195}}));
    // An image whose content scrolls under a fixed frame.
    Mesh image = rect_mesh(60, 70, 190, 115, Color32{255, 255, 255, 255}, 0, 0, 0, 0, kImage);
    append(image, rect_mesh(62, 72, 188, 113, premul(255, 255, 255, 220), 0.1f + 0.03f * t, 0.2f, 0.8f + 0.03f * t,
                            0.9f, kImage));
    p.push_back(prim(std::move(image)));
    return p;
}

TEST(Redraw, LayersDrawnAgainInTheirChangedTilesEqualFreshOnes) {
    Renderer kept(false);
    std::vector<std::uint32_t> shown(300 * 200, 0);
    std::uint64_t redrawn = 0, partly = 0;
    gui_core::TexturesDelta first = atlas_delta(256, 9);
    first.set.push_back(gradient_texture(kImage, 9, 7, options(1, 1)).set[0]);
    for (int step = 0; step < 30; ++step) {
        const auto p = card(step);
        kept.render_tiled(300, 200, p, step == 0 ? first : gui_core::TexturesDelta{}, 1.0f);
        kept.present_damage(SurfaceBuffer(shown.data(), shown.size(), 300, 200));
        Renderer fresh(false);
        ASSERT_EQ(render_frame(fresh, 300, 200, p, first), shown) << "step " << step;
        for (std::uint64_t i = 0; i < p.size(); ++i) {
            const Layer* a = kept.layer_for_paint_index(i);
            const Layer* b = fresh.layer_for_paint_index(i);
            ASSERT_EQ(a == nullptr, b == nullptr) << "step " << step << " layer " << i;
            if (!a) continue;
            ASSERT_EQ(a->pixels, b->pixels) << "step " << step << " layer " << i;
            EXPECT_EQ(a->tiles, b->tiles) << "step " << step << " layer " << i;
            // The steps kept from the predecessor and those listed again are a fresh listing's.
            ASSERT_EQ(a->steps.size(), b->steps.size()) << "step " << step << " layer " << i;
            for (std::size_t k = 0; k < a->steps.size(); ++k) {
                const mesh::JobRecord &x = a->steps[k], &y = b->steps[k];
                ASSERT_TRUE(x.first == y.first && x.count == y.count && x.box.x0 == y.box.x0 && x.box.y0 == y.box.y0 &&
                            x.box.x1 == y.box.x1 && x.box.y1 == y.box.y1)
                    << "step " << step << " layer " << i << " drawing step " << k;
            }
            EXPECT_EQ(a->step_hashes, b->step_hashes) << "step " << step << " layer " << i;
            EXPECT_EQ(a->cell_hashes, b->cell_hashes) << "step " << step << " layer " << i;
        }
        redrawn += kept.stats().redrawn_layers;
        if (kept.stats().redrawn_layers != 0 && kept.stats().redrawn_pixels < kept.stats().new_layer_pixels) ++partly;
    }
    // The path under test was taken, and drew less than whole layers.
    EXPECT_GT(redrawn, 20u);
    EXPECT_GT(partly, 10u);
}

// A small part of a layer that changes redraws only the cells its steps reach, in the box of
// them within their tile: cells of that box whose own steps did not change (text and the
// gradient under it) still come out as a fresh draw's.
TEST(Redraw, ASmallChangeRedrawsOnlyTheBoxOfTheCellsItReaches) {
    struct Case {
        const char* name;
        std::vector<gui_core::Pos2> dots;  // top-left corners at step 0, moving one pixel a step
        std::uint64_t cells;               // cells in the box redrawn per frame
    };
    const float c = static_cast<float>(kRedrawCellSize), t = static_cast<float>(kTileSize);
    const std::vector<Case> cases = {
        {"one cell", {{t + 3, t + 3}}, 1},
        {"two cells of a tile on its diagonal", {{t + 3, t + 3}, {t + c + 3, t + c + 3}}, 4},
        {"cells of two tiles side by side", {{t + 3, t + 3}, {2 * t + 3, t + 3}}, 2},
    };
    for (const Case& k : cases) {
        Renderer kept(false);
        std::vector<std::uint32_t> shown(300 * 200, 0);
        const gui_core::TexturesDelta first = atlas_delta(256, 9);
        for (int step = 0; step < 6; ++step) {
            Mesh body = gradient_rect(2.5f, 3.25f, 280.5f, 190.75f, Color32{60, 64, 72, 255}, premul(30, 32, 40, 200));
            for (float y = 5; y < 180; y += 13) append(body, text_line(4.5f, y, 40, 3, Color32{235, 235, 235, 255}));
            for (const gui_core::Pos2& d : k.dots) {
                const float x = d.x + static_cast<float>(step);
                append(body, rect_mesh(x, d.y, x + 3.5f, d.y + 3.5f, premul(255, 80, 40, 200)));
            }
            const std::vector<ClippedPrimitive> p = {prim(std::move(body))};
            kept.render_tiled(300, 200, p, step == 0 ? first : gui_core::TexturesDelta{}, 1.0f);
            kept.present_damage(SurfaceBuffer(shown.data(), shown.size(), 300, 200));
            Renderer fresh(false);
            ASSERT_EQ(render_frame(fresh, 300, 200, p, first), shown) << k.name << " step " << step;
            ASSERT_EQ(kept.layer_for_paint_index(0)->pixels, fresh.layer_for_paint_index(0)->pixels)
                << k.name << " step " << step;
            if (step == 0) continue;
            EXPECT_EQ(kept.stats().redrawn_layers, 1u) << k.name << " step " << step;
            EXPECT_EQ(kept.stats().redrawn_pixels, k.cells * kRedrawCellSize * kRedrawCellSize)
                << k.name << " step " << step;
        }
    }
}

// A layer drawn anew keeps the predecessor's drawing steps where the meshes agree and lists
// the rest again; the steps, their hashes and the pixels must be a fresh layer's whatever the
// edit: in place, or moving what follows it in the mesh, or changing which triangles pair up
// as rectangles, in one place or in two far apart.
// The fourth quad's first vertex and index in the middle part below: after three quads and the
// seven vertices (nine indices) of the two steps that draw nothing.
constexpr std::size_t kQuad3 = 3 * 4 + 7;
constexpr std::ptrdiff_t kQuad3Index = 3 * 6 + 9;

TEST(Redraw, StepsKeptFromThePredecessorEqualAFreshListing) {
    struct Case {
        const char* name;
        void (*edit)(Mesh& middle, int step);  // the part between two texts, at odd steps
    };
    const std::vector<Case> cases = {
        {"a quad moves",
         [](Mesh& m, int step) {
             for (std::size_t v = 8; v < 12; ++v) m.vertices[v].pos.x += static_cast<float>(step);
         }},
        {"a lone triangle comes in",
         [](Mesh& m, int) {
             Mesh lone = triangle_mesh({70, 60}, {81.5f, 67}, {68, 72.5f}, Color32{90, 0, 0, 255},
                                       premul(0, 90, 0, 200), Color32{0, 0, 90, 255});
             const auto base = static_cast<std::uint32_t>(m.vertices.size());
             for (const auto& v : lone.vertices) m.vertices.push_back(v);
             m.indices.insert(m.indices.begin() + 12, {base, base + 1, base + 2});
         }},
        {"a quad comes in", [](Mesh& m, int) { append(m, rect_mesh(150, 100, 171, 117, premul(40, 90, 200, 255))); }},
        {"a quad no longer forms a rectangle", [](Mesh& m, int) { m.vertices[kQuad3 + 3].pos.x += 2.5f; }},
        {"half a quad goes",
         [](Mesh& m, int) { m.indices.erase(m.indices.begin() + kQuad3Index, m.indices.begin() + kQuad3Index + 3); }},
        {"the first triangle changes", [](Mesh& m, int step) { m.vertices[0].color = premul(0, 0, 255, step * 20); }},
        // Two changes far apart, the steps between them the same (and among them, triangles that
        // draw nothing); the second change turns a rectangle into two shaded triangles.
        {"the first and the last quad change",
         [](Mesh& m, int step) {
             for (std::size_t v = 0; v < 4; ++v) m.vertices[v].pos.y += 0.5f * static_cast<float>(step);
             m.vertices[kQuad3 + 2 * 4 + 2].color = premul(0, 200, 90, 255);
         }},
    };
    const gui_core::TexturesDelta first = atlas_delta(256, 9);
    for (const Case& k : cases) {
        Renderer kept(false);
        std::vector<std::uint32_t> shown(300 * 200, 0);
        for (int step = 0; step < 8; ++step) {
            Mesh middle;
            for (int q = 0; q < 6; ++q) {
                const float x = 20 + 35 * static_cast<float>(q);
                append(middle, rect_mesh(x, 60.5f, x + 25.5f, 90, premul(200, 60 + 20 * q, 40, 255)));
                if (q != 2) continue;
                // Between the third and the fourth quad, two steps that draw nothing: a triangle
                // with two equal vertices and a rectangle outside the window.
                append(middle, triangle_mesh({100, 100}, {100, 100}, {110, 120}, Color32{255, 0, 0, 255},
                                             Color32{255, 0, 0, 255}, Color32{255, 0, 0, 255}));
                append(middle, rect_mesh(400, 10, 420, 30, Color32{0, 0, 255, 255}));
            }
            if (step % 2 == 1) k.edit(middle, step);
            Mesh body = text_line(4.5f, 20.5f, 30, 4, Color32{235, 235, 235, 255});
            append(body, middle);
            append(body, text_line(4.5f, 140, 30, 5, premul(120, 200, 255, 220)));
            append(body, rect_mesh(2, 180, 290, 195, premul(60, 64, 72, 230)));
            const std::vector<ClippedPrimitive> p = {prim(std::move(body))};
            kept.render_tiled(300, 200, p, step == 0 ? first : gui_core::TexturesDelta{}, 1.0f);
            kept.present_damage(SurfaceBuffer(shown.data(), shown.size(), 300, 200));
            Renderer fresh(false);
            ASSERT_EQ(render_frame(fresh, 300, 200, p, first), shown) << k.name << " step " << step;
            const Layer* a = kept.layer_for_paint_index(0);
            const Layer* b = fresh.layer_for_paint_index(0);
            ASSERT_TRUE(a && b) << k.name << " step " << step;
            if (step != 0) {
                EXPECT_EQ(kept.stats().redrawn_layers, 1u) << k.name << " step " << step;
            }
            ASSERT_EQ(a->pixels, b->pixels) << k.name << " step " << step;
            ASSERT_EQ(a->steps.size(), b->steps.size()) << k.name << " step " << step;
            for (std::size_t i = 0; i < a->steps.size(); ++i) {
                const mesh::JobRecord &x = a->steps[i], &y = b->steps[i];
                ASSERT_TRUE(x.first == y.first && x.count == y.count && x.box.x0 == y.box.x0 && x.box.y0 == y.box.y0 &&
                            x.box.x1 == y.box.x1 && x.box.y1 == y.box.y1)
                    << k.name << " step " << step << " drawing step " << i;
            }
            ASSERT_EQ(a->step_hashes, b->step_hashes) << k.name << " step " << step;
            ASSERT_EQ(a->cell_hashes, b->cell_hashes) << k.name << " step " << step;
        }
    }
}

}  // namespace
