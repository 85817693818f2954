// The icon set: dispatch over every id, the canvas and its minimums, and the drawings'
// stated properties, checked on the shapes the painter records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <variant>

#include "ecomp/icons.hpp"
#include "icon_support.hpp"

namespace {

using namespace gui_core;
namespace icons = ecomp::icons;
using icon_test::record;
using icon_test::record_on_canvas;

constexpr Color32 kInk{20, 20, 20, 255};
constexpr Color32 kTranslucent{10, 10, 10, 128};  // premultiplied
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Paints one icon in a fresh frame and returns its shapes. The result of paint_icon goes out
// through claimed when the caller wants it.
std::vector<Shape> paint(icons::IconId id, Rect r, Color32 colour = kInk, bool* claimed = nullptr) {
    return record([&](Painter& p) {
        const bool ok = icons::paint_icon(id, p, r, colour);
        if (claimed != nullptr) *claimed = ok;
    });
}
// A 20 pixel square is scale 1 with its origin at (0, 0), so the coordinates expected in the tests
// below are icon units and pixels at once.
std::vector<Shape> paint20(icons::IconId id, Color32 colour = kInk) {
    return paint(id, Rect{{0, 0}, {20, 20}}, colour);
}

template <class T>
std::vector<T> shapes_of(const std::vector<Shape>& shapes) {
    // Keeps the paint order within one kind of shape, so an index into the result counts shapes of
    // that kind only: rects[1] is the second rectangle, whatever was painted between.
    std::vector<T> out;
    for (const auto& s : shapes)
        if (const auto* t = std::get_if<T>(&s.v)) out.push_back(*t);
    return out;
}

// The tolerance holds for each axis separately, not for the distance. A NaN coordinate fails the
// test, since its comparison is false.
bool near(Pos2 a, Pos2 b, float tol = 1e-3f) { return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol; }

// Shapes compared field by field (the shape variant has no equality of its own).
std::string describe(const Shape& s) {
    // The text is a summary for comparing: numbers have the stream's six significant digits,
    // colours appear only as the fill's alpha, and a rectangle's rounding only as its first
    // corner.
    std::ostringstream o;
    if (const auto* p = std::get_if<PathShape>(&s.v)) {
        o << "path " << p->closed << ' ' << int(p->fill.a) << ' ' << p->stroke.width;
        for (Pos2 q : p->points) o << ' ' << q.x << ',' << q.y;
    } else if (const auto* c = std::get_if<CircleShape>(&s.v)) {
        o << "circle " << c->center.x << ',' << c->center.y << ' ' << c->radius << ' ' << int(c->fill.a) << ' '
          << c->stroke.width;
    } else if (const auto* r = std::get_if<RectShape>(&s.v)) {
        o << "rect " << r->rect.min.x << ',' << r->rect.min.y << ' ' << r->rect.max.x << ',' << r->rect.max.y << ' '
          << int(r->corner_radius.nw) << ' ' << int(r->fill.a) << ' ' << r->stroke.width << ' ' << int(r->stroke_kind);
    } else {
        // Two shapes of any other kind compare equal, so this fits only drawings made of paths,
        // circles and rectangles.
        o << "other";
    }
    return o.str();
}

// --- Dispatch ------------------------------------------------------------------------------

using GroupPainter = bool (*)(icons::IconId, const icons::IconCanvas&);
struct Group {
    GroupPainter paint;
    // Both ends belong to the group.
    int first, last;
};
// The ranges join without a gap or an overlap from 0 to 229. An icon added to or moved between
// groups needs its range changed here, or the claims below no longer add up to one.
const Group kGroups[] = {
    {icons::paint_navigation_group, 0, 29}, {icons::paint_layout_group, 30, 49},
    {icons::paint_file_group, 50, 73},      {icons::paint_edit_group, 74, 99},
    {icons::paint_media_group, 100, 130},   {icons::paint_status_group, 131, 152},
    {icons::paint_dev_group, 153, 176},     {icons::paint_business_group, 177, 194},
    {icons::paint_device_group, 195, 212},  {icons::paint_social_group, 213, 229},
};

// Each id is offered to all ten groups directly and then to paint_icon. A group must refuse a
// foreign id without drawing, because a dispatcher that tries groups in turn would otherwise leave
// stray shapes behind.
TEST(IconDispatch, EveryIdIsClaimedByExactlyItsGroupAndNoneAbove229) {
    for (int id = 0; id <= 255; ++id) {
        const auto icon = static_cast<icons::IconId>(id);
        int claims = 0;
        for (const Group& g : kGroups) {
            bool claimed = false;
            const auto shapes =
                record_on_canvas(1.0f, kInk, [&](const icons::IconCanvas& c) { claimed = g.paint(icon, c); });
            // Id 30, for example, is the layout group's own and foreign to the other nine.
            const bool own = id >= g.first && id <= g.last;
            EXPECT_EQ(claimed, own) << "id " << id << " in group " << g.first << ".." << g.last;
            if (own) {
                EXPECT_FALSE(shapes.empty()) << "id " << id << " draws nothing";
            } else {
                EXPECT_TRUE(shapes.empty()) << "group " << g.first << ".." << g.last << " drew for foreign id " << id;
            }
            claims += claimed ? 1 : 0;
        }
        // The same id through the public entry, with a usable rectangle, so false here can only
        // mean that the id is unknown.
        bool result = false;
        const auto shapes = paint(icon, Rect{{0, 0}, {20, 20}}, kInk, &result);
        if (id < icons::kIconCount) {
            EXPECT_EQ(claims, 1) << id;
            EXPECT_TRUE(result) << id;
            EXPECT_FALSE(shapes.empty()) << id;
            EXPECT_FALSE(icons::icon_name(icon).empty()) << id;
        } else {
            EXPECT_EQ(claims, 0) << id;
            EXPECT_FALSE(result) << id;
            EXPECT_TRUE(shapes.empty()) << id;
            EXPECT_TRUE(icons::icon_name(icon).empty()) << id;
        }
    }
}

// Pins the numbers themselves. Inserting an icon in the middle would shift the ids after it, and a
// caller that stored an id would get another drawing. The last case is the first number past the
// set, which has no name.
TEST(IconDispatch, NamedConstantsMatchTheirIds) {
    struct Case {
        icons::IconId id;
        int expected;
        const char* name;
    };
    const Case cases[] = {
        {icons::home, 0, "home"},
        {icons::search, 1, "search"},
        {icons::chevron_down, 5, "chevron_down"},
        {icons::log_out, 28, "log_out"},
        {icons::grid, 30, "grid"},
        {icons::folder_open, 51, "folder_open"},
        {icons::bookmark, 73, "bookmark"},
        {icons::close, 76, "close"},
        {icons::drop, 99, "drop"},
        {icons::jack_plug, 128, "jack_plug"},
        {icons::check, 131, "check"},
        {icons::eye_off, 136, "eye_off"},
        {icons::webhook, 176, "webhook"},
        {icons::settings, 195, "settings"},
        {icons::power, 211, "power"},
        {icons::lightbulb, 229, "lightbulb"},
        {icons::kNoIcon, 230, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.id, c.expected);
        EXPECT_EQ(icons::icon_name(c.id), c.name);
    }
}

// --- The canvas ---------------------------------------------------------------------------

TEST(IconCanvas, RectanglesWithoutAPositiveFiniteSideDrawNothingAndYieldTrue) {
    const float inf = std::numeric_limits<float>::infinity();
    // Zero, negative (10 to 5), NaN and infinite extents. In the case of infinity by 20 the
    // shorter side would be usable, but a square centred in an infinite width has no finite
    // position.
    const Rect cases[] = {
        {{0, 0}, {0, 20}},       {{0, 0}, {20, 0}},       {{10, 10}, {5, 30}},
        {{kNaN, 0}, {kNaN, 20}}, {{0, kNaN}, {20, kNaN}}, {{kNaN, kNaN}, {kNaN, kNaN}},
        {{0, 0}, {inf, inf}},    {{0, 0}, {inf, 20}},     {{-inf, 0}, {inf, 20}},
    };
    for (const Rect& r : cases) {
        // kNoIcon gives true here as well, though it gives false in a usable rectangle: the
        // rectangle is judged before the id.
        for (icons::IconId id : {icons::home, icons::kNoIcon}) {
            bool result = false;
            const auto shapes = paint(id, r, kInk, &result);
            EXPECT_TRUE(result) << r.min.x << ',' << r.min.y << ' ' << r.max.x << ',' << r.max.y;
            EXPECT_TRUE(shapes.empty()) << r.min.x << ',' << r.min.y << ' ' << r.max.x << ',' << r.max.y;
        }
    }
}

TEST(IconCanvas, WideRectangleCentresAUnitScaleSquare) {
    // 40 x 20: the icon sits in (10, 0)-(30, 20), one pixel per unit, a 1.42 pixel stroke.
    const auto shapes = paint(icons::search, Rect{{0, 0}, {40, 20}});
    const auto circles = shapes_of<CircleShape>(shapes);
    ASSERT_EQ(circles.size(), 1u);
    // The square is as wide as the shorter side, 20, and moves right by (40 - 20) / 2 = 10, so the
    // circle's own centre (8.6, 8.6) lands at x 18.6.
    EXPECT_TRUE(near(circles[0].center, {18.6f, 8.6f}));
    EXPECT_FLOAT_EQ(circles[0].radius, 5.1f);
    EXPECT_FLOAT_EQ(circles[0].stroke.width, 1.42f);
    EXPECT_EQ(circles[0].stroke.color, kInk);
    EXPECT_EQ(circles[0].fill, kTransparent);
    // The handle: a capsule whose round ends reach 0.71 past (12.3, 12.3) and (17, 17).
    const auto paths = shapes_of<PathShape>(shapes);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].points.size(), 14u);
    EXPECT_TRUE(paths[0].closed);
    EXPECT_EQ(paths[0].fill, kInk);
    EXPECT_TRUE(paths[0].stroke.is_empty());
    // The handle's ends are moved by the same 10. Each outline point must lie half a stroke, 1.42
    // / 2 = 0.71, from the nearer end, so all the points belong to the round ends and the straight
    // sides just join them.
    for (Pos2 p : paths[0].points) {
        const float da = distance(p, {22.3f, 12.3f}), db = distance(p, {27, 17});
        EXPECT_NEAR(std::min(da, db), 0.71f, 1e-4f);
    }
    // A tall rectangle centres vertically, and a non-number extent yields to the other one.
    const auto tall = shapes_of<CircleShape>(paint(icons::search, Rect{{0, 0}, {20, 60}}));
    ASSERT_EQ(tall.size(), 1u);
    // Here the spare length is vertical: (60 - 20) / 2 = 20 is added to y and x stays as it is.
    EXPECT_TRUE(near(tall[0].center, {8.6f, 28.6f}));
}

