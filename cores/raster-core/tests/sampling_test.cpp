/*
 * Checks how a texture lookup turns u and v into a packed texel, and how texture updates reach the
 * textures a renderer keeps. The sampling tests fill a small texture by hand and call
 * texture::sample directly, with no renderer involved. The delta tests send updates through
 * render_tiled with nothing to draw, then read back textures() and generations(). Textures stay in
 * the renderer between the frames of one test, so a patch has to follow the set that created its
 * texture.
 */
#include <gtest/gtest.h>

#include "raster_core/renderer.hpp"
#include "raster_core/texture.hpp"
#include "scenes.hpp"

namespace {

using namespace raster_core;
using gui_core::TextureOptions;

// A 4 x 2 texture whose texels are all distinct: texel (x, y) = (10x + 1, 10y + 1, 0, 255).
texture::RasterTexture make(std::uint8_t mag, std::uint8_t wrap) {
    // The size is held in several forms that must agree: width_m1 and height_m1 are the last valid
    // indices, and first_texel repeats texels[0]. Changing the size means changing all of them.
    texture::RasterTexture t;
    t.width = 4;
    t.height = 2;
    t.width_f = 4;
    t.height_f = 2;
    t.width_m1 = 3;
    t.height_m1 = 1;
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) t.texels.push_back(color::pack(10 * x + 1, 10 * y + 1, 0, 255));
    t.first_texel = t.texels[0];
    t.options.magnification = mag;
    t.options.wrap_mode = wrap;
    return t;
}

// Uses the same formula as make, so the two must change together; texel(2, 1) is (21, 11, 0, 255).
std::uint32_t texel(std::uint32_t x, std::uint32_t y) { return color::pack(10 * x + 1, 10 * y + 1, 0, 255); }

struct SampleCase {
    const char* what;
    std::uint8_t mag, wrap;
    float u, v;
    std::uint32_t want;
};

TEST(Sampling, Table) {
    const std::uint8_t N = TextureOptions::Nearest, L = TextureOptions::Linear;
    const std::uint8_t C = TextureOptions::ClampToEdge, R = TextureOptions::Repeat, M = TextureOptions::MirroredRepeat;
    const SampleCase cases[] = {
        {"origin is the first texel", N, C, 0.0f, 0.0f, texel(0, 0)},
        {"origin shortcut also for linear clamp", L, C, 0.0f, 0.0f, texel(0, 0)},
        {"u = 1 clamps to the last column", N, C, 1.0f, 0.0f, texel(3, 0)},
        {"below 0 clamps to the first column", N, C, -3.0f, 0.6f, texel(0, 1)},
        {"nearest truncates", N, C, 0.49f, 0.49f, texel(1, 0)},
        {"repeat -0.25 reads 0.75", N, R, -0.25f, 0.25f, texel(3, 0)},
        {"repeat 1.25 reads 0.25", N, R, 1.25f, 0.75f, texel(1, 1)},
        {"mirrored 1.25 reads 0.75", N, M, 1.25f, 0.25f, texel(3, 0)},
        {"mirrored -0.25 reads 0.25", N, M, -0.25f, 0.25f, texel(1, 0)},
        {"linear at a texel centre is that texel", L, C, 0.625f, 0.75f, texel(2, 1)},
        {"linear halfway between two columns", L, C, 0.5f, 0.25f, color::pack(16, 1, 0, 255)},
        {"linear clamps the neighbour at the edge", L, C, 0.99f, 0.25f, texel(3, 0)},
        // Repeat with linear has no shortcut: (0, 0) mixes the four corner texels.
        {"linear repeat at the origin wraps", L, R, 0.0f, 0.0f, color::pack(16, 6, 0, 255)},
        {"linear mirrored at the origin", L, M, 0.0f, 0.0f, texel(0, 0)},
    };
    for (const SampleCase& c : cases) {
        // Filter and wrap mode live in the texture, hence a new one for each row. The linear rows
        // measure from texel centres: u = 0.5 gives 0.5 * 4 - 0.5 = 1.5, halfway between the reds
        // 11 and 21, so 16.
        const auto t = make(c.mag, c.wrap);
        EXPECT_EQ(texture::sample(t, c.u, c.v), c.want) << c.what;
    }
}

