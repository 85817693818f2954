// The OLED-style panel and its painters: the pure vertex and index buffers, and the frame the
// panel paints around the caller's drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ecomp/linear_light.hpp"
#include "ecomp/oled_screen.hpp"
#include "ecomp/paint.hpp"
#include "gui_core/headless.hpp"

namespace oled_screen_test {

namespace oled = ecomp::oled_screen;
using gui_core::Color32;
using gui_core::Mesh;
using gui_core::Pos2;
using gui_core::Rect;

// Takes red, green and blue from the low 24 bits, so 0x6ad476 gives 0x6a, 0xd4, 0x76. Higher bits
// are dropped by the casts, and the colour is opaque.
Color32 hex(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), 255};
}

// Checks what holds for a mesh of any shape: zero texture coordinates, no NaN or infinite
// position, and no index beyond the vertex buffer. Colours and counts are left to the calling
// test.
void expect_plain_vertices(const Mesh& m) {
    for (const auto& v : m.vertices) {
        EXPECT_EQ(v.uv, (Pos2{0, 0}));
        EXPECT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
    }
    for (auto i : m.indices) EXPECT_LT(i, m.vertices.size());
}

TEST(FeatheredPolyline, FourVerticesPerPointAndEighteenIndicesPerSegment) {
    // Two points is the shortest line that draws: 8 vertices and 18 indices. 96 points give 384
    // and 1710.
    for (std::size_t n : {2u, 3u, 17u, 96u}) {
        std::vector<Pos2> pts;
        // x grows by 3 per point, so no two neighbours coincide, while the sine bends the line at
        // its inner points.
        for (std::size_t i = 0; i < n; ++i)
            pts.push_back({static_cast<float>(i) * 3.0f, std::sin(static_cast<float>(i)) * 5.0f});
        // The last three arguments are the core's half width, the width of the feather outside it,
        // and the opacity.
        const Mesh m = oled::feathered_polyline(pts, hex(0x6ad476), hex(0x7dd3fc), 1.5f, 0.9f, 1.0f);
        EXPECT_EQ(m.vertices.size(), 4 * n);
        EXPECT_EQ(m.indices.size(), 18 * (n - 1));
        expect_plain_vertices(m);
        // Outer vertices are transparent, the core carries the colour graded from start to end.
        EXPECT_EQ(m.vertices[0].color, gui_core::kTransparent);
        // The four vertices of a point run across the line: outer, core, core, outer. Index 1 is
        // thus the first core vertex of the first point, and 4n - 2 the second core vertex of the
        // last one.
        EXPECT_EQ(m.vertices[1].color, hex(0x6ad476));
        EXPECT_EQ(m.vertices[4 * n - 2].color, hex(0x7dd3fc));
    }
}

TEST(FeatheredPolyline, SharpZigZagKeepsItsCoreWithinTheMitreLimit) {
    // Each segment moves 2 across and 40 along, so the line almost turns back on itself at every
    // inner point. An unlimited mitre would stretch the core there to about 20 times its width,
    // roughly 80 for a half width of 2.
    const std::vector<Pos2> pts{{0, 0}, {2, 40}, {4, 0}, {6, 40}, {8, 0}};
    const float h = 2.0f;
    const Mesh m = oled::feathered_polyline(pts, hex(0xffffff), hex(0xffffff), h, 1.0f, 1.0f);
    // The first and last points are skipped: they touch one segment only and so have no corner to
    // widen.
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
        const float core = gui_core::distance(m.vertices[4 * i + 1].pos, m.vertices[4 * i + 2].pos);
        // The widest core allowed is 2 × 1.65 × 2 = 6.6; the small addition covers float rounding.
        EXPECT_LE(core, 2.0f * 1.65f * h + 1e-4f) << i;
        EXPECT_GT(core, 2.0f * h) << i;  // a corner is widened, only not without limit
    }
}