TEST(IconCanvas, MinimumSizesHoldAtSmallScales) {
    // Scale 0.3 (a 6 pixel square): dots keep 0.75 px, lines 0.9 px, corner radii whole pixels.
    const Rect six{{0, 0}, {6, 6}};
    for (const auto& dot : shapes_of<CircleShape>(paint(icons::more_horizontal, six))) {
        EXPECT_FLOAT_EQ(dot.radius, 0.75f);
    }
    const auto minus = shapes_of<PathShape>(paint(icons::minus, six));
    ASSERT_EQ(minus.size(), 1u);
    // Start values beyond any coordinate, so the first point replaces both.
    float top = 1e9f, bottom = -1e9f;
    for (Pos2 p : minus[0].points) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // The line is horizontal, so the height of its outline is its thickness. Scaling alone would
    // give 1.42 * 0.3 = 0.426 pixels; the minimum lifts it to 0.9.
    EXPECT_NEAR(bottom - top, 0.9f, 1e-4f);
    struct Corner {
        icons::IconId id;
        // The square's side in pixels; the scale is a twentieth of it.
        float side;
        std::uint8_t radius;
    };
    // Radii are scaled first and then rounded to the nearest whole pixel. The icons listed at two
    // sizes fall on either side of half a pixel, so the same corner is round at one size and
    // square at the other.
    const Corner corners[] = {
        {icons::copy, 6, 0},          // 1.5 units -> 0.45 px -> 0
        {icons::sidebar_left, 6, 1},  // 2 units -> 0.6 px -> 1
        {icons::grid, 6, 0},          // 1.2 -> 0.36 -> 0
        {icons::dice, 20, 3},         // 2.5 rounds away from zero
        {icons::split_dashed, 20, 1},
        {icons::split_dashed, 5, 0},
        {icons::sliders_vertical, 10, 0},
        {icons::sliders_vertical, 20, 1},
    };
    for (const Corner& c : corners) {
        const auto rects = shapes_of<RectShape>(paint(c.id, Rect{{0, 0}, {c.side, c.side}}));
        ASSERT_FALSE(rects.empty()) << int(c.id);
        // Only the first rectangle painted is looked at.
        EXPECT_EQ(rects[0].corner_radius, CornerRadius::same(c.radius)) << int(c.id) << " at " << c.side;
    }
    // At scale 0.1 the record disc and note heads keep 0.75 px, not 0.46 and 0.23.
    struct Dot {
        icons::IconId id;
        // In pixels of the 2 pixel square: (1, 1) is the point (10, 10) in icon units at scale
        // 0.1.
        Pos2 centre;
    };
    for (const Dot& d : {Dot{icons::record, {1.0f, 1.0f}}, Dot{icons::music_note, {0.56f, 1.45f}},
                         Dot{icons::music_note, {1.36f, 1.35f}}}) {
        int found = 0;
        for (const auto& c : shapes_of<CircleShape>(paint(d.id, Rect{{0, 0}, {2, 2}}))) {
            // The disc is recognised by its place and its fill, so an unfilled circle about the
            // same centre is passed over.
            if (c.fill.a != 0 && near(c.center, d.centre, 1e-4f)) {
                EXPECT_FLOAT_EQ(c.radius, 0.75f) << int(d.id);
                ++found;
            }
        }
        // Without this count the radius check would pass when no disc was found at all.
        EXPECT_EQ(found, 1) << int(d.id);
    }
}

