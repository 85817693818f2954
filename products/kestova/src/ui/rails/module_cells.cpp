/*
 * Works out the module grid's layout and clicks without drawing. module_cell_state reads the rack
 * once, and the click and tooltip rules work from that state, so what a cell says and what it does
 * agree. Clicks come back as actions; nothing here changes the rack.
 */
#include "ui/rails/module_cells.hpp"

#include <algorithm>

namespace kestova::ui::rails {

// 216 points give (216 - 6) / 2 = 105 a cell; below 154 the floor of 74 takes over.
float module_cell_width(float available_width) { return std::max((available_width - kModuleCellGap) * 0.5f, 74.0f); }

std::array<std::pair<domain::ModuleKind, domain::ModuleKind>, kModuleCellRows> module_cell_rows() {
    std::array<std::pair<domain::ModuleKind, domain::ModuleKind>, kModuleCellRows> rows{};
    // Row 1 holds entries 2 and 3; the even count keeps 2 * r + 1 inside the array.
    for (std::size_t r = 0; r < rows.size(); ++r)
        rows[r] = {domain::ALL_MODULE_KINDS[2 * r], domain::ALL_MODULE_KINDS[2 * r + 1]};
    return rows;
}

ModuleCellState module_cell_state(const domain::RackState& rack, std::uint8_t selected_module,
                                  domain::ModuleKind kind) {
    ModuleCellState s;
    s.in_chain = rack.chain.contains(kind);
    s.enabled = s.in_chain && rack.module(kind).enabled;
    // Any value from kNoModule up counts as no selection and falls back to the amp.
    const std::uint8_t selected =
        selected_module >= app::core::kNoModule ? static_cast<std::uint8_t>(domain::ModuleKind::Amp) : selected_module;
    s.selected = selected == static_cast<std::uint8_t>(kind);
    return s;
}

ModuleCellClick module_cell_click(const ModuleCellState& state, domain::ModuleKind kind, bool double_click) {
    ModuleCellClick c;
    if (!state.in_chain) {
        c.actions.push_back(app::core::Action::AddModule{kind});
        return c;
    }
    c.actions.push_back(app::core::Action::SelectModule{kind});
    c.reveal = static_cast<std::uint8_t>(kind);
    // Comes after the selection and flips the state as it was before the click.
    if (double_click) c.actions.push_back(app::core::Action::SetModuleEnabled{!state.enabled, kind});
    return c;
}

std::string module_cell_tooltip(const ModuleCellState& state, domain::ModuleKind kind) {
    std::string out(domain::descriptor(kind).display_name);
    if (!state.in_chain) return out + " — Click to insert into chain";
    return out + " — Click to focus · Double-click to " + (state.enabled ? "bypass" : "enable");
}

}  // namespace kestova::ui::rails
