#pragma once
// The stored form of one rig (".kspreset.json" files): every module's enabled flag and control
// values, the chain order when it differs from the catalogue order, and the master section.
// The standalone program and the plug-in read and write the same files.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/rack_error.hpp"
#include "domain/rack_state.hpp"
#include "json_core/result.hpp"

namespace kestova::domain {

inline constexpr std::uint32_t PRESET_SCHEMA_VERSION = 1;

struct ModuleWire {
    bool enabled = false;
    // Control id to value in the control's own units; std::string orders by bytes.
    std::map<std::string, float> controls;
    friend bool operator==(const ModuleWire&, const ModuleWire&) = default;
};

struct MasterWire {
    float level_db = 0.0f;
    bool limiter = true;
    float tempo_bpm = DEFAULT_TEMPO_BPM;
    friend bool operator==(const MasterWire&, const MasterWire&) = default;
};

struct PresetDocument {
    std::uint32_t schema_version = PRESET_SCHEMA_VERSION;
    std::string name;
    std::string author;
    // Module ids in signal order; none when the rig uses the catalogue order.
    std::optional<std::vector<std::string>> chain;
    std::map<std::string, ModuleWire> modules;
    MasterWire master;

    // Every control of every module, the chain only when it is not the catalogue order.
    static PresetDocument from_rack_state(std::string_view name, const RackState& state);

    // The JSON text, or the writer's message (callers report it as an "encode" Io error).
    json_core::Result<std::string> encode() const;

    // Exactly one JSON object; the error is the reader's message ending with the line and column.
    static json_core::Result<PresetDocument> decode(std::string_view bytes);

    // A sanitized rack state, or PresetSchema / UnknownModule / UnknownControl for the first
    // offending item (schema, then modules and their controls in key order, then the chain).
    json_core::Result<RackState, RackError> to_rack_state() const;

    friend bool operator==(const PresetDocument&, const PresetDocument&) = default;
};

}  // namespace kestova::domain
