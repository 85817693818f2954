#include "ui/a11y/labels.hpp"

#include <string>

namespace kestova::ui::a11y {
namespace {

using gui_core::WidgetInfo;
using gui_core::WidgetType;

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
    return [module_name] { return button(joined("Reset", module_name)); };
}

InfoBuilder remove_module_button_info(std::string_view module_name) {
    return [module_name] { return button(joined("Remove", module_name)); };
}

InfoBuilder card_expand_info(std::string_view module_name, bool expanded) {
    return [module_name, expanded] { return button(joined(module_name, expanded ? "collapse" : "expand")); };
}

InfoBuilder fader_info(std::string_view label, std::string_view value_text, double value, bool enabled) {
    return [=] { return slider(joined(label, value_text), value, enabled); };
}

InfoBuilder knob_info(std::string_view label, std::string_view value_text, double value, bool enabled) {
    return [=] {
        std::optional<std::string> name;
        if (!label.empty()) name.emplace(label);
        else if (!value_text.empty()) name.emplace(value_text);
        return slider(std::move(name), value, enabled);
    };
}

InfoBuilder master_control_info(std::string_view label, double clamped_value, bool enabled) {
    return [=] { return slider(std::string(label), clamped_value, enabled); };
}

InfoBuilder toggle_switch_info(std::string_view label, std::optional<std::string_view> option_label, bool on,
                               bool enabled) {
    return [=] {
        const std::string_view state = option_label ? *option_label : (on ? "On" : "Off");
        return selected_button(joined(label, state), enabled, on);
    };
}

InfoBuilder choice_control_info(std::string_view option_label, bool enabled, bool current) {
    return [=] { return selected_button(std::string(option_label), enabled, current); };
}

InfoBuilder rig_row_info(std::string_view rig_name, bool current) {
    return [=] { return selected_button(std::string(rig_name), true, current); };
}

InfoBuilder delete_rig_button_info(std::string_view rig_name) {
    return [rig_name] { return button(joined("Delete", rig_name)); };
}

InfoBuilder module_row_info(std::string_view module_name, bool highlighted) {
    return [=] { return selected_button(std::string(module_name), true, highlighted); };
}

InfoBuilder looper_record_info(bool enabled) {
    return [enabled] { return button(std::string(kLooperRecordLabel), enabled); };
}

InfoBuilder brand_button_info() {
    return [] { return WidgetInfo::labeled(WidgetType::Other, true, std::string(kBrandLabel)); };
}

}  // namespace kestova::ui::a11y
