#include "plugin/component.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "backend/cabinet/ir.hpp"
#include "backend/chain/float_mode.hpp"
#include "backend/chain/prepared.hpp"
#include "domain/catalogue.hpp"
#include "domain/factory_rigs.hpp"
#include "domain/parameter/address.hpp"
#include "domain/rack_state.hpp"
#include "plugin/com.hpp"
#include "plugin/engine.hpp"
#include "plugin/handler_cell.hpp"
#include "plugin/plugin_bridge.hpp"
#include "plugin/view.hpp"
#include "plugin/state/wire.hpp"
#include "plugin/text.hpp"
#include "storage/preset_bank.hpp"

namespace kestova::plugin {
namespace {

using domain::ModuleKind;
using domain::ParameterAddress;
using domain::ParameterKind;
using domain::RackState;
namespace parameter = domain::parameter;

constexpr std::uint32_t kMaxBlock = 8192;
constexpr std::int32_t kUnitCount = 18;
constexpr std::int32_t kMasterUnit = 17;

// Parameter values the host sent while the engine lock was busy (a state being loaded, a new chain
// being built). Only process touches them (the host never runs two process calls at once), so they
// need no lock.
struct PendingChanges {
    std::array<float, parameter::count> values{};
    std::array<bool, parameter::count> marked{};
    bool any = false;
};

struct ComponentFields {
    std::shared_ptr<PluginEngine> engine = std::make_shared<PluginEngine>();
    std::shared_ptr<ComponentHandlerCell> handler = std::make_shared<ComponentHandlerCell>();
    // Read by process on the audio thread while set-up calls write them from other threads.
    std::atomic<std::uint32_t> max_block{kMaxBlock};
    std::atomic<std::int32_t> selected_unit{0};
    std::atomic<bool> active{false};
    std::atomic<bool> processing{false};
    std::atomic<v3_speaker_arrangement> input_arrangement{kSpeakerStereo};
    PendingChanges pending;
};

enum Slot : std::size_t {
    kSlotBase = 0,
    kSlotComponent = 1,
    kSlotProcessor = 2,
    kSlotController = 3,
    kSlotUnit = 4,
    kSlotProgramData = 5,
    kSlotCount = 6,
};

struct ComponentObject {
    com::Header<kSlotCount> head;
    ComponentFields fields;
};

ComponentObject* object_of(void* self, std::size_t slot) {
    return reinterpret_cast<ComponentObject*>(com::header_of<kSlotCount>(self, slot));
}

template <std::size_t S>
ComponentFields& fields_of(void* self) {
    return object_of(self, S)->fields;
}

// ---------------------------------------------------------------------------------------------
// FUnknown, once per table.

v3_result query(ComponentObject* obj, const v3_tuid iid, void** result) {
    if (result == nullptr) return V3_INVALID_ARG;
    *result = nullptr;
    if (iid == nullptr) return V3_INVALID_ARG;
    std::size_t slot = kSlotCount;
    if (com::same_id(iid, v3_funknown_iid) || com::same_id(iid, v3_plugin_base_iid)) {
        slot = kSlotBase;
    } else if (com::same_id(iid, v3_component_iid)) {
        slot = kSlotComponent;
    } else if (com::same_id(iid, v3_audio_processor_iid)) {
        slot = kSlotProcessor;
    } else if (com::same_id(iid, v3_edit_controller_iid)) {
        slot = kSlotController;
    } else if (com::same_id(iid, v3_unit_information_iid)) {
        slot = kSlotUnit;
    } else if (com::same_id(iid, v3_program_list_data_iid)) {
        slot = kSlotProgramData;
    }
    if (slot == kSlotCount) return V3_NO_INTERFACE;
    com::add_ref(&obj->head);
    *result = &obj->head.tables[slot];
    return V3_OK;
}

std::uint32_t release_object(ComponentObject* obj) {
    const std::int64_t after = obj->head.strong.fetch_sub(1) - 1;
    if (after == 0) {
        ComponentFields& f = obj->fields;
        f.active.store(false);
        f.processing.store(false);
        {
            std::lock_guard<std::mutex> guard(f.handler->lock);
            f.handler->handler = nullptr;
        }
        f.engine.reset();
        f.handler.reset();
        if (--obj->head.weak == 0) delete obj;
    }
    return static_cast<std::uint32_t>(after);
}

template <std::size_t S>
v3_result V3_API query_interface(void* self, const v3_tuid iid, void** result) noexcept {
    return query(object_of(self, S), iid, result);
}
template <std::size_t S>
std::uint32_t V3_API add_ref(void* self) noexcept {
    return com::add_ref(&object_of(self, S)->head);
}
template <std::size_t S>
std::uint32_t V3_API release(void* self) noexcept {
    return release_object(object_of(self, S));
}

template <std::size_t S>
constexpr v3_funknown unknown_table() {
    return v3_funknown{&query_interface<S>, &add_ref<S>, &release<S>};
}

v3_result V3_API initialize(void*, v3_funknown**) noexcept { return V3_OK; }

template <std::size_t S>
v3_result V3_API terminate(void* self) noexcept {
    auto& f = fields_of<S>(self);
    f.active.store(false);
    f.processing.store(false);
    return V3_OK;
}

// ---------------------------------------------------------------------------------------------
// Streams.

std::optional<std::vector<std::uint8_t>> read_exact(v3_bstream** stream, std::size_t n) {
    std::vector<std::uint8_t> out(n);
    std::size_t done = 0;
    while (done < n) {
        const auto want = static_cast<int32_t>(std::min<std::size_t>(n - done, 0x7FFFFFFF));
        int32_t got = 0;
        const v3_result r = v3_cpp_obj(stream)->read(stream, out.data() + done, want, &got);
        if ((r != V3_OK && r != V3_FALSE) || got < 1 || got > want) return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    return out;
}

}  // namespace

namespace ibstream {

std::optional<std::vector<std::uint8_t>> read_length_prefixed(v3_bstream** stream) {
    if (stream == nullptr || *stream == nullptr) return std::nullopt;
    const auto prefix = read_exact(stream, 4);
    if (!prefix) return std::nullopt;
    const std::uint32_t length =
        static_cast<std::uint32_t>((*prefix)[0]) | (static_cast<std::uint32_t>((*prefix)[1]) << 8) |
        (static_cast<std::uint32_t>((*prefix)[2]) << 16) | (static_cast<std::uint32_t>((*prefix)[3]) << 24);
    if (length > state::wire::kMaxRecordBytes) return std::nullopt;
    if (length == 0) return std::vector<std::uint8_t>{};
    return read_exact(stream, length);
}

// Writes the length prefix and the record; kResultFalse when any write falls short.
v3_result write_length_prefixed(v3_bstream** stream, const std::vector<std::uint8_t>& record) {
    if (record.size() > state::wire::kMaxRecordBytes || stream == nullptr || *stream == nullptr) return V3_INVALID_ARG;
    const auto n = static_cast<std::uint32_t>(record.size());
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                    static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
    bytes.insert(bytes.end(), record.begin(), record.end());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto remaining = static_cast<int32_t>(bytes.size() - done);
        int32_t written = 0;
        const v3_result r = v3_cpp_obj(stream)->write(stream, bytes.data() + done, remaining, &written);
        if (r != V3_OK || written < 1 || written > remaining) return V3_FALSE;
        done += static_cast<std::size_t>(written);
    }
    return V3_OK;
}

}  // namespace ibstream

namespace {

// Encodes a copy of the host's rack: neither the copy nor the encoding waits for process.
v3_result get_state(ComponentFields& f, v3_bstream** stream) {
    return ibstream::write_length_prefixed(stream, state::wire::encode(f.engine->controller_rack()));
}

v3_result set_state(ComponentFields& f, v3_bstream** stream) {
    const auto record = ibstream::read_length_prefixed(stream);
    if (!record) return V3_INVALID_ARG;
    return f.engine->load_state(*record) ? V3_INVALID_ARG : V3_OK;
}

// ---------------------------------------------------------------------------------------------
// IComponent.

v3_result V3_API get_controller_class_id(void*, v3_tuid class_id) noexcept {
    if (class_id == nullptr) return V3_INVALID_ARG;
    std::memcpy(class_id, kClassId, 16);
    return V3_OK;
}

v3_result V3_API set_io_mode(void*, int32_t) noexcept { return V3_OK; }

int32_t V3_API get_bus_count(void*, int32_t media_type, int32_t) noexcept { return media_type == V3_AUDIO ? 1 : 0; }

v3_result V3_API get_bus_info(void* self, int32_t media_type, int32_t direction, int32_t index,
                              v3_bus_info* info) noexcept {
    if (media_type != V3_AUDIO || index != 0 || info == nullptr) return V3_INVALID_ARG;
    auto& f = fields_of<kSlotComponent>(self);
    std::memset(info, 0, sizeof *info);
    info->media_type = media_type;
    info->direction = direction;
    const bool mono_in = direction == V3_INPUT && f.input_arrangement.load() == kSpeakerMono;
    info->channel_count = mono_in ? 1 : 2;
    text::write_string128(info->bus_name, mono_in ? "Guitar In" : "Stereo");
    info->bus_type = V3_MAIN;
    info->flags = V3_DEFAULT_ACTIVE;
    return V3_OK;
}

v3_result V3_API get_routing_info(void*, v3_routing_info*, v3_routing_info*) noexcept { return V3_NOT_IMPLEMENTED; }

v3_result V3_API activate_bus(void*, int32_t media_type, int32_t, int32_t index, v3_bool) noexcept {
    if (media_type != V3_AUDIO || index != 0) return V3_INVALID_ARG;
    return V3_OK;
}

v3_result V3_API set_active(void* self, v3_bool state) noexcept {
    auto& f = fields_of<kSlotComponent>(self);
    if (!state) f.processing.store(false);
    f.active.store(state != 0);
    return V3_OK;
}

template <std::size_t S>
v3_result V3_API set_state_slot(void* self, v3_bstream** stream) noexcept {
    return set_state(fields_of<S>(self), stream);
}
template <std::size_t S>
v3_result V3_API get_state_slot(void* self, v3_bstream** stream) noexcept {
    return get_state(fields_of<S>(self), stream);
}

// ---------------------------------------------------------------------------------------------
// IAudioProcessor.

v3_result V3_API set_bus_arrangements(void* self, v3_speaker_arrangement* inputs, int32_t num_inputs,
                                      v3_speaker_arrangement* outputs, int32_t num_outputs) noexcept {
    if (inputs == nullptr || outputs == nullptr || num_inputs != 1 || num_outputs != 1) return V3_FALSE;
    if (outputs[0] != kSpeakerStereo) return V3_FALSE;
    if (inputs[0] != kSpeakerMono && inputs[0] != kSpeakerStereo) return V3_FALSE;
    fields_of<kSlotProcessor>(self).input_arrangement.store(inputs[0]);
    return V3_OK;
}

v3_result V3_API get_bus_arrangement(void* self, int32_t direction, int32_t index,
                                     v3_speaker_arrangement* result) noexcept {
    if (index != 0 || result == nullptr) return V3_INVALID_ARG;
    if (direction == V3_OUTPUT) {
        *result = kSpeakerStereo;
    } else if (direction == V3_INPUT) {
        *result = fields_of<kSlotProcessor>(self).input_arrangement.load();
    } else {
        return V3_INVALID_ARG;
    }
    return V3_OK;
}

v3_result V3_API can_process_sample_size(void*, int32_t size) noexcept {
    return size == V3_SAMPLE_32 ? V3_TRUE : V3_FALSE;
}

uint32_t V3_API get_latency_samples(void*) noexcept { return 0; }

v3_result V3_API setup_processing(void* self, v3_process_setup* setup) noexcept {
    auto& f = fields_of<kSlotProcessor>(self);
    if (setup == nullptr || f.active.load()) return V3_INVALID_ARG;
    if (setup->symbolic_sample_size == V3_SAMPLE_64) return V3_FALSE;
    if (setup->max_block_size < 1 || setup->max_block_size > static_cast<int32_t>(kMaxBlock)) return V3_INVALID_ARG;
    f.max_block.store(static_cast<std::uint32_t>(setup->max_block_size));
    const double rate = setup->sample_rate;
    if (!std::isfinite(rate) || rate < 8000.0 || rate > 384000.0) return V3_INVALID_ARG;
    std::lock_guard<std::mutex> guard(f.engine->lock);
    f.engine->rebuild_chain(static_cast<std::uint32_t>(std::clamp(std::round(rate), 0.0, 4294967295.0)));
    return V3_OK;
}

v3_result V3_API set_processing(void* self, v3_bool state) noexcept {
    auto& f = fields_of<kSlotProcessor>(self);
    f.processing.store(state != 0);
    if (!state) {
        std::lock_guard<std::mutex> guard(f.engine->lock);
        f.engine->chain.reset();
    }
    return V3_OK;
}

bool rack_has_tail(const RackState& rack) {
    for (const ModuleKind kind : {ModuleKind::Delay, ModuleKind::Reverb, ModuleKind::Chorus}) {
        if (rack.chain.contains(kind) && rack.module(kind).enabled) return true;
    }
    return false;
}

uint32_t V3_API get_tail_samples(void* self) noexcept {
    auto& f = fields_of<kSlotProcessor>(self);
    return rack_has_tail(f.engine->controller_rack()) ? kInfiniteTail : 0;
}

bool usable_channel(const float* p, std::int32_t n) {
    if (p == nullptr || reinterpret_cast<std::uintptr_t>(p) % 4 != 0) return false;
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    const auto bytes = static_cast<std::uintptr_t>(n) * sizeof(float);
    return begin + bytes >= begin;
}

// The last point of each queue, in queue order.
template <class Fn>
void for_each_change(v3_param_changes** changes, Fn&& fn) {
    if (changes == nullptr || *changes == nullptr) return;
    const int32_t count = v3_cpp_obj(changes)->get_param_count(changes);
    for (int32_t i = 0; i < count; ++i) {
        v3_param_value_queue** queue = v3_cpp_obj(changes)->get_param_data(changes, i);
        if (queue == nullptr || *queue == nullptr) continue;
        const v3_param_id id = v3_cpp_obj(queue)->get_param_id(queue);
        if (id >= parameter::count) continue;
        const int32_t points = v3_cpp_obj(queue)->get_point_count(queue);
        if (points <= 0) continue;
        int32_t offset = 0;
        double value = 0.0;
        if (v3_cpp_obj(queue)->get_point(queue, points - 1, &offset, &value) != V3_OK) continue;
        fn(id, static_cast<float>(value));
    }
}

// The controller's sets come first, then the host's values that arrived while the lock was busy,
// so this block's own changes win. The rack is sanitised and handed to the chain once for all of
// them: every set touches only its own field, and applying the rack updates every module of the
// chain. The host's values go back to the controller side so that its reads and state follow.
void apply_parameter_changes(PendingChanges& pending, PluginEngine& e, v3_param_changes** changes) {
    bool changed = e.take_controller_sets();
    if (pending.any) {
        for (std::uint32_t id = 0; id < parameter::count; ++id) {
            if (!pending.marked[id]) continue;
            parameter::set_normalized(id, e.rack, pending.values[id]);
            e.report_host_change(id, pending.values[id]);
            pending.marked[id] = false;
        }
        pending.any = false;
        changed = true;
    }
    for_each_change(changes, [&](v3_param_id id, float value) {
        parameter::set_normalized(id, e.rack, value);
        e.report_host_change(id, value);
        changed = true;
    });
    if (!changed) return;
    e.rack.sanitize();
    e.apply();
}

void output_silence(v3_audio_bus_buffers& out, std::int32_t n) {
    std::fill_n(out.channel_buffers_32[0], n, 0.0f);
    std::fill_n(out.channel_buffers_32[1], n, 0.0f);
    out.channel_silence_bitset = 3;
}

v3_result V3_API process(void* self, v3_process_data* data) noexcept {
    // Flush-to-zero and denormals-are-zero while the chain runs; the host's MXCSR comes back on return.
    const backend::ScopedRealtimeFloatMode float_mode;
    if (data == nullptr) return V3_INVALID_ARG;
    auto& f = fields_of<kSlotProcessor>(self);
    const std::int32_t n = data->nframes;
    if (n < 0 || data->symbolic_sample_size != V3_SAMPLE_32) return V3_INVALID_ARG;
    if (static_cast<std::uint32_t>(n) > kMaxBlock || static_cast<std::uint32_t>(n) > f.max_block.load()) {
        return V3_INVALID_ARG;
    }
    if (data->num_output_buses != 1 || data->outputs == nullptr) return V3_INVALID_ARG;
    v3_audio_bus_buffers& out = data->outputs[0];
    if (out.num_channels != 2 || out.channel_buffers_32 == nullptr) return V3_INVALID_ARG;
    float* left = out.channel_buffers_32[0];
    float* right = out.channel_buffers_32[1];
    if (!usable_channel(left, n) || !usable_channel(right, n)) return V3_INVALID_ARG;
    const auto l = reinterpret_cast<std::uintptr_t>(left);
    const auto r = reinterpret_cast<std::uintptr_t>(right);
    const auto bytes = static_cast<std::uintptr_t>(n) * sizeof(float);
    if (n > 0 && l < r + bytes && r < l + bytes) return V3_INVALID_ARG;

    const bool live = f.active.load() && f.processing.load();
    PluginEngine& e = *f.engine;
    std::unique_lock<std::mutex> guard(e.lock, std::try_to_lock);
    if (!guard.owns_lock()) {
        // Keep what the host sent so that host and plug-in agree once the lock is free again.
        for_each_change(data->input_params, [&](v3_param_id id, float value) {
            f.pending.values[id] = value;
            f.pending.marked[id] = true;
            f.pending.any = true;
        });
        output_silence(out, n);
        return V3_OK;
    }
    apply_parameter_changes(f.pending, e, data->input_params);
    if (n == 0) return V3_OK;
    if (!live) {
        output_silence(out, n);
        return V3_OK;
    }
    if (data->num_input_buses >= 1) {
        if (data->inputs == nullptr) return V3_INVALID_ARG;
        const v3_audio_bus_buffers& in = data->inputs[0];
        if (in.num_channels < 1 || in.channel_buffers_32 == nullptr) return V3_INVALID_ARG;
        const float* in_left = in.channel_buffers_32[0];
        if (!usable_channel(in_left, n)) return V3_INVALID_ARG;
        const float* in_right = in_left;
        if (in.num_channels > 1) {
            in_right = in.channel_buffers_32[1];
            if (!usable_channel(in_right, n)) return V3_INVALID_ARG;
        }
        if (in_left != left) std::memmove(left, in_left, static_cast<std::size_t>(n) * sizeof(float));
        if (in_right != right) std::memmove(right, in_right, static_cast<std::size_t>(n) * sizeof(float));
    }
    e.chain.process(std::span<float>(left, static_cast<std::size_t>(n)),
                    std::span<float>(right, static_cast<std::size_t>(n)));
    e.publish_meters();
    // A host must never receive a non-finite sample.
    bool silent_left = true;
    bool silent_right = true;
    for (std::int32_t i = 0; i < n; ++i) {
        if (!std::isfinite(left[i])) left[i] = 0.0f;
        if (!std::isfinite(right[i])) right[i] = 0.0f;
        silent_left = silent_left && left[i] == 0.0f;
        silent_right = silent_right && right[i] == 0.0f;
    }
    out.channel_silence_bitset = (silent_left ? 1u : 0u) | (silent_right ? 2u : 0u);
    return V3_OK;
}

// ---------------------------------------------------------------------------------------------
// IEditController.

int32_t V3_API get_parameter_count(void*) noexcept { return static_cast<int32_t>(parameter::count); }

int32_t step_count(const ParameterAddress& a) {
    switch (a.kind) {
        case ParameterKind::ModuleEnabled:
        case ParameterKind::PeakGuard:
        case ParameterKind::Bypass: return 1;
        case ParameterKind::ModuleControl: {
            const auto* c = a.control_descriptor();
            if (c == nullptr || !c->is_choice()) return 0;
            return c->choices.empty() ? 0 : static_cast<int32_t>(c->choices.size()) - 1;
        }
        default: return 0;
    }
}

v3_result V3_API get_parameter_info(void*, int32_t index, v3_param_info* info) noexcept {
    if (index < 0 || index >= static_cast<int32_t>(parameter::count) || info == nullptr) return V3_INVALID_ARG;
    const auto id = static_cast<std::uint32_t>(index);
    const auto a = *ParameterAddress::from_id(id);
    std::memset(info, 0, sizeof *info);
    info->param_id = id;
    text::write_string128(info->title, parameter::title(id));
    text::write_string128(info->short_title, parameter::short_title(id));
    text::write_string128(info->units, parameter::units(id));
    info->step_count = step_count(a);
    info->default_normalised_value = static_cast<double>(parameter::default_normalized(id));
    const bool module = a.kind == ParameterKind::ModuleControl || a.kind == ParameterKind::ModuleEnabled;
    info->unit_id = module ? static_cast<int32_t>(a.module) + 1 : kMasterUnit;
    info->flags = V3_PARAM_CAN_AUTOMATE | (parameter::is_bypass(id) ? V3_PARAM_IS_BYPASS : 0);
    return V3_OK;
}

v3_result V3_API get_parameter_string_for_value(void* self, v3_param_id id, double normalised,
                                                v3_str_128 output) noexcept {
    if (output == nullptr || id >= parameter::count) return V3_INVALID_ARG;
    auto& f = fields_of<kSlotController>(self);
    RackState copy = f.engine->controller_rack();
    parameter::set_normalized(id, copy, static_cast<float>(normalised));
    text::write_string128(output, parameter::value_text(id, copy));
    return V3_OK;
}

v3_result V3_API get_parameter_value_for_string(void*, v3_param_id id, int16_t* input, double* output) noexcept {
    if (input == nullptr || output == nullptr || id >= parameter::count) return V3_INVALID_ARG;
    const auto utf8 = text::read_string128(input);
    if (!utf8) return V3_INVALID_ARG;
    const auto v = parameter::value_from_text(id, *utf8);
    if (!v) return V3_FALSE;
    *output = static_cast<double>(*v);
    return V3_OK;
}

double V3_API normalised_parameter_to_plain(void*, v3_param_id id, double normalised) noexcept {
    const auto a = ParameterAddress::from_id(id);
    if (!a) return normalised;
    const double v = std::isnan(normalised) ? 0.0 : std::clamp(normalised, 0.0, 1.0);
    switch (a->kind) {
        case ParameterKind::Tempo: return 40.0 + 220.0 * v;
        case ParameterKind::MasterLevel: return 36.0 * v - 24.0;
        case ParameterKind::ModuleControl: {
            const auto* c = a->control_descriptor();
            if (c == nullptr) return normalised;
            return static_cast<double>(c->from_normalized(static_cast<float>(v)));
        }
        default: return normalised;
    }
}

double V3_API plain_parameter_to_normalised(void*, v3_param_id id, double plain) noexcept {
    const auto a = ParameterAddress::from_id(id);
    if (!a) return plain;
    const auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    switch (a->kind) {
        case ParameterKind::Tempo: return unit((plain - 40.0) / 220.0);
        case ParameterKind::MasterLevel: return unit((plain + 24.0) / 36.0);
        case ParameterKind::ModuleControl: {
            const auto* c = a->control_descriptor();
            if (c == nullptr) return plain;
            return static_cast<double>(c->to_normalized(static_cast<float>(plain)));
        }
        default: return plain;
    }
}

double V3_API get_parameter_normalised(void* self, v3_param_id id) noexcept {
    if (id >= parameter::count) return 0.0;
    return static_cast<double>(fields_of<kSlotController>(self).engine->normalized_value(id));
}

v3_result V3_API set_parameter_normalised(void* self, v3_param_id id, double normalised) noexcept {
    if (id >= parameter::count) return V3_INVALID_ARG;
    // The host's rack takes the value now; process hands it to the chain at its next block.
    fields_of<kSlotController>(self).engine->set_normalized(id, static_cast<float>(normalised));
    return V3_OK;
}

v3_result V3_API set_component_handler(void* self, v3_component_handler** handler) noexcept {
    auto& f = fields_of<kSlotController>(self);
    std::lock_guard<std::mutex> guard(f.handler->lock);
    f.handler->handler = handler;
    return V3_OK;
}

// Every call gives a new, independent view; the name is not examined.
v3_plugin_view** V3_API create_view(void* self, const char*) noexcept {
    auto& f = fields_of<kSlotController>(self);
    return create_editor_view(make_host_bridge(f.engine, f.handler));
}

// ---------------------------------------------------------------------------------------------
// IUnitInfo and IProgramListData.

int32_t V3_API get_unit_count(void*) noexcept { return kUnitCount; }

v3_result V3_API get_unit_info(void*, int32_t index, v3_unit_info* info) noexcept {
    if (index < 0 || index >= kUnitCount || info == nullptr) return V3_INVALID_ARG;
    std::memset(info, 0, sizeof *info);
    info->id = index;
    if (index == 0) {
        info->parent_unit_id = -1;
        info->program_list_id = 0;
        text::write_string128(info->name, "Kestova");
    } else {
        info->parent_unit_id = 0;
        info->program_list_id = -1;
        text::write_string128(info->name,
                              index == kMasterUnit
                                  ? std::string_view("Master")
                                  : domain::MODULE_CATALOGUE[static_cast<std::size_t>(index - 1)].display_name);
    }
    return V3_OK;
}

std::vector<storage::preset_bank::UserRigEntry> user_rigs() { return storage::preset_bank::list(); }

// The program list reads the user bank, which can fail in ways that throw (memory, file names).
// The host's calls are noexcept: a throw would end the host, so each of them answers V3_FALSE
// instead.
v3_result V3_API get_program_list_info(void*, int32_t index, v3_program_list_info* info) noexcept try {
    if (index != 0 || info == nullptr) return V3_INVALID_ARG;
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    text::write_string128(info->name, "Rigs");
    info->programCount = static_cast<int32_t>(domain::FACTORY_RIG_COUNT + user_rigs().size());
    return V3_OK;
} catch (...) {
    return V3_FALSE;
}

v3_result V3_API get_program_name(void*, int32_t list_id, int32_t index, v3_str_128 name) noexcept try {
    if (index < 0 || list_id != 0 || name == nullptr) return V3_INVALID_ARG;
    const auto i = static_cast<std::size_t>(index);
    if (i < domain::FACTORY_RIG_COUNT) {
        text::write_string128(name, domain::FACTORY_RIG_NAMES[i]);
        return V3_OK;
    }
    const auto rigs = user_rigs();
    if (i - domain::FACTORY_RIG_COUNT >= rigs.size()) return V3_INVALID_ARG;
    text::write_string128(name, rigs[i - domain::FACTORY_RIG_COUNT].name);
    return V3_OK;
} catch (...) {
    return V3_FALSE;
}

bool is_category_attribute(const char* attribute) {
    return std::strcmp(attribute, "Style") == 0 || std::strcmp(attribute, "Category") == 0 ||
           std::strcmp(attribute, "Instrument") == 0;
}

v3_result V3_API get_program_info(void*, int32_t list_id, int32_t index, const char* attribute,
                                  v3_str_128 value) noexcept try {
    if (index < 0 || list_id != 0 || attribute == nullptr || value == nullptr) return V3_INVALID_ARG;
    const auto i = static_cast<std::size_t>(index);
    std::string_view label;
    if (i < domain::FACTORY_RIG_COUNT) {
        label = domain::rig_category_english_label(domain::rig_category_of_rig_name(domain::FACTORY_RIG_NAMES[i]));
    } else {
        if (i - domain::FACTORY_RIG_COUNT >= user_rigs().size()) return V3_INVALID_ARG;
        label = "User";
    }
    if (!is_category_attribute(attribute)) return V3_FALSE;
    text::write_string128(value, label);
    return V3_OK;
} catch (...) {
    return V3_FALSE;
}

v3_result V3_API has_program_pitch_names(void*, int32_t, int32_t) noexcept { return V3_FALSE; }
v3_result V3_API get_program_pitch_name(void*, int32_t, int32_t, int16_t, v3_str_128) noexcept {
    return V3_INVALID_ARG;
}

int32_t V3_API get_selected_unit(void* self) noexcept { return fields_of<kSlotUnit>(self).selected_unit.load(); }

v3_result V3_API select_unit(void* self, int32_t unit) noexcept {
    if (unit < 0 || unit >= kUnitCount) return V3_INVALID_ARG;
    fields_of<kSlotUnit>(self).selected_unit.store(unit);
    return V3_OK;
}

v3_result V3_API get_unit_by_bus(void*, int32_t, int32_t, int32_t, int32_t, int32_t* unit) noexcept {
    if (unit == nullptr) return V3_INVALID_ARG;
    *unit = 0;
    return V3_OK;
}

v3_result V3_API set_unit_program_data(void*, int32_t, int32_t, v3_bstream**) noexcept { return V3_INVALID_ARG; }

v3_result V3_API program_data_supported(void*, int32_t list_id) noexcept { return list_id == 0 ? V3_TRUE : V3_FALSE; }

v3_result V3_API get_program_data(void*, int32_t list_id, int32_t index, v3_bstream** stream) noexcept try {
    if (index < 0 || list_id != 0 || stream == nullptr) return V3_INVALID_ARG;
    const auto i = static_cast<std::size_t>(index);
    std::optional<RackState> rack;
    if (i < domain::FACTORY_RIG_COUNT) {
        rack = domain::builder::factory_rig(domain::FACTORY_RIG_NAMES[i]);
        if (!rack) return V3_FALSE;
    } else {
        const auto rigs = user_rigs();
        if (i - domain::FACTORY_RIG_COUNT >= rigs.size()) return V3_INVALID_ARG;
        auto document = storage::preset_bank::read_document(rigs[i - domain::FACTORY_RIG_COUNT].path);
        if (!document.ok()) return V3_FALSE;
        auto converted = document.value().to_rack_state();
        if (!converted.ok()) return V3_FALSE;
        rack = converted.value();
    }
    return ibstream::write_length_prefixed(stream, state::wire::encode(*rack));
} catch (...) {
    return V3_FALSE;
}

v3_result V3_API set_program_data(void*, int32_t, int32_t, v3_bstream**) noexcept { return V3_NOT_IMPLEMENTED; }

// ---------------------------------------------------------------------------------------------
// The tables, in object order.

struct PluginBaseTable {
    v3_funknown unknown;
    v3_plugin_base base;
};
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

const PluginBaseTable kBaseTable{unknown_table<kSlotBase>(), {&initialize, &terminate<kSlotBase>}};

const ComponentTable kComponentTable{
    unknown_table<kSlotComponent>(),
    {&initialize, &terminate<kSlotComponent>},
    {&get_controller_class_id, &set_io_mode, &get_bus_count, &get_bus_info, &get_routing_info, &activate_bus,
     &set_active, &set_state_slot<kSlotComponent>, &get_state_slot<kSlotComponent>}};

const ProcessorTable kProcessorTable{
    unknown_table<kSlotProcessor>(),
    {&set_bus_arrangements, &get_bus_arrangement, &can_process_sample_size, &get_latency_samples, &setup_processing,
     &set_processing, &process, &get_tail_samples}};

const ControllerTable kControllerTable{
    unknown_table<kSlotController>(),
    {&initialize, &terminate<kSlotController>},
    {&set_state_slot<kSlotController>, &set_state_slot<kSlotController>, &get_state_slot<kSlotController>,
     &get_parameter_count, &get_parameter_info, &get_parameter_string_for_value, &get_parameter_value_for_string,
     &normalised_parameter_to_plain, &plain_parameter_to_normalised, &get_parameter_normalised,
     &set_parameter_normalised, &set_component_handler, &create_view}};

const UnitTable kUnitTable{unknown_table<kSlotUnit>(),
                           {&get_unit_count, &get_unit_info, &com::result_one, &get_program_list_info,
                            &get_program_name, &get_program_info, &has_program_pitch_names, &get_program_pitch_name,
                            &get_selected_unit, &select_unit, &get_unit_by_bus, &set_unit_program_data}};

const ProgramDataTable kProgramDataTable{unknown_table<kSlotProgramData>(),
                                         {&program_data_supported, &get_program_data, &set_program_data}};

}  // namespace

v3_result create_component(const v3_tuid iid, void** result) noexcept {
    auto* obj = new (std::nothrow) ComponentObject();
    if (obj == nullptr) return V3_NOMEM;
    obj->head.tables[kSlotBase] = &kBaseTable;
    obj->head.tables[kSlotComponent] = &kComponentTable;
    obj->head.tables[kSlotProcessor] = &kProcessorTable;
    obj->head.tables[kSlotController] = &kControllerTable;
    obj->head.tables[kSlotUnit] = &kUnitTable;
    obj->head.tables[kSlotProgramData] = &kProgramDataTable;
    const v3_result r = query(obj, iid, result);
    release_object(obj);
    return r;
}

}  // namespace kestova::plugin

