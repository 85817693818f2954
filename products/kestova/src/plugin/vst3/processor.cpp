// The plug-in object as a component and an audio processor: its buses and their arrangements, the
// set-up calls, process, which translates the host's blocks (its parameter queues into points, its
// buses into buffers) for the engine's block step, and the process context it asks for (none).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>

#include "plugin/core/block.hpp"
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
    f.engine->prepare(static_cast<std::uint32_t>(std::clamp(std::round(rate), 0.0, 4294967295.0)));
    return V3_OK;
}

v3_result V3_API set_processing(void* self, v3_bool state) noexcept {
    auto& f = fields_of<kSlotProcessor>(self);
    f.processing.store(state != 0);
    if (!state) f.engine->stop();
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

// The host's parameter queues as the engine takes them: the last point of each queue, in queue
// order. A parameter the host queues twice keeps its first place and its last value.
class ParameterPoints {
public:
    explicit ParameterPoints(v3_param_changes** changes) {
        if (changes == nullptr || *changes == nullptr) return;
        const int32_t count = v3_cpp_obj(changes)->get_param_count(changes);
        if (count <= 0) return;
        place_.fill(kNoPlace);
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
            if (place_[id] == kNoPlace) {
                place_[id] = static_cast<std::uint8_t>(size_);
                points_[size_++] = core::ParameterPoint{id, 0.0f};
            }
            points_[place_[id]].value = static_cast<float>(value);
        }
    }

    std::span<const core::ParameterPoint> span() const { return {points_.data(), size_}; }

private:
    static_assert(parameter::count < 255, "a place must fit in a byte");
    static constexpr std::uint8_t kNoPlace = 255;
    std::array<core::ParameterPoint, parameter::count> points_;
    std::array<std::uint8_t, parameter::count> place_;
    std::size_t size_ = 0;
};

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

// The input bus, when the host sent one: its first channel, and its second or the first again.
// An input whose channels cannot be read is marked so; the engine refuses it only in a live block.
void read_input(const v3_process_data& data, std::int32_t n, core::AudioBlock& block) {
    if (data.num_input_buses < 1) return;
    block.input_unreadable = true;
    if (data.inputs == nullptr) return;
    const v3_audio_bus_buffers& in = data.inputs[0];
    if (in.num_channels < 1 || in.channel_buffers_32 == nullptr) return;
    const float* left = in.channel_buffers_32[0];
    if (!usable_channel(left, n)) return;
    const float* right = left;
    if (in.num_channels > 1) {
        right = in.channel_buffers_32[1];
        if (!usable_channel(right, n)) return;
    }
    block.in_left = left;
    block.in_right = right;
    block.input_unreadable = false;
}

// Output parameter changes, events and the process context are never read or written. A block of
// 0 samples is how hosts hand over parameter changes while no audio runs (a flush): its buses may
// be absent, null or hold 0 channels, so none of them is looked at and nothing is written to them.
v3_result V3_API process(void* self, v3_process_data* data) noexcept {
    if (data == nullptr) return V3_INVALID_ARG;
    auto& f = fields_of<kSlotProcessor>(self);
    const std::int32_t n = data->nframes;
    if (n < 0 || data->symbolic_sample_size != V3_SAMPLE_32) return V3_INVALID_ARG;
    if (static_cast<std::uint32_t>(n) > kMaxBlock || static_cast<std::uint32_t>(n) > f.max_block.load()) {
        return V3_INVALID_ARG;
    }
    if (n == 0) {
        f.engine->flush(ParameterPoints(data->input_params).span());
        return V3_OK;
    }
    // A bad output layout is refused before the engine sees the block, so a refused block changes
    // nothing.
    if (!usable_output(*data, n)) return V3_INVALID_ARG;
    const ParameterPoints points(data->input_params);
    v3_audio_bus_buffers& out = data->outputs[0];
    core::AudioBlock block;
    block.out_left = out.channel_buffers_32[0];
    block.out_right = out.channel_buffers_32[1];
    block.frames = static_cast<std::size_t>(n);
    read_input(*data, n, block);
    const bool live = f.active.load() && f.processing.load();
    const core::BlockResult result = f.engine->play(points.span(), live, block);
    if (result.refused) return V3_INVALID_ARG;
    out.channel_silence_bitset = result.silent_channels;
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
