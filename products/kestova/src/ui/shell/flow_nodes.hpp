// The signal-flow overview's nodes, one per module of the chain, and what the overview's result
// asks of the application.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/action.hpp"
#include "app/core/ui_flags.hpp"
#include "domain/catalogue.hpp"
#include "domain/rack_state.hpp"
#include "ecomp/signal_chain.hpp"

namespace kestova::ui::shell {

// The kit's node record: title, detail, key (the module kind), accent colour, enabled, selected.
using FlowNode = ecomp::SignalChainNode;

// One node for a catalogue entry; a malformed colour text gives the palette's fallback colour.
FlowNode flow_node(const domain::ModuleDescriptor& module, bool enabled, bool selected);
// The nodes in chain order. With no module selected (kNoModule) the Amp counts as selected.
std::vector<FlowNode> flow_nodes(const domain::ChainOrder& chain, const domain::RackState& rack,
                                 std::uint8_t selected_module);
// The same into a list on the stack (a chain holds each kind at most once); the nodes are the
// first returned count.
std::size_t flow_nodes(const domain::ChainOrder& chain, const domain::RackState& rack, std::uint8_t selected_module,
                       std::array<FlowNode, domain::MODULE_KIND_COUNT>& into);

// What the strip reported in one frame; keys of 16 and above are ignored.
struct FlowResult {
    std::optional<std::uint64_t> clicked;
    std::optional<std::uint64_t> toggled;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> moved;  // key, new position
};
// Pushed in the order click, pip, drag. A click also asks the rack page to bring the card into view.
void apply_flow_result(const FlowResult& result, const domain::RackState& rack, app::core::UiFlags& flags,
                       app::core::ActionQueue& queue);

}  // namespace kestova::ui::shell
