// The engine's one window onto the rig model: every field of RackState, ModuleSettings and the
// catalogue that the engine reads goes through these helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "domain/catalogue.hpp"
#include "domain/rack_state.hpp"

namespace kestova::backend {

using domain::ControlDescriptor;
using domain::ModuleDescriptor;
using domain::ModuleSettings;
using domain::RackState;

// A kind is an index below this count, and the same number selects both the catalogue entry and
// the rack's settings.
inline constexpr std::size_t kModuleKinds = domain::MODULE_KIND_COUNT;
inline constexpr std::size_t kValueSlots = 10;

// The kind is used as an index with no range check here.
inline const ModuleDescriptor& descriptor_of(std::uint8_t kind) { return domain::MODULE_CATALOGUE[kind]; }
// A view of the descriptor's controls, not a copy of them.
inline std::span<const ControlDescriptor> controls_of(const ModuleDescriptor& d) { return d.controls; }
inline std::string_view control_id(const ControlDescriptor& c) { return c.id; }
inline bool choices_switch_circuit(const ModuleDescriptor& d) { return d.choices_switch_circuit; }

// Unchecked as well: the slot must lie within the module's values.
inline float slot_value(const ModuleSettings& m, std::size_t slot) { return m.values[slot]; }
inline bool module_enabled(const ModuleSettings& m) { return m.enabled; }
// The reference points into r, so it must not outlive that rack.
inline const ModuleSettings& module_of(const RackState& r, std::uint8_t kind) { return r.modules[kind]; }

inline std::size_t chain_length(const RackState& r) { return r.chain.length; }
// Position counts along the chain, below chain_length; the result is a kind, so module_of(r,
// chain_kind(r, i)) gives the settings of the i-th module in the chain.
inline std::uint8_t chain_kind(const RackState& r, std::size_t position) {
    return static_cast<std::uint8_t>(r.chain.kinds[position]);
}
inline float master_level_db(const RackState& r) { return r.master_level_db; }
inline float tempo_bpm(const RackState& r) { return r.tempo_bpm; }
inline bool master_limiter(const RackState& r) { return r.master_limiter; }
inline bool rack_bypass(const RackState& r) { return r.bypass; }

inline RackState default_rack() { return RackState::make_default(); }

}  // namespace kestova::backend
