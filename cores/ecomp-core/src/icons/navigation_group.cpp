// Icons 0-29: navigation, arrows and window marks.
#include "geometry.hpp"

namespace ecomp::icons {

// Draws one icon in design-grid numbers: paint_icon sets the scale to a twentieth of the square's
// side, so the middle is (10, 10), and y grows downwards. The result says whether the id belongs
// here; on false paint_icon goes on to the next group in its chain, and on true it stops.
bool paint_navigation_group(IconId id, const IconCanvas& c) {
    // Only the upper end is tested, so this group has to hold the lowest ids. An id in range
    // answers true even when no case matches it.
    if (id > compass) return false;
    using namespace draw;
    constexpr float r = 0.38f;
    switch (id) {
        case home:
            // The roof passes x 5 at about y 7.4, so the walls, which start at y 8, begin just
            // beneath it and stay a separate open path.
            polyline(c, r, {{3, 9.2}, {10, 3}, {17, 9.2}});
            polyline(c, r, {{5, 8}, {5, 16.8}, {8.6, 16.8}, {8.6, 12}, {11.4, 12}, {11.4, 16.8}, {15, 16.8}, {15, 8}});
            break;
        case search:
            // On the diagonal the ring reaches 8.6 + 5.1 * 0.707, about 12.2, so a handle starting
            // at 12.3 touches it. Move the handle whenever centre or radius changes.
            circle(c, {8.6, 8.6}, 5.1f);
            line(c, {12.3, 12.3}, {17, 17});
            break;
        case chevron_left: polyline(c, r, {{12.2, 5}, {7.2, 10}, {12.2, 15}}); break;
        case chevron_right: polyline(c, r, {{7.8, 5}, {12.8, 10}, {7.8, 15}}); break;
        case chevron_up: polyline(c, r, {{5, 12.2}, {10, 7.2}, {15, 12.2}}); break;
        case chevron_down: polyline(c, r, {{5, 7.8}, {10, 12.8}, {15, 7.8}}); break;
        case chevrons_left:
            // The second chevron is the first moved 4.2 to the right; keep that shift when
            // changing either.
            polyline(c, r, {{10.6, 5.2}, {5.8, 10}, {10.6, 14.8}});
            polyline(c, r, {{14.8, 5.2}, {10, 10}, {14.8, 14.8}});
            break;
        case chevrons_right:
            polyline(c, r, {{5.2, 5.2}, {10, 10}, {5.2, 14.8}});
            polyline(c, r, {{9.4, 5.2}, {14.2, 10}, {9.4, 14.8}});
            break;
        case chevrons_up_down:
            polyline(c, r, {{6.5, 7.6}, {10, 4}, {13.5, 7.6}});
            polyline(c, r, {{6.5, 12.4}, {10, 16}, {13.5, 12.4}});
            break;
        case arrow_left:
            // The shaft ends exactly on the head's tip, (3.8, 10), so both must move together. The
            // wings run 4.8 along each axis, which makes them 45 degree strokes.
            line(c, {16.5, 10}, {3.8, 10});
            polyline(c, r, {{8.6, 5.2}, {3.8, 10}, {8.6, 14.8}});
            break;
        case arrow_right:
            line(c, {3.5, 10}, {16.2, 10});
            polyline(c, r, {{11.4, 5.2}, {16.2, 10}, {11.4, 14.8}});
            break;
        case arrow_up:
            line(c, {10, 16.5}, {10, 3.8});
            polyline(c, r, {{5.2, 8.6}, {10, 3.8}, {14.8, 8.6}});
            break;
        case arrow_down:
            line(c, {10, 3.5}, {10, 16.2});
            polyline(c, r, {{5.2, 11.4}, {10, 16.2}, {14.8, 11.4}});
            break;
        case arrow_up_right:
            line(c, {4.8, 15.2}, {15.2, 4.8});
            polyline(c, r, {{8.2, 4.8}, {15.2, 4.8}, {15.2, 11.8}});
            break;
        case arrow_down_left:
            line(c, {15.2, 4.8}, {4.8, 15.2});
            polyline(c, r, {{11.8, 15.2}, {4.8, 15.2}, {4.8, 8.2}});
            break;
        case corner_down_right:
            polyline(c, r, {{4.5, 4}, {4.5, 11.5}, {15.8, 11.5}});
            polyline(c, r, {{12, 7.8}, {15.8, 11.5}, {12, 15.2}});
            break;
        case corner_up_left:
            // This is corner_down_right turned half round the grid's middle: each point (x, y)
            // becomes (20 - x, 20 - y), as (4.5, 4) becomes (15.5, 16).
            polyline(c, r, {{15.5, 16}, {15.5, 8.5}, {4.2, 8.5}});
            polyline(c, r, {{8, 4.8}, {4.2, 8.5}, {8, 12.2}});
            break;
        case external_link:
            // The frame is left open at its top right, where the arrow leaves it, and takes a
            // wider corner than the shared r.
            polyline(c, 1.6f, {{9.2, 4.6}, {3.6, 4.6}, {3.6, 16.4}, {15.4, 16.4}, {15.4, 10.8}});
            polyline(c, r, {{11.8, 3.4}, {16.6, 3.4}, {16.6, 8.2}});
            line(c, {9.6, 10.4}, {16.4, 3.6});
            break;
        case more_horizontal:
            dot(c, {5, 10}, 1.25f);
            dot(c, {10, 10}, 1.25f);
            dot(c, {15, 10}, 1.25f);
            break;
        case more_vertical:
            dot(c, {10, 5}, 1.25f);
            dot(c, {10, 10}, 1.25f);
            dot(c, {10, 15}, 1.25f);
            break;
        case move:
            // The arms end at 3 and 17, the same points as the tips of the four heads below.
            line(c, {3, 10}, {17, 10});
            line(c, {10, 3}, {10, 17});
            polyline(c, r, {{5.2, 7.8}, {3, 10}, {5.2, 12.2}});
            polyline(c, r, {{14.8, 7.8}, {17, 10}, {14.8, 12.2}});
            polyline(c, r, {{7.8, 5.2}, {10, 3}, {12.2, 5.2}});
            polyline(c, r, {{7.8, 14.8}, {10, 17}, {12.2, 14.8}});
            break;
        case grip_vertical:
            dot(c, {7.6, 5}, 1.05f);
            dot(c, {7.6, 10}, 1.05f);
            dot(c, {7.6, 15}, 1.05f);
            dot(c, {12.4, 5}, 1.05f);
            dot(c, {12.4, 10}, 1.05f);
            dot(c, {12.4, 15}, 1.05f);
            break;
        case grip_horizontal:
            // The same six dots as grip_vertical with x and y exchanged.
            dot(c, {5, 7.6}, 1.05f);
            dot(c, {10, 7.6}, 1.05f);
            dot(c, {15, 7.6}, 1.05f);
            dot(c, {5, 12.4}, 1.05f);
            dot(c, {10, 12.4}, 1.05f);
            dot(c, {15, 12.4}, 1.05f);
            break;
        case expand:
            polyline(c, r, {{12.2, 3.5}, {16.5, 3.5}, {16.5, 7.8}});
            line(c, {11.5, 8.5}, {16.5, 3.5});
            polyline(c, r, {{7.8, 16.5}, {3.5, 16.5}, {3.5, 12.2}});
            line(c, {8.5, 11.5}, {3.5, 16.5});
            break;
        case shrink:
            // The head corners sit at the inner ends of the shafts, so the arrows point to the
            // middle; expand has them at the outer ends.
            polyline(c, r, {{12.2, 3.6}, {12.2, 7.8}, {16.4, 7.8}});
            line(c, {16.8, 3.2}, {12.2, 7.8});
            polyline(c, r, {{7.8, 16.4}, {7.8, 12.2}, {3.6, 12.2}});
            line(c, {3.2, 16.8}, {7.8, 12.2});
            break;
        case fullscreen:
            polyline(c, r, {{3.2, 7.2}, {3.2, 3.2}, {7.2, 3.2}});
            polyline(c, r, {{12.8, 3.2}, {16.8, 3.2}, {16.8, 7.2}});
            polyline(c, r, {{16.8, 12.8}, {16.8, 16.8}, {12.8, 16.8}});
            polyline(c, r, {{7.2, 16.8}, {3.2, 16.8}, {3.2, 12.8}});
            break;
        case copy:
            // The back sheet's path starts on the front sheet's top edge and ends on its right
            // edge, so the covered part is simply not drawn. Both sheets are 10.2 wide, 3.4 apart
            // on each axis.
            inside(c, {3.2, 6.6}, {13.4, 16.8}, 1.5f);
            polyline(c, r, {{6.6, 6.6}, {6.6, 3.2}, {16.8, 3.2}, {16.8, 13.4}, {13.4, 13.4}});
            break;
        case log_in:
            polyline(c, r, {{11, 3.5}, {16.2, 3.5}, {16.2, 16.5}, {11, 16.5}});
            // The arrow enters through the frame's open left side and stops before its right wall
            // at 16.2; in log_out it runs out past the open right side.
            line(c, {3.2, 10}, {12.5, 10});
            polyline(c, r, {{9.2, 6.6}, {12.6, 10}, {9.2, 13.4}});
            break;
        case log_out:
            polyline(c, r, {{9.2, 3.5}, {3.8, 3.5}, {3.8, 16.5}, {9.2, 16.5}});
            line(c, {7.6, 10}, {16.8, 10});
            polyline(c, r, {{13.4, 6.6}, {16.8, 10}, {13.4, 13.4}});
            break;
        case compass:
            circle(c, {10, 10}, 7.2f);
            // Tip, waist, tip, waist: this order keeps the needle from crossing itself. Opposite
            // points add up to 20 on both axes, so it stays centred in the ring.
            outline(c, 0.45f, {{13.4, 6.6}, {11.3, 11.3}, {6.6, 13.4}, {8.7, 8.7}});
            break;
        default: break;
    }
    return true;
}

}  // namespace ecomp::icons
