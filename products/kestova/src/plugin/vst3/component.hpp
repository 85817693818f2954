#pragma once
// The plug-in object: component, audio processor, edit controller, unit information and program
// list data in one reference-counted object.

#include <memory>

#include "app/core/rig_keeper.hpp"
#include "plugin/core/plugin_bridge.hpp"
#include "plugin/vst3/vst3.hpp"

namespace kestova::plugin::vst3 {

// Builds a plug-in object and answers queryInterface for iid into *result (null on failure); the
// object is freed at once when it offers no such interface.
v3_result create_component(const v3_tuid iid, void** result) noexcept;

}  // namespace kestova::plugin::vst3

namespace kestova::plugin::vst3::testing {
// A new editor bridge on the engine and handler cell behind any interface pointer of a plug-in
// object made by create_component, as createView makes one; through it a test reaches the engine
// (its locks, the rack the chain plays, the custom response). Not exported from the module.
std::shared_ptr<core::PluginBridge> host_bridge(void* interface_pointer);
// The plug-in object's editor rig, which every view it makes continues.
std::shared_ptr<app::core::RigKeeper> editor_rig(void* interface_pointer);
}  // namespace kestova::plugin::vst3::testing
