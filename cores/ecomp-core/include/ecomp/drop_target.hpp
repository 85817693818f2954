// Where a dragged item of a vertical list lands: shared by the signal-chain strip and the rack's
// card drag.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace ecomp {

struct DropTarget {
    std::size_t target = 0;                  // the position the item moves to
    std::optional<std::size_t> line_before;  // the insertion line sits above this item; none: below the last
    bool line_shown = false;                 // no line where the drop would leave the item in place
};

// `midpoints` are the items' vertical middles in list order, `cur` the dragged item's position
// (below the count) and `pointer_y` the pointer. The first item whose middle lies below the
// pointer is P; the target is P − 1 past the dragged item, else P, and the last position when no
// middle lies below.
DropTarget drop_target(std::span<const float> midpoints, std::size_t cur, float pointer_y);

}  // namespace ecomp
