// Parts that change every frame (a meter's bar, a breathing stomp switch) are kept in primitives
// of their own: from one frame to the next only those change, so a renderer keeps the still
// shapes around them as they are; and over the opaque panel they sit on, they draw the pixels of
// the single mesh they used to share with those shapes, but for the rounding of one more blend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <vector>

#include "ecomp/level_meter.hpp"
#include "ecomp/stomp_switch.hpp"
#include "ecomp_testkit/harness.hpp"
#include "raster_core/renderer.hpp"

namespace ecomp {
namespace live_part_test {

using gui_core::ClippedPrimitive;
using gui_core::Mesh;
using testkit::Harness;

constexpr gui_core::Vec2 kScreen{360, 260};

bool same_mesh(const ClippedPrimitive& a, const ClippedPrimitive& b) {
    const auto* ma = std::get_if<Mesh>(&a.primitive);
    const auto* mb = std::get_if<Mesh>(&b.primitive);
    if (!ma || !mb) return ma == mb;
    return a.clip_rect == b.clip_rect && ma->texture_id == mb->texture_id && ma->indices == mb->indices &&
           ma->vertices.size() == mb->vertices.size() &&
           std::memcmp(ma->vertices.data(), mb->vertices.data(), ma->vertices.size() * sizeof(gui_core::Vertex)) == 0;
}

// All meshes of the frame, in paint order, as one mesh clipped to the screen: what the
// tessellator made of them while they shared the panel's clip (nothing in the scene reaches the
// parts' own clips, so no triangle changes).
std::vector<ClippedPrimitive> as_one_mesh(const std::vector<ClippedPrimitive>& prims) {
    Mesh one;
    for (const ClippedPrimitive& p : prims) {
        const auto* m = std::get_if<Mesh>(&p.primitive);
        if (!m) continue;
        EXPECT_EQ(m->texture_id, gui_core::kFontTexture);
        const auto base = static_cast<std::uint32_t>(one.vertices.size());
        one.vertices.insert(one.vertices.end(), m->vertices.begin(), m->vertices.end());
        for (const std::uint32_t i : m->indices) one.indices.push_back(base + i);
    }
    std::vector<ClippedPrimitive> out;
    out.push_back({gui_core::Rect{{0, 0}, {kScreen.x, kScreen.y}}, std::move(one)});
    return out;
}

std::vector<std::uint32_t> draw(const std::vector<ClippedPrimitive>& prims, const gui_core::TexturesDelta& textures) {
    raster_core::Renderer r(false);
    r.render_tiled(static_cast<std::uint64_t>(kScreen.x), static_cast<std::uint64_t>(kScreen.y), prims, textures, 1.0f);
    return r.frame();
}

// A lit switch whose light breathes.
void breathing_switch(gui_core::Ui& ui) {
    StompSwitch(gui_core::Id::make("ks-stomp"), "Gate power")
        .color({106, 212, 118, 255})
        .size(34, 22)
        .led_size(16, 4.4f)
        .lit(true)
        .pulse(true)
        .pulse_allowed(true)
        .show(ui);
}

TEST(LiveParts, OnlyTheirOwnPrimitivesChangeAndTheyDrawAsTheSharedMeshDid) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        testkit::ThemeSetup theme;
        theme.dark = dark;
        Harness h(theme, kScreen);
        h.set_time_step(1.0 / 60.0);
        float level_db = -30.0f;
        h.set_ui([&](gui_core::Ui& ui) {
            // The opaque panel the parts sit on, as the rack's cards and columns are.
            ui.painter().rect_filled(ui.max_rect(), gui_core::CornerRadius{}, ui.visuals().panel_fill);
            LevelMeter::from_db(level_db, level_db + 4.0f).label("OUT").length(180).thickness(8).show(ui);
            ui.label("Peak");
            breathing_switch(ui);
            // Still shapes after each part start primitives of their own.
            ui.label("Gain reduction");
        });
        gui_core::TexturesDelta textures;
        const auto step = [&] {
            h.frame();
            for (const auto& s : h.last().output.textures_delta.set) textures.set.push_back(s);
        };
        for (int i = 0; i < 20; ++i) step();
        const std::vector<ClippedPrimitive> before = h.last().frame.primitives;
        level_db = -12.0f;
        // Far enough along the breath for the light to take one of its steps.
        h.set_time_step(0.25);
        step();
        const std::vector<ClippedPrimitive>& after = h.last().frame.primitives;

        ASSERT_EQ(before.size(), after.size());
        std::size_t changed = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (same_mesh(before[i], after[i])) continue;
            ++changed;
            // A part's own clip: a small piece of the panel, never the panel's.
            const gui_core::Rect c = after[i].clip_rect;
            EXPECT_LT(gui_core::width(c) * gui_core::height(c), 0.2f * kScreen.x * kScreen.y) << "primitive " << i;
        }
        // The meter and the switch.
        EXPECT_EQ(changed, 2u);

        // Blending the part over the panel apart from it rounds each pixel once more: a level at
        // most, where their shapes overlap.
        const std::vector<std::uint32_t> split = draw(after, textures), one = draw(as_one_mesh(after), textures);
        ASSERT_EQ(split.size(), one.size());
        int worst = 0;
        for (std::size_t i = 0; i < split.size(); ++i)
            for (int c = 0; c < 32; c += 8)
                worst = std::max(
                    worst, std::abs(static_cast<int>((split[i] >> c) & 255u) - static_cast<int>((one[i] >> c) & 255u)));
        EXPECT_LE(worst, 1);
    }
}

// A breathing light moves in steps of a level or two: at 60 frames a second the switch's own
// primitive stays as it was on many frames of a breath, while the light still rises and falls.
TEST(LiveParts, ABreathingSwitchChangesOnlyWhenItsLightTakesAStep) {
    Harness h(testkit::ThemeSetup{}, kScreen);
    h.set_time_step(1.0 / 60.0);
    h.set_ui([&](gui_core::Ui& ui) {
        ui.painter().rect_filled(ui.max_rect(), gui_core::CornerRadius{}, ui.visuals().panel_fill);
        breathing_switch(ui);
    });
    for (int i = 0; i < 20; ++i) h.frame();  // the light eased in
    // One breath of 2.2 s.
    int changed = 0;
    std::vector<ClippedPrimitive> before = h.last().frame.primitives;
    for (int i = 0; i < 132; ++i) {
        h.frame();
        const std::vector<ClippedPrimitive>& after = h.last().frame.primitives;
        ASSERT_EQ(before.size(), after.size());
        bool any = false;
        for (std::size_t k = 0; k < after.size(); ++k) any = any || !same_mesh(before[k], after[k]);
        changed += any ? 1 : 0;
        before = after;
    }
    EXPECT_GE(changed, 30);
    EXPECT_LE(changed, 80);
}

}  // namespace live_part_test
}  // namespace ecomp
