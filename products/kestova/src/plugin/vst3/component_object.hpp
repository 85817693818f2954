#pragma once
// The plug-in object's insides, shared by the files that implement its interfaces: component.cpp
// (FUnknown, IPluginBase, the state streams), processor.cpp (IComponent, IAudioProcessor,
// IProcessContextRequirements), controller.cpp (IEditController) and programs.cpp (IUnitInfo,
// IProgramListData).
//
// Threads: the host calls process on its audio thread and the rest from its other threads, any of
// them at once. The fields each call touches say how it is guarded: the engine and the handler
// cell guard themselves, and the set-up words are atomics.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/rig_keeper.hpp"
#include "domain/parameter/address.hpp"
#include "plugin/core/engine.hpp"
#include "plugin/vst3/com.hpp"
#include "plugin/vst3/handler_cell.hpp"
#include "plugin/vst3/vst3.hpp"

namespace kestova::plugin::vst3 {

inline constexpr std::uint32_t kMaxBlock = 8192;
// Unit 0 is the plug-in, then its modules in catalogue order (unit 1 + kind), then the master section.
inline constexpr std::int32_t kMasterUnit = static_cast<std::int32_t>(domain::MODULE_KIND_COUNT) + 1;
inline constexpr std::int32_t kUnitCount = kMasterUnit + 1;

enum ComponentSlot : std::size_t {
    kSlotBase = 0,
    kSlotComponent = 1,
    kSlotProcessor = 2,
    kSlotController = 3,
    kSlotUnit = 4,
    kSlotProgramData = 5,
    kSlotContextRequirements = 6,
};

struct ComponentFields {
    static constexpr std::size_t kSlots = 7;
    // The interface ids the object answers, each with the slot of its table (component.cpp).
    static const com::Offer kOffers[8];

    // An editor that outlives the object no longer reaches the host.
    ~ComponentFields() { handler->set(nullptr); }

    std::shared_ptr<core::PluginEngine> engine = std::make_shared<core::PluginEngine>();
    std::shared_ptr<ComponentHandlerCell> handler = std::make_shared<ComponentHandlerCell>(engine);
    // The rig the editor shows (its name, baseline, A/B slots and history) belongs to the plug-in,
    // not to one view: every view the host makes continues it.
    std::shared_ptr<app::core::RigKeeper> editor_rig = std::make_shared<app::core::RigKeeper>();
    // Read by process on the audio thread while set-up calls write them from other threads.
    std::atomic<std::uint32_t> max_block{kMaxBlock};
    std::atomic<std::int32_t> selected_unit{0};
    std::atomic<bool> active{false};
    std::atomic<bool> processing{false};
    std::atomic<v3_speaker_arrangement> input_arrangement{kSpeakerStereo};
};

using ComponentObject = com::Object<ComponentFields>;

template <std::size_t S>
ComponentFields& fields_of(void* self) {
    return ComponentObject::fields_of<S>(self);
}

// IPluginBase, which the component and the controller tables repeat.
inline v3_result V3_API initialize(void*, v3_funknown**) noexcept { return V3_OK; }
template <std::size_t S>
v3_result V3_API terminate(void* self) noexcept {
    auto& f = fields_of<S>(self);
    f.active.store(false);
    f.processing.store(false);
    return V3_OK;
}

// The state as hosts keep it: a 4-byte little-endian length, then the state record. Reading one
// loads it; writing encodes a copy of the host's rack, so neither waits for process.
v3_result set_state(ComponentFields& f, v3_bstream** stream);
v3_result get_state(ComponentFields& f, v3_bstream** stream);
template <std::size_t S>
v3_result V3_API set_state_slot(void* self, v3_bstream** stream) noexcept {
    return set_state(fields_of<S>(self), stream);
}
template <std::size_t S>
v3_result V3_API get_state_slot(void* self, v3_bstream** stream) noexcept {
    return get_state(fields_of<S>(self), stream);
}

namespace ibstream {
// The record after its length prefix; none when the stream ends early or the length is too big.
std::optional<std::vector<std::uint8_t>> read_length_prefixed(v3_bstream** stream);
// Writes the length prefix and the record; V3_FALSE when any write falls short.
v3_result write_length_prefixed(v3_bstream** stream, const std::vector<std::uint8_t>& record);
}  // namespace ibstream

// The tables, each beginning with the FUnknown of its slot.
struct ComponentTable {
    v3_funknown unknown;
    v3_plugin_base base;
    v3_component component;
};
struct ProcessorTable {
    v3_funknown unknown;
    v3_audio_processor processor;
};
struct ControllerTable {
    v3_funknown unknown;
    v3_plugin_base base;
    v3_edit_controller controller;
};
struct UnitTable {
    v3_funknown unknown;
    v3_unit_information unit;
};
struct ProgramDataTable {
    v3_funknown unknown;
    v3_program_list_data data;
};
struct ContextRequirementsTable {
    v3_funknown unknown;
    v3_process_context_requirements requirements;
};

extern const ComponentTable kComponentTable;
extern const ProcessorTable kProcessorTable;
extern const ControllerTable kControllerTable;
extern const UnitTable kUnitTable;
extern const ProgramDataTable kProgramDataTable;
extern const ContextRequirementsTable kContextRequirementsTable;

}  // namespace kestova::plugin::vst3
