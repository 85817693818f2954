// The master strip's read-outs, its choice of form by width, and how a control's response
// becomes actions: begin, the value, end.
#pragma once

#include <string>

#include "app/core/action.hpp"

namespace kestova::ui::panels::master {

// "3.2 dB"; a negative (or missing) reduction reads 0.0 dB.
std::string gain_reduction_text(float db);
// "-12.3 dB" / "+0.0 dB", the sign always written; "—" at −59 dB and below.
std::string peak_text(float db);
// The nearest whole BPM, halves away from zero.
float rounded_tempo(float bpm);
// Two columns from 260 px; below that, or for a width that is not a number, stacked rows.
bool wide_form(float width);

struct ControlEvents {
    bool drag_started = false;
    bool changed = false;
    bool drag_stopped = false;
};
// A started drag pushes begin and then the value whether or not it moved; otherwise a change
// pushes the value; a stopped drag then pushes end.
void push_control(const ControlEvents& events, const app::core::ParamTarget& target, const app::core::Action& value,
                  app::core::ActionQueue& queue);

}  // namespace kestova::ui::panels::master
