#pragma once
// The plug-in's side of the editor bridge: the shared engine and the host's edit handler behind
// the HostBridge operations.

#include <memory>

#include "plugin/core/engine.hpp"
#include "plugin/core/host_bridge.hpp"
#include "plugin/core/host_handler.hpp"

namespace kestova::plugin::core {

class PluginBridge;

// A new bridge on the engine and the host's handler, attach count 0.
std::shared_ptr<PluginBridge> make_host_bridge(std::shared_ptr<PluginEngine> engine,
                                               std::shared_ptr<HostHandler> handler);

class PluginBridge final : public HostBridge {
public:
    PluginBridge(std::shared_ptr<PluginEngine> engine, std::shared_ptr<HostHandler> handler)
        : engine_(std::move(engine)), handler_(std::move(handler)) {}

    PluginSnapshot snapshot() override;
    void set_parameter(std::uint16_t id, float normalized) override;
    void begin_edit(std::uint16_t id) override;
    void end_edit(std::uint16_t id) override;
    std::uint64_t attach_count() const override { return attaches_.load(); }
    void replace_rack(const domain::RackState& rack) override;
    void set_custom_ir(std::shared_ptr<const backend::CabinetIr> ir,
                       std::shared_ptr<const storage::custom_ir::DecodedIr> source) override;
    void mark_project_changed() override;

    // Counts one attach that passed validation; the new count.
    std::uint64_t count_attach() { return attaches_.fetch_add(1) + 1; }
    PluginEngine& engine() { return *engine_; }

private:
    std::shared_ptr<PluginEngine> engine_;
    std::shared_ptr<HostHandler> handler_;
    std::atomic<std::uint64_t> attaches_{0};
};

}  // namespace kestova::plugin::core
