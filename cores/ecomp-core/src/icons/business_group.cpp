// Icons 177-194: charts, money and shopping.
#include "geometry.hpp"

namespace ecomp::icons {
namespace {

using draw::pi;

// The pie without its upper-right quarter. Its first point comes back as the arc's last one,
// which keeps that corner sharp: one of its edges has no length to round.
const std::vector<Pos2>& pie_points() {
    // The buffer belongs to the thread and is refilled on each call, so a returned reference is
    // good only until the next call on that thread. Clearing keeps the capacity, so later calls
    // reuse the storage.
    thread_local std::vector<Pos2> pts;
    pts.clear();
    // Two points pushed by hand and 17 for the arc, since 16 steps have 17 ends.
    pts.reserve(19);
    pts.push_back({8.8, 5.4});
    pts.push_back({8.8, 11.2});
    // Angles start at the right and grow downwards, as y does: the arc runs from (14.6, 11.2)
    // through (8.8, 17) and (3, 11.2) up to (8.8, 5.4).
    draw::append_arc(pts, {8.8, 11.2}, 5.8f, 0, 3 * pi / 2, 16);
    return pts;
}

// The missing quarter, pushed outwards: its corner lies 2.8 to the right of the pie's centre and
// 2.8 above it. The arc runs from (11.6, 2.8) to (17.2, 8.4), and closing the ring adds the second
// straight edge. The buffer is reused as in pie_points.
const std::vector<Pos2>& slice_points() {
    thread_local std::vector<Pos2> pts;
    pts.clear();
    pts.reserve(10);
    pts.push_back({11.6, 8.4});
    draw::append_arc(pts, {11.6, 8.4}, 5.6f, -pi / 2, 0, 8);
    return pts;
}

}  // namespace

// Returns false, with nothing drawn, for an id outside the group. The test relies on the
// enumerators from activity to shopping_bag standing together in the enum. An id inside the range
// but without a case would draw nothing and still give true.
bool paint_business_group(IconId id, const IconCanvas& c) {
    if (id < activity || id > shopping_bag) return false;
    using namespace draw;
    constexpr float r = 0.38f;
    switch (id) {
        case activity: polyline(c, r, {{2.5, 10}, {6, 10}, {8.2, 4.2}, {11.8, 15.8}, {14, 10}, {17.5, 10}}); break;
        case trending_up:
            polyline(c, r, {{2.8, 14.4}, {7.8, 9.4}, {11.2, 12.6}, {17, 6.2}});
            polyline(c, r, {{12.6, 6.2}, {17, 6.2}, {17, 10.6}});
            break;
        case trending_down:
            // The rising arrow mirrored by y = 20 - y, so 14.4 becomes 5.6 and 6.2 becomes 13.8. A
            // change to one has to be repeated in the other.
            polyline(c, r, {{2.8, 5.6}, {7.8, 10.6}, {11.2, 7.4}, {17, 13.8}});
            polyline(c, r, {{12.6, 13.8}, {17, 13.8}, {17, 9.4}});
            break;
        case column_chart:
            polyline(c, r, {{3.2, 3.4}, {3.2, 16.6}, {16.8, 16.6}});
            line(c, {7, 14}, {7, 10.2}, 1.95f);
            line(c, {10.8, 14}, {10.8, 5.4}, 1.95f);
            line(c, {14.6, 14}, {14.6, 8}, 1.95f);
            break;
        case line_chart:
            polyline(c, r, {{3.4, 3.4}, {3.4, 16.6}, {16.8, 16.6}});
            polyline(c, r, {{5.8, 13.2}, {9, 8.8}, {12, 11.2}, {16, 5.4}});
            break;
        case pie_chart:
            outline(c, 0.35f, pie_points());
            outline(c, 0.35f, slice_points());
            break;
        case speedometer:
            // With y growing downwards, pi to 2 * pi passes over the top: (3.2, 13.2), (10, 6.4),
            // (16.8, 13.2). The needle is about 6.5 long, so it stops just inside the 6.8 radius.
            arc(c, {10, 13.2}, 6.8f, pi, 2 * pi, 16);
            dot(c, {10, 13.2}, 1.3f);
            line(c, {10, 13.2}, {14.2, 8.2});
            line(c, {4.8, 13.2}, {6, 13.2});
            line(c, {10, 6.4}, {10, 7.6});
            line(c, {14, 13.2}, {15.2, 13.2});
            break;
        case percent:
            line(c, {15.4, 4.6}, {4.6, 15.4});
            circle(c, {6.2, 6.2}, 2.0f);
            circle(c, {13.8, 13.8}, 2.0f);
            break;
        case dollar:
            line(c, {10, 2.6}, {10, 17.4});
            line(c, {13.2, 4.9}, {9.4, 4.9});
            // The upper bowl bulges left from (9.4, 9.9) to (9.4, 4.9), the lower one right from
            // (10.6, 9.9) to (10.6, 15.1). The three short bars share these end points, so moving
            // a centre or radius breaks the S.
            arc(c, {9.4, 7.4}, 2.5f, pi / 2, 3 * pi / 2, 10);
            line(c, {9.4, 9.9}, {10.6, 9.9});
            arc(c, {10.6, 12.5}, 2.6f, -pi / 2, pi / 2, 10);
            line(c, {6.6, 15.1}, {10.6, 15.1});
            break;
        case coins:
            ellipse(c, {7.4, 11}, 4.4f, 1.85f, 18);
            line(c, {3, 11}, {3, 15.6});
            line(c, {11.8, 11}, {11.8, 15.6});
            ellipse_arc(c, {7.4, 13.3}, 4.4f, 1.85f, 0, pi, 12);
            ellipse_arc(c, {7.4, 15.6}, 4.4f, 1.85f, 0, pi, 12);
            ellipse(c, {12.6, 5}, 4.4f, 1.85f, 18);
            line(c, {8.2, 5}, {8.2, 8.2});
            line(c, {17, 5}, {17, 11.8});
            // The rear stack is cut where the front one covers it. This rim stops near (10.2,
            // 8.9), above the front coin's top at 9.15; the two below stop near x = 14.5, right of
            // the front stack's side at 11.8.
            ellipse_arc(c, {12.6, 7.3}, 4.4f, 1.85f, 0, 0.68f * pi, 10);
            ellipse_arc(c, {12.6, 9.6}, 4.4f, 1.85f, 0, 0.36f * pi, 8);
            ellipse_arc(c, {12.6, 11.8}, 4.4f, 1.85f, 0, 0.36f * pi, 8);
            break;
        case credit_card:
            inside(c, {2.4, 4.4}, {17.6, 15.6}, 2.0f);
            line(c, {2.4, 8.2}, {17.6, 8.2});
            line(c, {5.2, 12.4}, {9, 12.4});
            line(c, {12.8, 12.4}, {14.8, 12.4});
            break;
        case receipt:
            outline(c, 0.45f,
                    {{4.4, 3},
                     {15.6, 3},
                     {15.6, 16.8},
                     {13.8, 15.2},
                     {11.9, 16.8},
                     {10, 15.2},
                     {8.1, 16.8},
                     {6.2, 15.2},
                     {4.4, 16.8}});
            line(c, {7, 6.8}, {13, 6.8});
            line(c, {7, 9.8}, {13, 9.8});
            line(c, {7, 12.6}, {10.6, 12.6});
            break;
        case wallet:
            inside(c, {2.8, 5.4}, {17, 16.2}, 2.0f);
            polyline(c, r, {{4.2, 5.4}, {14.4, 3.2}, {15.2, 5.4}});
            centred(c, {12.4, 9.4}, {17, 12.4}, 1.0f);
            dot(c, {14.2, 10.9}, 0.75f);
            break;
        case calculator:
            inside(c, {4.2, 2.8}, {15.8, 17.2}, 2.0f);
            centred(c, {6.4, 5}, {13.6, 8}, 0.6f);
            dot(c, {7.2, 10.8}, 0.85f);
            dot(c, {7.2, 14}, 0.85f);
            dot(c, {10, 10.8}, 0.85f);
            dot(c, {10, 14}, 0.85f);
            dot(c, {12.8, 10.8}, 0.85f);
            dot(c, {12.8, 14}, 0.85f);
            break;
        case balance_scale:
            line(c, {10, 3.2}, {10, 16.8});
            line(c, {6.4, 16.8}, {13.6, 16.8});
            line(c, {4.2, 6}, {15.8, 6});
            outline(c, 0.45f, {{2.6, 11.4}, {5, 6}, {7.4, 11.4}});
            // From 0 to pi the bowl hangs below its centre, and its ends (7.4, 11.4) and (2.6,
            // 11.4) are the triangle's lower corners.
            arc(c, {5, 11.4}, 2.4f, 0, pi, 8);
            outline(c, 0.45f, {{12.6, 11.4}, {15, 6}, {17.4, 11.4}});
            arc(c, {15, 11.4}, 2.4f, 0, pi, 8);
            break;
        case briefcase:
            inside(c, {2.6, 6.4}, {17.4, 16.4}, 2.0f);
            polyline(c, r, {{7.2, 6.4}, {7.2, 3.8}, {12.8, 3.8}, {12.8, 6.4}});
            line(c, {2.6, 10.8}, {17.4, 10.8});
            dot(c, {10, 10.8}, 1.0f);
            break;
        case package:
            outline(c, 0.45f, {{10, 2.6}, {16.4, 6.2}, {16.4, 13.8}, {10, 17.4}, {3.6, 13.8}, {3.6, 6.2}});
            polyline(c, r, {{3.6, 6.2}, {10, 9.8}, {16.4, 6.2}});
            line(c, {10, 9.8}, {10, 17.4});
            // The band joins the midpoints of two opposite edges of the top face: (3.6, 6.2) to
            // (10, 2.6) gives (6.8, 4.4), and (10, 9.8) to (16.4, 6.2) gives (13.2, 8).
            line(c, {6.8, 4.4}, {13.2, 8});
            break;
        case shopping_bag:
            outline(c, 0.45f, {{4.4, 6.6}, {15.6, 6.6}, {16.4, 16.8}, {3.6, 16.8}});
            arc(c, {10, 6.6}, 2.8f, pi, 2 * pi, 10);
            break;
        default: break;
    }
    return true;
}

}  // namespace ecomp::icons
