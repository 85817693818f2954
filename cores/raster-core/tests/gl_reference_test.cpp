// A second opinion from an independent rasteriser: Mesa's llvmpipe through EGL, off-screen.
// Pixels whose centres are well inside (or well outside) every triangle must agree closely;
// edge pixels are left out because the two rasterisers place sample points and round
// coverage differently there.
#include <gtest/gtest.h>

#include <cmath>

#include "raster_core/renderer.hpp"
#include "raster_glref/gl_reference.hpp"
#include "scenes.hpp"

namespace {

using namespace raster_core;
using namespace raster_test;

// Projects the point onto the line and clamps t to the segment, so points past an end measure to
// that endpoint. From (0, 0) to (10, 0), the point (13, 4) gives t = 1.3, clamped to 1, and a
// distance of 5. A zero-length segment uses t = 0, avoiding a division by zero.
float segment_distance(float px, float py, gui_core::Pos2 a, gui_core::Pos2 b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    float t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0.0f;
    t = std::fmax(0.0f, std::fmin(1.0f, t));
    const float ex = a.x + t * dx - px, ey = a.y + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

TEST(GlReference, LlvmpipeAgreesAwayFromEdges) {
    constexpr int W = 160, H = 120;
    std::string error;
    auto gl = raster_glref::GlReference::create(W, H, &error);
    // A fatal assertion, because gl is dereferenced below; without EGL the test fails instead of
    // being skipped.
    ASSERT_NE(gl, nullptr) << "EGL/llvmpipe unavailable: " << error;

    const gui_core::TextureId user{gui_core::TextureId::Kind::User, 1};
    auto delta = white_font(4);
    // The user texture joins the font in one delta, so both renderers receive identical texture
    // data.
    delta.set.push_back(gradient_texture(user, 16, 16, options(1, 0)).set[0]);
    std::vector<ClippedPrimitive> scene;
    // Order matters: the opaque background covers the whole target, and the later translucent
    // meshes blend over what is already drawn.
    scene.push_back(prim(rect_mesh(0, 0, W, H, {20, 30, 40, 255})));
    scene.push_back(
        prim(triangle_mesh({10, 8}, {150, 20}, {40, 110}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255})));
    scene.push_back(prim(triangle_mesh({80, 5}, {155, 100}, {60, 115}, premul(255, 255, 0, 128),
                                       premul(255, 255, 0, 128), premul(255, 255, 0, 128))));
    scene.push_back(prim(rect_mesh(20.5f, 60.5f, 100.5f, 100.5f, premul(255, 255, 255, 230), 0, 0, 1, 1, user)));
    // The fractional clip rectangle cuts through this triangle, so clipping is compared as well.
    scene.push_back(prim(triangle_mesh({100, 70}, {150, 60}, {130, 115}, premul(0, 255, 255, 255),
                                       premul(255, 0, 255, 90), premul(255, 255, 255, 200)),
                         Rect{{0, 0}, {145.5f, 110.2f}}));

    Renderer r(false);
    const auto ours = render_frame(r, W, H, scene, delta);
    // Textures must be uploaded before the draw that samples them.
    gl->apply_textures(delta);
    gl->draw(scene, 1.0f);
    const auto theirs = gl->read_pixels();
    // Ensures the reference really is llvmpipe, since another driver could round differently.
    EXPECT_NE(gl->renderer_name().find("llvmpipe"), std::string::npos) << gl->renderer_name();

    std::vector<std::pair<gui_core::Pos2, gui_core::Pos2>> edges;
    for (const ClippedPrimitive& p : scene) {
        const auto& m = std::get<gui_core::Mesh>(p.primitive);
        // Each index triple yields edges 0-1, 1-2 and 2-0, the modulo closing the loop. Edges
        // shared by two triangles are collected too, so pixels along them are also left out.
        for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3)
            for (int e = 0; e < 3; ++e)
                edges.emplace_back(m.vertices[m.indices[t + e]].pos, m.vertices[m.indices[t + (e + 1) % 3]].pos);
        const auto& c = p.clip_rect;  // clip borders are edges too
        edges.emplace_back(c.min, gui_core::Pos2{c.max.x, c.min.y});
        edges.emplace_back(gui_core::Pos2{c.max.x, c.min.y}, c.max);
        edges.emplace_back(c.max, gui_core::Pos2{c.min.x, c.max.y});
        edges.emplace_back(gui_core::Pos2{c.min.x, c.max.y}, c.min);
    }
    int compared = 0, worst = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Distances are measured from the pixel centre, hence the half-pixel offset.
            const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
            bool near_edge = false;
            for (const auto& [a, b] : edges) near_edge = near_edge || segment_distance(cx, cy, a, b) < 1.5f;
            if (near_edge) continue;
            ++compared;
            const std::uint32_t o = ours[static_cast<std::size_t>(y * W + x)];
            const std::uint32_t t = theirs[static_cast<std::size_t>(y * W + x)];
            for (int k = 0; k < 4; ++k) {
                const int d = std::abs(static_cast<int>(color::channel(o, k)) - static_cast<int>(color::channel(t, k)));
                worst = std::max(worst, d);
                // Allows 3 steps out of 255 per channel for differing blend and filter rounding,
                // and stops at the first pixel beyond that.
                ASSERT_LE(d, 3) << "pixel " << x << "," << y << " channel " << k << " ours " << std::hex << o
                                << " llvmpipe " << t;
            }
        }
    // More than 9600 of the 19200 pixels must have been compared; otherwise the edge exclusion
    // could discard nearly everything and the test would pass without checking much.
    EXPECT_GT(compared, W * H / 2);
    RecordProperty("worst_channel_difference", worst);
}

}  // namespace
