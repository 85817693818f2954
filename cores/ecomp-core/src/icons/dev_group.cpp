// Icons 153-176: code, hardware and networks.
#include <cmath>

#include "geometry.hpp"

namespace ecomp::icons {
namespace {

using draw::pi;

// The first webhook hook: a loop running anticlockwise on screen into its tail.
const std::vector<Pos2>& hook_points() {
    // One buffer per thread, refilled on each call. The 15 places are 14 loop points and the end
    // of the tail.
    thread_local std::vector<Pos2> pts;
    pts.clear();
    pts.reserve(15);
    for (int i = 0; i <= 13; ++i) {
        // The angle falls from 0.28 to about -3.927, which is -5 * pi / 4, in 13 equal steps. The
        // loop therefore starts near (12.16, 6.72), goes over the top and ends at the lower left,
        // near (8.41, 7.69).
        const float phi = 0.28f - static_cast<float>(i) / 13.0f * 4.206991f;
        pts.push_back({10.0f + 2.25f * std::cos(phi), 6.1f + 2.25f * std::sin(phi)});
    }
    // The tail leaves the loop at 45 degrees down to the right, which is the loop's own direction
    // at its last point, so there is no kink. Changing the sweep or the radius means working out
    // this point again.
    pts.push_back({12.73f, 12.02f});
    return pts;
}

// The first hook turned about (10, 11.1) by the angle of the given cosine and sine.
const std::vector<Pos2>& turned_hook_points(float cos_t, float sin_t) {
    // A buffer separate from the one in hook_points, so the assignment copies the points and
    // turning them leaves the first hook as it was. Both turned hooks share this buffer, so one
    // has to be drawn before the other is asked for.
    thread_local std::vector<Pos2> pts;
    pts = hook_points();
    for (Pos2& p : pts) {
        const float dx = p.x - 10.0f, dy = p.y - 11.1f;
        // With y downwards, a positive sine turns clockwise on screen. For -0.5 and 0.8660254 the
        // loop centre (10, 6.1) has the offset (0, -5) and lands near (14.33, 13.6).
        p = {10.0f + dx * cos_t - dy * sin_t, 11.1f + dx * sin_t + dy * cos_t};
    }
    return pts;
}

// The arcs share the dot's centre and span about 94 degrees, evenly about straight up, which is
// -pi / 2 here. The radii grow by 3.2 and the step counts with them. Both wifi icons use this
// shape, so an edit changes both.
void wifi_shape(const IconCanvas& c) {
    dot(c, {10, 15.2}, 1.15f);
    draw::arc(c, {10, 15.2}, 3.8f, -0.76f * pi, -0.24f * pi, 10);
    draw::arc(c, {10, 15.2}, 7.0f, -0.76f * pi, -0.24f * pi, 12);
    draw::arc(c, {10, 15.2}, 10.2f, -0.76f * pi, -0.24f * pi, 14);
}

}  // namespace

// Draws the icon and returns true for ids from command to webhook, and returns false with nothing
// drawn for others. The comparison needs these enumerators to stay in one unbroken run. The
// default branch draws nothing but still ends in true.
bool paint_dev_group(IconId id, const IconCanvas& c) {
    if (id < command || id > webhook) return false;
    using namespace draw;
    constexpr float r = 0.38f;
    switch (id) {
        case command:
            centred(c, {7.2, 7.2}, {12.8, 12.8}, 0.0f);
            arc(c, {5.4, 5.4}, 1.8f, 0, 3 * pi / 2, 10);
            arc(c, {14.6, 5.4}, 1.8f, -pi / 2, pi, 10);
            arc(c, {5.4, 14.6}, 1.8f, pi / 2, 2 * pi, 10);
            arc(c, {14.6, 14.6}, 1.8f, -pi, pi / 2, 10);
            line(c, {5.4, 7.2}, {7.2, 7.2});
            line(c, {7.2, 5.4}, {7.2, 7.2});
            line(c, {12.8, 7.2}, {14.6, 7.2});
            line(c, {12.8, 5.4}, {12.8, 7.2});
            line(c, {5.4, 12.8}, {7.2, 12.8});
            line(c, {7.2, 12.8}, {7.2, 14.6});
            line(c, {12.8, 12.8}, {14.6, 12.8});
            line(c, {12.8, 12.8}, {12.8, 14.6});
            break;
        case terminal:
            inside(c, {2.5, 3.5}, {17.5, 16.5}, 2.0f);
            polyline(c, r, {{5.5, 7.5}, {8.8, 10.2}, {5.5, 12.9}});
            line(c, {10.5, 13}, {14.5, 13});
            break;
        case code:
            polyline(c, r, {{7.2, 6.2}, {3.2, 10}, {7.2, 13.8}});
            polyline(c, r, {{12.8, 6.2}, {16.8, 10}, {12.8, 13.8}});
            line(c, {11.2, 4.8}, {8.8, 15.2});
            break;
        case braces:
            // The right brace below is this one mirrored by x = 20 - x, so 7.6 becomes 12.4 and
            // the point at 3.8 becomes 16.2.
            polyline(c, r, {{7.6, 3.6}, {5.8, 3.6}, {5.8, 8.6}, {3.8, 10}, {5.8, 11.4}, {5.8, 16.4}, {7.6, 16.4}});
            polyline(c, r,
                     {{12.4, 3.6}, {14.2, 3.6}, {14.2, 8.6}, {16.2, 10}, {14.2, 11.4}, {14.2, 16.4}, {12.4, 16.4}});
            break;
        case brackets:
            polyline(c, r, {{7.6, 3.6}, {4.6, 3.6}, {4.6, 16.4}, {7.6, 16.4}});
            polyline(c, r, {{12.4, 3.6}, {15.4, 3.6}, {15.4, 16.4}, {12.4, 16.4}});
            break;
        case beetle:
            arc(c, {10, 7.2}, 2.1f, pi, 2 * pi, 8);
            line(c, {8.4, 5.5}, {6.8, 3.8});
            line(c, {11.6, 5.5}, {13.2, 3.8});
            // The last argument is half the body's width of 7.4, so the sides have no room for
            // square corners. The head's half circle above rests on this shape's top edge at y =
            // 7.2.
            centred(c, {6.3, 7.2}, {13.7, 16.2}, 3.7f);
            line(c, {6.4, 10.2}, {13.6, 10.2});
            line(c, {10, 10.2}, {10, 16.2});
            line(c, {3.2, 7.8}, {6.3, 8.8});
            line(c, {16.8, 7.8}, {13.7, 8.8});
            line(c, {3, 11.5}, {6.3, 11.5});
            line(c, {17, 11.5}, {13.7, 11.5});
            // The lowest legs start 0.2 further in than the ones above, at 6.5 and 13.5, because
            // the body already narrows at this height.
            line(c, {3.4, 15.2}, {6.5, 14});
            line(c, {16.6, 15.2}, {13.5, 14});
            break;
        case cpu:
            inside(c, {5.2, 5.2}, {14.8, 14.8}, 1.6f);
            centred(c, {8, 8}, {12, 12}, 0.6f);
            line(c, {7.8, 2.8}, {7.8, 5.2});
            line(c, {7.8, 14.8}, {7.8, 17.2});
            line(c, {2.8, 7.8}, {5.2, 7.8});
            line(c, {14.8, 7.8}, {17.2, 7.8});
            line(c, {12.2, 2.8}, {12.2, 5.2});
            line(c, {12.2, 14.8}, {12.2, 17.2});
            line(c, {2.8, 12.2}, {5.2, 12.2});
            line(c, {14.8, 12.2}, {17.2, 12.2});
            break;
        case memory:
            inside(c, {2.4, 5.4}, {17.6, 13}, 1.4f);
            centred(c, {5.2, 7.6}, {8.6, 10.8}, 0.5f);
            centred(c, {11.4, 7.6}, {14.8, 10.8}, 0.5f);
            line(c, {5.2, 13}, {5.2, 15.4});
            line(c, {8.4, 13}, {8.4, 15.4});
            line(c, {11.6, 13}, {11.6, 15.4});
            line(c, {14.8, 13}, {14.8, 15.4});
            break;
        case hard_drive:
            polyline(c, r, {{2.8, 11.4}, {4.8, 4.2}, {15.2, 4.2}, {17.2, 11.4}});
            inside(c, {2.8, 11.4}, {17.2, 16.4}, 1.6f);
            dot(c, {6, 13.9}, 0.9f);
            dot(c, {8.8, 13.9}, 0.9f);
            break;
        case database:
            ellipse(c, {10, 5.2}, 6.2f, 2.2f, 18);
            line(c, {3.8, 5.2}, {3.8, 14.8});
            line(c, {16.2, 5.2}, {16.2, 14.8});
            // Only the lower half of each rim is drawn, from (16.2, 10) round to (3.8, 10), as the
            // upper half would be hidden behind the cylinder. Its ends lie on the two side lines,
            // at 10 plus and minus 6.2.
            ellipse_arc(c, {10, 10}, 6.2f, 2.2f, 0, pi, 12);
            ellipse_arc(c, {10, 14.8}, 6.2f, 2.2f, 0, pi, 12);
            break;
        case server:
            inside(c, {2.8, 3.4}, {17.2, 8.8}, 1.6f);
            inside(c, {2.8, 11.2}, {17.2, 16.6}, 1.6f);
            dot(c, {5.6, 6.1}, 0.9f);
            dot(c, {5.6, 13.9}, 0.9f);
            line(c, {11.4, 6.1}, {14.6, 6.1});
            line(c, {11.4, 13.9}, {14.6, 13.9});
            break;
        case usb:
            circle(c, {10, 15.8}, 1.5f);
            line(c, {10, 14.3}, {10, 4.2});
            triangle(c, 0.55f, {10, 2.6}, {8.2, 5.2}, {11.8, 5.2});
            // The two branches leave the stem at different heights, 12.2 on the left and 10.4 on
            // the right, and end under the dot and inside the small filled square.
            polyline(c, r, {{10, 12.2}, {5.6, 9.6}, {5.6, 7.4}});
            dot(c, {5.6, 6.6}, 1.25f);
            polyline(c, r, {{10, 10.4}, {14.4, 7.8}, {14.4, 6.2}});
            filled(c, {13.2, 4.4}, {15.6, 6.6}, 0.4f);
            break;
        case plug:
            line(c, {7.6, 3}, {7.6, 7});
            line(c, {12.4, 3}, {12.4, 7});
            line(c, {4.8, 7}, {15.2, 7});
            line(c, {6, 7}, {6, 9.6});
            line(c, {14, 7}, {14, 9.6});
            // The half circle closes the plug's body from (14, 9.6) to (6, 9.6), where the side
            // lines end, and its lowest point (10, 13.6) is where the cable starts.
            arc(c, {10, 9.6}, 4.0f, 0, pi, 10);
            line(c, {10, 13.6}, {10, 17});
            break;
        case route:
            centred(c, {3, 3.2}, {6.6, 7.2}, 1.0f);
            centred(c, {13.4, 12.8}, {17, 16.8}, 1.0f);
            line(c, {4.8, 7.2}, {4.8, 13.4});
            // The path is a chain of lines and half circles that must share end points. This one
            // turns below from x = 4.8 to x = 10; the next turns above from 10 to 15.2, and the
            // last line ends on the second box's top edge at 12.8.
            arc(c, {7.4, 13.4}, 2.6f, 0, pi, 10);
            line(c, {10, 13.4}, {10, 6.6});
            arc(c, {12.6, 6.6}, 2.6f, pi, 2 * pi, 10);
            line(c, {15.2, 6.6}, {15.2, 12.8});
            break;
        case wifi: wifi_shape(c); break;
        case wifi_off:
            wifi_shape(c);
            line(c, {3.4, 3.4}, {16.6, 16.6});
            break;
        case broadcast:
            dot(c, {10, 10}, 1.5f);
            arc(c, {10, 10}, 4.0f, -0.78f, 0.78f, 8);
            arc(c, {10, 10}, 6.8f, -0.78f, 0.78f, 10);
            // The same two waves turned to the left by adding pi to both angles. Each spans 0.78
            // either side of its axis, just under a quarter turn in all.
            arc(c, {10, 10}, 4.0f, pi - 0.78f, pi + 0.78f, 8);
            arc(c, {10, 10}, 6.8f, pi - 0.78f, pi + 0.78f, 10);
            break;
        case hierarchy:
            centred(c, {7.8, 3}, {12.2, 6.8}, 1.0f);
            centred(c, {3.2, 13.2}, {7.6, 17}, 1.0f);
            centred(c, {12.4, 13.2}, {16.8, 17}, 1.0f);
            line(c, {10, 6.8}, {10, 10});
            // One path for both lower boxes: it starts and ends at the middle of their top edges,
            // and its level part at y = 10 meets the stem from the upper box.
            polyline(c, r, {{5.4, 13.2}, {5.4, 10}, {14.6, 10}, {14.6, 13.2}});
            break;
        case git_branch:
            circle(c, {6, 5.2}, 1.8f);
            circle(c, {6, 14.8}, 1.8f);
            circle(c, {14.2, 6.6}, 1.8f);
            line(c, {6, 7}, {6, 13});
            // The second and third points lie straight above the start and straight below the end,
            // so the branch leaves the trunk and reaches the ring upright. The end (14.2, 8.4) is
            // the ring's lowest point, 6.6 + 1.8.
            curve(c, {6, 12.8}, {6, 9.8}, {14.2, 11.4}, {14.2, 8.4}, 14);
            break;
        case git_commit:
            circle(c, {10, 10}, 2.8f);
            line(c, {2.8, 10}, {7.2, 10});
            line(c, {12.8, 10}, {17.2, 10});
            break;
        case git_merge:
            circle(c, {6, 5.2}, 1.8f);
            circle(c, {6, 14.8}, 1.8f);
            circle(c, {14.2, 13.4}, 1.8f);
            line(c, {6, 7}, {6, 13});
            // Here the third point is level with the end, so the branch arrives sideways at the
            // ring's left edge, 14.2 - 1.8 = 12.4.
            curve(c, {6, 7.2}, {6, 11.6}, {9.8, 13.4}, {12.4, 13.4}, 14);
            break;
        case bits:
            centred(c, {4.2, 3.6}, {7.8, 9}, 1.6f);
            polyline(c, r, {{11.6, 4.6}, {13.2, 3.6}, {13.2, 9}});
            line(c, {11.6, 9}, {14.8, 9});
            polyline(c, r, {{4.6, 12}, {6.2, 11}, {6.2, 16.4}});
            line(c, {4.6, 16.4}, {7.8, 16.4});
            centred(c, {11.6, 11}, {15.2, 16.4}, 1.6f);
            break;
        case qr_code:
            centred(c, {3.4, 3.4}, {8.4, 8.4}, 0.8f);
            centred(c, {11.6, 3.4}, {16.6, 8.4}, 0.8f);
            centred(c, {3.4, 11.6}, {8.4, 16.6}, 0.8f);
            dot(c, {5.9, 5.9}, 0.85f);
            dot(c, {14.1, 5.9}, 0.85f);
            dot(c, {5.9, 14.1}, 0.85f);
            // A stepped path fills the corner that has no square, so the three squares still show
            // which way up the code is.
            polyline(c, r, {{11.6, 11.6}, {14.2, 11.6}, {14.2, 14.2}, {16.6, 14.2}, {16.6, 16.6}});
            dot(c, {11.8, 15.8}, 0.9f);
            break;
        case webhook:
            // Each hook is drawn before the next is built, because the calls below refill the
            // buffer this one reads.
            polyline(c, 0.15f, hook_points());
            // The cosine and sine of 120 degrees; the next line negates the sine for 120 degrees
            // the other way. Each tail then ends 2.25 from the centre of a neighbouring loop, in
            // the open part of its circle.
            polyline(c, 0.15f, turned_hook_points(-0.5f, 0.8660254f));
            polyline(c, 0.15f, turned_hook_points(-0.5f, -0.8660254f));
            break;
        default: break;
    }
    return true;
}

}  // namespace ecomp::icons
