// The master strip: output level, tempo, peak guard, the output and input meters, and the gain
// reduction and output peak read-outs. Drawn in the studio rail and in the rack page's output
// section; it edits copies of the rack's values and pushes every change as an action.
#pragma once

#include "app/core/action.hpp"
#include "backend/chain/meters.hpp"
#include "domain/rack_state.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::panels::master {

// Below 260 px of available width: level, tempo and peak guard stacked. From 260 px: a level knob
// and the peak guard in two centred columns, no tempo. Then the meters and the read-outs.
void show_strip(gui_core::Ui& ui, const domain::RackState& rack, const backend::ChainMeterValues& meters,
                app::core::ActionQueue& queue);

}  // namespace kestova::ui::panels::master
