#pragma once
// The plug-in object: component, audio processor, edit controller, unit information and program
// list data in one reference-counted object.

#include "plugin/vst3.hpp"

namespace kestova::plugin {

// Builds a plug-in object and answers queryInterface for iid into *result (null on failure); the
// object is freed at once when it offers no such interface.
v3_result create_component(const v3_tuid iid, void** result) noexcept;

}  // namespace kestova::plugin

#include <memory>
#include <mutex>

#include "backend/cabinet/ir.hpp"
#include "domain/rack_state.hpp"
#include "plugin/plugin_bridge.hpp"

namespace kestova::plugin::testing {
// The engine lock behind any interface pointer of a plug-in object made by create_component, so a
// test can hold it the way a state being loaded or a chain being built does. Not exported from
// the module.
std::mutex& engine_lock(void* interface_pointer);
// The controller lock of the same object, held the way a busy controller call holds it.
std::mutex& controller_lock(void* interface_pointer);
// A copy of the rack the chain plays, taken under the engine lock.
domain::RackState audio_rack(void* interface_pointer);
// A new editor bridge on the object's engine and handler cell, as createView makes one.
std::shared_ptr<PluginBridge> host_bridge(void* interface_pointer);
// The custom cabinet response the engine keeps for new chains, taken under the engine lock.
std::shared_ptr<const backend::CabinetIr> custom_ir(void* interface_pointer);
}  // namespace kestova::plugin::testing
