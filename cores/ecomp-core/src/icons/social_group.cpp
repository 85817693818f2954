// Icons 213-229: notifications, people and messages.
#include <cmath>

#include "geometry.hpp"

namespace ecomp::icons {
namespace {

using draw::pi;

// Samples t = j / n for j < n, so consecutive curves do not repeat their shared end point.
void append_curve_head(std::vector<Pos2>& out, Pos2 p0, Pos2 p1, Pos2 p2, Pos2 p3, int n) {
    // With n = 12 the last sample is at 11/12. The end point itself has to come from the next
    // curve, a separate push or the closing of the ring.
    for (int j = 0; j < n; ++j) {
        out.push_back(sample::bezier_at(static_cast<float>(j) / static_cast<float>(n), p0, p1, p2, p3));
    }
}

// Right flank, round base, left flank, the notch, and the rise back to the tip. The notch's
// point stands twice in a row, so corner rounding leaves it sharp.
const std::vector<Pos2>& flame_points() {
    // One list for each thread, refilled on every call: the reference is good only until the next
    // call on the same thread.
    thread_local std::vector<Pos2> pts;
    pts.clear();
    // 12 + 10 + 8 + 1 + 8 points.
    pts.reserve(39);
    append_curve_head(pts, {10.8, 2.5}, {15.4, 5.8}, {16.4, 11.2}, {14.4, 14.8}, 12);
    append_curve_head(pts, {14.4, 14.8}, {13, 17.2}, {7, 17.2}, {5.4, 14.6}, 10);
    append_curve_head(pts, {5.4, 14.6}, {4, 12.2}, {4.5, 9.2}, {6.5, 7.2}, 8);
    pts.push_back({7.7, 9.6});
    // Stops short of the tip at (10.8, 2.5), which is the first point of the list; closing the
    // outline joins the two.
    append_curve_head(pts, {7.7, 9.6}, {7.6, 6.6}, {8.9, 4.2}, {10.8, 2.5}, 8);
    return pts;
}

// The glass from the neck's left end over the top to its right end.
const std::vector<Pos2>& bulb_points() {
    thread_local std::vector<Pos2> pts;
    pts.clear();
    pts.reserve(20);
    pts.push_back({7.6, 13.4});
    pts.push_back({7.3, 11.8});
    for (int i = 0; i <= 15; ++i) {
        // Runs from 0.77 pi to 2.23 pi. As y grows downwards, the middle of that range, 1.5 pi, is
        // the top of the glass, and both ends lie equally low.
        const float phi = 0.77f * pi + static_cast<float>(i) / 15.0f * 1.46f * pi;
        pts.push_back({10.0f + 4.7f * std::cos(phi), 8.1f + 4.7f * std::sin(phi)});
    }
    // These mirror the first two points about x 10: 7.3 and 12.7, 7.6 and 12.4.
    pts.push_back({12.7, 11.8});
    pts.push_back({12.4, 13.4});
    return pts;
}

}  // namespace

// Answers true for ids from bell to lightbulb. It stands last in paint_icon's chain, so its false
// becomes the result for an id that no group claimed.
bool paint_social_group(IconId id, const IconCanvas& c) {
    if (id < bell || id > lightbulb) return false;
    using namespace draw;
    constexpr float r = 0.38f;
    switch (id) {
        case bell:
            // From pi to 2 pi is the upper half, since y grows downwards. The dome ends at (5.5,
            // 8.5) and (14.5, 8.5), where the path of the sides starts and ends.
            arc(c, {10, 8.5}, 4.5f, pi, 2 * pi, 12);
            polyline(c, r, {{5.5, 8.5}, {5.5, 12.5}, {3.8, 14.5}, {16.2, 14.5}, {14.5, 12.5}, {14.5, 8.5}});
            arc(c, {10, 14.6}, 1.8f, 0.15f, pi - 0.15f, 8);
            break;
        case bell_off:
            // The dome starts later than in bell, and the right side and the base stop early,
            // which leaves room around the slash running from corner to corner.
            arc(c, {10, 8.5}, 4.5f, -0.72f * pi, 0, 10);
            line(c, {14.5, 8.5}, {14.5, 11.5});
            polyline(c, r, {{5.5, 8.8}, {5.5, 12.5}, {3.8, 14.5}, {12.6, 14.5}});
            arc(c, {10, 14.6}, 1.8f, 0.15f, pi - 0.15f, 8);
            line(c, {3.4, 3.4}, {16.6, 16.6});
            break;
        case tag:
            // Mirrored about the diagonal y = x, with the hole on that diagonal too.
            outline(c, 0.45f, {{3.5, 9.8}, {3.5, 3.5}, {9.8, 3.5}, {16.8, 10.5}, {10.5, 16.8}});
            dot(c, {6.8, 6.8}, 1.0f);
            break;
        case hash:
            line(c, {7.6, 3.4}, {6, 16.6});
            line(c, {13.6, 3.4}, {12, 16.6});
            line(c, {3.6, 7.6}, {16.6, 7.6});
            line(c, {3.2, 12.4}, {16.2, 12.4});
            break;
        case sparkle_plus:
            // The four tips lie 6 from (9.2, 9) and the inner corners 1.4 away on each axis. The
            // small plus is centred on (15.2, 15.2), below and right of the star.
            outline(c, 0.45f,
                    {{9.2, 3}, {10.6, 7.6}, {15.2, 9}, {10.6, 10.4}, {9.2, 15}, {7.8, 10.4}, {3.2, 9}, {7.8, 7.6}});
            line(c, {15.2, 13.2}, {15.2, 17.2});
            line(c, {13.2, 15.2}, {17.2, 15.2});
            break;
        case star:
            // Tips and notches alternate, mirrored about x 10: a point moved on one side needs its
            // partner at 20 - x moved too.
            outline(c, 0.55f,
                    {{10, 2.7},
                     {12.2, 7.4},
                     {17.3, 8.1},
                     {13.6, 11.6},
                     {14.5, 16.7},
                     {10, 14.2},
                     {5.5, 16.7},
                     {6.4, 11.6},
                     {2.7, 8.1},
                     {7.8, 7.4}});
            break;
        case heart:
            // Each half is two curves sharing their middle point, and the right half is the left
            // with x replaced by 20 - x. They meet at (10, 6.3) and (10, 16.3).
            curve(c, {10, 6.3}, {7.6, 2.8}, {2.4, 4.4}, {3.4, 9.2}, 14);
            curve(c, {3.4, 9.2}, {4.2, 12.6}, {8.2, 14.8}, {10, 16.3}, 12);
            curve(c, {10, 6.3}, {12.4, 2.8}, {17.6, 4.4}, {16.6, 9.2}, 14);
            curve(c, {16.6, 9.2}, {15.8, 12.6}, {11.8, 14.8}, {10, 16.3}, 12);
            break;
        case user:
            // The head ends at y 9.6 and the shoulders peak at 16.8 - 6.2 = 10.6, so a gap of 1
            // stays between them.
            circle(c, {10, 6.4}, 3.2f);
            arc(c, {10, 16.8}, 6.2f, pi, 2 * pi, 14);
            break;
        case users:
            circle(c, {7.4, 6.6}, 2.8f);
            arc(c, {7.4, 16.6}, 5.0f, pi, 2 * pi, 12);
            // The second person is drawn only in part, leaving out the arcs on the side facing the
            // first.
            arc(c, {13.5, 6.6}, 2.5f, -0.68f * pi, 0.68f * pi, 12);
            arc(c, {13.5, 16.6}, 4.4f, -0.6f * pi, 0, 8);
            break;
        case user_plus:
            circle(c, {7.8, 6.6}, 3.0f);
            arc(c, {7.8, 16.6}, 5.2f, pi, 2 * pi, 12);
            line(c, {15, 7.6}, {15, 12.4});
            line(c, {12.6, 10}, {17.4, 10});
            break;
        case mail:
            inside(c, {2.4, 4.4}, {17.6, 15.6}, 1.8f);
            polyline(c, r, {{3, 5.2}, {10, 10.8}, {17, 5.2}});
            break;
        case send:
            outline(c, 0.9f, {{16.8, 3.2}, {12, 16.8}, {9.2, 10.8}, {3.2, 8}});
            // The fold starts in the notch of the outline and stops at (16.4, 3.6), short of the
            // corner point (16.8, 3.2), because that corner is rounded off.
            line(c, {9.2, 10.8}, {16.4, 3.6});
            break;
        case message: outline(c, 1.2f, {{3, 3.6}, {17, 3.6}, {17, 13.4}, {8.2, 13.4}, {3.2, 16.8}}); break;
        case flag:
            line(c, {4.2, 3}, {4.2, 17.2});
            // Top and bottom edge are one curve, 7.6 apart in y, so the right edge is a plain
            // upright line and the pole closes the left.
            curve(c, {4.2, 3.8}, {8.2, 2.6}, {12, 5.2}, {16.2, 3.8}, 14);
            curve(c, {4.2, 11.4}, {8.2, 10.2}, {12, 12.8}, {16.2, 11.4}, 14);
            line(c, {16.2, 3.8}, {16.2, 11.4});
            break;
        case award:
            circle(c, {10, 7.8}, 4.6f);
            // The ribbon's ends lie about 4.66 from the medal's centre, practically on its ring of
            // 4.6.
            polyline(c, 0.6f, {{7.6, 11.8}, {6.4, 17}, {10, 15}, {13.6, 17}, {12.4, 11.8}});
            break;
        case flame:
            outline(c, 0.45f, flame_points());
            outline(c, 0.75f, {{10.2, 10.6}, {12.1, 13.3}, {11.2, 14.9}, {9.2, 14.9}, {8.3, 13.3}});
            break;
        case lightbulb:
            // Closing the outline joins (12.4, 13.4) to (7.6, 13.4), which draws the bottom of the
            // neck.
            outline(c, 0.5f, bulb_points());
            line(c, {8, 15.3}, {12, 15.3});
            line(c, {8.8, 17}, {11.2, 17});
            break;
        default: break;
    }
    return true;
}

}  // namespace ecomp::icons
