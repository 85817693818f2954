// Scene builders shared by the renderer tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "gui_core/output.hpp"
#include "raster_core/pixel.hpp"
#include "raster_core/renderer.hpp"

namespace raster_test {

using gui_core::ClippedPrimitive;
using gui_core::Color32;
using gui_core::Mesh;
using gui_core::Pos2;
using gui_core::Rect;
using gui_core::TextureId;
using gui_core::Vertex;

inline Vertex vtx(float x, float y, float u, float v, Color32 c) { return Vertex{Pos2{x, y}, Pos2{u, v}, c}; }

// Finite but far beyond the frames drawn here, so a primitive with this clip loses nothing to it.
inline Rect big_clip() { return Rect{Pos2{-1e6f, -1e6f}, Pos2{1e6f, 1e6f}}; }

inline ClippedPrimitive prim(Mesh m, Rect clip = big_clip()) { return ClippedPrimitive{clip, std::move(m)}; }

// Axis-aligned rectangle as the tessellator emits it: two triangles sharing the 0-3 diagonal.
inline Mesh rect_mesh(float x0, float y0, float x1, float y1, Color32 c, float u0 = 0, float v0 = 0, float u1 = 0,
                      float v1 = 0, TextureId tex = gui_core::kFontTexture) {
    Mesh m;
    m.texture_id = tex;
    // Corners run round the rectangle from (x0, y0), so 2 and 3 are the two at y1. text_scene
    // relies on this order to colour the bottom edge of its gradient panels.
    m.vertices = {vtx(x0, y0, u0, v0, c), vtx(x1, y0, u1, v0, c), vtx(x1, y1, u1, v1, c), vtx(x0, y1, u0, v1, c)};
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

// All three corners sample uv (0, 0). With a texture that is white there, as white_font and
// atlas_delta make it, the vertex colours come through unchanged.
inline Mesh triangle_mesh(Pos2 a, Pos2 b, Pos2 c, Color32 ca, Color32 cb, Color32 cc) {
    Mesh m;
    m.vertices = {Vertex{a, {0, 0}, ca}, Vertex{b, {0, 0}, cb}, Vertex{c, {0, 0}, cc}};
    m.indices = {0, 1, 2};
    return m;
}

// px holds w * h colours row by row; the count is not checked here. pos is left alone, so a caller
// wanting a patch sets it afterwards.
inline gui_core::ImageDelta whole(std::size_t w, std::size_t h, std::vector<Color32> px,
                                  gui_core::TextureOptions opt = {}) {
    gui_core::ImageDelta d;
    d.image.width = w;
    d.image.height = h;
    d.image.pixels = std::move(px);
    d.options = opt;
    return d;
}

// The font atlas as the GUI library sends it: opaque white at (0, 0).
inline gui_core::TexturesDelta white_font(std::size_t size = 1) {
    gui_core::TexturesDelta d;
    d.set.emplace_back(gui_core::kFontTexture,
                       whole(size, size, std::vector<Color32>(size * size, Color32{255, 255, 255, 255})));
    return d;
}

inline Color32 premul(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // Adding 127 before dividing rounds to the nearest value: c = 90 with a = 200 gives 18127 /
    // 255 = 71, where plain division would give 70. The product is computed as int, so it cannot
    // overflow, and a = 255 returns c unchanged.
    auto m = [a](std::uint8_t c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
    return Color32{m(r), m(g), m(b), a};
}

inline Color32 random_colour(std::mt19937& rng) {
    std::uniform_int_distribution<int> d(0, 255);
    // About a quarter of the colours (60 of 256) are forced opaque, so that both opaque and
    // blended drawing occur often; the rest draw their alpha evenly from 0 to 255.
    const int a = d(rng) < 60 ? 255 : d(rng);
    return premul(static_cast<std::uint8_t>(d(rng)), static_cast<std::uint8_t>(d(rng)),
                  static_cast<std::uint8_t>(d(rng)), static_cast<std::uint8_t>(a));
}

// A glyph-atlas-like texture: white coverage in the alpha-premultiplied sense, ragged shapes.
inline gui_core::TexturesDelta atlas_delta(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Color32> px(size * size);
    for (std::size_t y = 0; y < size; ++y)
        for (std::size_t x = 0; x < size; ++x) {
            // The noise touches only the low six bits, so position alone sets the top two. At x =
            // 3, y = 2 the sum is 133, and the result stays between 128 and 191.
            const auto c = static_cast<std::uint8_t>(((x * 37 + y * 11) ^ (rng() & 0x3f)) & 0xff);
            px[y * size + x] = Color32{c, c, c, c};
        }
    // Solid meshes use uv (0, 0), so this texel must be opaque white or their colours would be
    // tinted by the noise.
    px[0] = Color32{255, 255, 255, 255};
    gui_core::TexturesDelta d;
    d.set.emplace_back(gui_core::kFontTexture, whole(size, size, std::move(px)));
    return d;
}

// Random triangles of random colours and texture coordinates, some sharing uv or colour,
// some pairs forming rectangles, positions on a 1/8 pixel grid and some off the frame.
inline std::vector<ClippedPrimitive> random_scene(std::uint32_t seed, float w, float h, int count) {
    std::mt19937 rng(seed);
    // Positions reach 20 pixels past each side of the frame, and uv goes below 0 and above 1, so
    // clipping and wrap modes are exercised too.
    std::uniform_real_distribution<float> px(-20.0f, w + 20.0f), py(-20.0f, h + 20.0f), uv(-0.2f, 1.2f);
    std::uniform_int_distribution<int> kind(0, 5);
    // Snaps to the nearest eighth: 3.3 becomes 26 / 8 = 3.25.
    auto q = [](float v) { return std::round(v * 8.0f) / 8.0f; };
    std::vector<ClippedPrimitive> out;
    for (int i = 0; i < count; ++i) {
        Mesh m;
        const int k = kind(rng);
        if (k == 0) {
            const float x0 = q(px(rng)), y0 = q(py(rng));
            // The absolute value and the added 1 keep both sides at least one pixel long, so the
            // rectangle is never empty or flipped.
            const float x1 = x0 + q(std::abs(px(rng)) * 0.3f) + 1, y1 = y0 + q(std::abs(py(rng)) * 0.3f) + 1;
            m = rect_mesh(x0, y0, x1, y1, random_colour(rng), 0, 0, 0, 0);
        } else if (k == 1) {
            const float x0 = q(px(rng)), y0 = q(py(rng));
            m = rect_mesh(x0, y0, x0 + 17.25f, y0 + 9.5f, random_colour(rng), uv(rng), uv(rng), uv(rng), uv(rng));
        } else {
            // Kinds 2 to 5 give one to four loose triangles: kind 2 shares one colour across a
            // triangle, kind 3 shares one uv, and the others vary both at each corner.
            const int tris = 1 + static_cast<int>(rng() % 4);
            for (int t = 0; t < tris; ++t) {
                const Color32 c = random_colour(rng);
                const float u = uv(rng), v = uv(rng);
                for (int j = 0; j < 3; ++j) {
                    // A shared value skips its draw from rng, so changing these conditions changes
                    // everything generated later for the same seed.
                    const Color32 cj = (k == 2) ? c : random_colour(rng);
                    const float uj = (k == 3) ? u : uv(rng), vj = (k == 3) ? v : uv(rng);
                    m.vertices.push_back(vtx(q(px(rng)), q(py(rng)), uj, vj, cj));
                    m.indices.push_back(static_cast<std::uint32_t>(m.vertices.size() - 1));
                }
            }
        }
        Rect clip = big_clip();
        // About one primitive in three gets a tight clip, not snapped to the eighth grid. For w =
        // 100 its left edge lies between -10 and 60 and its right edge at 90.
        if (rng() % 3 == 0) clip = Rect{Pos2{px(rng) * 0.5f, py(rng) * 0.5f}, Pos2{w * 0.9f, h * 0.9f}};
        out.push_back(prim(std::move(m), clip));
    }
    return out;
}

inline gui_core::TextureOptions options(std::uint8_t mag, std::uint8_t wrap) {
    gui_core::TextureOptions o;
    o.magnification = mag;
    o.minification = mag;
    o.wrap_mode = wrap;
    return o;
}

// A small smooth texture (so that linear filtering matters) under a user id.
inline gui_core::TexturesDelta gradient_texture(TextureId id, std::size_t w, std::size_t h,
                                                gui_core::TextureOptions opt) {
    // Both w and h must be at least 2, since the red and green ramps divide by w - 1 and h - 1.
    // Blue wraps past 255, so x + y = 7 gives 280 & 255 = 24; alpha stays within 160 to 255.
    std::vector<Color32> px(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            px[y * w + x] =
                premul(static_cast<std::uint8_t>(x * 255 / (w - 1)), static_cast<std::uint8_t>(y * 255 / (h - 1)),
                       static_cast<std::uint8_t>(((x + y) * 40) & 0xff),
                       static_cast<std::uint8_t>(160 + (x * 7 + y * 3) % 96));
    gui_core::TexturesDelta d;
    d.set.emplace_back(id, whole(w, h, std::move(px), opt));
    return d;
}

// A UI-like frame: panels, vertical gradients, rounded-ish translucent cards, and rows of
// glyph quads from the atlas (some on whole pixels, some at fractional positions).
inline std::vector<ClippedPrimitive> text_scene(float w, float h, std::uint32_t seed, std::size_t atlas = 256) {
    std::mt19937 rng(seed);
    std::vector<ClippedPrimitive> out;
    out.push_back(prim(rect_mesh(0, 0, w, h, Color32{24, 26, 30, 255})));
    // Panels are placed only while they fit this test: an 800 x 600 frame gets columns at x = 20,
    // 260 and 500 and rows at y = 40, 190 and 340.
    for (float y = 40; y + 120 < h; y += 150) {
        for (float x = 20; x + 220 < w; x += 240) {
            // Gradient panel: top and bottom colours differ.
            Mesh g = rect_mesh(x, y, x + 220, y + 130, Color32{60, 64, 72, 255});
            g.vertices[2].color = g.vertices[3].color = Color32{36, 38, 44, 255};
            out.push_back(prim(std::move(g)));
            out.push_back(prim(rect_mesh(x + 8, y + 8, x + 212, y + 30, premul(90, 140, 255, 200))));
            // A fan "circle" of solid triangles.
            Mesh knob;
            const Color32 kc = premul(230, 180, 60, 255);
            knob.vertices.push_back(vtx(x + 180, y + 80, 0, 0, kc));
            // Runs to 24 inclusive, so the last rim vertex repeats the first and the final
            // triangle {0, 24, 25} closes the circle without wrapping its index.
            for (int k = 0; k <= 24; ++k) {
                const float a = static_cast<float>(k) * 6.2831853f / 24.0f;
                knob.vertices.push_back(vtx(x + 180 + 22 * std::cos(a), y + 80 + 22 * std::sin(a), 0, 0, kc));
            }
            for (std::uint32_t k = 1; k <= 24; ++k) knob.indices.insert(knob.indices.end(), {0, k, k + 1});
            out.push_back(prim(std::move(knob), Rect{{x, y}, {x + 220, y + 130}}));
            // Two lines of text.
            for (int line = 0; line < 2; ++line) {
                Mesh text;
                float gx = x + 12 + (line == 1 ? 0.37f : 0.0f);
                const float gy = y + 44 + 22.0f * static_cast<float>(line) + (line == 1 ? 0.5f : 0.0f);
                const Color32 tc = line == 0 ? Color32{235, 235, 235, 255} : premul(120, 200, 255, 220);
                for (int c = 0; c < 18; ++c) {
                    const float gw = static_cast<float>(5 + rng() % 5), gh = 12;
                    // Starting at 1 avoids the white texel, and the 16 held back leaves room for a
                    // glyph of up to 9 x 12: with atlas = 256 the furthest reach is 240 + 12 =
                    // 252. atlas must exceed 16 and should match the size of the texture in use.
                    const float tx = static_cast<float>(1 + rng() % (atlas - 16)),
                                ty = static_cast<float>(1 + rng() % (atlas - 16));
                    const auto a = static_cast<float>(atlas);
                    Mesh q = rect_mesh(gx, gy, gx + gw, gy + gh, tc, tx / a, ty / a, (tx + gw) / a, (ty + gh) / a);
                    // Taken before the quad's vertices are appended, since its indices count from
                    // 0: the second glyph has base 4, so 0, 1, 2 become 4, 5, 6.
                    const auto base = static_cast<std::uint32_t>(text.vertices.size());
                    for (auto v : q.vertices) text.vertices.push_back(v);
                    for (auto i : q.indices) text.indices.push_back(base + i);
                    gx += gw + 1;
                }
                out.push_back(prim(std::move(text), Rect{{x, y}, {x + 220, y + 130}}));
            }
        }
    }
    return out;
}

inline std::vector<std::uint32_t> render_frame(raster_core::Renderer& r, std::uint64_t w, std::uint64_t h,
                                               const std::vector<ClippedPrimitive>& p, const gui_core::TexturesDelta& d,
                                               float ppp = 1.0f) {
    // The pixels start at zero on every call, but the renderer keeps its textures, so later frames
    // can pass an empty delta.
    std::vector<std::uint32_t> target(w * h, 0);
    r.render(raster_core::SurfaceBuffer(target.data(), target.size(), w, h), p, d, ppp);
    return target;
}

}  // namespace raster_test
