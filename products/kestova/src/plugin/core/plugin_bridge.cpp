#include "plugin/core/plugin_bridge.hpp"

#include <utility>

namespace kestova::plugin::core {

std::shared_ptr<PluginBridge> make_host_bridge(std::shared_ptr<PluginEngine> engine,
                                               std::shared_ptr<HostHandler> handler) {
    return std::make_shared<PluginBridge>(std::move(engine), std::move(handler));
}

PluginSnapshot PluginBridge::snapshot() {
    PluginSnapshot s;
    // The host's view of the rack: its own sets and the editor's arrive there at once, before
    // process hands them to the chain.
    s.rack = engine_->controller_rack();
    // What process published: waiting for the engine lock here would cost the audio its block.
    s.sample_rate = engine_->published_rate();
    s.meters = engine_->published_meters();
    return s;
}

void PluginBridge::set_parameter(std::uint16_t id, float normalized) {
    engine_->set_normalized(id, normalized);
    handler_->perform_edit(id, normalized);
}

void PluginBridge::begin_edit(std::uint16_t id) { handler_->begin_edit(id); }

void PluginBridge::end_edit(std::uint16_t id) { handler_->end_edit(id); }

void PluginBridge::mark_project_changed() { handler_->mark_dirty(); }

void PluginBridge::replace_rack(const domain::RackState& rack) { engine_->replace_rack(rack); }

void PluginBridge::set_custom_ir(std::shared_ptr<const backend::CabinetIr> ir,
                                 std::shared_ptr<const storage::custom_ir::DecodedIr> source) {
    engine_->set_custom_ir(std::move(ir), std::move(source));
}

}  // namespace kestova::plugin::core
