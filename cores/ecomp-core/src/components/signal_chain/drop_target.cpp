/*
 * Turns a pointer height over a column of midpoints into the index a dragged item would land on,
 * and says whether and where an insertion line shows.
 */
#include "ecomp/drop_target.hpp"

namespace ecomp {

DropTarget drop_target(std::span<const float> midpoints, std::size_t cur, float pointer_y) {
    DropTarget d;
    if (midpoints.empty()) return d;
    for (std::size_t i = 0; i < midpoints.size(); ++i) {
        if (midpoints[i] > pointer_y) {
            d.line_before = i;
            break;
        }
    }
    const std::size_t last = midpoints.size() - 1;
    if (d.line_before) {
        const std::size_t p = *d.line_before;
        // Taking the item out first shifts later slots: cur 1 and p 3 give target 2.
        d.target = p > cur ? p - 1 : p;
        d.line_shown = p != cur && p != cur + 1;
    } else {
        d.target = last;
        d.line_shown = cur != last;
    }
    return d;
}

}  // namespace ecomp
