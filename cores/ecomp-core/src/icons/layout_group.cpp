// Icons 30-49: layout, lists and view marks.
#include "geometry.hpp"

namespace ecomp::icons {

// Draws nothing and returns false outside grid to app_window. The range follows the order of
// IconId, so a new icon of this group needs a place between those two as well as a case below.
bool paint_layout_group(IconId id, const IconCanvas& c) {
    if (id < grid || id > app_window) return false;
    using namespace draw;
    constexpr float r = 0.38f;
    // The window frame most icons of this group share.
    const auto frame = [&c] { inside(c, {2.4, 3.2}, {17.6, 16.8}, 2.0f); };
    switch (id) {
        case grid:
            // Four squares of side 6 with a gap of 2 both ways, which centres the block on (10,
            // 10).
            inside(c, {3, 3}, {9, 9}, 1.2f);
            inside(c, {11, 3}, {17, 9}, 1.2f);
            inside(c, {3, 11}, {9, 17}, 1.2f);
            inside(c, {11, 11}, {17, 17}, 1.2f);
            break;
        case sidebar_left:
            frame();
            // The divider is 5 units in from the frame's left edge; sidebar_right mirrors it about
            // x = 10, so 7.4 becomes 12.6. Keep the two in step.
            line(c, {7.4, 3.2}, {7.4, 16.8});
            line(c, {4.4, 7}, {5.6, 7});
            line(c, {4.4, 9.8}, {5.6, 9.8});
            break;
        case sidebar_right:
            frame();
            line(c, {12.6, 3.2}, {12.6, 16.8});
            line(c, {14.4, 7}, {15.6, 7});
            line(c, {14.4, 9.8}, {15.6, 9.8});
            break;
        case panel_top:
            frame();
            line(c, {2.4, 7.6}, {17.6, 7.6});
            break;
        case panel_bottom:
            frame();
            line(c, {2.4, 12.4}, {17.6, 12.4});
            break;
        case split_columns:
            frame();
            line(c, {10, 3.2}, {10, 16.8});
            // The chevrons point away from the divider, with tips 4.8 from it on either side;
            // split_rows is the same drawing with x and y exchanged.
            polyline(c, r, {{7.2, 8}, {5.2, 10}, {7.2, 12}});
            polyline(c, r, {{12.8, 8}, {14.8, 10}, {12.8, 12}});
            break;
        case split_rows:
            frame();
            line(c, {2.4, 10}, {17.6, 10});
            polyline(c, r, {{8, 7.2}, {10, 5.2}, {12, 7.2}});
            polyline(c, r, {{8, 12.8}, {10, 14.8}, {12, 12.8}});
            break;
        case columns:
            frame();
            line(c, {7.5, 3.2}, {7.5, 16.8});
            line(c, {12.5, 3.2}, {12.5, 16.8});
            break;
        case rows:
            frame();
            // The rules cut the frame's height of 13.6 into bands of 4.5, 4.6 and 4.5.
            line(c, {2.4, 7.7}, {17.6, 7.7});
            line(c, {2.4, 12.3}, {17.6, 12.3});
            break;
        case list:
            dot(c, {4.2, 5.5}, 0.95f);
            line(c, {7.4, 5.5}, {16.6, 5.5});
            dot(c, {4.2, 10}, 0.95f);
            line(c, {7.4, 10}, {16.6, 10});
            dot(c, {4.2, 14.5}, 0.95f);
            line(c, {7.4, 14.5}, {16.6, 14.5});
            break;
        case tree:
            line(c, {3.5, 4.8}, {11.5, 4.8});
            // Trunk and last branch are one line, so their corner is rounded with r; the middle
            // branch simply starts on the trunk at x = 5.
            polyline(c, r, {{5, 4.8}, {5, 14.8}, {8.6, 14.8}});
            line(c, {5, 9.8}, {8.6, 9.8});
            line(c, {10.6, 9.8}, {16.6, 9.8});
            line(c, {10.6, 14.8}, {16.6, 14.8});
            break;
        case board:
            inside(c, {2.5, 3.2}, {17.5, 16.8}, 2.0f);
            // The last argument is a width that makes each line a card. The cards stand 3.6 apart,
            // so 1.95 leaves 1.65 between them, less if the width grows.
            line(c, {6.4, 6.4}, {6.4, 13.4}, 1.95f);
            line(c, {10, 6.4}, {10, 10.6}, 1.95f);
            line(c, {13.6, 6.4}, {13.6, 14}, 1.95f);
            break;
        case table:
            inside(c, {2.5, 3.2}, {17.5, 16.8}, 2.0f);
            line(c, {2.5, 7.5}, {17.5, 7.5});
            line(c, {2.5, 12}, {17.5, 12});
            // Starts at the header rule, y = 7.5, rather than at the frame's top, so the header
            // row stays undivided.
            line(c, {8, 7.5}, {8, 16.8});
            break;
        case layers:
            outline(c, 0.45f, {{10, 3.2}, {17, 7}, {10, 10.8}, {3, 7}});
            // The lower sheets are open lines showing just their front edges; closing them would
            // draw edges through the sheet above.
            polyline(c, r, {{3, 10.4}, {10, 14.2}, {17, 10.4}});
            polyline(c, r, {{3, 13.6}, {10, 17.2}, {17, 13.6}});
            break;
        case zoom_in:
            circle(c, {8.6, 8.6}, 5.2f);
            // The handle starts just outside the ring, whose edge on the diagonal is at 8.6 + 5.2
            // * 0.707 = 12.28. Move it when the lens changes, here and in zoom_out.
            line(c, {12.4, 12.4}, {17, 17});
            line(c, {8.6, 6.2}, {8.6, 11});
            line(c, {6.2, 8.6}, {11, 8.6});
            break;
        case zoom_out:
            circle(c, {8.6, 8.6}, 5.2f);
            line(c, {12.4, 12.4}, {17, 17});
            line(c, {6.2, 8.6}, {11, 8.6});
            break;
        case crosshair:
            circle(c, {10, 10}, 6.5f);
            // Each arm crosses the ring, which is at 3.5 on this side, and stops 3.8 from the
            // centre to keep the middle clear.
            line(c, {10, 2.5}, {10, 6.2});
            line(c, {10, 13.8}, {10, 17.5});
            line(c, {2.5, 10}, {6.2, 10});
            line(c, {13.8, 10}, {17.5, 10});
            break;
        case pin:
            outline(c, 0.45f, {{7, 3.2}, {13, 3.2}, {12.2, 8}, {14.8, 10.8}, {5.2, 10.8}, {7.8, 8}});
            line(c, {10, 10.8}, {10, 16.8});
            break;
        case pin_off:
            outline(c, 0.45f, {{7, 3.2}, {13, 3.2}, {12.2, 8}, {14.8, 10.8}, {5.2, 10.8}, {7.8, 8}});
            line(c, {10, 10.8}, {10, 16.8});
            line(c, {3.4, 3.4}, {16.6, 16.6});
            break;
        case app_window:
            inside(c, {2.4, 3.4}, {17.6, 16.6}, 2.0f);
            line(c, {2.4, 7.4}, {17.6, 7.4});
            // The dots sit at y = 5.4, halfway between the window's top at 3.4 and the rule at
            // 7.4.
            dot(c, {5, 5.4}, 0.75f);
            dot(c, {7.4, 5.4}, 0.75f);
            dot(c, {9.8, 5.4}, 0.75f);
            break;
        default: break;
    }
    return true;
}

}  // namespace ecomp::icons