namespace kestova::plugin::testing {
namespace {
ComponentObject* object_behind(void* interface_pointer) {
    void* base = nullptr;
    auto** unknown = static_cast<v3_funknown**>(interface_pointer);
    (*unknown)->query_interface(interface_pointer, v3_plugin_base_iid, &base);
    auto* obj = object_of(base, kSlotBase);
    obj->head.strong.fetch_sub(1);
    return obj;
}
PluginEngine& engine_behind(void* interface_pointer) {
    // Every table of the object starts with FUnknown; the IPluginBase table is slot 0.
    void* base = nullptr;
    auto** unknown = static_cast<v3_funknown**>(interface_pointer);
    (*unknown)->query_interface(interface_pointer, v3_plugin_base_iid, &base);
    auto* obj = object_of(base, kSlotBase);
    obj->head.strong.fetch_sub(1);
    return *obj->fields.engine;
}
}  // namespace

std::mutex& engine_lock(void* interface_pointer) { return engine_behind(interface_pointer).lock; }
std::mutex& controller_lock(void* interface_pointer) { return engine_behind(interface_pointer).controller_lock(); }
domain::RackState audio_rack(void* interface_pointer) {
    PluginEngine& e = engine_behind(interface_pointer);
    std::lock_guard<std::mutex> guard(e.lock);
    return e.rack;
}
std::shared_ptr<PluginBridge> host_bridge(void* interface_pointer) {
    ComponentObject* obj = object_behind(interface_pointer);
    return make_host_bridge(obj->fields.engine, obj->fields.handler);
}
std::shared_ptr<const backend::CabinetIr> custom_ir(void* interface_pointer) {
    PluginEngine& e = engine_behind(interface_pointer);
    std::lock_guard<std::mutex> guard(e.lock);
    return e.custom_ir;
}
}  // namespace kestova::plugin::testing
