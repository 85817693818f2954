// Icons 131-152: status, visibility and security.
#include <cmath>

#include "geometry.hpp"

namespace ecomp::icons {
namespace {

using draw::pi;

// The almond of the eye: upper lid then lower lid, each without its closing point.
const std::vector<Pos2>& eye_points() {
    // Refilled on every call, so the reference holds only until the next call on this thread.
    thread_local std::vector<Pos2> pts;
    pts.clear();
    // Sixteen points a lid. Each lid leaves out its last point because the other starts there; a
    // doubled corner would have an edge without length, and fillet refuses to round such a corner.
    pts.reserve(32);
    draw::append_curve(pts, {2.2, 10}, {6, 3.8}, {14, 3.8}, {17.8, 10}, 16, false, true);
    draw::append_curve(pts, {17.8, 10}, {14, 16.2}, {6, 16.2}, {2.2, 10}, 16, false, true);
    return pts;
}

// The question mark's hook and its fall to the stem's foot.
const std::vector<Pos2>& question_points() {
    thread_local std::vector<Pos2> pts;
    pts.clear();
    // Twelve points for the hook and ten for the fall, with the shared point (12.2, 7.8) entered
    // once.
    pts.reserve(22);
    draw::append_curve(pts, {7.8, 7.7}, {7.9, 5.2}, {12.3, 5.2}, {12.2, 7.8}, 11);
    draw::append_curve(pts, {12.2, 7.8}, {12.1, 9.5}, {10, 9.6}, {10, 11.4}, 10, true, false);
    return pts;
}

// A straight rise from (5.3, 14.2) to the arc's start at (5.3, 10), then over the top to slightly
// below the middle on the right. Fourteen steps make fifteen arc points, plus the foot.
const std::vector<Pos2>& ridge_middle() {
    thread_local std::vector<Pos2> pts;
    pts.clear();
    pts.reserve(16);
    pts.push_back({5.3, 14.2});
    draw::append_arc(pts, {10, 10}, 4.7f, -pi, 0.18f, 14);
    return pts;
}

// Built like ridge_middle with radius 2.5, with a straight tail added at its right end. Twelve
// steps give thirteen points, and the two loose ones make fifteen.
const std::vector<Pos2>& ridge_inner() {
    thread_local std::vector<Pos2> pts;
    pts.clear();
    pts.reserve(15);
    pts.push_back({7.5, 15.8});
    draw::append_arc(pts, {10, 10}, 2.5f, -pi, 0.35f, 12);
    pts.push_back({11.9, 14.2});
    return pts;
}

// Sixteen points alternating between the rosette's outer and inner radius.
const std::vector<Pos2>& rosette_points() {
    thread_local std::vector<Pos2> pts;
    pts.clear();
    pts.reserve(16);
    for (int k = 0; k < 16; ++k) {
        // Even steps lie on the outer radius, odd ones on the inner, 22.5 degrees apart: k = 0
        // gives (17.2, 10) and k = 1 about (15.4, 12.2). The count must stay even, or two outer
        // points would meet at the seam.
        const float radius = k % 2 == 0 ? 7.2f : 5.8f;
        const float phi = static_cast<float>(k) * pi / 8.0f;
        pts.push_back({10.0f + radius * std::cos(phi), 10.0f + radius * std::sin(phi)});
    }
    return pts;
}

// Shared by the three shield icons, so the outline stays the same whatever mark is drawn inside.
// Its points mirror about x 10.
void shield_shape(const IconCanvas& c) {
    draw::outline(c, 1.2f,
                  {{10, 2.8}, {16.2, 5}, {16.2, 10.2}, {14.4, 14.4}, {10, 17.2}, {5.6, 14.4}, {3.8, 10.2}, {3.8, 5}});
}

}  // namespace

// Answers false without drawing for ids outside check to hourglass, so paint_icon tries the next
// group; inside the range it answers true.
bool paint_status_group(IconId id, const IconCanvas& c) {
    if (id < check || id > hourglass) return false;
    using namespace draw;
    constexpr float r = 0.38f;
    // The ring shared by info, alert and the ring family, so they line up side by side.
    const auto ring = [&c] { circle(c, {10, 10}, 7.2f); };
    switch (id) {
        case check: polyline(c, r, {{4, 10.2}, {8, 14.2}, {16, 6}}); break;
        case info:
            ring();
            dot(c, {10, 6.6}, 0.9f);
            line(c, {10, 9.4}, {10, 14});
            break;
        case warning:
            // The wide radius lowers the visible top: the corner point is at y 2.9, but the
            // rounded one peaks near 4.4. Allow for that when placing the mark.
            outline(c, 1.45f, {{10, 2.9}, {17.5, 16.3}, {2.5, 16.3}});
            line(c, {10, 8.2}, {10, 12.1});
            dot(c, {10, 14.3}, 0.85f);
            break;
        case alert:
            ring();
            // Stem above dot, where info has the dot above the stem; that order is what tells the
            // two icons apart.
            line(c, {10, 6.2}, {10, 11.2});
            dot(c, {10, 13.8}, 0.9f);
            break;
        case eye:
            outline(c, 0.45f, eye_points());
            circle(c, {10, 10}, 2.35f);
            break;
        case eye_off:
            // The lids come in two pairs that meet at (17.6, 10) and (2.4, 10). The gaps between
            // the pairs, at the upper left and lower right, are where the slash passes.
            curve(c, {8, 5.4}, {11.6, 4.4}, {15.4, 6.2}, {17.6, 10}, 12);
            curve(c, {17.6, 10}, {16.8, 11.4}, {15.8, 12.5}, {14.7, 13.3}, 8);
            curve(c, {5.3, 6.7}, {4.2, 7.5}, {3.2, 8.6}, {2.4, 10}, 8);
            curve(c, {2.4, 10}, {4.6, 13.8}, {8.4, 15.6}, {12, 14.6}, 12);
            // Only the lower left part of the pupil's ring is kept, on one side of the slash.
            arc(c, {10, 10}, 2.35f, 0.425f * pi, 1.15f * pi, 8);
            line(c, {3.4, 3.4}, {16.6, 16.6});
            break;
        case lock:
            inside(c, {4.5, 9.2}, {15.5, 16.8}, 2.0f);
            // The shackle's half ring ends at x 6.7 and 13.3, and the two legs carry it down to
            // the body's top edge at y 9.2.
            arc(c, {10, 7}, 3.3f, pi, 2 * pi, 10);
            line(c, {6.7, 7}, {6.7, 9.2});
            line(c, {13.3, 7}, {13.3, 9.2});
            dot(c, {10, 13}, 1.0f);
            break;
        case unlock:
            inside(c, {4.5, 9.2}, {15.5, 16.8}, 2.0f);
            // The arc stops 0.55 radians early and has no right leg, so the shackle hangs open on
            // that side.
            arc(c, {10, 6.8}, 3.3f, pi, 2 * pi - 0.55f, 10);
            line(c, {6.7, 6.8}, {6.7, 9.2});
            dot(c, {10, 13}, 1.0f);
            break;
        case check_circle:
            ring();
            polyline(c, r, {{6.8, 10.2}, {9, 12.4}, {13.4, 7.8}});
            break;
        case close_circle:
            ring();
            line(c, {7.4, 7.4}, {12.6, 12.6});
            line(c, {12.6, 7.4}, {7.4, 12.6});
            break;
        case help_circle:
            ring();
            // The hook is made of many short edges, so a small radius is enough: fillet caps it at
            // 0.45 of an edge and skips bends of less than about 5 degrees.
            polyline(c, 0.15f, question_points());
            dot(c, {10, 14}, 0.92f);
            break;
        case minus_circle:
            ring();
            line(c, {6.8, 10}, {13.2, 10});
            break;
        case plus_circle:
            ring();
            line(c, {10, 6.8}, {10, 13.2});
            line(c, {6.8, 10}, {13.2, 10});
            break;
        case blocked:
            ring();
            // The ends are 5.1 from the middle on both axes, about 7.21 along the diagonal, so the
            // bar reaches the ring of 7.2.
            line(c, {4.9, 4.9}, {15.1, 15.1});
            break;
        case shield: shield_shape(c); break;
        case shield_check:
            shield_shape(c);
            polyline(c, r, {{7.2, 10}, {9.2, 12}, {13, 8}});
            break;
        case shield_alert:
            shield_shape(c);
            line(c, {10, 6.6}, {10, 11});
            dot(c, {10, 13.4}, 0.85f);
            break;
        case key:
            circle(c, {6.4, 10}, 3.2f);
            // The shaft starts at 6.4 + 3.2 = 9.6, the right edge of the key's ring.
            line(c, {9.6, 10}, {16.8, 10});
            line(c, {13.6, 10}, {13.6, 13});
            line(c, {16, 10}, {16, 12.2});
            break;
        case fingerprint:
            arc(c, {10, 10}, 6.8f, -4 * pi / 5, -pi / 5, 14);
            polyline(c, 0.15f, ridge_middle());
            // Carries the middle ridge on down the right side after a short gap.
            line(c, {14.4, 12.4}, {13.8, 15.4});
            polyline(c, 0.15f, ridge_inner());
            line(c, {10, 9.8}, {10, 16.6});
            break;
        case badge_check:
            outline(c, 0.45f, rosette_points());
            polyline(c, r, {{7.2, 10.2}, {9.2, 12.2}, {13, 8}});
            break;
        case spinner:
            // Eight spokes from 4 to 7.2 away from the middle. The slanted ones use those lengths
            // times 0.7071: 2.8284 and 5.0912.
            line(c, {14, 10}, {17.2, 10});
            line(c, {12.8284, 12.8284}, {15.0912, 15.0912});
            line(c, {10, 14}, {10, 17.2});
            line(c, {7.1716, 12.8284}, {4.9088, 15.0912});
            line(c, {6, 10}, {2.8, 10});
            line(c, {7.1716, 7.1716}, {4.9088, 4.9088});
            line(c, {10, 6}, {10, 2.8});
            line(c, {12.8284, 7.1716}, {15.0912, 4.9088});
            break;
        case hourglass:
            line(c, {4.8, 3.2}, {15.2, 3.2});
            line(c, {4.8, 16.8}, {15.2, 16.8});
            // Each path runs from one upper side to the opposite lower side, and the two cross in
            // the middle. At (10, 10) a path goes straight on, so fillet leaves that point as it
            // is.
            polyline(c, r, {{5.8, 3.2}, {5.8, 6.6}, {10, 10}, {14.2, 13.4}, {14.2, 16.8}});
            polyline(c, r, {{14.2, 3.2}, {14.2, 6.6}, {10, 10}, {5.8, 13.4}, {5.8, 16.8}});
            break;
        default: break;
    }
    return true;
}

}  // namespace ecomp::icons
