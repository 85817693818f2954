// The kit's horizontal row: as wide as what is left and as tall as the interaction height,
// running the way the enclosing area prefers.
#pragma once

#include <cmath>
#include <utility>

#include "gui_core/ui.hpp"

namespace ecomp::detail {

inline bool prefers_right_to_left(const gui_core::Ui& area) {
    const gui_core::Layout& l = area.layout();
    return l.main_dir == gui_core::Direction::RightToLeft ||
           (l.main_dir == gui_core::Direction::TopDown && l.cross_align == gui_core::Align::Max);
}

template <class F>
auto horizontal_row(gui_core::Ui& area, F&& contents) {
    const gui_core::Layout l = prefers_right_to_left(area) ? gui_core::Layout::right_to_left(gui_core::Align::Center)
                                                           : gui_core::Layout::left_to_right(gui_core::Align::Center);
    return area.horizontal_layout(l, std::forward<F>(contents));
}

// Sizes in whole 1/32 px, as the layout keeps them.
inline float round_to_32nd(float v) { return std::round(v * 32.0f) / 32.0f; }

}  // namespace ecomp::detail
