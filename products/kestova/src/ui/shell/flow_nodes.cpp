/*
 * Turns the rack's chain into display nodes for the signal-flow strip and turns the strip's
 * answers back into queued actions. Each node's key is the module kind as a number, and the same
 * number comes back in the result, which is how a click, toggle or move finds its module again.
 * The rack is read but not changed; besides the queue, a click writes one UI flag.
 */
#include "ui/shell/flow_nodes.hpp"

#include "ui/theme/palette.hpp"

namespace kestova::ui::shell {

FlowNode flow_node(const domain::ModuleDescriptor& module, bool enabled, bool selected) {
    return {module.display_name,
            module.description,
            static_cast<std::uint64_t>(module.kind),
            theme::palette::parse_hex(module.colour),
            enabled,
            selected};
}

std::size_t flow_nodes(const domain::ChainOrder& chain, const domain::RackState& rack, std::uint8_t selected_module,
                       std::array<FlowNode, domain::MODULE_KIND_COUNT>& into) {
    // Any value from kNoModule upward, not just kNoModule itself, falls back to the Amp.
    const std::uint8_t selected =
        selected_module >= app::core::kNoModule ? static_cast<std::uint8_t>(domain::ModuleKind::Amp) : selected_module;
    std::size_t n = 0;
    for (domain::ModuleKind kind : chain.as_slice()) {
        // A chain longer than the array is cut here rather than written past its end.
        if (n == into.size()) break;
        into[n++] = flow_node(domain::descriptor(kind), rack.module(kind).enabled, domain::to_index(kind) == selected);
    }
    return n;
}

std::vector<FlowNode> flow_nodes(const domain::ChainOrder& chain, const domain::RackState& rack,
                                 std::uint8_t selected_module) {
    std::array<FlowNode, domain::MODULE_KIND_COUNT> nodes{};
    const std::size_t n = flow_nodes(chain, rack, selected_module, nodes);
    return {nodes.begin(), nodes.begin() + static_cast<std::ptrdiff_t>(n)};
}

void apply_flow_result(const FlowResult& result, const domain::RackState& rack, app::core::UiFlags& flags,
                       app::core::ActionQueue& queue) {
    if (result.clicked) {
        if (const auto kind = domain::module_kind_from_index(*result.clicked)) {
            queue.push(app::core::Action::SelectModule{*kind});
            flags.added_module = static_cast<std::uint8_t>(*kind);
        }
    }
    if (result.toggled) {
        // The strip reports which module was toggled, not the state wanted, so the new state is
        // the opposite of what the rack holds; pass the rack the nodes were built from.
        if (const auto kind = domain::module_kind_from_index(*result.toggled))
            queue.push(app::core::Action::SetModuleEnabled{!rack.module(*kind).enabled, *kind});
    }
    if (result.moved) {
        if (const auto kind = domain::module_kind_from_index(result.moved->first))
            queue.push(app::core::Action::MoveModule{result.moved->second, *kind});
    }
}

}  // namespace kestova::ui::shell
