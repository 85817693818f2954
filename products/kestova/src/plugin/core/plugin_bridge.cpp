#include "plugin/plugin_bridge.hpp"

#include <mutex>

namespace kestova::plugin {

std::shared_ptr<PluginBridge> make_host_bridge(std::shared_ptr<PluginEngine> engine,
                                               std::shared_ptr<ComponentHandlerCell> handler) {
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
    std::lock_guard<std::mutex> guard(handler_->lock);
    if (v3_component_handler** h = handler_->handler)
        v3_cpp_obj(h)->perform_edit(h, id, static_cast<double>(normalized));
}

void PluginBridge::begin_edit(std::uint16_t id) {
    std::lock_guard<std::mutex> guard(handler_->lock);
    if (v3_component_handler** h = handler_->handler) v3_cpp_obj(h)->begin_edit(h, id);
}

void PluginBridge::end_edit(std::uint16_t id) {
    std::lock_guard<std::mutex> guard(handler_->lock);
    if (v3_component_handler** h = handler_->handler) v3_cpp_obj(h)->end_edit(h, id);
}

void PluginBridge::mark_project_changed() {
    std::lock_guard<std::mutex> guard(handler_->lock);
    v3_component_handler** h = handler_->handler;
    if (h == nullptr) return;
    v3_component_handler2** h2 = nullptr;
    if (v3_cpp_obj_query_interface(h, v3_component_handler2_iid, &h2) != V3_OK || h2 == nullptr) return;
    v3_cpp_obj(h2)->set_dirty(h2, 1);
    v3_cpp_obj_unref(h2);
}

void PluginBridge::replace_rack(const domain::RackState& rack) { engine_->replace_rack(rack); }

void PluginBridge::set_custom_ir(std::shared_ptr<const backend::CabinetIr> ir,
                                 std::shared_ptr<const storage::custom_ir::DecodedIr> source) {
    std::lock_guard<std::mutex> guard(engine_->lock);
    engine_->set_custom_ir(std::move(ir), std::move(source));
}

}  // namespace kestova::plugin