TEST(Sampling, IgnoresMinificationAndMipmapOptions) {
    auto t = make(TextureOptions::Nearest, TextureOptions::ClampToEdge);
    const std::uint32_t before = texture::sample(t, 0.3f, 0.8f);
    t.options.minification = TextureOptions::Linear;
    t.options.mipmap_mode = 1;
    EXPECT_EQ(texture::sample(t, 0.3f, 0.8f), before);
}

class TextureDeltas : public testing::Test {
protected:
    Renderer r{false, SimdLevel::Scalar};
    gui_core::TextureId id{gui_core::TextureId::Kind::User, 5};
    // The empty primitive list leaves the delta as the only thing that can change the renderer's
    // textures.
    void run(const gui_core::TexturesDelta& d) { r.render_tiled(8, 8, {}, d, 1.0f); }
    // Without pos the image sets the whole texture; with pos it is a patch at that offset into an
    // existing one.
    gui_core::TexturesDelta set(std::size_t w, std::size_t h, gui_core::Color32 c,
                                std::optional<std::array<std::size_t, 2>> pos = std::nullopt) {
        gui_core::TexturesDelta d;
        auto img = raster_test::whole(w, h, std::vector<gui_core::Color32>(w * h, c));
        img.pos = pos;
        d.set.emplace_back(id, img);
        return d;
    }
};

TEST_F(TextureDeltas, PatchAtOriginChangesTheOriginSample) {
    run(set(4, 4, {1, 2, 3, 255}));
    EXPECT_EQ(texture::sample(r.textures().at(id), 0, 0), color::pack(1, 2, 3, 255));
    const std::uint64_t g = r.generations().at(id);
    // first_texel is a second copy of texel (0, 0), so a patch here has to renew it along with the
    // texel array.
    run(set(1, 1, {9, 9, 9, 9}, std::array<std::size_t, 2>{0, 0}));
    EXPECT_EQ(texture::sample(r.textures().at(id), 0, 0), color::pack(9, 9, 9, 9));
    EXPECT_GT(r.generations().at(id), g);
}

TEST_F(TextureDeltas, PatchOfUnknownTextureChangesNothing) {
    run(set(1, 1, {9, 9, 9, 9}, std::array<std::size_t, 2>{0, 0}));
    EXPECT_TRUE(r.textures().empty());
    EXPECT_TRUE(r.generations().empty());
}

TEST_F(TextureDeltas, SettingTwiceInOneDeltaKeepsTheSecondAndCountsTwice) {
    auto d = set(2, 2, {1, 1, 1, 255});
    // The widths differ, 2 against 3, so the width read back tells which image survived.
    d.set.push_back(set(3, 1, {2, 2, 2, 255}).set[0]);
    run(d);
    EXPECT_EQ(r.textures().at(id).width, 3u);
    EXPECT_EQ(r.generations().at(id), 2u);
}

TEST_F(TextureDeltas, BgraSwapsRedAndBlueOnceAtUpload) {
    Renderer bgra{true, SimdLevel::Scalar};
    bgra.render_tiled(8, 8, {}, set(1, 1, {10, 20, 30, 255}), 1.0f);
    EXPECT_EQ(bgra.textures().at(id).texels[0], color::pack(30, 20, 10, 255));
}

TEST_F(TextureDeltas, PatchReachingPastTheTextureKeepsTheInsidePart) {
    run(set(2, 2, {0, 0, 0, 255}));
    // Only the patch's first texel lands inside, at (1, 1), which is index 1 * 2 + 1 = 3.
    run(set(2, 2, {7, 7, 7, 255}, std::array<std::size_t, 2>{1, 1}));
    const auto& t = r.textures().at(id);
    EXPECT_EQ(t.texels, (std::vector<std::uint32_t>{color::pack(0, 0, 0, 255), color::pack(0, 0, 0, 255),
                                                    color::pack(0, 0, 0, 255), color::pack(7, 7, 7, 255)}));
}

}  // namespace
