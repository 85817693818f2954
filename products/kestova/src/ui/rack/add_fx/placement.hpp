// The Add FX popover's arithmetic: which absent modules it lists under which section title, and
// where it opens beside its button without leaving the screen's content rectangle.
#pragma once

#include <array>
#include <vector>

#include "domain/rack_state.hpp"
#include "gui_core/output.hpp"

namespace kestova::ui::rack::add_fx {

inline constexpr float kPopoverWidth = 228.0f;

struct PopoverPlacement {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    bool above = false;
    friend bool operator==(const PopoverPlacement&, const PopoverPlacement&) = default;
};

// Beside the anchor inside the content rectangle: below unless little room is left there and
// more is left above (or, preferring above, whenever there is reasonable room above).
PopoverPlacement place_popover(gui_core::Rect content, gui_core::Rect anchor, float width, bool prefer_above);

// The kinds not in the chain, ascending, grouped by rack section 0..3 (a section may be empty).
std::array<std::vector<domain::ModuleKind>, 4> absent_by_section(const domain::ChainOrder& chain);

}  // namespace kestova::ui::rack::add_fx
