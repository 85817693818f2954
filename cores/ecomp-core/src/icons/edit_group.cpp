// Icons 74-99: editing and layout.
#include "geometry.hpp"

namespace ecomp::icons {
namespace {

using draw::pi;

// The palette's rim, its right-hand bulge, the thumb notch and the lower lobe, as one ring.
const std::vector<Pos2>& palette_points() {
    // Builds the ring in a buffer kept per thread, so the reference holds good only until the next
    // call on that thread. The 43 points are 21 + 7 + 8 + 7, as an arc of n steps has n + 1 points
    // and two arcs drop one.
    thread_local std::vector<Pos2> pts;
    pts.clear();
    pts.reserve(43);
    draw::append_arc(pts, {10, 10}, 7.2f, pi / 2, 2 * pi, 20);
    // The first point is skipped because the rim already ended there: 10 + 7.2 and 15 + 2.2 both
    // give (17.2, 10). A repeated point would make an edge of no length.
    draw::append_arc(pts, {15, 10}, 2.2f, 0, pi / 2, 7, true, false);
    draw::append_arc(pts, {13.4, 13.8}, 1.6f, -pi / 2, -pi, 7);
    // The last point is skipped because it is the ring's first: 15.4 + 1.8 = 17.2 = 10 + 7.2, at x
    // = 10.
    draw::append_arc(pts, {10, 15.4}, 1.8f, 0, pi / 2, 7, false, true);
    return pts;
}

const std::vector<Pos2>& drop_points() {
    thread_local std::vector<Pos2> pts;
    pts.clear();
    pts.reserve(18);
    pts.push_back({10, 2.6});
    // The sides meet the round part without a kink. The tip is 9.6 above the centre, twice the
    // radius, so the tangents touch 30 degrees above the horizontal, at -pi/6 and 7pi/6. With the
    // tip that makes 1 + 17 = 18 points.
    draw::append_arc(pts, {10, 12.2}, 4.8f, -pi / 6, 7 * pi / 6, 16);
    return pts;
}

}  // namespace

// Returns false, with nothing drawn, for an id of another group. The test compares enumerator
// order, so plus and drop must stay the first and last of this group's run in IconId.
bool paint_edit_group(IconId id, const IconCanvas& c) {
    if (id < plus || id > drop) return false;
    using namespace draw;
    constexpr float r = 0.38f;
    // The frame of the split and side-bar marks.
    const auto frame = [&c] { inside(c, {2.4, 4.2}, {17.6, 15.8}, 1.4f); };
    switch (id) {
        case plus:
            line(c, {10, 4}, {10, 16});
            line(c, {4, 10}, {16, 10});
            break;
        case minus: line(c, {4, 10}, {16, 10}); break;
        case close:
            line(c, {5, 5}, {15, 15});
            line(c, {15, 5}, {5, 15});
            break;
        case undo:
            polyline(c, r, {{7, 4.2}, {3.2, 8}, {7, 11.8}});
            line(c, {3.2, 8}, {12, 8});
            // Angles start at +x and turn towards +y, which is down. This half circle runs from
            // the shaft's end at (12, 8) round the right to (12, 16), where the foot ends.
            arc(c, {12, 12}, 4.0f, -pi / 2, pi / 2, 10);
            line(c, {8.5, 16}, {12, 16});
            break;
        case redo:
            polyline(c, r, {{13, 4.2}, {16.8, 8}, {13, 11.8}});
            line(c, {16.8, 8}, {8, 8});
            // The sweep runs backwards, from -pi/2 to -3pi/2, so that it bows left through (4,
            // 12); ending at pi/2 would bow it right, into the arrow.
            arc(c, {8, 12}, 4.0f, -pi / 2, -3 * pi / 2, 10);
            line(c, {8, 16}, {11.5, 16});
            break;
        case clone:
            inside(c, {7, 7}, {16.6, 16.8}, 2.0f);
            // An open line that starts and ends on the front sheet's edges, at (13, 7) and (7,
            // 13), so the covered corner of the back sheet is not drawn.
            polyline(c, r, {{13, 7}, {13, 3.4}, {3.4, 3.4}, {3.4, 13}, {7, 13}});
            break;
        case duplicate:
            inside(c, {6.8, 6.8}, {16.8, 16.8}, 2.0f);
            polyline(c, r, {{12.8, 6.8}, {12.8, 3.2}, {3.2, 3.2}, {3.2, 12.8}, {6.8, 12.8}});
            line(c, {11.8, 9.6}, {11.8, 14});
            line(c, {9.6, 11.8}, {14, 11.8});
            break;
        case trash:
            line(c, {3.5, 5.5}, {16.5, 5.5});
            polyline(c, r, {{7.5, 5.5}, {7.5, 3.4}, {12.5, 3.4}, {12.5, 5.5}});
            polyline(c, r, {{5.2, 5.5}, {6, 16.8}, {14, 16.8}, {14.8, 5.5}});
            line(c, {8.5, 8.5}, {8.8, 14});
            line(c, {11.5, 8.5}, {11.2, 14});
            break;
        case pencil:
            outline(c, 0.45f, {{12.8, 3.4}, {16.6, 7.2}, {7.2, 16.6}, {3.4, 16.6}, {3.4, 12.8}});
            // Both ends lie on the pencil's long sides, where x + y is 16.2 and 23.8. Move them
            // along those sums if the body changes.
            line(c, {10.8, 5.4}, {14.6, 9.2});
            break;
        case scissors:
            circle(c, {5.6, 5.8}, 2.2f);
            circle(c, {5.6, 14.2}, 2.2f);
            line(c, {7.3, 7.2}, {16.4, 14.6});
            line(c, {7.3, 12.8}, {16.4, 5.4});
            break;
        case eraser:
            outline(c, 0.45f, {{11.6, 3.4}, {16.8, 8.6}, {9.8, 15.6}, {5.4, 15.6}, {3, 13.2}});
            line(c, {7.4, 7.6}, {12.6, 12.8});
            line(c, {9.8, 15.6}, {16.8, 15.6});
            break;
        case magic_wand:
            line(c, {3.4, 16.6}, {13.6, 6.4});
            line(c, {11.4, 8.6}, {12.8, 10});
            line(c, {15, 3}, {15, 6.2});
            line(c, {13.4, 4.6}, {16.6, 4.6});
            line(c, {7.8, 3.4}, {7.8, 5.8});
            line(c, {6.6, 4.6}, {9, 4.6});
            line(c, {15.4, 10.6}, {15.4, 13});
            line(c, {14.2, 11.8}, {16.6, 11.8});
            break;
        case dice:
            inside(c, {3.2, 3.2}, {16.8, 16.8}, 2.5f);
            dot(c, {6.6, 6.6}, 1.05f);
            dot(c, {13.4, 6.6}, 1.05f);
            dot(c, {10, 10}, 1.05f);
            dot(c, {6.6, 13.4}, 1.05f);
            dot(c, {13.4, 13.4}, 1.05f);
            break;
        case split_dashed:
            frame();
            // Dashes of 3.2 with gaps of 2.6, even about y = 10. The outer two cross the frame's
            // edges at 4.2 and 15.8.
            line(c, {10, 2.6}, {10, 5.8});
            line(c, {10, 8.4}, {10, 11.6});
            line(c, {10, 14.2}, {10, 17.4});
            break;
        case split_inward:
            frame();
            line(c, {10, 4.2}, {10, 15.8});
            polyline(c, r, {{5.4, 7.6}, {7.8, 10}, {5.4, 12.4}});
            polyline(c, r, {{14.6, 7.6}, {12.2, 10}, {14.6, 12.4}});
            break;
        case sidebar_add:
            frame();
            line(c, {5.6, 4.2}, {5.6, 15.8});
            // The plus is centred at x = 11.6, halfway between the bar at 5.6 and the frame's edge
            // at 17.6.
            line(c, {11.6, 7.2}, {11.6, 12.8});
            line(c, {8.8, 10}, {14.4, 10});
            break;
        case sidebar_remove:
            frame();
            line(c, {5.6, 4.2}, {5.6, 15.8});
            line(c, {8.8, 10}, {14.4, 10});
            break;
        case filter: outline(c, 0.45f, {{3, 4}, {17, 4}, {11.6, 10.2}, {11.6, 16.2}, {8.4, 14.6}, {8.4, 10.2}}); break;
        case sort:
            line(c, {6.5, 4}, {6.5, 16});
            polyline(c, r, {{3.8, 6.8}, {6.5, 4}, {9.2, 6.8}});
            line(c, {13.5, 4}, {13.5, 16});
            polyline(c, r, {{10.8, 13.2}, {13.5, 16}, {16.2, 13.2}});
            break;
        case refresh:
            // Sweeps about 294 degrees and ends near (15.2, 6.3), close to the corner of the arrow
            // head at (15.3, 6.4). A change of radius or end angle must move the head too.
            arc(c, {10, 10}, 6.4f, 0.52f, 5.66f, 20);
            polyline(c, r, {{15.3, 2.7}, {15.3, 6.4}, {11.6, 6.4}});
            break;
        case align_left:
            line(c, {3.4, 4.6}, {16.6, 4.6});
            line(c, {3.4, 8.2}, {12.4, 8.2});
            line(c, {3.4, 11.8}, {16.6, 11.8});
            line(c, {3.4, 15.4}, {11.2, 15.4});
            break;
        case align_center:
            line(c, {3.4, 4.6}, {16.6, 4.6});
            line(c, {5.6, 8.2}, {14.4, 8.2});
            line(c, {3.4, 11.8}, {16.6, 11.8});
            line(c, {6.2, 15.4}, {13.8, 15.4});
            break;
        case align_right:
            line(c, {3.4, 4.6}, {16.6, 4.6});
            line(c, {7.6, 8.2}, {16.6, 8.2});
            line(c, {3.4, 11.8}, {16.6, 11.8});
            line(c, {8.8, 15.4}, {16.6, 15.4});
            break;
        case text:
            polyline(c, r, {{4.2, 6.4}, {4.2, 4}, {15.8, 4}, {15.8, 6.4}});
            line(c, {10, 4}, {10, 16.2});
            line(c, {7.2, 16.2}, {12.8, 16.2});
            break;
        case palette:
            // The ring is already a sampled curve with points as close as 0.36 (1.6 * pi/2 / 7),
            // hence a corner radius well below the 0.45 of the straight-sided outlines here.
            outline(c, 0.15f, palette_points());
            dot(c, {6.4, 10.6}, 1.05f);
            dot(c, {7.4, 6.8}, 1.05f);
            dot(c, {11.2, 5.8}, 1.05f);
            dot(c, {14, 8.2}, 1.05f);
            break;
        case drop: outline(c, 0.45f, drop_points()); break;
        default: break;
    }
    return true;
}

}  // namespace ecomp::icons
