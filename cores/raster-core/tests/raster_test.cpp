/*
 * Checks the rasteriser's parts one by one on small hand-made or seeded random input: fill rule,
 * fixed-point conversion, row spans, dividers, rectangle detection, solid colours and exact
 * texture copies. Drawing tests put a mesh through prepare_mesh and render_mesh into a Canvas,
 * whose pixels stay between draws, so overlaps and gaps can be read back. Switching off the
 * solid-colour and rectangle paths forces the general code, which gives a reference for the fast
 * ones. The arithmetic tests compare with a plain loop or division, and their fixed seeds make a
 * failure repeatable.
 */
#include <gtest/gtest.h>

#include <random>

#include "raster_core/mesh.hpp"
#include "raster_core/renderer.hpp"
#include "raster_core/triangle.hpp"
#include "scenes.hpp"

namespace {

using namespace raster_core;
using namespace raster_test;
using mesh::Precision;

// Renders straight into a w x h target with a white 1 x 1 font texture.
struct Canvas {
    std::uint64_t w, h;
    // Row by row without padding, starting at zero, so zero means untouched as long as the drawn
    // colour isn't itself zero.
    std::vector<std::uint32_t> px;
    texture::TextureMap textures;

    Canvas(std::uint64_t width, std::uint64_t height) : w(width), h(height), px(width * height, 0) {
        texture::RasterTexture t;
        t.texels = {0xffffffffu};
        t.width = t.height = 1;
        t.width_f = t.height_f = 1.0f;
        // Repeats texel 0 of the texture; the two must be kept equal when a test builds its own.
        t.first_texel = 0xffffffffu;
        textures[gui_core::kFontTexture] = t;
    }
    // The default clip reaches far beyond any canvas here, so only the edges of the target limit
    // the drawing. The offsets passed on are 0, which leaves mesh coordinates equal to pixel
    // coordinates.
    void draw(const PreparedMesh& m, bool solid = true, bool rects = true, Precision p = Precision::Fine,
              SimdLevel level = SimdLevel::Scalar, std::array<float, 4> clip = {-1e9f, -1e9f, 1e9f, 1e9f}) {
        mesh::render_mesh(level, textures, SurfaceBuffer(px.data(), px.size(), w, h), clip.data(), m, 0, 0, solid,
                          rects, p);
    }
    // Prepares at scale 1 in RGBA order, then uses the defaults above: Fine precision, Scalar
    // kernels and no effective clip. The bounds in mn and mx are not used afterwards.
    void draw(const gui_core::Mesh& m, bool solid = true, bool rects = true) {
        gui_core::Pos2 mn{1e30f, 1e30f}, mx{-1e30f, -1e30f};
        draw(textures::prepare_mesh(false, 1.0f, m, mn, mx), solid, rects);
    }
    // No range check: an x of w or more reads from a following row.
    std::uint32_t at(std::uint64_t x, std::uint64_t y) const { return px[y * w + x]; }
};

// Alpha-zero colour: every draw adds 10 to red, so a pixel drawn twice shows 20.
constexpr gui_core::Color32 kAdd{10, 0, 0, 0};

TEST(FillRule, SharedDiagonalIsDrawnOnceByTheTriangleItRunsDownIn) {
    Canvas both(8, 8), second(8, 8);
    gui_core::Mesh square;
    square.vertices = {vtx(0, 0, 0, 0, kAdd), vtx(8, 0, 0, 0, kAdd), vtx(8, 8, 0, 0, kAdd), vtx(0, 8, 0, 0, kAdd)};
    square.indices = {0, 1, 2, 0, 2, 3};
    // Rectangles are switched off, or the pair could be drawn as one and the shared edge would go
    // untested. The diagonal passes through the centres (0.5, 0.5), (1.5, 1.5) and so on, where 0
    // would show a gap and 20 a double draw.
    both.draw(square, true, false);
    for (std::uint64_t y = 0; y < 8; ++y)
        for (std::uint64_t x = 0; x < 8; ++x) ASSERT_EQ(both.at(x, y), 10u) << x << "," << y;
    square.indices = {0, 2, 3};
    // The second triangle alone already fills the diagonal. With the check above, that proves the
    // first one leaves it out.
    second.draw(square, true, false);
    for (std::uint64_t i = 0; i < 8; ++i) EXPECT_EQ(second.at(i, i), 10u) << i;
}

TEST(FillRule, SharedHorizontalEdgeBelongsToTheTriangleWhereItRunsLeft) {
    Canvas c(8, 8);
    // The shared edge at y = 0.5 runs through the pixel centres of row 0. It goes from x = 0 to 4
    // in this triangle and back from 4 to 0 in the other, which lies above the canvas apart from
    // that edge, so only row 0 can receive its pixels.
    auto down = triangle_mesh({0, 0.5f}, {4, 0.5f}, {0, 4.5f}, kAdd, kAdd, kAdd);
    auto up = triangle_mesh({0, 0.5f}, {2, -3.5f}, {4, 0.5f}, kAdd, kAdd, kAdd);
    Canvas first(8, 8);
    first.draw(down);
    for (std::uint64_t x = 0; x < 4; ++x) EXPECT_EQ(first.at(x, 0), 0u) << x;
    c.draw(down);
    c.draw(up);
    for (std::uint64_t x = 0; x < 4; ++x) EXPECT_EQ(c.at(x, 0), 10u) << x;
}

TEST(FillRule, ClipRoundsOutwards) {
    Canvas c(16, 16);
    const auto m = rect_mesh(0, 0, 16, 16, {255, 255, 255, 255});
    gui_core::Pos2 mn{1e30f, 1e30f}, mx{-1e30f, -1e30f};
    // The minimum 0.3 rounds down to 0 and the maximum 10.2 up to 11, so columns and rows 0 to 10
    // are drawn, although the centre 10.5 lies beyond the clip.
    c.draw(textures::prepare_mesh(false, 1, m, mn, mx), true, true, Precision::Fine, SimdLevel::Scalar,
           {0.3f, 0.3f, 10.2f, 10.2f});
    for (std::uint64_t y = 0; y < 16; ++y)
        for (std::uint64_t x = 0; x < 16; ++x) ASSERT_EQ(c.at(x, y) != 0, x <= 10 && y <= 10) << x << "," << y;
    // The clip is inverted in x: 3.5 rounds down to 3 and 3.0 stays 3, which leaves no column even
    // after rounding outwards.
    Canvas empty(16, 16);
    empty.draw(textures::prepare_mesh(false, 1, m, mn, mx), true, true, Precision::Fine, SimdLevel::Scalar,
               {3.5f, 2.0f, 3.0f, 9.0f});
    EXPECT_EQ(empty.px, std::vector<std::uint32_t>(256, 0));
}

TEST(FillRule, DegenerateAndCounterClockwiseTrianglesDrawNothing) {
    Canvas c(8, 8);
    PreparedMesh m;
    // Filled by hand instead of through prepare_mesh, so exactly these vertices and this winding
    // reach the rasteriser.
    m.vertices = {
        {0, 0, 0, 0, 0xffffffffu}, {0, 8, 0, 0, 0xffffffffu}, {8, 8, 0, 0, 0xffffffffu}, {8, 8, 0, 0, 0xffffffffu}};
    m.indices = {0, 1, 2, 0, 2, 3};  // counter-clockwise on screen, then two equal vertices
    c.draw(m);
    EXPECT_EQ(c.px, std::vector<std::uint32_t>(64, 0));
}

TEST(FixedPoint, TruncatesTowardsZero) {
    // 10.3 x 256 is 2636.8 and 10.3 x 4 is 41.2; the fraction is dropped.
    EXPECT_EQ(mesh::to_fixed(10.3f, 8), 2636);
    EXPECT_EQ(mesh::to_fixed(10.3f, 2), 41);
    // -76.8 becomes -76; rounding down would give -77.
    EXPECT_EQ(mesh::to_fixed(-0.3f, 8), -76);
    // NaN gives 0 and a value too large gives the largest integer. A plain cast has no defined
    // result for either.
    EXPECT_EQ(mesh::to_fixed(std::numeric_limits<float>::quiet_NaN(), 8), 0);
    EXPECT_EQ(mesh::to_fixed(1e30f, 8), std::numeric_limits<std::int64_t>::max());
}

// The span of a row equals testing each pixel; power-of-two and other steps alike, in short
// triangles and tall ones.
TEST(RowSpan, MatchesPerPixelTesting) {
    std::mt19937_64 rng(3);
    for (int round = 0; round < 20000; ++round) {
        std::int64_t xs[3], v[3];
        for (int e = 0; e < 3; ++e) {
            const int pick = static_cast<int>(rng() % 6);
            // Half of the steps, on average, are the special values 256, -255 and 0; the others
            // lie between -1000 and 1000.
            xs[e] = pick == 0 ? 256 : pick == 1 ? -255 : pick == 2 ? 0 : static_cast<std::int64_t>(rng() % 2001) - 1000;
            v[e] = static_cast<std::int64_t>(rng() % 200001) - 100000;
        }
        mesh::TriangleSetup s;
        s.max_y = round % 2 == 0 ? 1 : 1000;  // divided directly, then by reciprocals
        for (int e = 0; e < 3; ++e) s.edges[e].x_step = xs[e];
        mesh::EdgeDivider d[3];
        // Has to follow the assignment of the steps and max_y, from which the dividers are built.
        mesh::edge_dividers(s, d);
        const std::uint64_t len = 1 + rng() % 600;
        const mesh::RowSpan span = mesh::row_span(xs, v, len, d);
        // These starting values leave lo < hi false unless some pixel is inside. Each edge admits
        // one unbroken run of pixels, so their intersection is one run too and its two ends
        // describe it fully. With v = 1000 and a step of -255, k = 3 gives 235 and k = 4 gives
        // -20, so that edge ends the span at 4.
        std::uint64_t lo = len, hi = 0;
        for (std::uint64_t k = 0; k < len; ++k) {
            bool in = true;
            for (int e = 0; e < 3; ++e) in = in && v[e] + static_cast<std::int64_t>(k) * xs[e] >= 0;
            if (in) {
                lo = std::min(lo, k);
                hi = k + 1;
            }
        }
        // For an empty row only valid is checked; first and end may hold anything.
        ASSERT_EQ(span.valid, lo < hi) << round;
        if (lo < hi) {
            ASSERT_EQ(span.first, lo) << round;
            ASSERT_EQ(span.end, hi) << round;
        }
    }
}

// Exact whichever way a divider divides: a triangle a few rows high divides directly, a taller
// one by its reciprocal.
TEST(EdgeDivider, ExactForLargeNumerators) {
    std::mt19937_64 rng(11);
    for (int i = 0; i < 100000; ++i) {
        mesh::TriangleSetup s;
        // Alternates between the two heights on either side of the switch from direct division to
        // reciprocals.
        s.max_y = i % 2 == 0 ? mesh::kDirectDivisionRows : mesh::kDirectDivisionRows + 1;
        // Shifting by 0 to 62 spreads the steps over small and huge magnitudes. Setting the lowest
        // bit keeps the step odd and therefore never zero.
        s.edges[0].x_step = static_cast<std::int64_t>(rng() >> (rng() % 63)) | 1;
        s.edges[1].x_step = 255;
        s.edges[2].x_step = -4096;
        mesh::EdgeDivider d[3];
        mesh::edge_dividers(s, d);
        const std::uint64_t n = rng() >> (rng() % 64);
        // Compared with the divider's own d rather than the step, which can be negative while n is
        // unsigned.
        for (int e = 0; e < 3; ++e) ASSERT_EQ(mesh::divide(d[e], n), n / d[e].d);
    }
}

mesh::Vec2f p(float x, float y) { return {x, y}; }

struct RectCase {
    const char* what;
    raster::rect::RectVertex a[3], b[3];
    bool want;
};

TEST(RectangleDetection, Cases) {
    const std::uint32_t c = 0xff336699u;
    using V = raster::rect::RectVertex;
    // The names number the corners 0 top left, 1 top right, 2 bottom left and 3 bottom right.
    // Triangles sharing the 1-3 edge overlap and leave a wedge at the left side uncovered, so
    // filling the bounds would draw too much. In the mirrored case U follows y and V follows x,
    // which a mapping of U across and V down cannot express. The last two cases each alter one
    // vertex of the valid first pair.
    const RectCase cases[] = {
        {"two triangles sharing the 0-3 diagonal",
         {V{p(0, 0), p(0, 0), c}, V{p(10, 0), p(1, 0), c}, V{p(10, 10), p(1, 1), c}},
         {V{p(0, 0), p(0, 0), c}, V{p(10, 10), p(1, 1), c}, V{p(0, 10), p(0, 1), c}},
         true},
        {"sharing the 1-2 diagonal",
         {V{p(0, 0), p(0, 0), c}, V{p(10, 0), p(1, 0), c}, V{p(0, 10), p(0, 1), c}},
         {V{p(10, 0), p(1, 0), c}, V{p(10, 10), p(1, 1), c}, V{p(0, 10), p(0, 1), c}},
         true},
        {"second triangle sharing the 1-3 edge",
         {V{p(0, 0), p(0, 0), c}, V{p(10, 0), p(1, 0), c}, V{p(10, 10), p(1, 1), c}},
         {V{p(10, 0), p(1, 0), c}, V{p(10, 10), p(1, 1), c}, V{p(0, 10), p(0, 1), c}},
         false},
        {"mirrored mapping",
         {V{p(0, 0), p(1, 1), c}, V{p(10, 0), p(1, 0), c}, V{p(10, 10), p(0, 0), c}},
         {V{p(0, 0), p(1, 1), c}, V{p(10, 10), p(0, 0), c}, V{p(0, 10), p(0, 1), c}},
         false},
        {"second colour differs",
         {V{p(0, 0), p(0, 0), c}, V{p(10, 0), p(1, 0), c}, V{p(10, 10), p(1, 1), c}},
         {V{p(0, 0), p(0, 0), c}, V{p(10, 10), p(1, 1), c + 1}, V{p(0, 10), p(0, 1), c}},
         false},
        {"a vertex off the corners",
         {V{p(0, 0), p(0, 0), c}, V{p(10, 0), p(1, 0), c}, V{p(10, 10), p(1, 1), c}},
         {V{p(0, 0), p(0, 0), c}, V{p(10, 10), p(1, 1), c}, V{p(0, 9), p(0, 1), c}},
         false},
    };
    // Smallest x and y, then largest x and y, of the four corners.
    const float bounds[4] = {0, 0, 10, 10};
    for (const RectCase& rc : cases) EXPECT_EQ(raster::rect::quad_as_rect(bounds, rc.a, rc.b), rc.want) << rc.what;
}

TEST(RectanglePixels, CentresInsideTheHalfOpenBounds) {
    struct Case {
        // With a left bound of 10.5 the centre of column 10 lies on the bound and is left out,
        // while a right bound of 20.5 takes in column 20. All three cases come out ten columns
        // wide.
        float x0, x1;
        std::uint64_t first, last;
    } cases[] = {{10.5f, 20.5f, 11, 20}, {10.3f, 20.3f, 10, 19}, {10.0f, 20.0f, 10, 19}};
    for (const Case& k : cases) {
        Canvas c(32, 4);
        c.draw(rect_mesh(k.x0, 0, k.x1, 4, {255, 255, 255, 255}));
        for (std::uint64_t x = 0; x < 32; ++x)
            EXPECT_EQ(c.at(x, 1) != 0, x >= k.first && x <= k.last) << k.x0 << " x " << x;
    }
}

TEST(SolidColour, BlendedOnlyWhenTranslucent) {
    Canvas c(4, 1);
    c.px.assign(4, color::pack(0, 0, 0, 255));
    // Alpha 200 must blend with the opaque black beneath; alpha 255 on the right half must replace
    // it.
    c.draw(rect_mesh(0, 0, 2, 1, {200, 100, 50, 200}));
    c.draw(rect_mesh(2, 0, 4, 1, {200, 100, 50, 255}));
    EXPECT_EQ(c.at(0, 0), color::source_over(color::pack(200, 100, 50, 200), color::pack(0, 0, 0, 255)));
    EXPECT_EQ(c.at(3, 0), color::pack(200, 100, 50, 255));
}

TEST(SolidColour, LastTriangleNeverStartsARectangle) {
    // Three triangles: a rectangle pair would need six indices from the last one.
    Canvas a(12, 12), b(12, 12);
    auto m = rect_mesh(0, 0, 10, 10, {10, 0, 0, 0});
    // The first six indices form a rectangle, and the last three repeat its first triangle with
    // nothing left to pair with. Pixel (9, 1) gets 10 from the rectangle and 10 from the repeat.
    m.indices = {0, 1, 2, 0, 2, 3, 0, 1, 2};
    a.draw(m);
    b.draw(m, true, false);
    EXPECT_EQ(a.px, b.px);
    EXPECT_EQ(a.at(9, 1), 20u);  // the third triangle drew over the first
}

// With a white texel the general filler gives exactly what the solid-colour paths give.
TEST(SolidColour, GeneralFillerMatchesFastPathsForWhiteTexel) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        gui_core::Mesh m;
        // Multiples of 1/8 from 0 up to just below range: q(40) ends at 39.875. Floats hold these
        // exactly, and many edges fall on pixel centres.
        auto q = [&](int range) { return static_cast<float>(rng() % (range * 8)) / 8.0f; };
        for (int t = 0; t < 30; ++t) {
            // Cycles through a rectangle, a triangle of one colour and a triangle shaded from
            // three colours. Corners are random, so some triangles wind counter-clockwise and must
            // be skipped by both runs.
            if (t % 3 == 0) {
                const float x = q(40), y = q(40);
                auto r = rect_mesh(x, y, x + 1 + q(20), y + 1 + q(20), random_colour(rng));
                // Taken before the vertices are appended, so the copied indices point at the new
                // ones.
                const auto base = static_cast<std::uint32_t>(m.vertices.size());
                for (auto v : r.vertices) m.vertices.push_back(v);
                for (auto i : r.indices) m.indices.push_back(base + i);
                continue;
            }
            const gui_core::Color32 c = random_colour(rng);
            for (int j = 0; j < 3; ++j) {
                m.vertices.push_back(vtx(q(64), q(64), 0.25f, 0.5f, (t % 3 == 1) ? c : random_colour(rng)));
                m.indices.push_back(static_cast<std::uint32_t>(m.vertices.size() - 1));
            }
        }
        Canvas fast(64, 64), general(64, 64);
        fast.draw(m, true, true);
        general.draw(m, false, false);
        ASSERT_EQ(fast.px, general.px) << seed;
    }
}