TEST(FeatheredPolyline, IdenticalPointsUseTheUpwardNormal) {
    const std::vector<Pos2> pts{{10, 10}, {10, 10}};
    // A segment of length zero has no direction to take a normal from, so a fixed one stands in
    // and keeps the positions finite. With half width 1 and feather 0.5 the offsets from y = 10
    // are -1.5, -1, 1 and 1.5.
    const Mesh m = oled::feathered_polyline(pts, hex(0xffffff), hex(0xffffff), 1.0f, 0.5f, 1.0f);
    ASSERT_EQ(m.vertices.size(), 8u);
    EXPECT_EQ(m.vertices[0].pos, (Pos2{10, 8.5f}));
    EXPECT_EQ(m.vertices[1].pos, (Pos2{10, 9}));
    EXPECT_EQ(m.vertices[2].pos, (Pos2{10, 11}));
    EXPECT_EQ(m.vertices[3].pos, (Pos2{10, 11.5f}));
}

TEST(FeatheredPolyline, NothingForOnePointOrAnInvisibleOpacity) {
    const std::vector<Pos2> one{{1, 1}};
    const std::vector<Pos2> two{{1, 1}, {5, 5}};
    // One point makes no segment. The cases below have a segment but an opacity too low to see, or
    // NaN, which counts as invisible and never reaches the vertices.
    EXPECT_TRUE(oled::feathered_polyline(one, hex(0xffffff), hex(0xffffff), 1, 1, 1).empty());
    EXPECT_TRUE(oled::feathered_polyline(two, hex(0xffffff), hex(0xffffff), 1, 1, 0.002f).empty());
    EXPECT_TRUE(oled::feathered_polyline(two, hex(0xffffff), hex(0xffffff), 1, 1, std::nanf("")).empty());
    EXPECT_TRUE(oled::glow_line_meshes(one, hex(0xffffff), hex(0xffffff), 1.5f, 1).empty());
    // An opacity above 1 draws as 1.
    EXPECT_EQ(oled::feathered_polyline(two, hex(0x336699), hex(0x336699), 1, 1, 4.0f).vertices[1].color, hex(0x336699));
}

TEST(GlowLine, GlowUnderCoreWithTheirWidthsAndOpacities) {
    const std::vector<Pos2> pts{{0, 10}, {50, 10}};
    // The order of the result is the paint order: the glow comes first so that the core covers it.
    const auto meshes = oled::glow_line_meshes(pts, hex(0xffffff), hex(0xffffff), 2.0f, 1.0f);
    ASSERT_EQ(meshes.size(), 2u);
    const float w = 0.84f;
    // A rightward segment's normal points down (+y). Glow: half width 0.7 w, feather 2.2 × width,
    // faded to 0.24.
    EXPECT_NEAR(meshes[0].vertices[1].pos.y, 10 + 0.7f * w, 1e-5f);
    // The glow's feather follows the full line width, 2.2 × 2 = 4.4, not w, which puts the outer
    // edge at 10 + 0.588 + 4.4 = 14.988.
    EXPECT_NEAR(meshes[0].vertices[0].pos.y, 10 + 0.7f * w + 4.4f, 1e-5f);
    EXPECT_EQ(meshes[0].vertices[1].color, ecomp::paint::scale_linear(hex(0xffffff), 0.24f));
    // Core: half width w, feather 0.9, full colour.
    EXPECT_NEAR(meshes[1].vertices[1].pos.y, 10 + w, 1e-5f);
    // Unlike the glow's, this feather is the same 0.9 as given here for the core: 10 + 0.84 + 0.9
    // = 11.74.
    EXPECT_NEAR(meshes[1].vertices[0].pos.y, 10 + w + 0.9f, 1e-5f);
    EXPECT_EQ(meshes[1].vertices[1].color, hex(0xffffff));
    // A thin line keeps a core of 0.45.
    EXPECT_NEAR(oled::glow_line_meshes(pts, hex(0xffffff), hex(0xffffff), 0.5f, 1.0f)[1].vertices[1].pos.y, 10.45f,
                1e-5f);
}

