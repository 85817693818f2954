#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "raster_core/renderer.hpp"
#include "scenes.hpp"

namespace {

using namespace raster_core;
using namespace raster_test;

const gui_core::Color32 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

std::set<std::pair<int, int>> tiles_of(const Layer* l) {
    std::set<std::pair<int, int>> s;
    if (l)
        for (TileCoord t : l->tiles) s.insert({t.x, t.y});
    return s;
}

std::set<std::pair<int, int>> dirty_tiles(const Renderer& r, std::uint8_t flag = kTileDirty) {
    std::set<std::pair<int, int>> s;
    const auto tx = (r.width() + 63) / 64;
    for (std::size_t i = 0; i < r.tile_flags().size(); ++i)
        if (r.tile_flags()[i] & flag) s.insert({static_cast<int>(i % tx), static_cast<int>(i / tx)});
    return s;
}

std::vector<ClippedPrimitive> three_rects(float x_of_second) {
    return {prim(rect_mesh(0, 0, 300, 200, {40, 40, 40, 255})),
            prim(rect_mesh(x_of_second, 10, x_of_second + 20, 30, kRed)),
            prim(rect_mesh(200, 150, 260, 190, {0, 0, 128, 128}))};
}

TEST(Damage, SecondIdenticalFrameRasterisesAndCompositesNothing) {
    Renderer r(false);
    auto target = render_frame(r, 300, 200, three_rects(10), white_font());
    EXPECT_TRUE(r.stats().resized);
    EXPECT_EQ(r.stats().new_layers, 3u);
    EXPECT_EQ(r.stats().composited_tiles, 5u * 4u);  // first frame: every covered tile
    const auto first = target;

    // Present still blends every covered tile onto whatever the target holds.
    std::fill(target.begin(), target.end(), 0x12345678u);
    r.render(SurfaceBuffer(target.data(), target.size(), 300, 200), three_rects(10), {}, 1.0f);
    EXPECT_FALSE(r.stats().resized);
    EXPECT_EQ(r.stats().new_layers, 0u);
    EXPECT_EQ(r.stats().dirty_tiles, 0u);
    EXPECT_EQ(r.stats().composited_tiles, 0u);
    EXPECT_EQ(r.stats().cached_layers, 3u);
    EXPECT_EQ(target, first);  // the opaque background makes present a copy
}

TEST(Damage, MovingOnePrimitiveRedrawsOnlyItsTiles) {
    Renderer r(false);
    render_frame(r, 300, 200, three_rects(10), white_font());
    const auto before = tiles_of(r.layer_for_paint_index(1));
    const auto reference = render_frame(r, 300, 200, three_rects(100), {});
    EXPECT_EQ(r.stats().new_layers, 1u);
    auto want = before;
    for (auto t : tiles_of(r.layer_for_paint_index(1))) want.insert(t);
    EXPECT_EQ(dirty_tiles(r), want);
    EXPECT_EQ(want, (std::set<std::pair<int, int>>{{0, 0}, {1, 0}}));
    // The result equals a fresh renderer's frame.
    Renderer fresh(false);
    EXPECT_EQ(render_frame(fresh, 300, 200, three_rects(100), white_font()), reference);
}

TEST(Damage, SizeChangeRedrawsEverythingOnZeros) {
    Renderer r(false);
    render_frame(r, 300, 200, three_rects(10), white_font());
    render_frame(r, 301, 200, three_rects(10), {});
    EXPECT_TRUE(r.stats().resized);
    EXPECT_EQ(r.stats().new_layers, 3u);
    EXPECT_EQ(r.width(), 301u);
    EXPECT_EQ(r.frame()[300], 0u);  // the new column: no layer reaches it
}

// Frames that take the cached layers again, then tracking off (the cache emptied every frame),
// then on again: each frame is a fresh renderer's, and none takes a layer that went with the
// cache.
TEST(Damage, TrackingOffAndOnAgainAfterCachedFramesDrawsFreshFrames) {
    Renderer fresh(false);
    const auto want = render_frame(fresh, 300, 200, three_rects(10), white_font());
    Renderer r(false);
    render_frame(r, 300, 200, three_rects(10), white_font());
    EXPECT_EQ(render_frame(r, 300, 200, three_rects(10), {}), want);
    EXPECT_EQ(render_frame(r, 300, 200, three_rects(10), {}), want);
    EXPECT_EQ(r.stats().new_layers, 0u);
    r.set_damage_tracking(false);
    EXPECT_EQ(render_frame(r, 300, 200, three_rects(10), {}), want);
    EXPECT_EQ(r.stats().new_layers, 3u);
    EXPECT_EQ(render_frame(r, 300, 200, three_rects(10), {}), want);
    EXPECT_EQ(r.stats().new_layers, 3u);
    r.set_damage_tracking(true);
    EXPECT_EQ(render_frame(r, 300, 200, three_rects(10), {}), want);
    EXPECT_EQ(render_frame(r, 300, 200, three_rects(10), {}), want);
    EXPECT_EQ(r.stats().new_layers, 0u);
}

TEST(Damage, InsertingAtTheFrontRasterisesAndRedrawsOnlyTheNewPrimitive) {
    Renderer r(false);
    render_frame(r, 300, 200, three_rects(10), white_font());
    auto p = three_rects(10);
    p.insert(p.begin(), prim(rect_mesh(290, 190, 295, 195, kBlue)));
    const auto after = render_frame(r, 300, 200, p, {});
    EXPECT_EQ(r.stats().new_layers, 1u);
    EXPECT_EQ(r.stats().cached_layers, 4u);
    EXPECT_EQ(dirty_tiles(r), (std::set<std::pair<int, int>>{{4, 2}, {4, 3}}));
    Renderer fresh(false);
    EXPECT_EQ(render_frame(fresh, 300, 200, p, white_font()), after);
    // Moved behind the background instead: the order changed in its tile only.
    // (Listed anew rather than swapped in place: GCC 12 takes the swap's moved-from variant for
    // uninitialised.)
    p = {p[1], p[0], p[2], p[3]};
    render_frame(r, 300, 200, p, {});
    EXPECT_EQ(r.stats().new_layers, 0u);
    EXPECT_EQ(dirty_tiles(r), (std::set<std::pair<int, int>>{{4, 2}, {4, 3}}));
}

// A kept target fed by present_damage equals a fresh full redraw, frame after frame: popups that
// open over others and close, shapes that go away, scrolled content, identical shapes twice.
TEST(Damage, DamagedFramesEqualFullRedraws) {
    const gui_core::Color32 grey{40, 40, 40, 255}, glass{0, 60, 0, 120};
    auto scene = [&](int step) {
        std::vector<ClippedPrimitive> p = {prim(rect_mesh(0, 0, 300, 200, grey))};
        const float scroll = static_cast<float>((step % 5) * 7);
        const Rect list{{10, 20}, {150, 180}};
        for (int i = 0; i < 6; ++i) {
            const float y = 20 + i * 30 - scroll;
            p.push_back(
                prim(rect_mesh(12, y, 148, y + 24, {0, 0, static_cast<std::uint8_t>(100 + i * 20), 255}), list));
        }
        if (step % 3 == 1) p.push_back(prim(rect_mesh(120, 40, 260, 160, glass)));  // a popup
        if (step % 4 != 2) p.push_back(prim(rect_mesh(200, 10, 230, 30, kRed)));    // a collapsible row
        for (int i = 0; i < (step % 2) + 1; ++i) p.push_back(prim(rect_mesh(250, 150, 270, 170, glass)));
        p.push_back(prim(triangle_mesh({160, 190}, {160 + step * 3.0f, 120}, {290, 195}, kBlue, kRed, kBlue)));
        return p;
    };
    Renderer kept(false);
    std::vector<std::uint32_t> shown(300 * 200, 0);
    for (int step = 0; step < 24; ++step) {
        const auto p = scene(step);
        kept.render_tiled(300, 200, p, step == 0 ? white_font() : gui_core::TexturesDelta{}, 1.0f);
        kept.present_damage(SurfaceBuffer(shown.data(), shown.size(), 300, 200));
        Renderer fresh(false);
        ASSERT_EQ(render_frame(fresh, 300, 200, p, white_font()), shown) << "step " << step;
        EXPECT_LE(kept.damage().size(), 8u) << "step " << step;
        // Every changed tile lies in one rectangle, and nothing else does; only dirty tiles change.
        std::size_t area = 0;
        for (const DamageRect& d : kept.damage()) area += (d.x1 - d.x0) * (d.y1 - d.y0);
        std::size_t dirty_area = 0;
        const auto changed = dirty_tiles(kept, kTileChanged);
        EXPECT_TRUE(std::includes(dirty_tiles(kept).begin(), dirty_tiles(kept).end(), changed.begin(), changed.end()));
        for (auto [tx, ty] : changed)
            dirty_area += (std::min<std::size_t>(300, tx * 64 + 64) - tx * 64) *
                          (std::min<std::size_t>(200, ty * 64 + 64) - ty * 64);
        EXPECT_EQ(area, dirty_area) << "step " << step;
    }
    // The same frame again: no damage at all.
    kept.render_tiled(300, 200, scene(23), {}, 1.0f);
    EXPECT_TRUE(kept.damage().empty());
    EXPECT_EQ(kept.stats().composited_tiles, 0u);
}

TEST(Damage, ATileComposedAgainToTheSamePixelsIsNoDamage) {
    Renderer r(false);
    auto p = three_rects(10);
    render_frame(r, 300, 200, p, white_font());
    // The red square's triangles listed the other way round: a new layer, the same pixels.
    auto& m = std::get<Mesh>(p[1].primitive);
    m.indices = {0, 2, 3, 0, 1, 2};
    render_frame(r, 300, 200, p, {});
    EXPECT_EQ(r.stats().new_layers, 1u);
    EXPECT_EQ(r.stats().composited_tiles, 1u);
    EXPECT_EQ(r.stats().changed_tiles, 0u);
    EXPECT_TRUE(r.damage().empty());
}

TEST(Damage, LayerBuffersOfGoneLayersAreReused) {
    Renderer r(false);
    render_frame(r, 300, 200, three_rects(10), white_font());
    render_frame(r, 300, 200, three_rects(100), {});
    EXPECT_EQ(r.pooled_buffer_count(), 1u);  // the moved layer's old pixels
    render_frame(r, 300, 200, three_rects(170), {});
    EXPECT_EQ(r.pooled_buffer_count(), 1u);  // taken for the new one, and the old one given back
}

// A full pool makes room for a buffer given to it by freeing those it has kept longest: the
// buffers of layers that come and go stay, and those left by a start's layers, which no later
// layer takes, are the ones freed. A buffer over the whole limit is not kept.
TEST(Damage, AFullPoolFreesTheBuffersItHasKeptLongest) {
    constexpr std::size_t kPixel = sizeof(std::uint32_t);
    BufferPool pool;
    pool.set_byte_limit((1000 + 1100 + 1200) * kPixel);
    for (std::size_t n : {1000u, 1100u, 1200u}) pool.give(std::vector<std::uint32_t>(n));
    ASSERT_EQ(pool.size(), 3u);
    pool.give(std::vector<std::uint32_t>(900));  // room made by the oldest, the 1000
    EXPECT_EQ(pool.size(), 3u);
    EXPECT_EQ(pool.take(900).capacity(), 900u);
    EXPECT_EQ(pool.take(1000).capacity(), 1100u);
    pool.give(std::vector<std::uint32_t>(3000));  // the 1200 goes for it
    EXPECT_EQ(pool.size(), 1u);
    EXPECT_EQ(pool.take(1200).capacity(), 3000u);
    pool.give(std::vector<std::uint32_t>(4000));  // over the limit on its own
    EXPECT_EQ(pool.size(), 0u);
    // A lower limit frees the oldest too.
    for (std::size_t n : {500u, 600u, 700u}) pool.give(std::vector<std::uint32_t>(n));
    pool.set_byte_limit(1400 * kPixel);
    EXPECT_EQ(pool.size(), 2u);
    EXPECT_EQ(pool.take(500).capacity(), 600u);
}

TEST(Damage, PaintCallbackKeepsThePaintIndicesOfLaterPrimitives) {
    Renderer r(false);
    auto p = three_rects(10);
    p.insert(p.begin() + 1, ClippedPrimitive{big_clip(), gui_core::PaintCallback{}});
    render_frame(r, 300, 200, p, white_font());
    EXPECT_EQ(r.stats().new_layers, 3u);
    EXPECT_NE(r.layer_for_paint_index(2), nullptr);
    p[1] = ClippedPrimitive{big_clip(), gui_core::Mesh{}};  // an empty mesh in its place
    render_frame(r, 300, 200, p, {});
    EXPECT_EQ(r.stats().new_layers, 0u);
}

TEST(Damage, RemovingTheOnlyLayerOverATileClearsItThenUncoversIt) {
    Renderer r(false);
    std::vector<ClippedPrimitive> p = {prim(rect_mesh(0, 0, 10, 10, kRed)), prim(rect_mesh(100, 0, 110, 10, kBlue))};
    render_frame(r, 200, 64, p, white_font());
    p.pop_back();
    std::vector<std::uint32_t> target(200 * 64, 0x01010101u);
    r.render(SurfaceBuffer(target.data(), target.size(), 200, 64), p, {}, 1.0f);
    EXPECT_EQ(r.tile_flags()[1], kTileDirty | kTileChanged);
    EXPECT_EQ(r.frame()[105], 0u);
    EXPECT_EQ(target[105], 0x01010101u);  // blending zeros leaves the target as it was
    r.render_tiled(200, 64, p, {}, 1.0f);
    EXPECT_EQ(r.tile_flags()[1], 0);
}

TEST(Damage, TextureUpdateRedrawsOnlyItsUsers) {
    Renderer r(false);
    const gui_core::TextureId user{gui_core::TextureId::Kind::User, 3};
    auto delta = white_font();
    delta.set.push_back(gradient_texture(user, 4, 4, {}).set[0]);
    std::vector<ClippedPrimitive> p = {prim(rect_mesh(0, 0, 10, 10, kRed)),
                                       prim(rect_mesh(20, 0, 30, 10, {255, 255, 255, 255}, 0, 0, 1, 1, user))};
    render_frame(r, 64, 64, p, delta);
    render_frame(r, 64, 64, p, gradient_texture(user, 4, 4, {}));
    EXPECT_EQ(r.stats().new_layers, 1u);
}

// A renderer that saw the same meshes last frame prepares them again only when they are the
// same primitive: at another scale, under another clip or in another channel order they must
// come out as a fresh renderer draws them.
TEST(Damage, TheSameMeshesAtAnotherScaleOrClipEqualAFreshDraw) {
    struct Frame {
        float ppp;
        Rect clip;
    };
    const Rect wide{{0, 0}, {200, 120}}, narrow{{5, 3}, {47.5f, 31}};
    const Frame frames[] = {{1, wide}, {1, wide}, {2, wide}, {2, narrow}, {1, narrow}, {1, wide}, {1.5f, wide}};
    for (const bool bgra : {false, true}) {
        Renderer kept(bgra);
        bool first = true;
        for (const Frame& f : frames) {
            const std::vector<ClippedPrimitive> p = {prim(rect_mesh(2, 2, 60, 40, {40, 40, 40, 255}), f.clip),
                                                     prim(rect_mesh(10.5f, 7, 30, 19.5f, kRed), f.clip)};
            Renderer fresh(bgra);
            EXPECT_EQ(render_frame(kept, 128, 96, p, first ? white_font() : gui_core::TexturesDelta{}, f.ppp),
                      render_frame(fresh, 128, 96, p, white_font(), f.ppp))
                << "bgra " << bgra << " ppp " << f.ppp;
            first = false;
        }
    }
}

TEST(Damage, FreedTextureIsDrawnInItsLastFrameOnly) {
    Renderer r(false);
    auto delta = white_font();
    delta.free.push_back(gui_core::kFontTexture);
    std::vector<ClippedPrimitive> p = {prim(rect_mesh(0, 0, 10, 10, kRed))};
    auto target = render_frame(r, 16, 16, p, delta);
    EXPECT_EQ(target[0], color::pack(255, 0, 0, 255));
    EXPECT_TRUE(r.textures().empty());
    Renderer again(false);
    render_frame(again, 16, 16, p, white_font());
    render_frame(again, 16, 16, {prim(rect_mesh(0, 0, 11, 10, kRed))},
                 gui_core::TexturesDelta{{}, {gui_core::kFontTexture}});
    render_frame(again, 16, 16, {prim(rect_mesh(0, 0, 12, 10, kRed))}, {});
    EXPECT_EQ(again.frame()[0], 0u);  // nothing can be drawn without the texture
}

TEST(Identity, ReversedTriangleOrderGivesTheSameKey) {
    Renderer r(false);
    auto m = triangle_mesh({0, 0}, {20, 0}, {20, 20}, kRed, kRed, kRed);
    render_frame(r, 32, 32, {prim(m)}, white_font());
    m.indices = {0, 2, 1};
    render_frame(r, 32, 32, {prim(m)}, {});
    EXPECT_EQ(r.stats().new_layers, 0u);
    m.vertices[1].pos.x = 20.001f;
    render_frame(r, 32, 32, {prim(m)}, {});
    EXPECT_EQ(r.stats().new_layers, 1u);
    EXPECT_EQ(r.stats().cached_layers, 1u);
}

TEST(Identity, CollidingHashesStaySeparateLayers) {
    std::unordered_map<LayerKey, int, identity::KeyHash, identity::KeyEqual> cache;
    LayerKey a, b;
    a.rect[0] = 1;
    b.rect[0] = 2;
    a.hash = b.hash = 77;
    cache.emplace(a, 1);
    cache.emplace(b, 2);
    EXPECT_EQ(cache.size(), 2u);
    LayerKey zero, negative_zero;
    negative_zero.rect[0] = -0.0f;
    EXPECT_FALSE(identity::same_layer(zero, negative_zero));
}

TEST(Layers, CutToTheFrameTheClipAndTheMeshExtentInWholeCells) {
    Renderer r(false);
    render_frame(r, 100, 100,
                 {prim(rect_mesh(-20, -10, 30, 40, kRed)), prim(rect_mesh(90, 95, 130, 140, kBlue)),
                  prim(rect_mesh(40.5f, 40.5f, 50.2f, 45, kRed), Rect{{0, 0}, {100, 100}}),
                  prim(rect_mesh(40.5f, 40.5f, 50.2f, 45, kBlue), Rect{{42.5f, 41}, {49.5f, 44.2f}})},
                 white_font());
    const Layer* a = r.layer_for_paint_index(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::make_pair(a->x, a->y), std::make_pair(0ul, 0ul));
    EXPECT_EQ(std::make_pair(a->width, a->height), std::make_pair(32ul, 64ul));
    const Layer* b = r.layer_for_paint_index(1);
    EXPECT_EQ(std::make_pair(b->x, b->y), std::make_pair(64ul, 64ul));
    EXPECT_EQ(std::make_pair(b->width, b->height), std::make_pair(36ul, 36ul));
    const Layer* c = r.layer_for_paint_index(2);
    EXPECT_EQ(std::make_pair(c->x, c->y), std::make_pair(32ul, 32ul));
    EXPECT_EQ(std::make_pair(c->width, c->height), std::make_pair(32ul, 32ul));
    // A clip inside the cells cuts the layer to its whole pixels.
    const Layer* d = r.layer_for_paint_index(3);
    EXPECT_EQ(std::make_pair(d->x, d->y), std::make_pair(42ul, 41ul));
    EXPECT_EQ(std::make_pair(d->width, d->height), std::make_pair(8ul, 4ul));
}

TEST(Layers, AShapeSwayingWithinItsCellsIsDrawnAgainOverItsPixels) {
    Renderer kept(false);
    for (int step = 0; step < 4; ++step) {
        const float swing = 2.0f * static_cast<float>(step);
        // Two shapes sway in the same tiles, under a translucent one that stays: the tiles are
        // composed again only where the shapes were drawn again, and must match a fresh frame.
        const std::vector<ClippedPrimitive> p = {
            prim(rect_mesh(0, 0, 200, 100, {40, 40, 40, 255})), prim(rect_mesh(40, 40 - swing, 120, 50 + swing, kRed)),
            prim(rect_mesh(70 + swing, 10, 90 + swing, 20, kBlue)), prim(rect_mesh(30, 5, 150, 60, {0, 60, 0, 100}))};
        const auto a = render_frame(kept, 200, 100, p, step == 0 ? white_font() : gui_core::TexturesDelta{});
        Renderer fresh(false);
        const auto b = render_frame(fresh, 200, 100, p, white_font());
        EXPECT_EQ(a, b) << "step " << step;
        if (step > 0) {
            EXPECT_EQ(kept.stats().redrawn_layers, 2u) << "step " << step;
        }
    }
}

TEST(Layers, SizeLimitsAndPrecision) {
    // 8192 is drawn, 8193 is not.
    for (std::uint64_t w : {8192u, 8193u}) {
        Renderer r(false);
        render_frame(r, w, 2, {prim(rect_mesh(0, 0, static_cast<float>(w), 2, kRed))}, white_font());
        EXPECT_EQ(r.stats().new_layers, w == 8192 ? 1u : 0u) << w;
    }
    for (std::uint64_t w : {4096u, 4097u}) {
        Renderer r(false, SimdLevel::Scalar);
        std::vector<ClippedPrimitive> p = {
            prim(triangle_mesh({0, 0}, {static_cast<float>(w), 0}, {0, 1.99f}, kRed, kRed, kRed))};
        render_frame(r, w, 2, p, white_font());
        const Layer* l = r.layer_for_paint_index(0);
        ASSERT_NE(l, nullptr);
        // Row 1's centre (y = 1.5) is inside up to x = w * (1 - 1.5 / y2) with y2 the bottom
        // vertex in fixed point: 509/256 at fine precision, 7/4 at coarse precision.
        std::uint64_t row1 = 0;
        for (std::uint64_t x = 0; x < l->width; ++x) row1 += l->pixels[l->width + x] != 0;
        const double fine_end = static_cast<double>(w) * (1.0 - 1.5 / (509.0 / 256.0));  // 1.99 in 1/256
        const double coarse_end = static_cast<double>(w) * (1.0 - 1.5 / 1.75);
        if (w == 4096) EXPECT_NEAR(static_cast<double>(row1), fine_end, 2.0);
        else EXPECT_NEAR(static_cast<double>(row1), coarse_end, 2.0);
    }
}

TEST(Tiles, ListOnlyTilesWithPixels) {
    Layer l(10, 10, 120, 120, 0);
    l.pixels[119 * 120 + 119] = 1;  // lower-right corner only
    canvas::layer_tiles(l, 3, 3, 192, 192);
    EXPECT_EQ(l.tiles, (std::vector<TileCoord>{{2, 2}}));
    Layer empty(0, 0, 64, 64, 0);
    canvas::layer_tiles(empty, 1, 1, 64, 64);
    EXPECT_TRUE(empty.tiles.empty());
}

// A tile counts as covered opaquely only when the layer's pixels there are all opaque and reach
// over the whole tile of the frame (a last tile cut short by the frame's edge included).
TEST(Tiles, OpaqueOnlyWhereTheLayerHidesTheWholeTile) {
    Layer l(0, 0, 130, 70, 0);
    std::fill(l.pixels.begin(), l.pixels.end(), 0xFF102030u);
    l.pixels[5 * 130 + 70] = 0x80102030u;  // one translucent pixel in tile (1, 0)
    canvas::layer_tiles(l, 3, 2, 130, 128);
    // Tile (2, 0) is 2 pixels wide in a frame 130 wide; row 1 of tiles is only partly covered.
    EXPECT_EQ(l.tiles, (std::vector<TileCoord>{
                           {0, 0, true}, {1, 0, false}, {2, 0, true}, {0, 1, false}, {1, 1, false}, {2, 1, false}}));
}

TEST(Tiles, NarrowLastColumn) {
    Renderer r(false);
    render_frame(r, 65, 10, {prim(rect_mesh(0, 0, 65, 10, kRed))}, white_font());
    EXPECT_EQ(r.tile_flags().size(), 2u);
    EXPECT_EQ(r.frame()[64], color::pack(255, 0, 0, 255));
}

TEST(Tiles, TransparentLayerIsCachedButNeverComposited) {
    Renderer r(false);
    render_frame(r, 64, 64, {prim(rect_mesh(0, 0, 10, 10, {0, 0, 0, 0}))}, white_font());
    EXPECT_EQ(r.stats().cached_layers, 1u);
    EXPECT_EQ(r.stats().covered_tiles, 0u);
}

TEST(Compositing, LayersBlendInPaintOrderAndChannelOrderFollowsTheRenderer) {
    const std::vector<ClippedPrimitive> p = {prim(rect_mesh(0, 0, 8, 8, kRed)),
                                             prim(rect_mesh(2, 2, 6, 6, {0, 0, 128, 128}))};
    Renderer rgba(false), bgra(true);
    const auto a = render_frame(rgba, 8, 8, p, white_font());
    const auto b = render_frame(bgra, 8, 8, p, white_font());
    EXPECT_EQ(a[0], color::pack(255, 0, 0, 255));
    EXPECT_EQ(b[0], color::pack(0, 0, 255, 255));
    EXPECT_EQ(a[3 * 8 + 3], color::source_over(color::pack(0, 0, 128, 128), color::pack(255, 0, 0, 255)));
    EXPECT_EQ(b[3 * 8 + 3], color::source_over(color::pack(128, 0, 0, 128), color::pack(0, 0, 255, 255)));
}

TEST(Compositing, PixelsPerPointScalesPositionsAndClips) {
    Renderer r(false);
    const auto t =
        render_frame(r, 20, 20, {prim(rect_mesh(1, 1, 5, 5, kRed), Rect{{0, 0}, {3, 3}})}, white_font(), 2.0f);
    EXPECT_EQ(t[2 * 20 + 2], color::pack(255, 0, 0, 255));
    EXPECT_EQ(t[5 * 20 + 5], color::pack(255, 0, 0, 255));
    EXPECT_EQ(t[6 * 20 + 6], 0u);
}

TEST(Preconditions, BrokenOnesStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::uint32_t px = 0;
    EXPECT_DEATH(SurfaceBuffer(&px, 1, 0, 1), "assertion failed: width > 0");
    EXPECT_DEATH(SurfaceBuffer(&px, 1, 1, 0), "assertion failed: height > 0");
    EXPECT_DEATH(
        {
            Renderer r(false);
            r.render_tiled(4, 4, {}, {}, 0.0f);
        },
        "assertion failed: pixels_per_point > 0.0");
    EXPECT_DEATH(
        {
            Renderer r(false);
            r.render(SurfaceBuffer(&px, 1, 2, 2), {}, {}, 1.0f);
        },
        "assertion failed");
}

}  // namespace

namespace {

// Several editors render at once on the one shared pool; each gets its own exact frames.
TEST(SharedPool, RenderersOnSeveralThreadsDoNotDisturbEachOther) {
    const auto scene = raster_test::text_scene(500, 320, 8, 64);
    const auto atlas = raster_test::atlas_delta(64, 1);
    raster_core::Renderer reference(false);
    const auto want = raster_test::render_frame(reference, 500, 320, scene, atlas);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            raster_core::Renderer r(t % 2 == 1);
            for (int i = 0; i < 6; ++i) {
                auto frame = raster_test::render_frame(r, 500 + static_cast<std::uint64_t>(i % 2), 320, scene,
                                                       i < 2 ? atlas : gui_core::TexturesDelta{});
                if (t % 2 == 0 && i % 2 == 0) {
                    std::vector<std::uint32_t> cut;
                    if (frame.size() == want.size()) cut = frame;
                    if (cut != want) ++mismatches;
                }
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