TEST(TexturedRect, AlignedTexelsAreCopiedExactly) {
    // A 16 x 16 rectangle over 16 x 16 texels of a linear 1024 x 1024 texture.
    Canvas c(40, 20);
    texture::RasterTexture t;
    t.width = t.height = 1024;
    t.width_f = t.height_f = 1024.0f;
    t.width_m1 = t.height_m1 = 1023;
    t.options.magnification = gui_core::TextureOptions::Linear;
    t.texels.resize(1024 * 1024);
    // Red differs between any two of 256 neighbouring texels, as 37 is odd, so a copy shifted by a
    // column or so can't pass for the right one.
    for (std::size_t i = 0; i < t.texels.size(); ++i) t.texels[i] = color::pack((i * 37) & 255, (i >> 3) & 255, 7, 255);
    t.first_texel = t.texels[0];
    const gui_core::TextureId id{gui_core::TextureId::Kind::User, 1};
    c.textures[id] = t;
    auto draw_at = [&](float x) {
        // Cleared so that pixels of an earlier position can't satisfy or spoil the next check.
        c.px.assign(c.px.size(), 0);
        // Texels 32 to 48 across and 64 to 80 down cover 16 x 16 pixels, one texel per pixel.
        auto m = rect_mesh(x, 2, x + 16, 18, {255, 255, 255, 255}, 32 / 1024.0f, 64 / 1024.0f, 48 / 1024.0f,
                           80 / 1024.0f, id);
        gui_core::Pos2 mn{1e30f, 1e30f}, mx{-1e30f, -1e30f};
        c.draw(textures::prepare_mesh(false, 1, m, mn, mx));
    };
    auto copied = [&](std::uint64_t first_column) {
        for (std::uint64_t y = 0; y < 16; ++y)
            for (std::uint64_t x = 0; x < 16; ++x)
                if (c.at(first_column + x, 2 + y) != t.texels[(64 + y) * 1024 + 32 + x]) return false;
        return true;
    };
    draw_at(4.0f);
    EXPECT_TRUE(copied(4));
    // Centre 4.5 is still inside and 20.5 still outside, so the same 16 columns are covered, and
    // the shift of 0.3 must not blend neighbouring texels.
    draw_at(4.3f);
    EXPECT_TRUE(copied(4));
    draw_at(4.7f);  // covers the next 16 columns and samples between texels
    // Centre 4.5 lies left of 4.7, so column 4 keeps its cleared value.
    EXPECT_EQ(c.at(4, 5), 0u);
    EXPECT_FALSE(copied(5));
}

}  // namespace