TEST(AreaFill, GradientBetweenCurveAndBaseline) {
    const std::vector<Pos2> pts{{0, 5}, {10, 2}, {20, 8}};
    // Each point yields two vertices with the same x: an even one on the curve and an odd one on
    // the baseline at y = 30. Three points make 6 vertices, and the two strips between them 6
    // indices each.
    const Mesh m = oled::area_fill_mesh(pts, 30.0f, hex(0xff0000), hex(0x0000ff), 0.28f, 0.01f);
    ASSERT_EQ(m.vertices.size(), 6u);
    ASSERT_EQ(m.indices.size(), 12u);
    expect_plain_vertices(m);
    EXPECT_EQ(m.vertices[1].pos, (Pos2{0, 30}));
    EXPECT_EQ(m.vertices[5].pos, (Pos2{20, 30}));
    // Two gradients are combined: the colour runs from the first point to the last, the opacity
    // from 0.28 at the curve to 0.01 at the baseline. Opposite corners of the mesh check both.
    EXPECT_EQ(m.vertices[0].color, ecomp::paint::scale_linear(hex(0xff0000), 0.28f));
    EXPECT_EQ(m.vertices[5].color, ecomp::paint::scale_linear(hex(0x0000ff), 0.01f));
    // Each strip is split into two triangles that share the edge from its left baseline vertex to
    // its right curve vertex, such as 1-2 in the first strip.
    EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4}));
    EXPECT_TRUE(oled::area_fill_mesh(std::vector<Pos2>{{0, 0}}, 30, hex(0xffffff), hex(0xffffff), 1, 1).empty());
}

TEST(GlowSpot, FiftySevenVerticesAndClampedIntensity) {
    // The mesh is a centre plus 28 steps around it with an inner and an outer vertex each: 1 + 28
    // × 2 = 57. Each step adds a triangle at the centre and two between the rings, 9 indices, so
    // 28 × 9 = 252.
    const Mesh m = oled::glow_spot_mesh({50, 40}, 20.0f, hex(0x7dd3fc), 0.5f);
    ASSERT_EQ(m.vertices.size(), 57u);
    ASSERT_EQ(m.indices.size(), 252u);
    expect_plain_vertices(m);
    EXPECT_EQ(m.vertices[0].pos, (Pos2{50, 40}));
    // The centre's opacity is 0.44 times the intensity: 0.44 × 0.5 = 0.22.
    EXPECT_EQ(m.vertices[0].color, ecomp::paint::scale_linear(hex(0x7dd3fc), 0.22f));
    // Inner and outer vertices alternate after the centre. The inner ring lies at 0.52 of the
    // radius, and the outer one at the full radius is transparent, so the spot has no hard edge.
    EXPECT_NEAR(m.vertices[1].pos.x, 50 + 0.52f * 20, 1e-4f);
    EXPECT_NEAR(m.vertices[2].pos.x, 70, 1e-4f);
    EXPECT_EQ(m.vertices[2].color, gui_core::kTransparent);
    // The last step closes on the first.
    EXPECT_EQ(m.indices[249], 1u);
    // The last step's indices start at 27 × 9 = 243. Its far side must wrap to vertices 1 and 2;
    // counting on would give 57 and 58, which do not exist.
    EXPECT_EQ(m.indices[251], 2u);

    EXPECT_EQ(oled::glow_spot_mesh({0, 0}, 20, hex(0xffffff), 3.0f).vertices[0].color,
              oled::glow_spot_mesh({0, 0}, 20, hex(0xffffff), 1.0f).vertices[0].color);
    // A radius of 1 is too small to draw, whatever the intensity.
    EXPECT_TRUE(oled::glow_spot_mesh({0, 0}, 1.0f, hex(0xffffff), 1).empty());
    EXPECT_TRUE(oled::glow_spot_mesh({0, 0}, 20, hex(0xffffff), 0.002f).empty());
}

