/*
 * Converts a rig between its live rack state and stored JSON text, in two steps each way with
 * PresetDocument in the middle. Saving runs from_rack_state and then encode; loading runs decode
 * and then to_rack_state. Decoding settles the JSON's shape and value types through json_core but
 * takes module ids, control ids and the schema version as it finds them. Those are checked in
 * to_rack_state, which turns the first mismatch into a RackError.
 */
#include "domain/preset/preset_document.hpp"

#include "json_core/reader.hpp"
#include "json_core/writer.hpp"

namespace kestova::domain {

namespace {

using json_core::Field;
using json_core::FieldRule;
using json_core::Value;

// An entry's position is the index read_record hands to the callback in decode_document, so the
// order must match its case labels: chain is 3, modules 4, and master falls to the default branch.
// encode spells the same keys by hand, so a renamed key has to change in both places.
constexpr Field kDocumentFields[] = {
    {"schemaVersion", FieldRule::Required}, {"name", FieldRule::Required},    {"author", FieldRule::Defaulted},
    {"chain", FieldRule::Optional},         {"modules", FieldRule::Required}, {"master", FieldRule::Required},
};
constexpr Field kModuleFields[] = {
    {"enabled", FieldRule::Required},
    {"controls", FieldRule::Required},
};
constexpr Field kMasterFields[] = {
    {"level_db", FieldRule::Required},
    {"limiter", FieldRule::Required},
    {"tempo_bpm", FieldRule::Defaulted},
};

ModuleWire decode_module(const Value& v) {
    ModuleWire wire;
    json_core::read_record(v, "ModuleWire", kModuleFields, [&](std::size_t i, const Value& f) {
        if (i == 0) {
            wire.enabled = json_core::read_bool(f);
            return;
        }
        std::map<std::string, float> controls;
        // Ids are kept as found and not compared with the catalogue; to_rack_state rejects an
        // unknown one later. Assigning by key means that a key delivered twice would leave its
        // last value.
        for (const auto& m : json_core::read_map(f)) controls[m.key] = json_core::read_f32(m.value);
        wire.controls = std::move(controls);
    });
    return wire;
}

MasterWire decode_master(const Value& v) {
    // Starts from the MasterWire initialisers, so a field the callback is not called for keeps its
    // initial value, such as DEFAULT_TEMPO_BPM for the tempo.
    MasterWire wire;
    json_core::read_record(v, "MasterWire", kMasterFields, [&](std::size_t i, const Value& f) {
        switch (i) {
            case 0: wire.level_db = json_core::read_f32(f); break;
            case 1: wire.limiter = json_core::read_bool(f); break;
            default: wire.tempo_bpm = json_core::read_f32(f); break;
        }
    });
    return wire;
}

PresetDocument decode_document(const Value& v) {
    PresetDocument doc;
    json_core::read_record(v, "PresetDocument", kDocumentFields, [&](std::size_t i, const Value& f) {
        switch (i) {
            case 0: doc.schema_version = json_core::read_u32(f); break;
            case 1: doc.name = json_core::read_string(f); break;
            case 2: doc.author = json_core::read_string(f); break;
            case 3:
                // An explicit null means no chain, hence the catalogue order. An empty array is
                // different: it gives a chain that is present but holds no ids.
                if (f.is_null()) {
                    doc.chain.reset();
                } else {
                    std::vector<std::string> ids;
                    for (const Value& item : json_core::read_seq(f)) ids.push_back(json_core::read_string(item));
                    doc.chain = std::move(ids);
                }
                break;
            case 4: {
                std::map<std::string, ModuleWire> modules;
                for (const auto& m : json_core::read_map(f)) modules[m.key] = decode_module(m.value);
                doc.modules = std::move(modules);
                break;
            }
            default: doc.master = decode_master(f); break;
        }
    });
    return doc;
}

}  // namespace

PresetDocument PresetDocument::from_rack_state(std::string_view name, const RackState& state) {
    PresetDocument doc;
    doc.schema_version = PRESET_SCHEMA_VERSION;
    doc.name = std::string(name);
    // Walks the catalogue rather than the chain, so a module that is disabled or left out of the
    // chain still has its control values stored.
    for (const ModuleDescriptor& d : MODULE_CATALOGUE) {
        const ModuleSettings& settings = state.module(d.kind);
        ModuleWire wire;
        wire.enabled = settings.enabled;
        for (std::size_t i = 0; i < d.controls.size(); ++i) {
            // values[i] belongs to the catalogue's controls[i]. The file stores the id and not the
            // index, so reordering a module's controls leaves the meaning of existing files
            // unchanged.
            wire.controls[std::string(d.controls[i].id)] = settings.values[i];
        }
        doc.modules[std::string(d.id)] = std::move(wire);
    }
    if (!(state.chain == ChainOrder::full())) {
        std::vector<std::string> ids;
        for (ModuleKind kind : state.chain.as_slice()) ids.emplace_back(module_kind_id(kind));
        doc.chain = std::move(ids);
    }
    // Filled by position: level, limiter, tempo. The level and the tempo are both floats, so
    // swapping them would compile without complaint.
    doc.master = MasterWire{state.master_level_db, state.master_limiter, state.tempo_bpm};
    return doc;
}

json_core::Result<std::string> PresetDocument::encode() const {
    json_core::Writer w;
    w.begin_object();
    w.key("schemaVersion").unsigned_integer(schema_version);
    w.key("name").string(name);
    w.key("author").string(author);
    // Without a chain the key is left out altogether, not written as null.
    if (chain) {
        w.key("chain").begin_array();
        for (const std::string& id : *chain) w.string(id);
        w.end_array();
    }
    w.key("modules").begin_object();
    // Modules, and the controls inside them, come out in byte order of their ids because both are
    // std::map, whatever the catalogue order is.
    for (const auto& [id, wire] : modules) {
        w.key(id).begin_object();
        w.key("enabled").boolean(wire.enabled);
        w.key("controls").begin_object();
        for (const auto& [control, value] : wire.controls) w.key(control).number_f32(value);
        w.end_object();
        w.end_object();
    }
    w.end_object();
    w.key("master").begin_object();
    w.key("level_db").number_f32(master.level_db);
    w.key("limiter").boolean(master.limiter);
    w.key("tempo_bpm").number_f32(master.tempo_bpm);
    w.end_object();
    w.end_object();
    return w.finish();
}

json_core::Result<PresetDocument> PresetDocument::decode(std::string_view bytes) {
    return json_core::decode_text<PresetDocument>(bytes, decode_document);
}

json_core::Result<RackState, RackError> PresetDocument::to_rack_state() const {
    if (schema_version != PRESET_SCHEMA_VERSION) return RackError::preset_schema(schema_version);
    // Modules and controls the document does not mention keep these defaults. An early error
    // return drops the partly filled local state, so the caller never receives half a rig.
    RackState state = RackState::make_default();
    for (const auto& [id, wire] : modules) {
        const ModuleDescriptor* d = catalogue::descriptor_by_id(id);
        if (d == nullptr) return RackError::unknown_module(id);
        for (const auto& [control_id, raw] : wire.controls) {
            const auto index = d->control_index(control_id);
            if (!index) return RackError::unknown_control(std::string(d->id), control_id);
            state.set_control_at(d->kind, *index, raw);
        }
        state.module(d->kind).enabled = wire.enabled;
    }
    if (chain) {
        std::vector<ModuleKind> kinds;
        kinds.reserve(chain->size());
        for (const std::string& id : *chain) {
            const auto kind = module_kind_from_id(id);
            if (!kind) return RackError::unknown_module(id);
            kinds.push_back(*kind);
        }
        state.chain = ChainOrder::from_kinds(std::span<const ModuleKind>(kinds));
        // A module missing from an explicit chain is switched off even if its own entry says
        // enabled. This has to follow the module loop, which would otherwise set the flag again.
        for (ModuleKind kind : ALL_MODULE_KINDS) {
            if (!state.chain.contains(kind)) state.module(kind).enabled = false;
        }
    }
    state.master_level_db = master.level_db;
    state.tempo_bpm = master.tempo_bpm;
    state.master_limiter = master.limiter;
    // Runs last because the master values above, and the enabled flags and chain before them, were
    // assigned directly from the document.
    state.sanitize();
    return state;
}

}  // namespace kestova::domain
