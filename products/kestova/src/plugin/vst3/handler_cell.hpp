#pragma once
// The host's IComponentHandler as the plug-in object and every editor bridge share it. The plug-in
// object empties it when it is freed, so an editor that outlives it no longer reaches the host.
// The host is called with the lock held; the engine lock is never held meanwhile.
//
// The cell also tells the host when the chain's latency changed since the host last asked for it
// (restartComponent with the latency flag, upon which the host asks again). The host expects that
// call on its UI thread only, which is the thread that gave the cell its handler; a change seen on
// any other thread waits for the next check on that one. Checks follow every edit the plug-in
// reports and every host call that may change the rack; process never checks, so the audio
// thread never calls the host. The lock is recursive because a host may answer the restart by
// calling the plug-in again.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "plugin/core/engine.hpp"
#include "plugin/core/host_handler.hpp"
#include "plugin/vst3/vst3.hpp"

namespace kestova::plugin::vst3 {

class ComponentHandlerCell final : public core::HostHandler {
public:
    explicit ComponentHandlerCell(std::shared_ptr<core::PluginEngine> engine) : engine_(std::move(engine)) {}

    // The host's handler from now on, given on the host's UI thread; null once the plug-in object
    // is gone.
    void set(v3_component_handler** handler) {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        handler_ = handler;
        if (handler != nullptr) ui_thread_.store(std::this_thread::get_id());
    }

    void begin_edit(std::uint16_t id) override {
        {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            if (handler_ != nullptr) v3_cpp_obj(handler_)->begin_edit(handler_, id);
        }
        check_latency();
    }
    void perform_edit(std::uint16_t id, float normalized) override {
        {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            if (handler_ != nullptr) {
                v3_cpp_obj(handler_)->perform_edit(handler_, id, static_cast<double>(normalized));
            }
        }
        check_latency();
    }
    void end_edit(std::uint16_t id) override {
        {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            if (handler_ != nullptr) v3_cpp_obj(handler_)->end_edit(handler_, id);
        }
        check_latency();
    }
    // IComponentHandler2's setDirty(true) where the host's handler offers it, nothing otherwise.
    void mark_dirty() override {
        {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            if (handler_ == nullptr) return;
            v3_component_handler2** h2 = nullptr;
            if (v3_cpp_obj_query_interface(handler_, v3_component_handler2_iid, &h2) == V3_OK && h2 != nullptr) {
                v3_cpp_obj(h2)->set_dirty(h2, 1);
                v3_cpp_obj_unref(h2);
            }
        }
        check_latency();
    }

    // The latency the host was just given (getLatencySamples).
    void latency_answered(std::uint32_t latency) { reported_latency_.store(latency); }

    // On the host's UI thread: when the chain's latency differs from the one the host knows, the
    // host is told (and knows it from then on). On any other thread: nothing.
    void check_latency() {
        if (std::this_thread::get_id() != ui_thread_.load()) return;
        const std::uint32_t latency = engine_->timing().latency;
        if (latency == reported_latency_.load()) return;
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (handler_ == nullptr || reported_latency_.exchange(latency) == latency) return;
        v3_cpp_obj(handler_)->restart_component(handler_, V3_RESTART_LATENCY_CHANGED);
    }

private:
    std::shared_ptr<core::PluginEngine> engine_;
    std::recursive_mutex lock_;
    v3_component_handler** handler_ = nullptr;
    std::atomic<std::thread::id> ui_thread_{};
    // What the host last asked for or was told: the default rig's latency until then.
    std::atomic<std::uint32_t> reported_latency_{0};
};

}  // namespace kestova::plugin::vst3