TEST(GlowMarker, ThreeCirclesLitOneDark) {
    // Circles are listed from back to front, with the white one last so that it stays visible. The
    // halo's radius is 2.4 × 2 = 4.8, and the unlit dot's is 0.8 × 2 = 1.6.
    const auto lit = oled::glow_marker_shapes({5, 5}, 2.0f, hex(0xfde047), true);
    ASSERT_EQ(lit.size(), 3u);
    EXPECT_FLOAT_EQ(std::get<gui_core::CircleShape>(lit[0].v).radius, 4.8f);
    EXPECT_EQ(std::get<gui_core::CircleShape>(lit[2].v).fill, gui_core::kWhite);
    const auto dark = oled::glow_marker_shapes({5, 5}, 2.0f, hex(0xfde047), false);
    ASSERT_EQ(dark.size(), 1u);
    EXPECT_FLOAT_EQ(std::get<gui_core::CircleShape>(dark[0].v).radius, 1.6f);
    EXPECT_EQ(std::get<gui_core::CircleShape>(dark[0].v).fill, ecomp::paint::scale_linear(hex(0xfde047), 0.5f));
}

// Finds heaters by shape alone: exactly horizontal line segments at least min_width wide. Their
// widths come back in paint order, and thinner or sloping lines are left out.
std::vector<float> heater_widths(const std::vector<gui_core::Shape>& shapes, float min_width) {
    std::vector<float> out;
    for (const auto& s : shapes)
        if (const auto* l = std::get_if<gui_core::LineSegmentShape>(&s.v);
            l && l->a.y == l->b.y && l->stroke.width >= min_width)
            out.push_back(l->stroke.width);
    return out;
}

TEST(GlowTube, ColdLevelStillGlowsWhenLit) {
    const auto shapes = oled::glow_tube_shapes(30, 60, 12, 40, 0.0f, true);
    // The glow must be the first shape, or it would cover the tube's lines.
    const auto* glow = std::get_if<gui_core::MeshShape>(&shapes.front().v);
    ASSERT_NE(glow, nullptr);
    ASSERT_EQ((*glow).mesh->vertices.size(), 57u);
    // Level 0 still gives the glow an intensity of 0.42, which the spot multiplies by its own
    // 0.44.
    EXPECT_EQ((*glow).mesh->vertices[0].color, ecomp::paint::scale_linear(hex(0xea580c), 0.44f * 0.42f));
    EXPECT_EQ(heater_widths(shapes, 1.0f), (std::vector<float>{1.6f, 1.6f}));
    // Full level: hotter, wider heaters; a level past 1 counts as 1.
    EXPECT_EQ(heater_widths(oled::glow_tube_shapes(30, 60, 12, 40, 1.0f, true), 1.0f),
              (std::vector<float>{2.2f, 2.2f}));
    EXPECT_EQ(heater_widths(oled::glow_tube_shapes(30, 60, 12, 40, 7.0f, true), 1.0f),
              (std::vector<float>{2.2f, 2.2f}));
    // Dark: no glow, no heaters, a dimmer outline.
    const auto dark = oled::glow_tube_shapes(30, 60, 12, 40, 1.0f, false);
    for (const auto& s : dark) EXPECT_FALSE(std::holds_alternative<gui_core::MeshShape>(s.v));
    // The limit of 1.5 lies just under the coldest heater's 1.6, so any heater would be found,
    // while thinner horizontal lines may be present.
    EXPECT_TRUE(heater_widths(dark, 1.5f).empty());
    EXPECT_EQ(dark.size(), 6u);
}

