// The window's damage from frames built by hand: which pixels a change reaches.
#include "gui_shell/frame_damage.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

using namespace gui_core;
using gui_shell::FrameDamage;
using gui_shell::PixelRect;

// Two triangles of a rectangle in points, appended to the mesh.
void add_rect(Mesh& m, float x0, float y0, float x1, float y1, Color32 c) {
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    for (const Pos2 p : {Pos2{x0, y0}, Pos2{x1, y0}, Pos2{x1, y1}, Pos2{x0, y1}}) m.vertices.push_back({p, {0, 0}, c});
    for (const std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
}

ClippedPrimitive prim(Mesh m, Rect clip = Rect{{0, 0}, {320, 200}}) { return {clip, std::move(m)}; }

constexpr Color32 kGrey{40, 40, 40, 255}, kRed{200, 0, 0, 255};

// One mesh for the whole background and small boxes on it, as the tessellator merges shapes under
// one clip: one that moves, one drawn after it in the same tile, and one far from both.
FrameOutput frame(float box_x, Color32 box = kRed, TextureId texture = kFontTexture, Color32 far = kRed) {
    Mesh m;
    m.texture_id = texture;
    add_rect(m, 0, 0, 320, 200, kGrey);
    add_rect(m, box_x, 100, box_x + 10, 110, box);
    add_rect(m, 30, 100, 40, 110, kRed);
    add_rect(m, 250, 20, 260, 30, far);
    FrameOutput f;
    f.primitives.push_back(prim(std::move(m)));
    return f;
}

TEST(FrameDamage, ReachesOnlyWhatAChangeTouches) {
    std::map<std::uint64_t, std::uint64_t> generations;
    const FrameDamage::Generation generation = [&](const TextureId& id) { return generations[id.number]; };
    const std::array<float, 4> clear{0, 0, 0, 1};
    FrameDamage d;
    struct Step {
        const char* what;
        std::function<FrameOutput()> make;
        std::vector<PixelRect> want;
    };
    const Step steps[] = {
        {"first frame", [] { return frame(10); }, {{0, 0, 320, 200}}},
        {"unchanged", [] { return frame(10); }, {}},
        // The box (one pixel around it for rounding), not the rest of its tile, though the box
        // drawn after it there is in the same mesh.
        {"box recoloured",
         [] {
             return frame(10, Color32{0, 200, 0, 255});
         },
         {{9, 99, 21, 111}}},
        // Where it was and where it is, in two tiles that make one rectangle.
        {"box moves across a tile edge",
         [] {
             return frame(60, Color32{0, 200, 0, 255});
         },
         {{9, 99, 71, 111}}},
        // Two changes far apart stay two rectangles.
        {"box and far box recoloured",
         [] { return frame(60, kRed, kFontTexture, kGrey); },
         {{249, 19, 261, 31}, {59, 99, 71, 111}}},
        {"texture uploaded again",
         [&] {
             ++generations[0];
             return frame(60, kRed, kFontTexture, kGrey);
         },
         {{0, 0, 320, 200}}},
        // A texture the application uploads itself may have changed with no sign of it.
        {"user texture",
         [] {
             return frame(60, kRed, TextureId{TextureId::Kind::User, 1});
         },
         {{0, 0, 320, 200}}},
        {"user texture again",
         [] {
             return frame(60, kRed, TextureId{TextureId::Kind::User, 1});
         },
         {{0, 0, 320, 200}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(d.update(s.make(), 320, 200, clear, generation), s.want);
    }
    // A new clear colour or size damages everything.
    EXPECT_EQ(d.update(frame(60), 320, 200, {1, 0, 0, 1}, generation), (std::vector<PixelRect>{{0, 0, 320, 200}}));
    EXPECT_EQ(d.update(frame(60), 330, 200, {1, 0, 0, 1}, generation), (std::vector<PixelRect>{{0, 0, 330, 200}}));
    EXPECT_TRUE(d.update(frame(60), 330, 200, {1, 0, 0, 1}, generation).empty());
}

// A primitive equal to the one in its place last frame keeps its entries; one that differs there
// in anything but its mesh (its scissor, its texture's generation), or that takes the place of
// another as primitives come and go before and after it, is seen as new.
TEST(FrameDamage, APrimitiveKeptFromLastFrameDamagesOnlyWhereItDiffers) {
    std::map<std::uint64_t, std::uint64_t> generations;
    const FrameDamage::Generation generation = [&](const TextureId& id) { return generations[id.number]; };
    const std::array<float, 4> clear{0, 0, 0, 1};
    const Rect whole{{0, 0}, {320, 200}};
    struct Box {
        float x, y;
        Rect clip;
        std::uint64_t texture;
    };
    const auto frame_of = [](const std::vector<Box>& boxes) {
        FrameOutput f;
        for (const Box& b : boxes) {
            Mesh m;
            m.texture_id = TextureId{TextureId::Kind::Managed, b.texture};
            add_rect(m, b.x, b.y, b.x + 10, b.y + 10, kRed);
            f.primitives.push_back(prim(std::move(m), b.clip));
        }
        return f;
    };
    const Box a{10, 100, whole, 0}, b{100, 100, whole, 1}, c{200, 100, whole, 0}, front{300, 20, whole, 0};
    const Box b_cut{100, 100, Rect{{0, 0}, {105, 200}}, 1};
    struct Step {
        const char* what;
        std::vector<Box> boxes;
        std::vector<PixelRect> want;
        bool bump = false;  // texture 1 uploaded again first
    };
    const Step steps[] = {
        {"first frame", {a, b, c}, {{0, 0, 320, 200}}},
        {"unchanged", {a, b, c}, {}},
        {"the middle one's scissor cuts it", {a, b_cut, c}, {{99, 99, 111, 111}}},
        {"the cut one kept", {a, b_cut, c}, {}},
        {"one comes in first, and every other moves up a place", {front, a, b_cut, c}, {{299, 19, 311, 31}}},
        {"it goes again", {a, b_cut, c}, {{299, 19, 311, 31}}},
        {"the last one goes", {a, b_cut}, {{199, 99, 211, 111}}},
        {"it comes back", {a, b_cut, c}, {{199, 99, 211, 111}}},
        {"the middle one's texture uploaded again", {a, b_cut, c}, {{99, 99, 105, 111}}, true},
        {"and kept", {a, b_cut, c}, {}},
    };
    FrameDamage d;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.bump) ++generations[1];
        EXPECT_EQ(d.update(frame_of(s.boxes), 320, 200, clear, generation), s.want);
    }
}

// What the damage keeps follows the frames of the moment: once a frame of many large meshes (a
// busy page, a popup) is no longer the last one, frames of a few small ones hold little.
TEST(FrameDamage, KeepsNoMoreThanTheFramesAtHandNeed) {
    const FrameDamage::Generation generation = [](const TextureId&) { return std::uint64_t{0}; };
    const std::array<float, 4> clear{0, 0, 0, 1};
    const auto frame_of = [](std::size_t primitives, int rects) {
        FrameOutput f;
        for (std::size_t p = 0; p < primitives; ++p) {
            Mesh m;
            for (int r = 0; r < rects; ++r) {
                const float x = static_cast<float>((r * 7) % 300), y = static_cast<float>((r * 13) % 190);
                add_rect(m, x, y, x + 8, y + 8, r % 2 ? kRed : kGrey);
            }
            f.primitives.push_back(prim(std::move(m)));
        }
        return f;
    };
    FrameDamage d;
    d.update(frame_of(24, 2000), 320, 200, clear, generation);
    const std::size_t busy = d.retained_bytes();
    EXPECT_GT(busy, 4'000'000u);
    // The last frame is kept to compare the next one with, so the busy one goes after two.
    d.update(frame_of(24, 1), 320, 200, clear, generation);
    d.update(frame_of(24, 1), 320, 200, clear, generation);
    EXPECT_LT(d.retained_bytes(), busy / 10);
    d.update(frame_of(2, 1), 320, 200, clear, generation);
    EXPECT_LT(d.retained_bytes(), 200'000u);
    // And what it keeps still tells an unchanged frame.
    EXPECT_TRUE(d.update(frame_of(2, 1), 320, 200, clear, generation).empty());
}

// A box that appears damages its triangles' pixel bounds widened by one pixel for rounding (down
// on the low side, up on the high one), within the window and its primitive's scissor.
TEST(FrameDamage, BoundsABoxOnePixelWiderWithinItsScissor) {
    const FrameDamage::Generation generation = [](const TextureId&) { return std::uint64_t{0}; };
    const std::array<float, 4> clear{0, 0, 0, 1};
    const Rect whole{{0, 0}, {320, 200}};
    struct Case {
        const char* what;
        Rect box;
        Rect clip;
        std::vector<PixelRect> want;
    };
    const Case cases[] = {
        {"on whole pixels", Rect{{10, 100}, {20, 110}}, whole, {{9, 99, 21, 111}}},
        {"on fractions", Rect{{10.5f, 100.75f}, {20.25f, 109.5f}}, whole, {{9, 99, 22, 111}}},
        {"just past whole pixels", Rect{{9.999f, 100.001f}, {20.001f, 109.999f}}, whole, {{8, 99, 22, 111}}},
        {"over the left edge", Rect{{-5, 50.75f}, {3, 60}}, whole, {{0, 49, 4, 61}}},
        {"within a pixel of the top", Rect{{315, 0}, {330, 0.5f}}, whole, {{314, 0, 320, 2}}},
        {"over the right and bottom edges", Rect{{318.5f, 198.5f}, {400, 300}}, whole, {{317, 197, 320, 200}}},
        {"past the scissor", Rect{{90.5f, 140}, {120, 160}}, Rect{{100, 100}, {150, 150}}, {{100, 139, 121, 150}}},
        {"outside the window", Rect{{400, 10}, {410, 20}}, whole, {}},
        {"far outside the window", Rect{{-1e30f, -1e30f}, {-1e29f, -1e29f}}, whole, {}},
        {"outside the scissor", Rect{{10, 10}, {20, 20}}, Rect{{100, 100}, {150, 150}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto make = [&](bool with_box) {
            Mesh m;
            add_rect(m, 0, 0, 320, 200, kGrey);
            if (with_box) add_rect(m, c.box.min.x, c.box.min.y, c.box.max.x, c.box.max.y, kRed);
            FrameOutput f;
            f.primitives.push_back(prim(std::move(m), c.clip));
            return f;
        };
        FrameDamage d;
        (void)d.update(make(false), 320, 200, clear, generation);
        EXPECT_EQ(d.update(make(true), 320, 200, clear, generation), c.want);
    }
}

}  // namespace
