/*
 * Builds the accessibility descriptions of the painted widgets in two stages. Each public function
 * only packs borrowed texts, a number and two flags into fields beside a function pointer; the
 * strings are allocated when the builder is called. The meaning of the fields differs per
 * function, so each lambda must be read together with the initializer list that follows it. The
 * helpers at the top turn the unpacked fields into a button, a selectable button or a slider.
 */
#include "ui/a11y/labels.hpp"

#include <string>

#include "domain/rack_state.hpp"

namespace kestova::ui::a11y {
namespace {

using gui_core::WidgetInfo;
using gui_core::WidgetType;

// Reserves the exact length, so the string allocates at most once. The space is added even when a
// part is empty: "Reset" with an empty name gives "Reset ".
std::string joined(std::string_view a, std::string_view b) {
    std::string s;
    s.reserve(a.size() + 1 + b.size());
    s.append(a);
    s.push_back(' ');
    s.append(b);
    return s;
}

WidgetInfo button(std::string label, bool enabled = true) {
    return WidgetInfo::labeled(WidgetType::Button, enabled, std::move(label));
}

WidgetInfo selected_button(std::string label, bool enabled, bool selected) {
    return WidgetInfo::selected_labeled(WidgetType::Button, enabled, selected, std::move(label));
}

// An empty optional leaves the slider without a label, which differs from giving it an empty
// string.
WidgetInfo slider(std::optional<std::string> label, double value, bool enabled) {
    WidgetInfo w;
    w.typ = WidgetType::Slider;
    w.enabled = enabled;
    w.label = std::move(label);
    w.value = value;
    return w;
}

}  // namespace

InfoBuilder reset_module_button_info(std::string_view module_name) {
    // The lambda must not capture, or it would not convert to the plain function pointer the
    // builder stores. Whatever it needs has to travel through the fields.
    return {[](const InfoBuilder::Fields& f) { return button(joined("Reset", f.first)); }, {module_name, {}}};
}

InfoBuilder remove_module_button_info(std::string_view module_name) {
    return {[](const InfoBuilder::Fields& f) { return button(joined("Remove", f.first)); }, {module_name, {}}};
}

// The word names what a click will do, not the present state: an expanded "Delay" card reads
// "Delay collapse".
InfoBuilder card_expand_info(std::string_view module_name, bool expanded) {
    return {[](const InfoBuilder::Fields& f) { return button(joined(f.first, f.flag ? "collapse" : "expand")); },
            {module_name, {}, 0.0, true, expanded}};
}

InfoBuilder fader_info(std::string_view label, std::string_view value_text, double value, bool enabled) {
    return {[](const InfoBuilder::Fields& f) { return slider(joined(f.first, f.second), f.value, f.enabled); },
            {label, value_text, value, enabled}};
}

InfoBuilder knob_info(std::string_view label, std::string_view value_text, double value, bool enabled) {
    return {[](const InfoBuilder::Fields& f) {
                std::optional<std::string> name;
                // Unlike the fader, which joins both texts, the knob uses one: with label "Gain"
                // and value "3 dB" it is called "Gain", and "3 dB" only if the label is empty.
                if (!f.first.empty()) name.emplace(f.first);
                else if (!f.second.empty()) name.emplace(f.second);
                return slider(std::move(name), f.value, f.enabled);
            },
            {label, value_text, value, enabled}};
}

// The value is passed on as given, so the caller must clamp it beforehand.
InfoBuilder master_control_info(std::string_view label, double clamped_value, bool enabled) {
    return {[](const InfoBuilder::Fields& f) { return slider(std::string(f.first), f.value, f.enabled); },
            {label, {}, clamped_value, enabled}};
}

InfoBuilder toggle_switch_info(std::string_view label, std::optional<std::string_view> option_label, bool on,
                               bool enabled) {
    // Without an option label the state is said as Off / On; `value` tells whether one was given.
    return {[](const InfoBuilder::Fields& f) {
                // The number serves as a marker for a supplied option label, since an empty view
                // alone could not tell a missing label from an empty one. "Mode" with option
                // "Warm" reads "Mode Warm"; with no option and the switch on, "Mode On".
                const std::string_view state = f.value != 0.0 ? f.second : (f.flag ? "On" : "Off");
                return selected_button(joined(f.first, state), f.enabled, f.flag);
            },
            {label, option_label.value_or(std::string_view{}), option_label ? 1.0 : 0.0, enabled, on}};
}

InfoBuilder choice_control_info(std::string_view option_label, bool enabled, bool current) {
    return {[](const InfoBuilder::Fields& f) { return selected_button(std::string(f.first), f.enabled, f.flag); },
            {option_label, {}, 0.0, enabled, current}};
}

InfoBuilder rig_row_info(std::string_view rig_name, bool current) {
    return {[](const InfoBuilder::Fields& f) { return selected_button(std::string(f.first), true, f.flag); },
            {rig_name, {}, 0.0, true, current}};
}

InfoBuilder delete_rig_button_info(std::string_view rig_name) {
    return {[](const InfoBuilder::Fields& f) { return button(joined("Delete", f.first)); }, {rig_name, {}}};
}

// The highlight is reported as the selected state, and the row is always enabled.
InfoBuilder module_row_info(std::string_view module_name, bool highlighted) {
    return {[](const InfoBuilder::Fields& f) { return selected_button(std::string(f.first), true, f.flag); },
            {module_name, {}, 0.0, true, highlighted}};
}

InfoBuilder looper_record_info(bool enabled) {
    // The label is a constant, so only the enabled flag travels through the fields.
    return {[](const InfoBuilder::Fields& f) { return button(std::string(kLooperRecordLabel), f.enabled); },
            {{}, {}, 0.0, enabled}};
}

InfoBuilder brand_button_info() {
    return {[](const InfoBuilder::Fields&) {
                return WidgetInfo::labeled(WidgetType::Other, true, std::string(kBrandLabel));
            },
            {}};
}

InfoBuilder title_rig_info(std::string_view rig_name, bool unsaved) {
    return {[](const InfoBuilder::Fields& f) {
                // The flag carries the unsaved state, so the mark becomes part of the spoken text.
                return WidgetInfo::labeled(WidgetType::Label, true, domain::display::bullet_line(f.first, f.flag));
            },
            {rig_name, {}, 0.0, true, unsaved}};
}

}  // namespace kestova::ui::a11y