TEST(TopHighlight, InsetBetweenEightAndEighteenAndAbsentWhenNarrow) {
    // The three values fit 8 % of the width, held between 8 and 18: 150 gives 12, 20 would give
    // 1.6 and is raised, 300 would give 24 and is cut.
    EXPECT_FLOAT_EQ(oled::top_highlight_inset(20), 8.0f);
    EXPECT_FLOAT_EQ(oled::top_highlight_inset(150), 12.0f);
    EXPECT_FLOAT_EQ(oled::top_highlight_inset(300), 18.0f);
    // Three columns of two vertices form a band 1.1 high, centred 1 below the panel's top edge.
    // Only the middle column is coloured, so the highlight fades out towards both ends.
    const Mesh wide = oled::top_highlight_mesh({{0, 10}, {300, 60}}, hex(0xffffff), 0.45f);
    ASSERT_EQ(wide.vertices.size(), 6u);
    EXPECT_EQ(wide.indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4}));
    EXPECT_FLOAT_EQ(wide.vertices[0].pos.x, 18.0f);
    EXPECT_FLOAT_EQ(wide.vertices[4].pos.x, 282.0f);
    EXPECT_FLOAT_EQ(wide.vertices[0].pos.y, 10.45f);
    EXPECT_FLOAT_EQ(wide.vertices[1].pos.y, 11.55f);
    EXPECT_EQ(wide.vertices[2].color, ecomp::paint::scale_linear(hex(0xffffff), 0.45f));
    EXPECT_EQ(wide.vertices[0].color, gui_core::kTransparent);
    // At width 20 the two insets of 8 leave 4, which is too narrow to draw; at 21 they leave 5,
    // which is enough.
    EXPECT_TRUE(oled::top_highlight_mesh({{0, 0}, {20, 40}}, hex(0xffffff), 1).empty());
    EXPECT_FALSE(oled::top_highlight_mesh({{0, 0}, {21, 40}}, hex(0xffffff), 1).empty());
    EXPECT_TRUE(oled::top_highlight_mesh({{0, 0}, {300, 40}}, hex(0xffffff), 0.002f).empty());
}

// --- The panel ---------------------------------------------------------------------------

struct PaintedPanel {
    std::vector<gui_core::ClippedShape> shapes;
    // Counts runs of the drawing callback. While it is 0, the canvas fields below were never
    // filled in and say nothing about the panel.
    int calls = 0;
    Rect canvas_rect;
    Color32 line, glow;
};

// Paints one panel in a context of its own, so no state carries over between calls. The shapes are
// read only after the run has ended, when the frame's output exists.
PaintedPanel paint_panel(const ecomp::OledScreen& style, Rect rect, bool dark) {
    gui_core::HeadlessContext h;
    PaintedPanel out;
    h.run([&](gui_core::Ui& ui) {
        gui_core::Painter p = ui.painter();
        // The callback only records what it is given and draws nothing, so the shapes collected
        // afterwards come from the panel's own frame.
        style.paint_at(p, rect, dark, [&](ecomp::OledCanvas& c) {
            ++out.calls;
            out.canvas_rect = c.rect;
            out.line = c.line;
            out.glow = c.glow;
        });
    });
    out.shapes = h.last().output.shapes;
    return out;
}

// A glow spot is recognised by its 57 vertices, which keeps other meshes, such as the 6-vertex
// highlight, out of the count.
int spot_count(const PaintedPanel& p) {
    int n = 0;
    for (const auto& cs : p.shapes)
        if (const auto* m = std::get_if<gui_core::MeshShape>(&cs.shape.v); m && m->mesh->vertices.size() == 57) ++n;
    return n;
}

// Takes the first rectangle with a stroke of exactly 1 as the border. Nothing is returned if no
// rectangle has one.
std::optional<Color32> border_of(const PaintedPanel& p) {
    for (const auto& cs : p.shapes)
        if (const auto* r = std::get_if<gui_core::RectShape>(&cs.shape.v); r && r->stroke.width == 1.0f)
            return r->stroke.color;
    return std::nullopt;
}

