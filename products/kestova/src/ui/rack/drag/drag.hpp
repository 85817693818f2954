// Reordering the chain by dragging a card by its handle: the dragged kind is remembered in GUI
// memory, an insertion line and a small ghost card follow the pointer, and the release pushes one
// MoveModule. The cards themselves never move during the drag.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "app/core/action.hpp"
#include "domain/rack_state.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::rack::drag {

// One card drawn in this pass: its chain position, its module and its rectangle.
struct CardSlot {
    std::size_t position = 0;
    domain::ModuleKind kind = domain::ModuleKind::Gate;
    gui_core::Rect rect;
};

inline constexpr gui_core::Color32 kLineColour{0x6a, 0xd4, 0x76, 0xff};
inline constexpr float kLineWidth = 2.5f;

// The memory key of a page drawn in a region with this id.
gui_core::Id drag_key(gui_core::Id page_region);

std::optional<domain::ModuleKind> dragged(const gui_core::Context& ctx, gui_core::Id key);

// A card's handle started a drag with the primary button held.
void start(gui_core::Context& ctx, gui_core::Id key, domain::ModuleKind kind);

// First in the page's pass: Escape, or the button found up without a release, cancels the drag
// without an action; a running drag repaints every frame.
void bookkeeping(gui_core::Context& ctx, gui_core::Id key);

// Where a drop would land and whether the line shows, for the pointer at y.
struct DropPlan {
    std::size_t target = 0;
    std::optional<float> line_y;  // none: no line
};
DropPlan plan_drop(std::span<const CardSlot> slots, std::size_t current, float pointer_y);

// After the card list: the line, the ghost and, on release, the move.
void feedback_and_drop(gui_core::Ui& ui, gui_core::Id key, const domain::RackState& rack,
                       std::span<const CardSlot> slots, app::core::ActionQueue& queue);

}  // namespace kestova::ui::rack::drag
