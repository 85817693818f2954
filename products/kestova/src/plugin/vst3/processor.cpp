// The plug-in object as a component and an audio processor: its buses and their arrangements, the
// set-up calls, process, which plays the host's blocks through the engine's chain and takes the
// host's parameter changes (with or without audio), and the process context it asks for (none).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <span>

#include "backend/chain/float_mode.hpp"
#include "domain/rack_state.hpp"
#include "plugin/vst3/component_object.hpp"
#include "plugin/vst3/text.hpp"

namespace kestova::plugin::vst3 {
namespace {

namespace parameter = domain::parameter;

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

// The chain's delay as the host's rack gives it; the host is told when it changes (the handler
// cell's latency check).
uint32_t V3_API get_latency_samples(void* self) noexcept {
    auto& f = fields_of<kSlotProcessor>(self);
    const std::uint32_t latency = f.engine->timing().latency;
    f.handler->latency_answered(latency);
    return latency;
}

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

// How long the chain may sound once its input stops: every module that rings counts, and one
// whose feedback or modulation has no end (delay, reverb, chorus) makes it endless.
uint32_t V3_API get_tail_samples(void* self) noexcept {
    const backend::ModuleTiming t = fields_of<kSlotProcessor>(self).engine->timing();
    return t.endless ? kInfiniteTail : std::min(t.tail, kInfiniteTail - 1);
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
void apply_parameter_changes(PendingChanges& pending, core::PluginEngine& e, v3_param_changes** changes) {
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

// The host's values of a block that met the engine lock busy, kept for the next block that gets it.
void keep_for_later(PendingChanges& pending, v3_param_changes** changes) {
    for_each_change(changes, [&](v3_param_id id, float value) {
        pending.values[id] = value;
        pending.marked[id] = true;
        pending.any = true;
    });
}

// A block of 0 samples is how hosts hand over parameter changes while no audio runs (a flush):
// its buses may be absent, null or hold 0 channels, so none of them is looked at and nothing is
// written to them. Its changes are applied as any block's are, or kept while the lock is busy.
v3_result flush(ComponentFields& f, const v3_process_data& data) {
    core::PluginEngine& e = *f.engine;
    std::unique_lock<std::mutex> guard(e.lock, std::try_to_lock);
    if (guard.owns_lock()) {
        apply_parameter_changes(f.pending, e, data.input_params);
    } else {
        keep_for_later(f.pending, data.input_params);
    }
    return V3_OK;
}

// The output bus of a block with samples: one stereo bus whose two channels are usable for n
// samples each and do not overlap.
bool usable_output(const v3_process_data& data, std::int32_t n) {
    if (data.num_output_buses != 1 || data.outputs == nullptr) return false;
    const v3_audio_bus_buffers& out = data.outputs[0];
    if (out.num_channels != 2 || out.channel_buffers_32 == nullptr) return false;
    const float* left = out.channel_buffers_32[0];
    const float* right = out.channel_buffers_32[1];
    if (!usable_channel(left, n) || !usable_channel(right, n)) return false;
    const auto l = reinterpret_cast<std::uintptr_t>(left);
    const auto r = reinterpret_cast<std::uintptr_t>(right);
    const auto bytes = static_cast<std::uintptr_t>(n) * sizeof(float);
    return !(l < r + bytes && r < l + bytes);
}

// Output parameter changes, events and the process context are never read or written.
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
    if (n == 0) return flush(f, *data);
    // A bad output layout is refused before the lock, so a refused block changes nothing.
    if (!usable_output(*data, n)) return V3_INVALID_ARG;
    v3_audio_bus_buffers& out = data->outputs[0];
    float* left = out.channel_buffers_32[0];
    float* right = out.channel_buffers_32[1];

    const bool live = f.active.load() && f.processing.load();
    core::PluginEngine& e = *f.engine;
    std::unique_lock<std::mutex> guard(e.lock, std::try_to_lock);
    if (!guard.owns_lock()) {
        // Keep what the host sent so that host and plug-in agree once the lock is free again.
        keep_for_later(f.pending, data->input_params);
        output_silence(out, n);
        return V3_OK;
    }
    apply_parameter_changes(f.pending, e, data->input_params);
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

// IProcessContextRequirements: the chain reads nothing of the host's process context (tempo comes
// as a parameter), so it asks for none of it.
uint32_t V3_API get_process_context_requirements(void*) noexcept { return 0; }

}  // namespace

const ComponentTable kComponentTable{
    ComponentObject::unknown<kSlotComponent>(),
    {&initialize, &terminate<kSlotComponent>},
    {&get_controller_class_id, &set_io_mode, &get_bus_count, &get_bus_info, &get_routing_info, &activate_bus,
     &set_active, &set_state_slot<kSlotComponent>, &get_state_slot<kSlotComponent>}};

const ProcessorTable kProcessorTable{
    ComponentObject::unknown<kSlotProcessor>(),
    {&set_bus_arrangements, &get_bus_arrangement, &can_process_sample_size, &get_latency_samples, &setup_processing,
     &set_processing, &process, &get_tail_samples}};

const ContextRequirementsTable kContextRequirementsTable{ComponentObject::unknown<kSlotContextRequirements>(),
                                                         {&get_process_context_requirements}};

}  // namespace kestova::plugin::vst3