// Switches on glare, highlight and grid whatever lit is, so a decoration absent from an unlit
// panel is absent because of lit alone.
ecomp::OledScreen module_style(bool lit) {
    ecomp::OledScreen s;
    s.accent = hex(0x6ad476);
    s.glow = hex(0x7dd3fc);
    s.lit = lit;
    s.glare = true;
    s.highlight = true;
    s.grid = true;
    return s;
}

TEST(OledPanel, DarkPanelHasGreyBorderAndNoGlare) {
    const PaintedPanel dark = paint_panel(module_style(false), {{0, 0}, {200, 84}}, true);
    EXPECT_EQ(border_of(dark), hex(0x262934));
    EXPECT_EQ(spot_count(dark), 0);
    // An unlit panel hands the callback greys in place of the style's accent and glow, so a caller
    // that uses the canvas colours dims along with the frame.
    EXPECT_EQ(dark.line, hex(0x6c7280));
    EXPECT_EQ(dark.glow, hex(0x5a606e));
    EXPECT_EQ(border_of(paint_panel(module_style(false), {{0, 0}, {200, 84}}, false)), hex(0x383c48));

    const PaintedPanel lit = paint_panel(module_style(true), {{0, 0}, {200, 84}}, true);
    EXPECT_EQ(border_of(lit), ecomp::paint::scale_linear(hex(0x6ad476), 0.44f));
    EXPECT_EQ(spot_count(lit), 2);
    EXPECT_EQ(lit.line, hex(0x6ad476));
    EXPECT_EQ(lit.glow, hex(0x7dd3fc));
    // The drawing area is the panel less 7 at the left and right and 5 at the top and bottom: 200
    // - 7 = 193 and 84 - 5 = 79.
    EXPECT_EQ(lit.canvas_rect, (Rect{{7, 5}, {193, 79}}));
    // Background first, on the theme's shade.
    EXPECT_EQ(std::get<gui_core::RectShape>(lit.shapes.front().shape.v).fill, hex(0x090a0e));
}

// The glare follows a level that moves every frame: a move within a sixteenth leaves its meshes
// as they were (the renderer keeps their pixels), a larger one brightens them.
TEST(OledPanel, TheGlareChangesOnlyInSteps) {
    const auto glare = [](float brightness) {
        std::vector<std::vector<gui_core::Vertex>> spots;
        for (const auto& cs : paint_panel(module_style(true).brightness(brightness), {{0, 0}, {200, 84}}, true).shapes)
            if (const auto* m = std::get_if<gui_core::MeshShape>(&cs.shape.v); m && m->mesh->vertices.size() == 57)
                spots.push_back(m->mesh->vertices);
        return spots;
    };
    const auto same = [](const std::vector<std::vector<gui_core::Vertex>>& a,
                         const std::vector<std::vector<gui_core::Vertex>>& b) {
        // Sizes are compared before the bytes, here and per spot, because memcmp would otherwise
        // read past the end of the shorter list.
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].size() != b[i].size() ||
                std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(gui_core::Vertex)) != 0)
                return false;
        return true;
    };
    // Two empty lists would compare as equal, so the checks below mean something only once both
    // spots are known to be there.
    ASSERT_EQ(glare(0.5f).size(), 2u);
    // In sixteenths, 0.5 is 8 and 0.52 is 8.32, the same step; 0.02 is 0.32 and stays at step 0;
    // 0.6 is 9.6 and leaves step 8.
    EXPECT_TRUE(same(glare(0.5f), glare(0.52f)));
    EXPECT_TRUE(same(glare(0.0f), glare(0.02f)));
    EXPECT_FALSE(same(glare(0.5f), glare(0.6f)));
    // Brighter by a step: the near spot's centre takes more of the accent.
    EXPECT_GT(glare(0.75f)[0][0].color.g, glare(0.5f)[0][0].color.g);
}

