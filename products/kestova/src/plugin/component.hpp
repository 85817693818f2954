#pragma once
// The plug-in object: component, audio processor, edit controller, unit information and program
// list data in one reference-counted object.

#include "plugin/vst3.hpp"

namespace kestova::plugin {

// Builds a plug-in object and answers queryInterface for iid into *result (null on failure); the
// object is freed at once when it offers no such interface.
v3_result create_component(const v3_tuid iid, void** result) noexcept;

}  // namespace kestova::plugin

#include <mutex>

namespace kestova::plugin::testing {
// The engine lock behind any interface pointer of a plug-in object made by create_component, so a
// test can hold it the way a busy editor or state call would. Not exported from the module.
std::mutex& engine_lock(void* interface_pointer);
}  // namespace kestova::plugin::testing
