// Each module screen's key coordinates and counts, read from the shapes it records.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ecomp/linear_light.hpp"
#include "ecomp/paint.hpp"
#include "ui/tests/screen_support.hpp"

namespace kestova::ui::screens {
namespace {

using namespace testing;
using gui_core::CircleShape;
using gui_core::LineSegmentShape;
using gui_core::RectShape;

// A 200 × 74 canvas at the origin: l = 0, t = 0, r = 200, b = 74, midY = 37.
constexpr Rect kCanvas{{0, 0}, {200, 74}};
// The canvas's bottom, height and middle. y grows downwards, so a height fraction f lies at kB - f
// · kH, and a smaller y is higher on the screen.
constexpr float kB = 74, kH = 74, kMid = 37;

using Shapes = std::vector<ClippedShape>;

// The points of an area fill mesh (its even vertices lie on the curve).
std::vector<Pos2> fill_points(const gui_core::Mesh& m) {
    // An area has two vertices for each curve point, so 84 points make 168 vertices; the odd ones
    // are skipped.
    std::vector<Pos2> out;
    for (std::size_t i = 0; i < m.vertices.size(); i += 2) out.push_back(m.vertices[i].pos);
    return out;
}
// The points of a polyline mesh (the middle of each point's two core vertices).
std::vector<Pos2> line_points(const gui_core::Mesh& m) {
    // Each point owns four vertices, of which the inner two straddle the line. The bound i + 3
    // keeps the reads inside the mesh and gives an empty result for an empty one.
    std::vector<Pos2> out;
    for (std::size_t i = 0; i + 3 < m.vertices.size(); i += 4)
        out.push_back(gui_core::lerp(m.vertices[i + 1].pos, m.vertices[i + 2].pos, 0.5f));
    return out;
}
// Line width serves as the name of a screen's part, for instance 1.1 for the gate's threshold. The
// tolerance takes up float rounding and is far below the gap between two widths in use.
std::vector<LineSegmentShape> lines_of_width(const Shapes& s, float w) {
    std::vector<LineSegmentShape> out;
    for (const auto& l : all_of<LineSegmentShape>(s))
        if (std::abs(l.stroke.width - w) < 1e-5f) out.push_back(l);
    return out;
}
// As with line widths, a radius picks out a part. A filled disc and its ring share one radius, so
// a reel or speaker counts twice.
std::vector<CircleShape> circles_of_radius(const Shapes& s, float r) {
    std::vector<CircleShape> out;
    for (const auto& c : all_of<CircleShape>(s))
        if (std::abs(c.radius - r) < 1e-4f) out.push_back(c);
    return out;
}
// Counts the soft light spots, recognised by their 57 vertices; each comparison adds 0 or 1.
int spots(const Shapes& s) {
    int n = 0;
    for (const auto& m : meshes(s)) n += m.vertices.size() == 57;
    return n;
}

// One test case: a readable name, the kind that names the test, and the check itself, which gets a
// context of its own.
struct Row {
    const char* name;
    ModuleKind kind;
    std::function<void(gui_core::HeadlessContext&)> check;
};

// Draws the kind with its default values after an optional edit; a null edit leaves the defaults.
// Without a drawing it uses the full canvas, lit and in the untouched state.
Shapes shapes_of(gui_core::HeadlessContext& h, ModuleKind kind, const std::function<void(Values&)>& edit,
                 Drawing d = {kCanvas}) {
    Values v = defaults(kind);
    if (edit) edit(v);
    return draw(h, kind, v, d);
}

// One row for each module kind. The expected positions are written as fractions of the canvas, so
// each can be read against the formula that draws it. Meshes are picked by index, which ties a row
// to the order in which its screen draws them.
const Row kRows[] = {
    {"gate threshold line and open band", ModuleKind::Gate,
     [](gui_core::HeadlessContext& h) {
         Drawing lit{kCanvas, true, {}};
         lit.state.gate_gain = 0.5f;
         const Shapes s = shapes_of(
             h, ModuleKind::Gate, [](Values& v) { set(v, ModuleKind::Gate, "threshold", -80); }, lit);
         const auto th = lines_of_width(s, 1.1f);
         ASSERT_EQ(th.size(), 1u);
         // A threshold of -80 sits at 0.08 of the height: 74 - 5.92 = 68.08.
         EXPECT_NEAR(th[0].a.y, kB - 0.08f * kH, 1e-4f);
         EXPECT_EQ(th[0].stroke.color, ecomp::paint::scale_linear(rgb_hex(0xfb7185), 0.85f));
         // The open band reaches half way down.
         const auto rects = all_of<RectShape>(s);
         ASSERT_FALSE(rects.empty());
         // The gate gain of 0.5 times the height of 74 is 37, measured down from the top.
         EXPECT_FLOAT_EQ(rects[0].rect.max.y, 37.0f);
         // Dark: no band, bursts at 0.34 of their height whatever the input, a grey line.
         Drawing dark{kCanvas, false, {}};
         // Both live values are raised on purpose: a dark screen must ignore them.
         dark.state.gate_gain = 0.5f;
         dark.state.input_level = 1.0f;
         const Shapes d = shapes_of(h, ModuleKind::Gate, nullptr, dark);
         EXPECT_TRUE(all_of<RectShape>(d).empty());
         const auto pts = fill_points(meshes(d)[0]);
         // The smallest y is the highest point of the bursts.
         const float top = std::min_element(pts.begin(), pts.end(), [](Pos2 a, Pos2 b) { return a.y < b.y; })->y;
         EXPECT_GE(top, kB - 0.34f * kH - 1e-3f);
         // The peak belongs at 74 - 25.16 = 48.84. The wide tolerance is for sampling, since no
         // curve point need fall exactly on the peak; the check before it allows no point above.
         EXPECT_NEAR(top, kB - 0.34f * kH, 0.5f);
         EXPECT_EQ(lines_of_width(d, 1.1f)[0].stroke.color, ecomp::paint::scale_linear(rgb_hex(0x6c7280), 0.38f));
     }},
    {"compressor knee, meter and minimum span", ModuleKind::Comp,
     [](gui_core::HeadlessContext& h) {
         Drawing d{kCanvas, true, {}};
         d.state.gain_reduction = 1.0f;
         const Shapes s = shapes_of(
             h, ModuleKind::Comp,
             [](Values& v) {
                 set(v, ModuleKind::Comp, "threshold", -4);
                 set(v, ModuleKind::Comp, "ratio", 1.2f);
             },
             d);
         const auto pts = fill_points(meshes(s)[0]);
         ASSERT_EQ(pts.size(), 84u);
         // Knee at 0.88, slope 1/1.2 above it.
         EXPECT_NEAR(pts.back().y, kB - (1.0f - 0.12f / 6.0f) * kH, 1e-3f);
         // Lit, the second rectangle is the reduction meter; at full reduction it spans the height
         // less 2 points at each end. Dark, one rectangle is left although the reduction is still
         // 1.
         const auto rects = all_of<RectShape>(s);
         ASSERT_EQ(rects.size(), 2u);
         EXPECT_EQ(rects[1].rect, (Rect{{193, 2}, {198.5f, 72}}));
         Drawing dark{kCanvas, false, {}};
         dark.state.gain_reduction = 1.0f;
         EXPECT_EQ(all_of<RectShape>(shapes_of(h, ModuleKind::Comp, nullptr, dark)).size(), 1u);
         const Shapes narrow = shapes_of(h, ModuleKind::Comp, nullptr, {{{0, 0}, {50, 74}}, true, {}});
         // The graph keeps a span of at least 40 points, even where the canvas is only 50 wide.
         EXPECT_FLOAT_EQ(lines_of_width(narrow, 0.75f)[0].b.x, 40.0f);
     }},
    {"pitch dot follows the shift", ModuleKind::Pitch,
     [](gui_core::HeadlessContext& h) {
         // An octave moves the dot 0.28 of the width, 56 points, to either side of the centre at
         // 100.
         for (auto [st, x] : {std::pair{12.0f, 156.0f}, std::pair{-12.0f, 44.0f}}) {
             // The shift is copied under its own name because not every compiler lets a lambda
             // capture a structured binding directly.
             const Shapes s =
                 shapes_of(h, ModuleKind::Pitch, [st = st](Values& v) { set(v, ModuleKind::Pitch, "semitones", st); });
             const auto dot = circles_of_radius(s, 2.5f);
             ASSERT_EQ(dot.size(), 1u);
             EXPECT_NEAR(dot[0].center.x, x, 1e-3f);
             // The shifted wave (second line) has k = 3 or 0.75 cycles.
         }
     }},
    {"boost low cut", ModuleKind::Boost,
     [](gui_core::HeadlessContext& h) {
         // At 320 the curve's left end rests on a floor of 0.06 of the height, y = 69.56.
         const auto cut = fill_points(
             meshes(shapes_of(h, ModuleKind::Boost, [](Values& v) { set(v, ModuleKind::Boost, "tight", 320); }))[0]);
         EXPECT_NEAR(cut.front().y, kB - 0.06f * kH, 1e-3f);
         const auto flat = fill_points(
             meshes(shapes_of(h, ModuleKind::Boost, [](Values& v) { set(v, ModuleKind::Boost, "tight", 30); }))[0]);
         // With the cut at 30 the left end stays above a fifth of the height, that is at a y below
         // 59.2.
         EXPECT_LT(flat.front().y, kB - 0.2f * kH);
     }},
    {"overdrive curve steepness", ModuleKind::Drive,
     [](gui_core::HeadlessContext& h) {
         const auto soft = fill_points(
             meshes(shapes_of(h, ModuleKind::Drive, [](Values& v) { set(v, ModuleKind::Drive, "drive", 0); }))[0]);
         ASSERT_EQ(soft.size(), 96u);
         // With no drive the steepness is 1.4, and the last point is at input 1.15: tanh(1.61) ≈
         // 0.923 of a swing of 31.08 points, so y ≈ 8.3.
         EXPECT_NEAR(soft.back().y, kMid - 0.42f * kH * std::tanh(1.15f * 1.4f), 1e-3f);
         const auto hard = fill_points(
             meshes(shapes_of(h, ModuleKind::Drive, [](Values& v) { set(v, ModuleKind::Drive, "drive", 36); }))[0]);
         // At 36 the steepness is 9.9 and tanh is practically 1. The lower half is scaled by 0.94,
         // so the curve ends near 66.2 and not at 68.1; the two halves are deliberately unequal.
         EXPECT_NEAR(hard.front().y, kMid + 0.42f * kH * 0.94f * std::tanh(0.85f * 9.9f), 1e-3f);
     }},
    {"amp tubes, sparks and tone curve", ModuleKind::Amp,
     [](gui_core::HeadlessContext& h) {
         // One spot for each tube when lit, none when dark.
         EXPECT_EQ(spots(shapes_of(h, ModuleKind::Amp, nullptr)), 3);
         EXPECT_EQ(spots(shapes_of(h, ModuleKind::Amp, nullptr, {kCanvas, false, {}})), 0);
         // The tone curve is an 84-point area; none when the right half is 24 points or less.
         auto has_curve = [](const Shapes& s) {
             // An area of 84 points has two vertices for each, which makes 168.
             for (const auto& m : meshes(s))
                 if (m.vertices.size() == 168) return true;
             return false;
         };
         EXPECT_TRUE(has_curve(shapes_of(h, ModuleKind::Amp, nullptr)));
         EXPECT_FALSE(has_curve(shapes_of(h, ModuleKind::Amp, nullptr, {{{0, 0}, {50, 74}}, true, {}})));
         // Sparks only above 44 points of height.
         const auto tall = all_of<CircleShape>(shapes_of(h, ModuleKind::Amp, nullptr)).size();
         const auto low =
             all_of<CircleShape>(shapes_of(h, ModuleKind::Amp, nullptr, {{{0, 0}, {200, 44}}, true, {}})).size();
         // Comparing two heights isolates the sparks: the other circles appear in both drawings,
         // and a height of exactly 44 counts as too low.
         EXPECT_EQ(tall, low + 4);
     }},
    {"capture reel radius", ModuleKind::Capture,
     [](gui_core::HeadlessContext& h) {
         EXPECT_EQ(circles_of_radius(shapes_of(h, ModuleKind::Capture, nullptr), 21.0f).size(), 4u);  // discs and rings
         // In proportion the radius would be 21 · 20 / 74 ≈ 5.7 on this low canvas; it is held at
         // 8.
         EXPECT_EQ(circles_of_radius(shapes_of(h, ModuleKind::Capture, nullptr, {{{0, 0}, {200, 20}}, true, {}}), 8.0f)
                       .size(),
                   4u);
     }},
    {"eq high-pass zone and flat curve", ModuleKind::Eq,
     [](gui_core::HeadlessContext& h) {
         auto zone = [&](float hz) {
             const Shapes s = shapes_of(h, ModuleKind::Eq, [hz](Values& v) { set(v, ModuleKind::Eq, "hpf", hz); });
             return lines_of_width(s, 1.0f);
         };
         EXPECT_TRUE(zone(24).empty());
         ASSERT_EQ(zone(220).size(), 1u);
         // At 220 the edge is at 0.22 of the width, x = 44.
         EXPECT_NEAR(zone(220)[0].a.x, 0.22f * 200, 1e-3f);
         const Shapes flat = shapes_of(h, ModuleKind::Eq, [](Values& v) {
             for (const char* b : {"b80", "b160", "b320", "b640", "b1k2", "b2k5", "b5k", "b10k"})
                 set(v, ModuleKind::Eq, b, 0);
         });
         // The response curve is the last mesh drawn. With the eight bands at zero it must lie on
         // the middle line over its whole length, and each band still shows its dot.
         for (Pos2 p : line_points(meshes(flat).back())) EXPECT_NEAR(p.y, kMid, 1e-3f);
         EXPECT_EQ(circles_of_radius(flat, 2.0f).size(), 8u);
     }},
    {"cabinet speakers and low cut", ModuleKind::Cab,
     [](gui_core::HeadlessContext& h) {
         const Shapes dark = shapes_of(h, ModuleKind::Cab, nullptr, {kCanvas, false, {}});
         EXPECT_EQ(circles_of_radius(dark, 0.22f * kH).size(), 4u);  // both at rest: disc and ring each
         // 0.22 of a 10-point height would be 2.2; the speaker radius is held at 6.
         EXPECT_EQ(
             circles_of_radius(shapes_of(h, ModuleKind::Cab, nullptr, {{{0, 0}, {200, 10}}, false, {}}), 6.0f).size(),
             4u);
         // The response area is the third mesh of a lit cabinet.
         const auto cut = fill_points(
             meshes(shapes_of(h, ModuleKind::Cab, [](Values& v) { set(v, ModuleKind::Cab, "low_cut", 220); }))[2]);
         // The plot runs between 4 and 70, a height of 66. A low cut of 220 brings the left end
         // down to 0.04 of that, y = 67.36.
         EXPECT_NEAR(cut.front().y, 70.0f - 0.04f * 66.0f, 1e-3f);
         EXPECT_NEAR(cut.front().x, 0.35f * 200, 1e-3f);
     }},
    {"exciter rays stay in their box", ModuleKind::Exciter,
     [](gui_core::HeadlessContext& h) {
         // Full input and full amount make the longest rays, the case in which they would leave
         // the box.
         Drawing loud{kCanvas, true, {}};
         loud.state.input_level = 1.0f;
         const Shapes s = shapes_of(
             h, ModuleKind::Exciter, [](Values& v) { set(v, ModuleKind::Exciter, "amount", 1); }, loud);
         const auto rays = lines_of_width(s, 1.1f);
         ASSERT_EQ(rays.size(), 7u);
         // Only the outer ends are tested, as the rays start inside and run outwards: 2 points
         // clear at the sides and 4 at the top.
         for (const auto& r : rays) {
             EXPECT_GE(r.b.x, 2.0f);
             EXPECT_LE(r.b.x, 198.0f);
             EXPECT_GE(r.b.y, 4.0f);
         }
         EXPECT_FLOAT_EQ(rays[3].b.y, 4.0f);  // the upright ray ends on the top edge
         const auto quiet = lines_of_width(
             shapes_of(h, ModuleKind::Exciter, [](Values& v) { set(v, ModuleKind::Exciter, "amount", 0); }), 1.1f);
         // Without the effect the middle ray of the seven is 0.55 of the height, 40.7 points,
         // which fits and so shows the length before any shortening.
         EXPECT_NEAR(gui_core::distance(quiet[3].a, quiet[3].b), 0.55f * kH, 1e-3f);
     }},
    {"chorus speed is fixed above 6 Hz", ModuleKind::Chorus,
     [](gui_core::HeadlessContext& h) {
         // Returns the points of the second mesh, one of the chorus's waves.
         auto wave = [&](float hz) {
             return line_points(meshes(
                 shapes_of(h, ModuleKind::Chorus, [hz](Values& v) { set(v, ModuleKind::Chorus, "rate", hz); }))[1]);
         };
         // The points are compared exactly. Above 6 Hz the rate no longer enters the drawing, so
         // the curves agree to the last bit; 5 Hz must still differ, or the first check would
         // prove nothing.
         EXPECT_EQ(wave(6.5f), wave(8.0f));
         EXPECT_NE(wave(5.0f), wave(8.0f));
         EXPECT_EQ(meshes(shapes_of(h, ModuleKind::Chorus, nullptr)).size(), 6u);
     }},
    {"phaser without depth", ModuleKind::Phaser,
     [](gui_core::HeadlessContext& h) {
         const Shapes s = shapes_of(h, ModuleKind::Phaser, [](Values& v) { set(v, ModuleKind::Phaser, "depth", 0); });
         const auto dots = circles_of_radius(s, 2.2f);
         ASSERT_EQ(dots.size(), 2u);
         // Without depth both dots rest on the undisturbed curve at 0.62 of the height, y = 28.12.
         for (const auto& d : dots) EXPECT_NEAR(d.center.y, kB - 0.62f * kH, 1e-3f);
     }},
    {"tremolo rate bounds", ModuleKind::Tremolo,
     [](gui_core::HeadlessContext& h) {
         // The wave is the last mesh the tremolo draws.
         auto wave = [&](float hz) {
             return line_points(meshes(shapes_of(h, ModuleKind::Tremolo, [hz](Values& v) {
                                    set(v, ModuleKind::Tremolo, "rate", hz);
                                })).back());
         };
         // Rates are held between 0.5 and 14 before they shape the wave, so a rate outside draws
         // exactly the same points as the bound it passes.
         EXPECT_EQ(wave(16.0f), wave(14.0f));
         EXPECT_EQ(wave(0.2f), wave(0.5f));
         EXPECT_EQ(wave(14.0f).size(), 112u);
     }},
    {"delay taps", ModuleKind::Delay,
     [](gui_core::HeadlessContext& h) {
         // The screen records seven taps whatever the feedback. Without feedback the later six
         // shrink to zero length instead of being left out, so indexing them remains valid.
         const auto single = lines_of_width(
             shapes_of(h, ModuleKind::Delay, [](Values& v) { set(v, ModuleKind::Delay, "feedback", 0); }), 2.0f);
         ASSERT_EQ(single.size(), 7u);
         EXPECT_GT(single[0].b.y - single[0].a.y, 1.0f);
         for (std::size_t k = 1; k < 7; ++k) EXPECT_FLOAT_EQ(single[k].a.y, single[k].b.y);
         const auto ping = lines_of_width(
             shapes_of(h, ModuleKind::Delay, [](Values& v) { set(v, ModuleKind::Delay, "mode", 2); }), 2.0f);
         // In mode 2 the taps alternate between an upper row at y = 25.16 and a lower one at 51.8;
         // in mode 0 all are centred on 37.
         EXPECT_NEAR((ping[0].a.y + ping[0].b.y) / 2, 0.34f * kH, 1e-3f);
         EXPECT_NEAR((ping[1].a.y + ping[1].b.y) / 2, kB - 0.3f * kH, 1e-3f);
         const auto digital = lines_of_width(
             shapes_of(h, ModuleKind::Delay, [](Values& v) { set(v, ModuleKind::Delay, "mode", 0); }), 2.0f);
         for (const auto& t : digital) EXPECT_NEAR((t.a.y + t.b.y) / 2, kMid, 1e-3f);
         // Long times: spacing 0.14; short: 0.1013 (phase 0).
         const auto slow = lines_of_width(
             shapes_of(h, ModuleKind::Delay, [](Values& v) { set(v, ModuleKind::Delay, "time", 900); }), 2.0f);
         // The spacing is 0.1 + 0.08 · time / 1200 of the width, held at 0.14. For 900 the formula
         // gives 0.16, so the limit applies and the taps stand 28 points apart.
         EXPECT_NEAR(slow[1].a.x - slow[0].a.x, 0.14f * 200, 1e-3f);
         const auto fast = lines_of_width(
             shapes_of(h, ModuleKind::Delay, [](Values& v) { set(v, ModuleKind::Delay, "time", 20); }), 2.0f);
         // For 20 the formula gives 0.1013 of the width, about 20.27 points, well under the limit.
         EXPECT_NEAR(fast[1].a.x - fast[0].a.x, (20.0f / 1200 * 0.08f + 0.1f) * 200, 1e-3f);
     }},
    {"reverb frozen and dark", ModuleKind::Reverb,
     [](gui_core::HeadlessContext& h) {
         const Shapes frozen =
             shapes_of(h, ModuleKind::Reverb, [](Values& v) { set(v, ModuleKind::Reverb, "freeze", 1); });
         const auto ms = meshes(frozen);
         ASSERT_EQ(ms.size(), 9u);  // glow spot and four rings of two meshes
         // The rings' places in their cycle, a quarter apart from 0.42; the last would be 1.17 and
         // wraps to 0.17.
         const float p[4] = {0.42f, 0.67f, 0.92f, 0.17f};
         for (int k = 0; k < 4; ++k) {
             const Color32 c = ecomp::paint::mix_linear(rgb_hex(0x38bdf8), SCREEN_GLOW_COLORS[14], p[k]);
             // Mesh 0 is the glow and ring k owns meshes 1 + 2k and 2 + 2k, of which the second is
             // read. Its colour moves towards the glow colour with the ring's place, then dims by
             // 0.1 for each ring, from 0.62 to 0.32.
             EXPECT_EQ(ms[2 + 2 * k].vertices[1].color, ecomp::paint::scale_linear(c, 0.62f - 0.1f * k)) << k;
         }
         EXPECT_EQ(circles_of_radius(frozen, 1.7f).size(), 7u);
         const Shapes dark = shapes_of(h, ModuleKind::Reverb, nullptr, {kCanvas, false, {}});
         EXPECT_EQ(spots(dark), 0);
         EXPECT_TRUE(all_of<CircleShape>(dark).empty());
         EXPECT_EQ(meshes(dark)[1].vertices[1].color.a,
                   ecomp::paint::scale_linear(meshes(dark)[1].vertices[1].color, 1).a);
     }},
    {"limiter ceiling", ModuleKind::Limiter,
     [](gui_core::HeadlessContext& h) {
         const Shapes top =
             shapes_of(h, ModuleKind::Limiter, [](Values& v) { set(v, ModuleKind::Limiter, "ceiling", -0.1f); });
         // A ceiling of -0.1 stands at 0.94 of the height, y = 4.44.
         EXPECT_NEAR(lines_of_width(top, 1.2f)[0].a.y, kB - 0.94f * kH, 1e-3f);
         const auto zone = all_of<RectShape>(top);
         ASSERT_EQ(zone.size(), 1u);
         // The zone above the ceiling ends exactly where the line runs, at the same 4.44.
         EXPECT_NEAR(zone[0].rect.max.y, 0.06f * kH, 1e-3f);
         const Shapes low =
             shapes_of(h, ModuleKind::Limiter, [](Values& v) { set(v, ModuleKind::Limiter, "ceiling", -12); });
         // A ceiling of -12 stands at 0.15 of the height, y = 62.9.
         EXPECT_NEAR(lines_of_width(low, 1.2f)[0].a.y, kB - 0.15f * kH, 1e-3f);
         // The level never rises above the ceiling.
         for (Pos2 p : fill_points(meshes(low)[0])) EXPECT_GE(p.y, kB - 0.15f * kH - 1e-3f);
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Row's namespace; a
// failure then prints the row's name in place of the object's bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Carries the row as the test parameter; it has no state of its own.
class ScreenRows : public ::testing::TestWithParam<Row> {};

TEST_P(ScreenRows, KeyCoordinates) {
    // A new context for each row, so no row sees anything an earlier one left behind.
    gui_core::HeadlessContext h;
    GetParam().check(h);
}

// The catalogue id becomes the test's name. GoogleTest needs these names to be unique, so a second
// row for the same kind would need another way of naming.
INSTANTIATE_TEST_SUITE_P(Kinds, ScreenRows, ::testing::ValuesIn(kRows), [](const auto& info) {
    return std::string(domain::MODULE_CATALOGUE[domain::to_index(info.param.kind)].id);
});

TEST(ScreenControls, ReadThroughTheCatalogue) {
    // A value that is not a number reads as the control's default; values past the range are held at its ends.
    gui_core::HeadlessContext h;
    // Both drawings go through the same code, so the ceiling lines can be compared exactly rather
    // than within a tolerance.
    Values nan = defaults(ModuleKind::Limiter);
    set(nan, ModuleKind::Limiter, "ceiling", std::nanf(""));
    Values def = defaults(ModuleKind::Limiter);
    EXPECT_EQ(lines_of_width(draw(h, ModuleKind::Limiter, nan, {kCanvas}), 1.2f)[0].a.y,
              lines_of_width(draw(h, ModuleKind::Limiter, def, {kCanvas}), 1.2f)[0].a.y);
    Values high = defaults(ModuleKind::Limiter);
    set(high, ModuleKind::Limiter, "ceiling", 30.0f);
    // 30 is far above the range and draws the line at 0.94 of the height, the same place as a
    // ceiling of -0.1.
    EXPECT_NEAR(lines_of_width(draw(h, ModuleKind::Limiter, high, {kCanvas}), 1.2f)[0].a.y, kB - 0.94f * kH, 1e-3f);
    // A choice is read as its index, rounded.
    Values ping = defaults(ModuleKind::Delay);
    set(ping, ModuleKind::Delay, "mode", 1.6f);
    // 1.6 rounds to 2, the mode with alternating taps, whose first tap is centred at y = 25.16.
    // Cutting off the fraction would give mode 1.
    const auto taps = lines_of_width(draw(h, ModuleKind::Delay, ping, {kCanvas}), 2.0f);
    EXPECT_NEAR((taps[0].a.y + taps[0].b.y) / 2, 0.34f * kH, 1e-3f);
}

// The compressor's marker follows the input level and its bar the gain reduction: frame by
// frame only their own primitives change, and the curve's stays as it was, so a renderer keeps
// its layer.
TEST(ScreenLiveParts, TheCompressorsMarkerAndBarAloneChangeWithTheSignal) {
    // Compares the tessellated primitives of two frames that differ only in the live levels. Both
    // are drawn on one context, one after the other, as in the running application.
    gui_core::HeadlessContext h;
    const Values v = defaults(ModuleKind::Comp);
    Drawing quiet{kCanvas};
    quiet.state.input_level = 0.2f;
    quiet.state.gain_reduction = 0.1f;
    Drawing loud = quiet;
    loud.state.input_level = 0.7f;
    loud.state.gain_reduction = 0.5f;
    (void)draw(h, ModuleKind::Comp, v, quiet);
    // A copy, because the next run replaces the frame it is taken from; the later frame can be
    // borrowed.
    const std::vector<gui_core::ClippedPrimitive> before = h.last().frame.primitives;
    (void)draw(h, ModuleKind::Comp, v, loud);
    const std::vector<gui_core::ClippedPrimitive>& after = h.last().frame.primitives;
    // Equal counts let primitives be paired by index: a part that appeared or vanished with the
    // signal would shift the ones after it.
    ASSERT_EQ(before.size(), after.size());
    const auto vertices = [](const gui_core::ClippedPrimitive& p) {
        // Throws if a primitive is not a mesh, which fails the test.
        return std::get<gui_core::Mesh>(p.primitive).vertices;
    };
    std::size_t changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const auto a = vertices(before[i]), b = vertices(after[i]);
        // The same means an identical clip rectangle and identical vertices in the same order,
        // compared without tolerance, since any difference would make a renderer rebuild the
        // layer.
        const bool same =
            before[i].clip_rect == after[i].clip_rect && a.size() == b.size() &&
            std::equal(a.begin(), a.end(), b.begin(), [](const gui_core::Vertex& x, const gui_core::Vertex& y) {
                return x.pos == y.pos && x.uv == y.uv && x.color == y.color;
            });
        if (same) continue;
        ++changed;
        // A changed primitive may cover less than a quarter of the canvas, 3700 of 14800 square
        // points. The moving parts therefore need small clip rectangles of their own; under the
        // canvas's clip they would fail here.
        EXPECT_LT(gui_core::width(after[i].clip_rect) * gui_core::height(after[i].clip_rect),
                  0.25f * gui_core::width(kCanvas) * gui_core::height(kCanvas))
            << "primitive " << i << " changed with the signal";
    }
    // One for the marker and one for the bar. Fewer would mean that a live part stood still or
    // that the two were merged, more that something static was redrawn.
    EXPECT_EQ(changed, 2u);
}

}  // namespace
}  // namespace kestova::ui::screens