TEST(OledPanel, GridLinesSplitTheDrawingArea) {
    const PaintedPanel p = paint_panel(module_style(true), {{0, 0}, {200, 84}}, true);
    int lines = 0;
    // Grid lines are told from other segments by their stroke width of 0.75. Their direction is
    // not checked, only the total of 8.
    for (const auto& cs : p.shapes)
        if (const auto* l = std::get_if<gui_core::LineSegmentShape>(&cs.shape.v); l && l->stroke.width == 0.75f) {
            ++lines;
            EXPECT_EQ(l->stroke.color, (Color32{9, 9, 9, 9}));
        }
    EXPECT_EQ(lines, 3 + 5);
}

TEST(OledPanel, NoCallbackWhenTheDrawingAreaIsTwoPointsOrLess) {
    struct Case {
        Rect rect;
        int calls;
    };
    // The margins take 14 from the width and 10 from the height. A width of 16 leaves 2 and is
    // refused, 16.5 leaves 2.5 and is drawn; 3 by 3 would leave negative sizes.
    const Case cases[] = {
        {{{0, 0}, {16, 84}}, 0},                                // 2 wide
        {{{0, 0}, {16.5f, 84}}, 1},  {{{0, 0}, {200, 12}}, 0},  // 2 tall
        {{{0, 0}, {200, 12.5f}}, 1}, {{{0, 0}, {3, 3}}, 0},
    };
    for (const Case& c : cases) {
        const PaintedPanel p = paint_panel(module_style(true), c.rect, true);
        EXPECT_EQ(p.calls, c.calls) << gui_core::width(c.rect) << "x" << gui_core::height(c.rect);
        EXPECT_TRUE(border_of(p).has_value());  // the frame is still painted
    }
}

TEST(OledPanel, BrightnessIgnoresNanAndClamps) {
    ecomp::OledScreen s;
    s = s.brightness(0.3f);
    EXPECT_FLOAT_EQ(s.brightness(std::numeric_limits<float>::quiet_NaN()).brightness(), 0.3f);
    // Infinity is ignored like NaN and keeps the 0.3, whereas the finite values below are moved to
    // the nearer end of 0 to 1.
    EXPECT_FLOAT_EQ(s.brightness(std::numeric_limits<float>::infinity()).brightness(), 0.3f);
    EXPECT_FLOAT_EQ(s.brightness(1.5f).brightness(), 1.0f);
    EXPECT_FLOAT_EQ(s.brightness(-2.0f).brightness(), 0.0f);
}

TEST(OledPanel, ShowReservesTheAvailableWidthAtLeast120) {
    // The narrow screen tests the minimum of 120, which makes the panel wider than the screen
    // itself; the wide one tests the available width.
    for (float screen : {80.0f, 300.0f}) {
        gui_core::HeadlessContext h({screen, 200});
        ecomp::OledScreen s = module_style(true);
        s.height = 60;
        gui_core::Rect got{};
        float available = 0;
        h.run([&](gui_core::Ui& ui) {
            // Must be read before show, which takes up space in the layout. Measuring it also
            // keeps the test independent of any margins around the content.
            available = ui.available_width();
            got = s.show(ui, [](ecomp::OledCanvas&) {}).rect;
        });
        EXPECT_FLOAT_EQ(gui_core::width(got), std::max(available, 120.0f)) << screen;
        EXPECT_FLOAT_EQ(gui_core::height(got), 60.0f);
    }
    // A fixed width wins.
    gui_core::HeadlessContext h({300, 200});
    ecomp::OledScreen s = module_style(true);
    // 90 lies below the minimum of 120 on purpose: a fixed width is used as given and not raised.
    s.width = 90.0f;
    gui_core::Rect got{};
    h.run([&](gui_core::Ui& ui) { got = s.show(ui, [](ecomp::OledCanvas&) {}).rect; });
    EXPECT_FLOAT_EQ(gui_core::width(got), 90.0f);
}

}  // namespace oled_screen_test
