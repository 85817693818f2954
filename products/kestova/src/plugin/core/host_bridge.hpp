#pragma once
// The editor's only way into the plug-in: what it reads (a snapshot of the rate, the rack and the
// meters) and what it changes (host parameter edits, whole racks, the custom cabinet response).
// One bridge per view, shared by the view, its editor and the editor's file workers; any of their
// threads may call it. No operation reports failure.

#include <cstdint>
#include <memory>

#include "backend/cabinet/ir.hpp"
#include "backend/chain/meters.hpp"
#include "domain/rack_state.hpp"
#include "storage/custom_ir.hpp"

namespace kestova::plugin::core {

struct PluginSnapshot {
    std::uint32_t sample_rate = 48000;
    domain::RackState rack;
    backend::ChainMeterValues meters;
};

class HostBridge {
public:
    virtual ~HostBridge() = default;

    virtual PluginSnapshot snapshot() = 0;
    // Changes the plug-in's value and tells the host (performEdit) even when no handler is set.
    virtual void set_parameter(std::uint16_t id, float normalized) = 0;
    virtual void begin_edit(std::uint16_t id) = 0;
    virtual void end_edit(std::uint16_t id) = 0;
    // The number of attaches of the view that passed validation.
    virtual std::uint64_t attach_count() const = 0;
    // The rack becomes the plug-in's (sanitised); the host is not told.
    virtual void replace_rack(const domain::RackState& rack) = 0;
    // The response for the plug-in's current rate, and the decoded file it was made from, so a
    // chain built later at another rate gets the response prepared for that rate.
    virtual void set_custom_ir(std::shared_ptr<const backend::CabinetIr> ir,
                               std::shared_ptr<const storage::custom_ir::DecodedIr> source) = 0;
    // Tells the host its project changed in a way no parameter carries (the chain's order, its
    // modules, a custom response), so that it asks before closing: IComponentHandler2's
    // setDirty(true) where the host's handler offers it, nothing otherwise.
    virtual void mark_project_changed() = 0;
};

}  // namespace kestova::plugin::core
