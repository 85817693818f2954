// The Rigs tab of the left rail: the search field, the category chips, the preset bank's Save,
// Import and Export buttons, and the user and factory rig lists with their rows.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/core/action.hpp"
#include "app/core/frame_view.hpp"
#include "app/core/rig.hpp"
#include "app/core/ui_flags.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::rails {

// The whole tab; sets the text-entry flag while the search field has keyboard focus.
void rigs_tab(gui_core::Ui& ui, const app::core::FrameView& view, app::core::UiFlags& flags,
              app::core::ActionQueue& queue);

// The seven category chips in a wrapping row; a click writes the filter.
void rig_filter(gui_core::Ui& ui, std::uint8_t& category);

// Save, Import and Export.
void rig_bank_buttons(gui_core::Ui& ui, app::core::ActionQueue& queue);

// A list heading in the given colour.
void section_header(gui_core::Ui& ui, std::string_view text, gui_core::Color32 color);

// One rig's row, with a delete button for a user rig. `list_id` is the id of the region that
// holds the list, so that a row keeps its id whatever row layout it is drawn in.
void rig_row(gui_core::Ui& ui, gui_core::Id list_id, const app::core::RigEntry& entry, const app::core::FrameView& view,
             app::core::ActionQueue& queue);

}  // namespace kestova::ui::rails
