#pragma once
// The host's IComponentHandler as the plug-in object and every editor bridge share it. The plug-in
// object empties it when it is freed, so an editor that outlives it no longer reaches the host.
// The host is called with the lock held; the engine lock is never held meanwhile.

#include <mutex>

#include "plugin/vst3.hpp"

namespace kestova::plugin {

struct ComponentHandlerCell {
    std::mutex lock;
    v3_component_handler** handler = nullptr;
};

}  // namespace kestova::plugin