TEST(IconCanvas, TranslucentColourDropsPolylineCapsButNotLineEnds) {
    // Opaque: the chevron's path and two discs of half the stroke on its ends.
    const auto opaque = paint20(icons::chevron_down);
    const auto paths = shapes_of<PathShape>(opaque);
    const auto caps = shapes_of<CircleShape>(opaque);
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_EQ(caps.size(), 2u);
    // The discs come in the order of the path's ends, start first.
    EXPECT_TRUE(near(caps[0].center, paths[0].points.front()));
    EXPECT_TRUE(near(caps[1].center, paths[0].points.back()));
    EXPECT_FLOAT_EQ(caps[0].radius, 0.71f);
    // Translucent: the path alone; arcs as well. Lines keep their capsules.
    struct Case {
        icons::IconId id;
        std::size_t paths, circles;
    };
    // A disc laid over the end of a translucent stroke would blend twice and show as a darker
    // spot, so the caps are left out. A capsule is one filled outline with its round ends built in
    // and has no such overlap.
    const Case cases[] = {
        {icons::chevron_down, 1, 0}, {icons::refresh, 2, 0},  // arc and arrow head
        {icons::undo, 4, 0},                                  // head, shaft capsule, arc, foot capsule
        {icons::eye_off, 6, 0},                               // four curves, the pupil arc, the slash capsule
        {icons::close, 2, 0},
    };
    for (const Case& c : cases) {
        const auto shapes = paint20(c.id, kTranslucent);
        EXPECT_EQ(shapes_of<PathShape>(shapes).size(), c.paths) << int(c.id);
        EXPECT_EQ(shapes_of<CircleShape>(shapes).size(), c.circles) << int(c.id);
        for (const auto& p : shapes_of<PathShape>(shapes)) {
            // Open paths are stroked and have no fill to check; the closed ones must carry the
            // translucent colour unchanged.
            if (p.closed) {
                EXPECT_EQ(p.fill, kTranslucent) << "a line keeps its round ends: " << int(c.id);
            }
        }
    }
}

