// The module list's grid as plain rules: the cell width, the two-column flow of the module
// kinds, each cell's state and what a click on it asks for. A module only counts as on when it is
// in the chain: a removed module keeps an enabled flag nobody hears.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "app/core/action.hpp"
#include "app/core/ui_flags.hpp"
#include "domain/rack_state.hpp"

namespace kestova::ui::rails {

inline constexpr float kModuleCellHeight = 60.0f;
inline constexpr float kModuleCellGap = 6.0f;

// Two cells and the gap between them across the width, never narrower than 74 points each.
float module_cell_width(float available_width);

// The grid's rows: two kinds each, in catalogue order.
inline constexpr std::size_t kModuleCellRows = domain::MODULE_KIND_COUNT / 2;
static_assert(domain::MODULE_KIND_COUNT % 2 == 0, "every row of the grid holds two kinds");
std::array<std::pair<domain::ModuleKind, domain::ModuleKind>, kModuleCellRows> module_cell_rows();

struct ModuleCellState {
    bool in_chain = false;
    bool enabled = false;   // in the chain and switched on; also what lights the thumbnail
    bool selected = false;  // no selection counts as the Tube Amp Head
    friend bool operator==(const ModuleCellState&, const ModuleCellState&) = default;
};

ModuleCellState module_cell_state(const domain::RackState& rack, std::uint8_t selected_module, domain::ModuleKind kind);

// What a click does: in the chain it selects the module and asks the rack page to reveal its card
// (a double click also switches it); outside the chain it inserts the module.
struct ModuleCellClick {
    std::vector<app::core::Action> actions;
    std::uint8_t reveal = app::core::kNoModule;  // the last-added module to set, or none
};
ModuleCellClick module_cell_click(const ModuleCellState& state, domain::ModuleKind kind, bool double_click);

std::string module_cell_tooltip(const ModuleCellState& state, domain::ModuleKind kind);

}  // namespace kestova::ui::rails
