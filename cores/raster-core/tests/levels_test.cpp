/*
 * Draws the same input with every kernel level the CPU supports and requires bit-identical pixels.
 * Each comparison takes the list from levels(), whose first entry, Scalar, is the reference for
 * the others. Two helpers work as a pair: one uploads user texture 1 beside the atlas, the other
 * points part of a scene at it. Whole frames go through Renderer, while the last test calls the
 * mesh rasteriser directly to reach settings that it passes itself. Where only Scalar is
 * supported, the comparison loops have nothing to compare.
 */
#include <gtest/gtest.h>

#include "raster_core/renderer.hpp"
#include "scenes.hpp"

namespace {

using namespace raster_core;
using namespace raster_test;

// Relies on SimdLevel values rising with capability. Scalar must stay first, as the tests compare
// index 0 with the rest; the level printed on failure is an index into this list.
std::vector<SimdLevel> levels() {
    std::vector<SimdLevel> out{SimdLevel::Scalar};
    if (detect_simd_level() >= SimdLevel::Sse41) out.push_back(SimdLevel::Sse41);
    if (detect_simd_level() >= SimdLevel::Avx2) out.push_back(SimdLevel::Avx2);
    return out;
}

TEST(KernelLevels, DetectedOnceAndForcedLevelsNeverExceedIt) {
    const SimdLevel d = detect_simd_level();
    EXPECT_EQ(Renderer(false).kernel_level(), d);
    EXPECT_EQ(Renderer(false, SimdLevel::Scalar).kernel_level(), SimdLevel::Scalar);
    // Asking for Avx2 on a CPU without it must yield a lower level, whereas Scalar is honoured
    // everywhere.
    EXPECT_LE(static_cast<int>(Renderer(false, SimdLevel::Avx2).kernel_level()), static_cast<int>(d));
}

// The two options cycle through all six pairs every six seeds: seed 1 gives 1 and 1, seed 2 gives
// 0 and 2, seed 6 gives 0 and 0.
gui_core::TexturesDelta scene_textures(std::uint32_t seed) {
    auto d = atlas_delta(256, seed);
    const gui_core::TextureId user{gui_core::TextureId::Kind::User, 1};
    d.set.push_back(gradient_texture(user, 7, 5, options(seed % 2, static_cast<std::uint8_t>(seed % 3))).set[0]);
    return d;
}

std::vector<ClippedPrimitive> with_user_texture(std::vector<ClippedPrimitive> p) {
    // Retargets primitives 0, 4, 8 and so on; the rest keep their texture, so a frame mixes both.
    // Anything that is not a mesh is passed over.
    for (std::size_t i = 0; i < p.size(); i += 4)
        if (auto* m = std::get_if<gui_core::Mesh>(&p[i].primitive))
            m->texture_id = {gui_core::TextureId::Kind::User, 1};
    return p;
}

TEST(KernelLevels, RandomMeshesGiveIdenticalFrames) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        const auto scene = with_user_texture(random_scene(seed, 203, 157, 60));
        for (bool bgra : {false, true}) {
            std::vector<std::vector<std::uint32_t>> frames;
            for (SimdLevel level : levels()) {
                Renderer r(bgra, level);
                // Seeds 4, 8 and 12 draw at scale 1.5. Frames are compared only within one channel
                // order.
                frames.push_back(render_frame(r, 203, 157, scene, scene_textures(seed), seed % 4 == 0 ? 1.5f : 1.0f));
            }
            for (std::size_t i = 1; i < frames.size(); ++i)
                ASSERT_EQ(frames[i], frames[0]) << "seed " << seed << " level " << i << " bgra " << bgra;
        }
    }
}

TEST(KernelLevels, TextLikeSceneGivesIdenticalFrames) {
    const auto scene = text_scene(700, 460, 5);
    std::vector<std::vector<std::uint32_t>> frames;
    for (SimdLevel level : levels()) {
        Renderer r(true, level);
        frames.push_back(render_frame(r, 700, 460, scene, atlas_delta(256, 9), 1.0f));
    }
    for (std::size_t i = 1; i < frames.size(); ++i) ASSERT_EQ(frames[i], frames[0]) << "level " << i;
}

// Both precisions and the general filler alone, straight through the mesh rasteriser.
TEST(KernelLevels, MeshRasteriserIdenticalAtBothPrecisionsAndWithoutFastPaths) {
    Renderer textures_holder(false, SimdLevel::Scalar);
    // An empty scene on a 4 x 4 target, rendered only to load the textures whose map render_mesh
    // reads below.
    textures_holder.render_tiled(4, 4, {}, scene_textures(2), 1.0f);
    for (std::uint32_t seed = 20; seed < 26; ++seed) {
        for (const ClippedPrimitive& p : with_user_texture(random_scene(seed, 120, 90, 25))) {
            const auto* m = std::get_if<gui_core::Mesh>(&p.primitive);
            gui_core::Pos2 mn{1e30f, 1e30f}, mx{-1e30f, -1e30f};
            const PreparedMesh pm = textures::prepare_mesh(false, 1.0f, *m, mn, mx);
            for (mesh::Precision precision : {mesh::Precision::Fine, mesh::Precision::Coarse}) {
                for (bool fast : {true, false}) {
                    std::vector<std::vector<std::uint32_t>> out;
                    for (SimdLevel level : levels()) {
                        // A background that is not zero makes differences in blending visible. The
                        // size has to agree with the surface passed below.
                        std::vector<std::uint32_t> px(120 * 90, 0x40302010u);
                        const float clip[4] = {3.2f, 1.0f, 117.5f, 88.0f};
                        mesh::render_mesh(level, textures_holder.textures(),
                                          SurfaceBuffer(px.data(), px.size(), 120, 90), clip, pm, 0.25f, -0.5f, fast,
                                          fast, precision);
                        out.push_back(std::move(px));
                    }
                    for (std::size_t i = 1; i < out.size(); ++i) ASSERT_EQ(out[i], out[0]) << seed;
                }
            }
        }
    }
}

}  // namespace
