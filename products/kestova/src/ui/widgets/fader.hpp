// The rack fader: a vertical slider with tick marks for a continuous control. A drag is one
// parameter gesture; a double click on the track restores the default.
#pragma once

#include <cstddef>

#include "app/core/action.hpp"
#include "domain/catalogue.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::widgets {

// Draws the fader for control `index` of module `kind` and pushes Begin / Set / End. A choice
// descriptor draws nothing; a switched-off module shows it muted and accepts nothing.
void fader(gui_core::Ui& ui, domain::ModuleKind kind, std::size_t index, const domain::ControlDescriptor& descriptor,
           float value, bool interactive, app::core::ActionQueue& queue);

// The knob cell: the kit's dial configured from the descriptor (linear between minimum and
// maximum, whatever the taper), its drag bracketed by a gesture.
void knob_cell(gui_core::Ui& ui, domain::ModuleKind kind, std::size_t index,
               const domain::ControlDescriptor& descriptor, float value, bool interactive,
               app::core::ActionQueue& queue);

}  // namespace kestova::ui::widgets