// Each kind of shape holds its own stroke, so each is tested by its type. Fills are not looked at,
// and other kinds of shape are passed over.
TEST(IconCanvas, TransparentColourDrawsNoStroke) {
    for (icons::IconId id :
         {icons::compass, icons::copy, icons::chevron_left, icons::record, icons::sliders_vertical}) {
        for (const auto& s : paint20(id, kTransparent)) {
            if (const auto* p = std::get_if<PathShape>(&s.v)) {
                EXPECT_TRUE(p->stroke.is_empty()) << int(id);
            } else if (const auto* c = std::get_if<CircleShape>(&s.v)) {
                EXPECT_TRUE(c->stroke.is_empty()) << int(id);
            } else if (const auto* r = std::get_if<RectShape>(&s.v)) {
                EXPECT_TRUE(r->stroke.is_empty()) << int(id);
            }
        }
    }
}

// --- Corner rounding ------------------------------------------------------------------------

TEST(RoundCorners, FilletsFollowTheirLimits) {
    struct Case {
        const char* what;
        std::vector<Pos2> pts;
        float radius;
        bool closed;
        // The number of points returned. A rounded vertex is replaced by six points, a sharp one
        // stays a single point.
        std::size_t expected;
    };
    // With one inner corner the count is 2 ends + 6 = 8, and the closed square gives 4 * 6 = 24.
    // At a right angle the cut along each edge equals the radius, so radius 0.025 cuts 0.025 and
    // falls under the 0.03 limit. A doubled point has no direction between its copies, so both
    // stay sharp and four points remain.
    const Case cases[] = {
        {"two points stay", {{0, 0}, {5, 0}}, 1, false, 2},
        {"radius 0.02 is no rounding", {{0, 0}, {5, 0}, {5, 5}}, 0.02f, false, 3},
        {"one inner corner", {{0, 0}, {5, 0}, {5, 5}}, 1, false, 8},
        {"every vertex of a closed square", {{0, 0}, {5, 0}, {5, 5}, {0, 5}}, 1, true, 24},
        {"nearly in line stays sharp", {{0, 0}, {5, 0}, {10, 0.4f}}, 1, false, 3},
        {"folding back stays sharp", {{0, 0}, {5, 0}, {0, 0.1f}}, 1, false, 3},
        {"zero-length edge stays sharp", {{0, 0}, {5, 0}, {5, 0}, {5, 5}}, 1, false, 4},
        {"fillet under 0.03 stays sharp", {{0, 0}, {5, 0}, {5, 5}}, 0.025f, false, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(icons::round_corners(c.pts, c.radius, c.closed).size(), c.expected) << c.what;
    }
}

TEST(RoundCorners, FilletStaysWithinItsEdgesAndKeepsOpenEnds) {
    // Radius 10 on 2-unit edges: the cut is capped at 0.45 of each edge.
    const std::vector<Pos2> pts{{0, 0}, {2, 0}, {2, 2}};
    const auto out = icons::round_corners(pts, 10, false);
    // Two ends and six fillet points: 0 and 7 are the ends, 1 to 6 the arc.
    ASSERT_EQ(out.size(), 8u);
    // Compared exactly, as the ends of an open polyline are passed through and not computed.
    EXPECT_EQ(out.front(), pts.front());
    EXPECT_EQ(out.back(), pts.back());
    // The cut is 0.45 * 2 = 0.9, so the arc starts at (1.1, 0) and ends at (2, 0.9). Since a
    // corner takes less than half of an edge, the fillets at both ends of one edge can't meet or
    // cross.
    EXPECT_TRUE(near(out[1], {2 - 0.9f, 0}, 1e-4f));
    EXPECT_TRUE(near(out[6], {2, 0.9f}, 1e-4f));
    // Every fillet point lies on the arc of radius 0.9 about (1.1, 0.9).
    for (std::size_t i = 1; i <= 6; ++i) EXPECT_NEAR(distance(out[i], {1.1f, 0.9f}), 0.9f, 1e-4f);
}

// --- Stated properties of the drawings -------------------------------------------------------

TEST(IconDrawings, StatedShapesHold) {
    // The paperclip is one polyline whose 24 inner points all get fillets: 26 + 24 * 5 points.
    {
        const auto paths = shapes_of<PathShape>(paint20(icons::paperclip));
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_FALSE(paths[0].closed);
        // Each rounded point adds five to the count, being one point turned into six. The path is
        // open, so its first and last points are not corners: 26 - 2 = 24 are rounded.
        EXPECT_EQ(paths[0].points.size(), 146u);
    }
    // The pie closes on a doubled point, which stays sharp at both of its copies.
    {
        const auto paths = shapes_of<PathShape>(paint20(icons::pie_chart));
        ASSERT_EQ(paths.size(), 2u);
        const auto& pie = paths[0].points;
        // The outline starts and ends on the same point. The edge that closes it has no length, so
        // neither copy can be rounded, and both are still there to be compared.
        EXPECT_EQ(pie.front(), (Pos2{8.8f, 5.4f}));
        EXPECT_TRUE(near(pie.back(), {8.8f, 5.4f}, 1e-4f));
        // Of the 19 points 17 are rounded and the two copies are not: 19 + 85 = 104. The slice has
        // no doubled point, so its 10 corners give 60.
        EXPECT_EQ(pie.size(), 19u + 17u * 5u);              // the centre and 16 arc points are rounded
        EXPECT_EQ(paths[1].points.size(), 10u + 10u * 5u);  // the slice rounds all its corners
    }
    // The flame's notch point stands twice in a row and stays sharp.
    {
        const auto paths = shapes_of<PathShape>(paint20(icons::flame));
        ASSERT_EQ(paths.size(), 2u);
        // Rounding either copy would put an arc in its place and leave no two equal neighbours at
        // the notch. The pair must be exactly equal; only its position has a tolerance.
        const auto& flame = paths[0].points;
        int pairs = 0;
        for (std::size_t i = 0; i + 1 < flame.size(); ++i)
            if (flame[i] == flame[i + 1] && near(flame[i], {7.7f, 9.6f}, 1e-5f)) ++pairs;
        EXPECT_EQ(pairs, 1);
    }
    // wifi_off is wifi plus the slash.
    {
        const auto wifi = paint20(icons::wifi), off = paint20(icons::wifi_off);
        // Stops here on a wrong count, because the loop below reads both lists with the same
        // index.
        ASSERT_EQ(off.size(), wifi.size() + 1);
        // The position counts too: the wifi shapes come first, in their own order, and the slash
        // is painted over them.
        for (std::size_t i = 0; i < wifi.size(); ++i) EXPECT_EQ(describe(off[i]), describe(wifi[i])) << i;
        // Drawn on a scale 1 canvas at (0, 0), the same as paint20 uses, so the two descriptions
        // can match digit for digit.
        const auto slash = record_on_canvas(1.0f, kInk, [](const icons::IconCanvas& c) {
            icons::line(c, {3.4f, 3.4f}, {16.6f, 16.6f});
        });
        ASSERT_EQ(slash.size(), 1u);
        EXPECT_EQ(describe(off.back()), describe(slash[0]));
    }
    // The chevrons are each one three-point polyline rounded only at the middle.
    for (icons::IconId id : {icons::chevron_left, icons::chevron_right, icons::chevron_up, icons::chevron_down}) {
        const auto paths = shapes_of<PathShape>(paint20(id));
        ASSERT_EQ(paths.size(), 1u) << int(id);
        // Two sharp ends and six points for the middle corner.
        EXPECT_EQ(paths[0].points.size(), 8u) << int(id);
    }
    // The board's bars are 1.95 wide against the frame's 1.42 stroke.
    {
        const auto shapes = paint20(icons::board);
        ASSERT_FLOAT_EQ(shapes_of<RectShape>(shapes).at(0).stroke.width, 1.42f);
        for (const auto& bar : shapes_of<PathShape>(shapes)) {
            // A bar is an upright line, so the horizontal extent of its outline is its thickness.
            float left = 1e9f, right = -1e9f;
            for (Pos2 p : bar.points) {
                left = std::min(left, p.x);
                right = std::max(right, p.x);
            }
            EXPECT_NEAR(right - left, 1.95f, 1e-4f);
        }
    }
    // unlock's shackle ends 0.55 radians short of a full turn.
    {
        const auto paths = shapes_of<PathShape>(paint20(icons::unlock));
        // The shackle is the first path painted; the test relies on that order.
        ASSERT_FALSE(paths.empty());
        EXPECT_TRUE(near(paths[0].points.back(), {12.81f, 5.08f}, 0.01f));
    }
    // The webhook's tails and the first hook's first point.
    {
        const auto paths = shapes_of<PathShape>(paint20(icons::webhook));
        ASSERT_EQ(paths.size(), 3u);
        // The expected points are given to three decimals, and the tolerance covers their
        // rounding.
        EXPECT_TRUE(near(paths[0].points.front(), {12.162f, 6.722f}, 0.001f));
        EXPECT_TRUE(near(paths[0].points.back(), {12.73f, 12.02f}, 0.001f));
        EXPECT_TRUE(near(paths[1].points.back(), {7.838f, 13.004f}, 0.001f));
        EXPECT_TRUE(near(paths[2].points.back(), {9.432f, 8.276f}, 0.001f));
    }
    // The open clouds leave a gap from 6.6 to 13.4 in their base at y 14.2, capped when opaque.
    for (icons::IconId id : {icons::cloud_upload, icons::cloud_download}) {
        const auto shapes = paint20(id);
        const auto paths = shapes_of<PathShape>(shapes);
        ASSERT_FALSE(paths.empty());
        // The path runs from the left edge of the gap round the cloud to the right edge. Both ends
        // stay unrounded, so they can be compared exactly.
        EXPECT_EQ(paths[0].points.front(), (Pos2{6.6f, 14.2f}));
        EXPECT_EQ(paths[0].points.back(), (Pos2{13.4f, 14.2f}));
        // 39 points less the two ends leave 37 to round: 39 + 185 = 224.
        EXPECT_EQ(paths[0].points.size(), 39u + 37u * 5u) << "every inner cloud point is rounded";
        const auto caps = shapes_of<CircleShape>(shapes);
        // At least two, since other strokes of the icon may add discs of their own. The cloud's
        // two come first because its path does.
        ASSERT_GE(caps.size(), 2u);
        EXPECT_EQ(caps[0].center, (Pos2{6.6f, 14.2f}));
        EXPECT_EQ(caps[1].center, (Pos2{13.4f, 14.2f}));
    }
    // The closed cloud sits a unit lower, its flat base at y 15.2.
    {
        const auto paths = shapes_of<PathShape>(paint20(icons::cloud));
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_TRUE(paths[0].closed);
        float bottom = -1e9f;
        // y grows downwards, so the largest y is the base. It is taken from the path's points and
        // leaves out the width of the stroke.
        for (Pos2 p : paths[0].points) bottom = std::max(bottom, p.y);
        EXPECT_NEAR(bottom, 15.2f, 1e-3f);
    }
    // usb's arrow head is a filled rounded triangle and its square end a filled rect.
    {
        const auto shapes = paint20(icons::usb);
        const auto rects = shapes_of<RectShape>(shapes);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].fill, kInk);
        EXPECT_TRUE(rects[0].stroke.is_empty());
        // Counts closed, filled outlines of 3 * 6 = 18 points. The point count tells the arrow
        // head from a capsule, which is closed and filled too but has 14 points.
        int filled_rings = 0;
        for (const auto& p : shapes_of<PathShape>(shapes))
            if (p.closed && p.points.size() == 18u && p.fill == kInk) ++filled_rings;  // three rounded corners
        EXPECT_EQ(filled_rings, 1);
    }
}

