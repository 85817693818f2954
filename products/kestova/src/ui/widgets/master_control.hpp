// The master strip's horizontal slider: label and value on a top row, a track below. It edits a
// value the caller owns and returns the interaction response; the caller turns it into actions.
#pragma once

#include <optional>
#include <string_view>

#include "ecomp/numeric.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::widgets {

struct MasterControlSpec {
    std::optional<float> default_value;  // what a double click restores
    std::optional<float> width;          // else the available width
    gui_core::Id id_salt;
    float* value = nullptr;  // read every frame, written when the user changes it
    std::string_view label;
    std::string_view suffix;
    std::uint16_t decimals = 1;
    ecomp::ValueFormatter formatter;
    float minimum = 0.0f;
    float maximum = 1.0f;
    bool is_signed = false;  // "+" for positive values; the fill starts at zero
};

// Changed in the frame the value was written.
gui_core::Response master_control(gui_core::Ui& ui, const MasterControlSpec& control);

// The arrow, page, Home and End keys as a fraction of the span (the first one pressed without
// Alt, Ctrl or Command is consumed); none when no such key was pressed.
std::optional<double> master_key_step(gui_core::Ui& ui);

}  // namespace kestova::ui::widgets
