// The master strip: output level, tempo, peak guard and meters, below the rack page's header
// when the window has no studio rail of its own.
#pragma once

#include "app/action.hpp"
#include "backend/chain/meters.hpp"
#include "domain/rack_state.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::panels::master {

// For now a labelled placeholder of the strip's height; it pushes nothing.
void show_strip(gui_core::Ui& ui, const domain::RackState& rack, const backend::ChainMeterValues& meters,
                app::ActionQueue& queue);

}  // namespace kestova::ui::panels::master