TEST(IconDrawings, RectStylesAreAsDrawn) {
    struct Case {
        icons::IconId id;
        // Counts the icon's rectangles only, in paint order.
        std::size_t index;
        bool filled;
        // Checked only for outlined rectangles; a filled one has no stroke for it to apply to.
        StrokeKind kind;
    };
    const Case cases[] = {
        {icons::pause, 0, true, StrokeKind::Inside},       {icons::stop, 0, true, StrokeKind::Inside},
        {icons::headphones, 0, false, StrokeKind::Middle}, {icons::midi_port, 0, false, StrokeKind::Middle},
        {icons::speaker, 0, false, StrokeKind::Inside},    {icons::piano, 0, false, StrokeKind::Inside},
        {icons::piano, 1, true, StrokeKind::Inside},       {icons::command, 0, false, StrokeKind::Middle},
        {icons::battery, 1, true, StrokeKind::Inside},
    };
    for (const Case& c : cases) {
        const auto rects = shapes_of<RectShape>(paint20(c.id));
        // Guards the index: a drawing with too few rectangles fails here and is not read past its
        // end.
        ASSERT_GT(rects.size(), c.index) << int(c.id);
        const auto& r = rects[c.index];
        EXPECT_EQ(r.fill.a != 0, c.filled) << int(c.id);
        // Together with the line before, this makes each rectangle either filled or outlined,
        // never both and never neither.
        EXPECT_EQ(r.stroke.is_empty(), c.filled) << int(c.id);
        if (!c.filled) {
            EXPECT_EQ(r.stroke_kind, c.kind) << int(c.id);
        }
    }
}

