// The module card's on/off switch for a two-way control: a pill track with a sliding thumb, the
// label above and the state text below. A click or a keyboard activation flips the value.
#pragma once

#include <cstddef>

#include "app/core/action.hpp"
#include "domain/catalogue.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::widgets {

// Draws the switch for control `index` of module `kind` and pushes its SetParameter. A
// switched-off module (not interactive) shows it plain and accepts nothing; a continuous
// descriptor draws nothing.
void toggle_switch(gui_core::Ui& ui, domain::ModuleKind kind, std::size_t index,
                   const domain::ControlDescriptor& descriptor, float value, bool interactive,
                   app::core::ActionQueue& queue);

}  // namespace kestova::ui::widgets
