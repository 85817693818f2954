#pragma once
// The host's IComponentHandler as the plug-in object and every editor bridge share it. The plug-in
// object empties it when it is freed, so an editor that outlives it no longer reaches the host.
// The host is called with the lock held; the engine lock is never held meanwhile.

#include <cstdint>
#include <mutex>

#include "plugin/core/host_handler.hpp"
#include "plugin/vst3/vst3.hpp"

namespace kestova::plugin::vst3 {

class ComponentHandlerCell final : public core::HostHandler {
public:
    // The host's handler from now on; null once the plug-in object is gone.
    void set(v3_component_handler** handler) {
        std::lock_guard<std::mutex> guard(lock_);
        handler_ = handler;
    }

    void begin_edit(std::uint16_t id) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (handler_ != nullptr) v3_cpp_obj(handler_)->begin_edit(handler_, id);
    }
    void perform_edit(std::uint16_t id, float normalized) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (handler_ != nullptr) v3_cpp_obj(handler_)->perform_edit(handler_, id, static_cast<double>(normalized));
    }
    void end_edit(std::uint16_t id) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (handler_ != nullptr) v3_cpp_obj(handler_)->end_edit(handler_, id);
    }
    // IComponentHandler2's setDirty(true) where the host's handler offers it, nothing otherwise.
    void mark_dirty() override {
        std::lock_guard<std::mutex> guard(lock_);
        if (handler_ == nullptr) return;
        v3_component_handler2** h2 = nullptr;
        if (v3_cpp_obj_query_interface(handler_, v3_component_handler2_iid, &h2) != V3_OK || h2 == nullptr) return;
        v3_cpp_obj(h2)->set_dirty(h2, 1);
        v3_cpp_obj_unref(h2);
    }

private:
    std::mutex lock_;
    v3_component_handler** handler_ = nullptr;
};

}  // namespace kestova::plugin::vst3
