/*
 * Picks the popover's side, position and width by plain arithmetic on rectangles, and sorts the
 * absent modules into their sections for the list.
 */
#include "ui/rack/add_fx/placement.hpp"

#include <algorithm>

namespace kestova::ui::rack::add_fx {

PopoverPlacement place_popover(gui_core::Rect c, gui_core::Rect a, float width, bool prefer_above) {
    PopoverPlacement p;
    p.width = std::min(width, c.max.x - c.min.x);
    // Written as max-then-min so that a content rectangle narrower than nothing still gives its left.
    p.left = std::max(c.min.x, std::min(a.min.x, c.max.x - p.width));
    const float below = c.max.y - a.max.y;
    const float above = a.min.y - c.min.y;
    // By default, 120 points below and 300 above open it above, while with 160 below it stays
    // below whatever the room above.
    p.above = prefer_above ? (above >= 100.0f || above >= below) : (below < 150.0f && above > below);
    // Above, the top goes 180 over the anchor's but not past the content's top. Below, it sits 6
    // under the anchor, moved up if needed to leave 80 before the bottom edge.
    p.top =
        p.above ? std::max(c.min.y, a.min.y - 180.0f) : std::min(a.max.y + 6.0f, std::max(c.min.y, c.max.y - 80.0f));
    return p;
}

std::array<std::vector<domain::ModuleKind>, 4> absent_by_section(const domain::ChainOrder& chain) {
    std::array<std::vector<domain::ModuleKind>, 4> out;
    for (domain::ModuleKind k : chain.absent_kinds())
        out[static_cast<std::size_t>(domain::descriptor(k).section)].push_back(k);
    return out;
}

}  // namespace kestova::ui::rack::add_fx
