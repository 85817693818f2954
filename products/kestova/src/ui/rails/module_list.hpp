// The Modules tab of the left rail: every module kind in a two-column grid, each cell with
// its name, an on/off/absent indicator and a still thumbnail of the module's screen.
#pragma once

#include "app/core/action.hpp"
#include "app/core/frame_view.hpp"
#include "app/core/ui_flags.hpp"
#include "domain/rack_state.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::rails {

// The grid. A click selects a chain module and asks the rack page to reveal its card, a double
// click also switches it, and a click on a module outside the chain inserts it.
void module_list(gui_core::Ui& ui, const app::core::FrameView& view, app::core::UiFlags& flags,
                 app::core::ActionQueue& queue);

// The still screen of one kind in the rectangle; lit only when the module is heard (in the chain
// and switched on).
void module_row_screen(gui_core::Painter& painter, gui_core::Rect rect, domain::ModuleKind kind,
                       gui_core::Color32 color, const domain::ModuleSettings& settings, bool lit, bool dark);

}  // namespace kestova::ui::rails
