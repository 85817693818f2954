// Oscilloscope-like traces that sway every frame over a fixed panel, as a live editor's scopes
// do: once warm, the renderer draws them again over their last pixels without allocating on any
// thread, also when a trace's point count changes from frame to frame, and every frame's pixels
// are those of a renderer drawing each frame from nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raster_core/renderer.hpp"
#include "scenes.hpp"
#include "testkit/alloc_counter.hpp"

namespace {

using namespace raster_core;
using namespace raster_test;

constexpr std::uint64_t kW = 360, kH = 240;

// A feathered polyline: a solid core between two strips fading to transparent, six triangles a
// segment, as the screens' glow lines are built.
Mesh feathered(const std::vector<Pos2>& pts, Color32 c, float half, float feather) {
    Mesh m;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Pos2 a = pts[i == 0 ? 0 : i - 1], b = pts[i + 1 < pts.size() ? i + 1 : i];
        const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
        const float nx = len > 0 ? -dy / len : 0.0f, ny = len > 0 ? dx / len : -1.0f;
        const Pos2 p = pts[i];
        const Color32 clear{0, 0, 0, 0};
        m.vertices.push_back(vtx(p.x + nx * (half + feather), p.y + ny * (half + feather), 0, 0, clear));
        m.vertices.push_back(vtx(p.x + nx * half, p.y + ny * half, 0, 0, c));
        m.vertices.push_back(vtx(p.x - nx * half, p.y - ny * half, 0, 0, c));
        m.vertices.push_back(vtx(p.x - nx * (half + feather), p.y - ny * (half + feather), 0, 0, clear));
        if (i == 0) continue;
        const auto o = static_cast<std::uint32_t>(4 * (i - 1)), q = o + 4;
        for (std::uint32_t s = 0; s < 3; ++s)
            m.indices.insert(m.indices.end(), {o + s, o + s + 1, q + s + 1, o + s, q + s + 1, q + s});
    }
    return m;
}

// The frame's primitives: a panel, three traces in boxes of their own, their waves moving along
// (one of them losing and gaining points as a trace cut at a moving edge does), and a meter bar,
// whose layer changes its rectangle now and then.
std::vector<ClippedPrimitive> scope_frame(int frame) {
    std::vector<ClippedPrimitive> out;
    out.push_back(prim(rect_mesh(0, 0, static_cast<float>(kW), static_cast<float>(kH), premul(20, 22, 28, 255))));
    const float t = static_cast<float>(frame);
    for (int k = 0; k < 3; ++k) {
        const float x0 = 10.0f + 115.0f * static_cast<float>(k), y0 = 40.0f, w = 105.0f, h = 70.0f;
        const int n = k == 2 ? 70 + (frame * 7) % 23 : 80;
        std::vector<Pos2> pts;
        for (int i = 0; i < n; ++i) {
            const float s = static_cast<float>(i) / static_cast<float>(n - 1);
            const float phase = 0.31f * t + 1.7f * static_cast<float>(k);
            pts.push_back({x0 + s * w, y0 + h * (0.5f + 0.4f * std::sin(9.0f * s + phase))});
        }
        out.push_back(prim(feathered(pts, premul(90, 220, 160, 255), 0.7f, 1.6f),
                           Rect{{x0 - 3, y0 - 3}, {x0 + w + 3, y0 + h + 3}}));
    }
    const float level = 0.5f + 0.4f * std::sin(0.23f * t);
    out.push_back(prim(rect_mesh(20, 200 - 60 * level, 34, 200, premul(200, 160, 60, 255))));
    return out;
}

std::vector<std::uint32_t> draw(Renderer& r, std::vector<std::uint32_t>& pixels, int frame,
                                const gui_core::TexturesDelta& delta) {
    r.render_tiled(kW, kH, scope_frame(frame), delta, 1.0f);
    r.present_damage(SurfaceBuffer(pixels.data(), pixels.size(), kW, kH));
    return pixels;
}

TEST(SteadyTrace, SwayingTracesAllocateNothingOnceWarmAndMatchAFreshRenderer) {
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::Avx2}) {
        Renderer kept(true, level), fresh(true, level);
        fresh.set_damage_tracking(false);
        std::vector<std::uint32_t> kept_px(kW * kH), fresh_px(kW * kH);
        const gui_core::TexturesDelta none;
        draw(kept, kept_px, 0, white_font());
        draw(fresh, fresh_px, 0, white_font());
        // Every warm-up frame too: a trace drawn whole again over its last pixels clears only
        // the cells its last drawing reached, so a stale pixel would show in the frame after.
        for (int f = 1; f < 150; ++f) {
            draw(kept, kept_px, f, none);
            draw(fresh, fresh_px, f, none);
            ASSERT_EQ(kept_px, fresh_px) << "frame " << f << " level " << static_cast<int>(level);
        }
        testkit::AllocStats total;
        std::uint64_t redrawn = 0;
        for (int f = 150; f < 210; ++f) {
            // The primitives are made before counting: only the renderer's work is counted.
            const auto prims = scope_frame(f);
            {
                testkit::AllThreadsAllocCounter counter;
                kept.render_tiled(kW, kH, prims, none, 1.0f);
                kept.present_damage(SurfaceBuffer(kept_px.data(), kept_px.size(), kW, kH));
                const auto s = counter.stats();
                total.allocations += s.allocations;
                total.frees += s.frees;
            }
            redrawn += kept.stats().redrawn_layers;
            if (f % 7 == 0) {
                draw(fresh, fresh_px, f, none);
                ASSERT_EQ(kept_px, fresh_px) << "frame " << f << " level " << static_cast<int>(level);
            }
        }
        // The traces really were drawn again over their pixels, every frame.
        EXPECT_GE(redrawn, 3u * 60u);
        EXPECT_EQ(total.allocations, 0u) << "level " << static_cast<int>(level);
        EXPECT_EQ(total.frees, 0u) << "level " << static_cast<int>(level);
    }
}

}  // namespace
