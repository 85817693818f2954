// How the product's own painted widgets describe themselves. Each function returns a builder
// that the widget hands to its response; the GUI library runs it only when it needs the
// description (an output event of the widget in this frame, or accessibility being on), so the
// label is not allocated in every frame. The texts passed in are borrowed: call the builder
// within the frame that made it. A builder is a few plain fields, so making one allocates
// nothing either.
//
// The fixed words ("Reset", "Remove", "Delete", "expand", "collapse", "Off", "On", the looper's
// and the logo's labels) are English in every language.
#pragma once

#include <optional>
#include <string_view>

#include "gui_core/context.hpp"

namespace kestova::ui::a11y {

class InfoBuilder {
public:
    struct Fields {
        std::string_view first, second;
        double value = 0.0;
        bool enabled = true, flag = false;
    };
    using Make = gui_core::WidgetInfo (*)(const Fields&);
    InfoBuilder(Make make, Fields fields) : make_(make), fields_(fields) {}
    gui_core::WidgetInfo operator()() const { return make_(fields_); }

private:
    Make make_;
    Fields fields_;
};

inline constexpr std::string_view kBrandLabel = "Kestova \u00B7 About";
inline constexpr std::string_view kLooperRecordLabel = "Looper Record or Overdub";

InfoBuilder reset_module_button_info(std::string_view module_name);
InfoBuilder remove_module_button_info(std::string_view module_name);
InfoBuilder card_expand_info(std::string_view module_name, bool expanded);
// The control's label, a space and its value formatted with its unit.
InfoBuilder fader_info(std::string_view label, std::string_view value_text, double value, bool enabled);
// The label; without one the value text; without both no label.
InfoBuilder knob_info(std::string_view label, std::string_view value_text, double value, bool enabled);
InfoBuilder master_control_info(std::string_view label, double clamped_value, bool enabled);
// The label and the current option's label when the control names its options, else Off / On.
InfoBuilder toggle_switch_info(std::string_view label, std::optional<std::string_view> option_label, bool on,
                               bool enabled);
InfoBuilder choice_control_info(std::string_view option_label, bool enabled, bool current);
InfoBuilder rig_row_info(std::string_view rig_name, bool current);
InfoBuilder delete_rig_button_info(std::string_view rig_name);
InfoBuilder module_row_info(std::string_view module_name, bool highlighted);
InfoBuilder looper_record_info(bool enabled);
InfoBuilder brand_button_info();
// The title's rig name as the title reads: with the mark of unsaved edits before it ("• " and
// the name), which is otherwise only painted.
InfoBuilder title_rig_info(std::string_view rig_name, bool unsaved);

}  // namespace kestova::ui::a11y