// --- The shape dump ---------------------------------------------------------------------------

TEST(IconDump, OneLinePerIconInPaintOrder) {
    // The line number serves as the expected id, so a missing, doubled or misplaced icon fails
    // from its line on. The two searches at the end pin the number format as well, short and
    // without trailing zeros: the 9.29 of minus is y 10 less half the 1.42 stroke.
    const std::string dump = icons::dump_icons_json();
    std::istringstream in(dump);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        const std::string head = "{\"id\":" + std::to_string(n) + ",\"name\":\"" +
                                 std::string(icons::icon_name(static_cast<icons::IconId>(n))) + "\",\"shapes\":[";
        // Only the start of the line is compared, up to the opening of the shape list, and the
        // message shows its first 80 characters because a whole line can be very long.
        EXPECT_EQ(line.rfind(head, 0), 0u) << line.substr(0, 80);
        EXPECT_EQ(line.back(), '}');
        ++n;
    }
    // Catches a dump that stops early, which the checks inside the loop can't see.
    EXPECT_EQ(n, icons::kIconCount);
    // minus: one filled capsule, no stroke.
    EXPECT_NE(dump.find("{\"id\":75,\"name\":\"minus\",\"shapes\":[{\"kind\":\"path\",\"closed\":true,\"filled\":true,"
                        "\"stroked\":false,\"stroke_width\":0,\"points\":[[16,9.29],"),
              std::string::npos);
    // search: the stroked circle first, then the handle.
    EXPECT_NE(
        dump.find("{\"id\":1,\"name\":\"search\",\"shapes\":[{\"kind\":\"circle\",\"closed\":true,\"filled\":false,"
                  "\"stroked\":true,\"stroke_width\":1.42,\"points\":[[8.6,8.6]],\"radius\":5.1},{\"kind\":\"path\""),
        std::string::npos);
}

}  // namespace
