// The plug-in object as an edit controller: the parameters' information, values and texts (all
// from the domain's parameter addressing), the host's handler and the editor views.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "domain/rack_state.hpp"
#include "plugin/core/plugin_bridge.hpp"
#include "plugin/vst3/component_object.hpp"
#include "plugin/vst3/text.hpp"
#include "plugin/vst3/view.hpp"

namespace kestova::plugin::vst3 {
namespace {

using domain::ParameterAddress;
using domain::ParameterKind;
using domain::RackState;
namespace parameter = domain::parameter;

// IEditController.

int32_t V3_API get_parameter_count(void*) noexcept { return static_cast<int32_t>(parameter::count); }

v3_result V3_API get_parameter_info(void*, int32_t index, v3_param_info* info) noexcept {
    if (index < 0 || index >= static_cast<int32_t>(parameter::count) || info == nullptr) return V3_INVALID_ARG;
    const auto id = static_cast<std::uint32_t>(index);
    const auto a = *ParameterAddress::from_id(id);
    std::memset(info, 0, sizeof *info);
    info->param_id = id;
    text::write_string128(info->title, parameter::title(id));
    text::write_string128(info->short_title, parameter::short_title(id));
    text::write_string128(info->units, parameter::units(id));
    info->step_count = parameter::step_count(id);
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
    // Hosts show value texts on their UI thread: a latency that automation changed is told here too.
    f.handler->check_latency();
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

// A value outside 0..1 (a NaN counts as 0) is limited to it. Switches, and ids the plug-in does not
// have, keep the host's value as it is.
double unit_interval(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

double V3_API normalised_parameter_to_plain(void*, v3_param_id id, double normalised) noexcept {
    const auto a = ParameterAddress::from_id(id);
    if (!a) return normalised;
    const double v = unit_interval(normalised);
    if (const auto range = parameter::linear_range(id)) {
        return static_cast<double>(range->min) + (static_cast<double>(range->max) - range->min) * v;
    }
    if (a->kind != ParameterKind::ModuleControl) return normalised;
    const auto* c = a->control_descriptor();
    if (c == nullptr) return normalised;
    return static_cast<double>(c->from_normalized(static_cast<float>(v)));
}

double V3_API plain_parameter_to_normalised(void*, v3_param_id id, double plain) noexcept {
    const auto a = ParameterAddress::from_id(id);
    if (!a) return plain;
    if (const auto range = parameter::linear_range(id)) {
        return unit_interval((plain - range->min) / (static_cast<double>(range->max) - range->min));
    }
    if (a->kind != ParameterKind::ModuleControl) return plain;
    const auto* c = a->control_descriptor();
    if (c == nullptr) return plain;
    return static_cast<double>(c->to_normalized(static_cast<float>(plain)));
}

double V3_API get_parameter_normalised(void* self, v3_param_id id) noexcept {
    if (id >= parameter::count) return 0.0;
    auto& f = fields_of<kSlotController>(self);
    // Hosts poll values on their UI thread: a latency that automation changed is told from here.
    f.handler->check_latency();
    return static_cast<double>(f.engine->normalized_value(id));
}

v3_result V3_API set_parameter_normalised(void* self, v3_param_id id, double normalised) noexcept {
    if (id >= parameter::count) return V3_INVALID_ARG;
    // The host's rack takes the value now; process hands it to the chain at its next block.
    auto& f = fields_of<kSlotController>(self);
    f.engine->set_normalized(id, static_cast<float>(normalised));
    f.handler->check_latency();
    return V3_OK;
}

v3_result V3_API set_component_handler(void* self, v3_component_handler** handler) noexcept {
    auto& f = fields_of<kSlotController>(self);
    f.handler->set(handler);
    return V3_OK;
}

// Every call gives a new, independent view; the name is not examined.
v3_plugin_view** V3_API create_view(void* self, const char*) noexcept {
    auto& f = fields_of<kSlotController>(self);
    return create_editor_view(core::make_host_bridge(f.engine, f.handler), f.editor_rig);
}

}  // namespace

const ControllerTable kControllerTable{
    ComponentObject::unknown<kSlotController>(),
    {&initialize, &terminate<kSlotController>},
    {&set_state_slot<kSlotController>, &set_state_slot<kSlotController>, &get_state_slot<kSlotController>,
     &get_parameter_count, &get_parameter_info, &get_parameter_string_for_value, &get_parameter_value_for_string,
     &normalised_parameter_to_plain, &plain_parameter_to_normalised, &get_parameter_normalised,
     &set_parameter_normalised, &set_component_handler, &create_view}};

}  // namespace kestova::plugin::vst3
